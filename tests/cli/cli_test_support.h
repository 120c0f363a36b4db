// Shared by the command's tests: a temporary folder, running the built
// `ovelline` as its own process, and small writers for the models and
// images the tests feed it.
#pragma once

#include "formats/image_file.h"
#include "host/host.h"
#include "tests/cli/file_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace cli_test {

namespace fs = std::filesystem;

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline void write_text(const fs::path &path, const std::string &text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    ASSERT_TRUE(file.good()) << path;
}

// Starts program with arguments in folder, its stdout and stderr going to
// folder/.stdout and folder/.stderr (so neither is a terminal).
inline pid_t start_program(const std::string &program, const std::vector<std::string> &arguments,
                           const fs::path &folder) {
    const fs::path out_path = folder / ".stdout", err_path = folder / ".stderr";
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

// Runs the executable with arguments in folder and collects what it wrote.
inline CommandResult run_program(const std::string &program, const std::vector<std::string> &arguments,
                                 const fs::path &folder) {
    const fs::path out_path = folder / ".stdout", err_path = folder / ".stderr";
    const pid_t child = start_program(program, arguments, folder);
    CommandResult result;
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.out = read_text(out_path);
    result.err = read_text(err_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return result;
}

inline CommandResult run_ovelline(const std::vector<std::string> &arguments, const fs::path &folder) {
    return run_program(OVELLINE_EXECUTABLE, arguments, folder);
}

// A folder of its own for each test, removed afterwards.
class TemporaryFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base ? base : "/tmp") + "/ovelline-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    // OVELLINE_KEEP_TEST_FILES keeps the folder, to look at what a failing test made.
    void TearDown() override {
        if (std::getenv("OVELLINE_KEEP_TEST_FILES"))
            return;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    CommandResult ovelline(const std::vector<std::string> &arguments) const { return run_ovelline(arguments, folder); }
    fs::path path(const std::string &name) const { return folder / name; }

    fs::path folder;
};

using Vec3 = std::array<float, 3>;
using Vec2 = std::array<float, 2>;

// One polygon with its own corners.
struct Polygon {
    std::vector<Vec3> positions;
    std::vector<Vec2> uvs;
};

// Writes an .obj (and its .mtl when a material is asked for) with every
// polygon given its own vertices, in order.
inline void write_obj(const fs::path &path, const std::vector<Polygon> &polygons, const std::string &texture = {},
                      bool with_material = true) {
    std::ostringstream obj;
    obj.precision(9); // every float as it was given
    const std::string material = path.stem().string() + ".mtl";
    if (with_material)
        obj << "mtllib " << material << "\n";
    for (const Polygon &polygon : polygons)
        for (const Vec3 &p : polygon.positions)
            obj << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    for (const Polygon &polygon : polygons)
        for (const Vec2 &uv : polygon.uvs)
            obj << "vt " << uv[0] << ' ' << uv[1] << '\n';
    if (with_material)
        obj << "usemtl surface\n";
    int index = 1;
    for (const Polygon &polygon : polygons) {
        obj << 'f';
        for (std::size_t k = 0; k < polygon.positions.size(); ++k, ++index)
            obj << ' ' << index << '/' << index;
        obj << '\n';
    }
    write_text(path, obj.str());
    if (with_material)
        write_text(path.parent_path() / material,
                   "newmtl surface\nKd 1 1 1\n" + (texture.empty() ? "" : "map_Kd " + texture + "\n"));
}

// Writes an .ac file holding one object per entry of objects (name, polygons, texture).
struct AcObject {
    std::string name;
    std::vector<Polygon> polygons;
    std::string texture;
};

inline void write_ac(const fs::path &path, const std::vector<AcObject> &objects) {
    std::ostringstream ac;
    ac << "AC3Db\nMATERIAL \"plain\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0 0 0  shi 0  trans 0\n";
    ac << "OBJECT world\nkids " << objects.size() << '\n';
    for (const AcObject &object : objects) {
        ac << "OBJECT poly\nname \"" << object.name << "\"\n";
        if (!object.texture.empty())
            ac << "texture \"" << object.texture << "\"\n";
        std::size_t corners = 0;
        for (const Polygon &polygon : object.polygons)
            corners += polygon.positions.size();
        ac << "numvert " << corners << '\n';
        for (const Polygon &polygon : object.polygons)
            for (const Vec3 &p : polygon.positions)
                ac << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        ac << "numsurf " << object.polygons.size() << '\n';
        int index = 0;
        for (const Polygon &polygon : object.polygons) {
            ac << "SURF 0x10\nmat 0\nrefs " << polygon.positions.size() << '\n';
            for (const Vec2 &uv : polygon.uvs)
                ac << index++ << ' ' << uv[0] << ' ' << uv[1] << '\n';
        }
        ac << "kids 0\n";
    }
    write_text(path, ac.str());
}

// An image given bottom row first, as the host holds it, written as PNG.
inline void write_png(const fs::path &path, const host::Image &image) {
    const std::size_t row = static_cast<std::size_t>(image.width) * image.depth;
    std::vector<unsigned char> top_first(image.pixels.size());
    for (int y = 0; y < image.height; ++y)
        std::copy_n(&image.pixels[y * row], row, &top_first[(image.height - 1 - y) * row]);
    ASSERT_TRUE(
        stbi_write_png(path.c_str(), image.width, image.height, image.depth, top_first.data(), static_cast<int>(row)));
}

inline host::Image load_image(const fs::path &path) {
    host::Image image;
    std::string error;
    EXPECT_TRUE(formats::load_image(path.string(), image, error)) << error;
    return image;
}

using Rgb = std::array<int, 3>;

inline Rgb pixel_at(const host::Image &image, int x, int y) {
    const unsigned char *p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * image.depth];
    return {p[0], p[1], p[2]};
}

} // namespace cli_test
