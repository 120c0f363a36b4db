// The library's API as a program of its own uses it: linked to the shared
// library alone, its bakes compared with the `ovelline` command's files.
#include "ovelline/ovelline.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>

#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tests read their models from the tree that OVELLINE_SOURCE_DIR names, and write only into a
// Folder under the system's temporary directory.
const fs::path examples = fs::path(OVELLINE_SOURCE_DIR) / "examples";

// A scratch folder that lives as long as the object. Its name joins the process id and the running
// test's name, so test processes running side by side do not meet in one folder. Make it only
// inside a test, as current_test_info() is null outside one, and hand it on by reference: a copy
// going out of scope would remove the folder from under the first.
struct Folder {
    fs::path path;
    Folder() {
        path = fs::temp_directory_path() / ("ovelline-api-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers under the same name would upset the count of files that one test takes, so the
        // folder starts out empty.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    std::string operator/(const std::string &name) const { return (path / name).string(); }
};

// A file that does not open gives an empty string and no error, so a caller comparing two files
// has to know by other checks that they were written.
std::string file_bytes(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

struct CommandRun {
    // Stays -1 for a command that did not exit by itself, such as one ended by a signal. 127 means
    // that the child could not redirect its output or start the command.
    int status = -1;
    std::string err;
};

// The built command on arguments, its standard error kept.
CommandRun run_command(const std::vector<std::string> &arguments, const Folder &folder) {
    // The file lies beside the command's output, so it counts as an entry of the folder.
    const std::string err_file = folder / ".stderr";
    const pid_t child = fork();
    if (child == 0) {
        // The redirections are made in the child alone and outlast execv, so the command writes
        // into them while the test's own output stays as it was. On failure _exit leaves at once,
        // without running the exit handlers or flushing the buffers copied from the test process.
        if (!freopen(err_file.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout))
            _exit(127);
        // The list starts with the program's own name, as execv expects. Its pointers lead into
        // the strings of `arguments`, which stay alive until the call; execv does not change them,
        // which is why the const_cast holds.
        std::vector<char *> argv{const_cast<char *>(OVELLINE_EXECUTABLE)};
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        execv(OVELLINE_EXECUTABLE, argv.data());
        // Reached only when execv fails, since on success it does not return.
        _exit(127);
    }
    int status = 0;
    // Waiting for the child's end comes before reading its standard error, which is complete only
    // then; the callers read the baked image after this too.
    waitpid(child, &status, 0);
    // The status from waitpid is packed, and WEXITSTATUS has a meaning only when WIFEXITED holds.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_bytes(err_file)};
}

// An image file's pixels, top row first, in the channels it holds.
ovelline::Image read_image(const std::string &path) {
    ovelline::Image image;
    int channels = 0;
    // The last argument, 0, keeps the file's own number of channels. Asking for a fixed number
    // would convert the pixels and hide a difference in channels from expect_same_pixels.
    unsigned char *pixels = stbi_load(path.c_str(), &image.width, &image.height, &channels, 0);
    if (!pixels)
        return image;
    image.channels = channels;
    // One byte per channel and no padding between rows. The cast stands on the first factor so
    // that the whole product is computed in std::size_t, not in int.
    image.pixels.assign(pixels, pixels + static_cast<std::size_t>(image.width) * image.height * channels);
    stbi_image_free(pixels);
    return image;
}

// The ASSERT ends only this helper, not the test that called it: after an unreadable file the
// caller goes on with its next checks.
void expect_same_pixels(const ovelline::Image &baked, const ovelline::Image &file, const std::string &label) {
    ASSERT_GT(file.width, 0) << label << ": the command's file does not read";
    EXPECT_EQ(baked.width, file.width) << label;
    EXPECT_EQ(baked.height, file.height) << label;
    EXPECT_EQ(baked.channels, file.channels) << label;
    // Compared inside EXPECT_TRUE, so a failure prints the label and not the contents of two pixel
    // arrays.
    EXPECT_TRUE(baked.pixels == file.pixels) << label << ": the pixels differ";
}

// The first object of an .obj file, read by tinyobjloader, with the image
// file its material names: the mesh a program would hand the library.
ovelline::Mesh mesh_from_obj(const fs::path &path, const std::string &image_file) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    // The final false turns triangulation off, so faces keep the corner counts they have in the
    // file.
    EXPECT_TRUE(tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, path.c_str(),
                                 path.parent_path().c_str(), false))
        << error;
    ovelline::Mesh mesh;
    // at(0) throws when the file held no object, before the unchecked shapes[0] below is reached.
    mesh.name = shapes.at(0).name;
    // tinyobjloader keeps positions and coordinates for the whole file and its indices count into
    // those arrays from 0, so both can be taken over without renumbering.
    mesh.positions = attrib.vertices;
    for (unsigned char size : shapes[0].mesh.num_face_vertices)
        mesh.face_sizes.push_back(size);
    // Each corner has one index for its position and another for its texture coordinates. A corner
    // without coordinates would carry -1, which the cast turns into 4294967295, so the models used
    // here need coordinates at every corner.
    for (const tinyobj::index_t &index : shapes[0].mesh.indices) {
        mesh.indices.push_back(static_cast<std::uint32_t>(index.vertex_index));
        mesh.uv_indices.push_back(static_cast<std::uint32_t>(index.texcoord_index));
    }
    mesh.uvs = attrib.texcoords;
    if (!image_file.empty())
        mesh.image = read_image(image_file);
    return mesh;
}

// A good job that the tests then change. It sets no output path, so bake returns the image in
// memory.
ovelline::Job example_job() {
    ovelline::Job job;
    job.sources.push_back({(examples / "cube_layout_a.obj").string(), std::nullopt, std::nullopt});
    job.destination.path = (examples / "cube_layout_b.obj").string();
    return job;
}

// One setting said twice, as the command's options and as a change to the job. Both must be kept
// in step, or the comparison sets two different bakes against each other. `set` is a plain
// function pointer, so its lambdas cannot capture.
struct FileCase {
    const char *name;
    std::vector<std::string> options; // the command's
    void (*set)(ovelline::Job &);     // the same as the job's
    // Gets the prefix "command_" or "library_", so that both files lie in one folder and share an
    // extension.
    const char *output;
};

// Each case is baked three times: by the command, by the library in memory and by the library into
// a file. The first two are compared by pixels, the first and last byte for byte.
TEST(LibraryApiTest, BakesFilesAsTheCommandDoes) {
    const FileCase cases[] = {
        {"plain", {}, [](ovelline::Job &) {}, "out.tga"},
        {"best", {"--best"}, [](ovelline::Job &job) { job.best = true; }, "out.tga"},
        {"blank size, padding, as PNG",
         {"--size", "96x64", "--padding", "3"},
         [](ovelline::Job &job) {
             job.output.size = std::array<int, 2>{96, 64};
             job.finish.padding = 3;
         },
         "out.png"},
        {"sorted pairing, texel centres",
         {"--pairing", "sorted", "--texel-centers"},
         [](ovelline::Job &job) {
             job.pairing.matched = false;
             job.prepare.texel_centers = true;
         },
         "out.tga"},
    };
    for (const FileCase &c : cases) {
        // Made anew for each case and removed at its end. The name is the same every time, so a
        // folder shared by the cases would break the count of entries below.
        Folder folder;
        std::vector<std::string> arguments{"bake", (examples / "cube_layout_a.obj").string(),
                                           (examples / "cube_layout_b.obj").string(), "-o",
                                           folder / (std::string("command_") + c.output)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CommandRun command = run_command(arguments, folder);
        ASSERT_EQ(command.status, 0) << c.name << ": " << command.err;

        ovelline::Job job = example_job();
        c.set(job);
        const ovelline::Result in_memory = ovelline::bake(job);
        ASSERT_TRUE(in_memory.ok()) << c.name << ": " << in_memory.error;
        ASSERT_EQ(in_memory.images.size(), 1u) << c.name;
        EXPECT_EQ(in_memory.images[0].path, "") << c.name;
        expect_same_pixels(in_memory.images[0].image, read_image(folder / (std::string("command_") + c.output)),
                           c.name);
        // The two entries are the command's image and its ".stderr"; a file written by the bake in
        // memory would make three.
        EXPECT_TRUE(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()) == 2)
            << c.name << ": a bake in memory wrote into the folder";

        // The same job again with nothing but the output path added, so a difference in the result
        // can only come from writing the file.
        job.output.path = folder / (std::string("library_") + c.output);
        const ovelline::Result written = ovelline::bake(job);
        ASSERT_TRUE(written.ok()) << c.name << ": " << written.error;
        EXPECT_EQ(written.images.at(0).path, job.output.path) << c.name;
        EXPECT_TRUE(file_bytes(job.output.path) == file_bytes(folder / (std::string("command_") + c.output)))
            << c.name << ": the written file differs from the command's";
    }
}

TEST(LibraryApiTest, BakesMeshesInMemoryAsTheCommandBakesTheirFiles) {
    Folder folder;
    const CommandRun command =
        run_command({"bake", (examples / "cube_layout_a.obj").string(), (examples / "cube_layout_b.obj").string(), "-o",
                     folder / "command.tga", "--best"},
                    folder);
    ASSERT_EQ(command.status, 0) << command.err;

    ovelline::Job job;
    // The path stays empty and the mesh takes its place. The image is named here by hand because
    // mesh_from_obj does not look at the materials it loads.
    job.sources.push_back(
        {"", std::nullopt, mesh_from_obj(examples / "cube_layout_a.obj", (examples / "cube_painted.png").string())});
    // The destination as arrays with its corners one by one (no index list
    // for the coordinates), sized by the command's own rule: no texture, 512.
    ovelline::Mesh destination = mesh_from_obj(examples / "cube_layout_b.obj", "");
    std::vector<float> per_corner;
    // Coordinates lie as pairs, so index 7 stands for floats 14 and 15. Copying them in corner
    // order gives two floats per corner, with shared coordinates repeated.
    for (std::uint32_t index : destination.uv_indices) {
        per_corner.push_back(destination.uvs[2 * index]);
        per_corner.push_back(destination.uvs[2 * index + 1]);
    }
    destination.uvs = per_corner;
    // The old indices count into the array before it was unrolled, and would pick wrong pairs from
    // the new one.
    destination.uv_indices.clear();
    job.destination.mesh = destination;
    job.best = true;
    const ovelline::Result result = ovelline::bake(job);
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.images.size(), 1u);
    expect_same_pixels(result.images[0].image, read_image(folder / "command.tga"), "meshes in memory");
}

// One way to spoil a good job, with the status and the beginning of the error it must give.
struct BadJob {
    const char *name;
    void (*spoil)(ovelline::Job &);
    ovelline::Status status;
    const char *message; // the start of the error
};

TEST(LibraryApiTest, RefusesABadJobWithItsReason) {
    const ovelline::Mesh mesh = mesh_from_obj(examples / "cube_layout_b.obj", "");
    const BadJob cases[] = {
        {"no source", [](ovelline::Job &job) { job.sources.clear(); }, ovelline::Status::bad_input,
         "a bake needs at least one source"},
        {"a missing model file", [](ovelline::Job &job) { job.sources[0].path = "/nonexistent/a.obj"; },
         ovelline::Status::bad_input, "/nonexistent/a.obj"},
        {"a corner naming a missing vertex",
         [](ovelline::Job &job) {
             job.destination.path.clear();
             job.destination.mesh = mesh_from_obj(examples / "cube_layout_b.obj", "");
             // The mesh has 26 vertices, so 0 to 25 are valid and 99 is not. Corners are counted
             // from 0 in the message, across all faces.
             job.destination.mesh->indices[5] = 99;
         },
         ovelline::Status::bad_input, "mesh 'cube': corner 5 names vertex 99 of 26"},
        {"face sizes that do not add up",
         [](ovelline::Job &job) {
             job.destination.path.clear();
             job.destination.mesh = mesh_from_obj(examples / "cube_layout_b.obj", "");
             // Only the size changes, not the corners, so the sum of the sizes no longer fits the
             // index list.
             job.destination.mesh->face_sizes.back() = 5;
         },
         ovelline::Status::bad_input, "mesh 'cube': the face sizes add up to"},
        {"an image whose pixels do not fill it",
         [](ovelline::Job &job) {
             job.sources[0].path.clear();
             job.sources[0].mesh = mesh_from_obj(examples / "cube_layout_a.obj", "");
             // 4 x 4 x 3 needs 48 bytes, so 47 is one short.
             job.sources[0].mesh->image = ovelline::Image{4, 4, 3, std::vector<std::uint8_t>(47)};
         },
         ovelline::Status::bad_input, "mesh 'cube': image: 47 bytes of pixels for 4 x 4 x 3"},
        {"a pose that is none", [](ovelline::Job &job) { job.pairing.pose = "x,x,y"; }, ovelline::Status::bad_input,
         "--pose 'x,x,y' must be"},
        {"a pose with sorted pairing",
         [](ovelline::Job &job) {
             job.pairing.matched = false;
             job.pairing.pose = "as-loaded";
         },
         ovelline::Status::bad_input, "--pose as-loaded needs --pairing matched"},
        {"a plug-in that is none", [](ovelline::Job &job) { job.run.plugin = "/nonexistent/Ovelline.p"; },
         ovelline::Status::bad_input, "/nonexistent/Ovelline.p: plug-in file not found"},
    };
    (void)mesh;
    for (const BadJob &c : cases) {
        ovelline::Job job = example_job();
        c.spoil(job);
        std::vector<std::string> lines;
        // The first callback, for progress, is left empty; the second collects the lines said
        // during the bake.
        const ovelline::Result result =
            ovelline::bake(job, {{}, [&lines](const std::string &line) { lines.push_back(line); }});
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.error;
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // exactly when the error begins with the message.
        EXPECT_EQ(result.error.rfind(c.message, 0), 0u) << c.name << ": " << result.error;
        EXPECT_TRUE(result.images.empty()) << c.name;
        // The test for no lines comes first, as back() on an empty vector is undefined.
        EXPECT_FALSE(lines.empty() || lines.back() != "ovelline: " + result.error)
            << c.name << ": the reason was not said as the command says it";
    }
}

TEST(LibraryApiTest, AMissingFileIsRefusedInTheCommandsWords) {
    Folder folder;
    const CommandRun command = run_command(
        {"bake", "/nonexistent/a.obj", (examples / "cube_layout_b.obj").string(), "-o", folder / "out.tga"}, folder);
    ASSERT_EQ(command.status, 2);
    ovelline::Job job = example_job();
    job.sources[0].path = "/nonexistent/a.obj";
    const ovelline::Result result = ovelline::bake(job);
    // The library's status has the same number as the command's exit status, here 2. A change to
    // the enumerators' values would break this.
    EXPECT_EQ(static_cast<int>(result.status), command.status);
    // The whole of standard error is compared, so the command may say nothing besides this one
    // line.
    EXPECT_EQ("ovelline: " + result.error + "\n", command.err);
}

TEST(LibraryApiTest, SaysProgressWarningsAndTheSummary) {
    ovelline::Job job = example_job();
    // The destination mirrored in x (corners reversed, so that faces keep
    // facing outward): it pairs with the source as its mirror image.
    ovelline::Mesh mirrored = mesh_from_obj(examples / "cube_layout_b.obj", "");
    // Positions lie as x, y, z in turn, so steps of three from 0 touch x alone.
    for (std::size_t v = 0; v < mirrored.positions.size(); v += 3)
        mirrored.positions[v] = -mirrored.positions[v];
    std::size_t first = 0;
    for (std::uint32_t size : mirrored.face_sizes) {
        // Both index lists are reversed over the same range, so each corner keeps its own
        // coordinates. With a first face of four corners, 0 1 2 3 becomes 3 2 1 0 and the next
        // face starts at 4.
        std::reverse(mirrored.indices.begin() + first, mirrored.indices.begin() + first + size);
        std::reverse(mirrored.uv_indices.begin() + first, mirrored.uv_indices.begin() + first + size);
        first += size;
    }
    job.destination.path.clear();
    job.destination.mesh = mirrored;
    std::vector<ovelline::Progress> progress;
    std::vector<std::string> lines;
    const ovelline::Result result =
        ovelline::bake(job, {[&progress](const ovelline::Progress &step) { progress.push_back(step); },
                             [&lines](const std::string &line) { lines.push_back(line); }});
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_FALSE(progress.empty());
    for (const ovelline::Progress &step : progress)
        EXPECT_TRUE(step.fraction >= 0.0 && step.fraction <= 1.0) << step.phase << " " << step.fraction;
    // The comparison is exact: some step has to report 1.0 itself, not a value just below it.
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](const ovelline::Progress &step) {
        return step.fraction == 1.0;
    })) << "no phase reached its end";
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0].rfind("warning: ", 0), 0u) << result.warnings[0];
    EXPECT_NE(result.warnings[0].find("as its mirror image"), std::string::npos) << result.warnings[0];
    // The callback must get the same lines, in the same order, as the result holds afterwards.
    EXPECT_TRUE(lines == result.messages);
    // A warning is said with the command's prefix but stored without it, so the line reads
    // "ovelline: warning: ...".
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ovelline: " + result.warnings[0]), lines.end());

    // Text that is not JSON makes parse throw, and a missing key makes at() throw; either fails
    // the test.
    const nlohmann::json summary = nlohmann::json::parse(result.summary_json);
    EXPECT_EQ(summary.at("inputs").at("sources").at(0).at("pose").at("mirror"), true) << result.summary_json;
    EXPECT_EQ(summary.at("inputs").at("destination").at("faces"), 24) << result.summary_json;
}

TEST(LibraryApiTest, ReportsItsVersion) { EXPECT_EQ(ovelline::version(), OVELLINE_VERSION); }

} // namespace
