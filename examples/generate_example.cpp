// Writes the bundled example: one cube, each side split into four quads, in
// two UV layouts, and a painted texture for the first layout.
//
//   cube_layout_a.obj/.mtl, cube_layout_a.ac   layout A: the sides unfolded as a
//                                              cross, textured with cube_painted.png
//   cube_layout_b.obj/.mtl, cube_layout_b.ac   layout B: the sides scattered over a
//                                              3 x 3 grid, turned and mirrored; no texture
//   cube_painted.png                           512 x 512: each side its own colour,
//                                              a checker, a border and a white dot
//                                              in its upper left corner
//
// Usage: ovelline_generate_example [FOLDER]   (default: the current folder)
//
// Baking A onto B shows each side's painting moved, turned and mirrored to
// its place in layout B.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using Vec3 = std::array<float, 3>;
using Vec2 = std::array<float, 2>;
using Colour = std::array<unsigned char, 3>;

// A side of the cube: centre, right and up axes (right x up points outward).
struct Side {
    const char *name;
    Vec3 centre, right, up;
    Colour colour;
    int cross_column, cross_row; // cell of layout A (4 x 4 grid, a cross in rows 0 to 2)
    int grid_column, grid_row;   // cell of layout B (3 x 3 grid)
    int quarter_turns;           // layout B turns the side by this many quarter turns
    bool mirrored;               // and mirrors it left to right first
};

const Side sides[] = {
    {"front", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {220, 50, 47}, 1, 1, 0, 2, 0, false},
    {"right", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {60, 170, 60}, 2, 1, 2, 2, 1, false},
    {"back", {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {38, 110, 210}, 3, 1, 1, 1, 2, false},
    {"left", {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {240, 200, 40}, 0, 1, 0, 0, 3, false},
    {"top", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {200, 60, 190}, 1, 2, 2, 0, 0, true},
    {"bottom", {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {240, 130, 30}, 1, 0, 1, 2, 1, false},
};
constexpr int side_count = 6;
constexpr int split = 2; // quads per side edge

constexpr float cross_cell = 0.25f;
constexpr float cross_bottom = 0.125f;
constexpr float grid_cell = 1.0f / 3.0f;
constexpr float grid_inset = 0.02f;

Vec3 side_point(const Side &side, float a, float b) {
    Vec3 point{};
    for (int axis = 0; axis < 3; ++axis)
        point[axis] = side.centre[axis] + (2 * a - 1) * side.right[axis] + (2 * b - 1) * side.up[axis];
    return point;
}

Vec2 layout_a(const Side &side, float a, float b) {
    return {(side.cross_column + a) * cross_cell, cross_bottom + (side.cross_row + b) * cross_cell};
}

Vec2 layout_b(const Side &side, float a, float b) {
    if (side.mirrored)
        a = 1 - a;
    for (int turn = 0; turn < side.quarter_turns; ++turn) {
        const float turned_a = 1 - b;
        b = a;
        a = turned_a;
    }
    const float size = grid_cell - 2 * grid_inset;
    return {side.grid_column * grid_cell + grid_inset + a * size, side.grid_row * grid_cell + grid_inset + b * size};
}

struct Corner {
    int vertex;
    Vec2 uv;
};

struct Cube {
    std::vector<Vec3> vertices;
    std::vector<std::array<Corner, 4>> faces;
};

Cube make_cube(Vec2 (*layout)(const Side &, float, float)) {
    Cube cube;
    std::map<Vec3, int> vertex_index;
    auto vertex = [&](const Vec3 &point) {
        const auto found = vertex_index.find(point);
        if (found != vertex_index.end())
            return found->second;
        cube.vertices.push_back(point);
        return vertex_index[point] = static_cast<int>(cube.vertices.size()) - 1;
    };
    for (const Side &side : sides) {
        for (int row = 0; row < split; ++row) {
            for (int column = 0; column < split; ++column) {
                const float a0 = float(column) / split, a1 = float(column + 1) / split;
                const float b0 = float(row) / split, b1 = float(row + 1) / split;
                const Vec2 corners[4] = {{a0, b0}, {a1, b0}, {a1, b1}, {a0, b1}};
                std::array<Corner, 4> face{};
                for (int k = 0; k < 4; ++k)
                    face[k] = {vertex(side_point(side, corners[k][0], corners[k][1])),
                               layout(side, corners[k][0], corners[k][1])};
                cube.faces.push_back(face);
            }
        }
    }
    return cube;
}

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

void write_text(const std::string &path, const std::string &text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

void write_obj(const std::string &folder, const std::string &stem, const Cube &cube, const char *texture,
               const char *description) {
    std::string obj = "# Ovelline example: a cube in " + std::string(description) + "\n";
    obj += "mtllib " + stem + ".mtl\no cube\n";
    for (const Vec3 &v : cube.vertices)
        obj += "v " + number(v[0]) + " " + number(v[1]) + " " + number(v[2]) + "\n";
    for (const auto &face : cube.faces)
        for (const Corner &corner : face)
            obj += "vt " + number(corner.uv[0]) + " " + number(corner.uv[1]) + "\n";
    obj += "usemtl cube\n";
    int uv = 1;
    for (const auto &face : cube.faces) {
        obj += "f";
        for (const Corner &corner : face)
            obj += " " + std::to_string(corner.vertex + 1) + "/" + std::to_string(uv++);
        obj += "\n";
    }
    write_text(folder + "/" + stem + ".obj", obj);

    std::string mtl = "newmtl cube\nKd 1 1 1\n";
    if (texture)
        mtl += "map_Kd " + std::string(texture) + "\n";
    write_text(folder + "/" + stem + ".mtl", mtl);
}

void write_ac(const std::string &folder, const std::string &stem, const Cube &cube, const char *texture) {
    std::string ac = "AC3Db\n";
    ac += "MATERIAL \"cube\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.2 0.2 0.2  shi 10  trans 0\n";
    ac += "OBJECT world\nkids 1\nOBJECT poly\nname \"cube\"\n";
    if (texture)
        ac += "texture \"" + std::string(texture) + "\"\n";
    ac += "numvert " + std::to_string(cube.vertices.size()) + "\n";
    for (const Vec3 &v : cube.vertices)
        ac += number(v[0]) + " " + number(v[1]) + " " + number(v[2]) + "\n";
    ac += "numsurf " + std::to_string(cube.faces.size()) + "\n";
    for (const auto &face : cube.faces) {
        ac += "SURF 0x10\nmat 0\nrefs 4\n";
        for (const Corner &corner : face)
            ac += std::to_string(corner.vertex) + " " + number(corner.uv[0]) + " " + number(corner.uv[1]) + "\n";
    }
    ac += "kids 0\n";
    write_text(folder + "/" + stem + ".ac", ac);
}

// The painting of one side at (a, b), both from 0 to 1, b up.
Colour paint_side(const Side &side, float a, float b) {
    const float border = 0.05f;
    if (a < border || a > 1 - border || b < border || b > 1 - border)
        return {30, 30, 30};
    const float dot_a = a - 0.25f, dot_b = b - 0.75f;
    if (dot_a * dot_a + dot_b * dot_b < 0.12f * 0.12f)
        return {255, 255, 255};
    const bool dark_square = (int(a * 4) + int(b * 4)) % 2 == 1;
    const float shade = (dark_square ? 0.7f : 1.0f) * (0.75f + 0.25f * a);
    Colour colour{};
    for (int channel = 0; channel < 3; ++channel)
        colour[channel] = static_cast<unsigned char>(side.colour[channel] * shade);
    return colour;
}

// Layout A's texture: rows from the top of the picture, as PNG stores them.
std::vector<unsigned char> paint_texture(int size) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 3, 128);
    for (int y = 0; y < size; ++y) {
        const float v = 1.0f - (y + 0.5f) / size;
        for (int x = 0; x < size; ++x) {
            const float u = (x + 0.5f) / size;
            for (const Side &side : sides) {
                const float a = u / cross_cell - side.cross_column;
                const float b = (v - cross_bottom) / cross_cell - side.cross_row;
                if (a < 0 || a >= 1 || b < 0 || b >= 1)
                    continue;
                const Colour colour = paint_side(side, a, b);
                std::copy(colour.begin(), colour.end(), &pixels[(static_cast<std::size_t>(y) * size + x) * 3]);
            }
        }
    }
    return pixels;
}

} // namespace

int main(int argc, char **argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    try {
        const Cube a = make_cube(layout_a);
        const Cube b = make_cube(layout_b);
        write_obj(folder, "cube_layout_a", a, "cube_painted.png", "UV layout A (the sides unfolded as a cross)");
        write_obj(folder, "cube_layout_b", b, nullptr, "UV layout B (the sides scattered over a 3 x 3 grid)");
        write_ac(folder, "cube_layout_a", a, "cube_painted.png");
        write_ac(folder, "cube_layout_b", b, nullptr);
        const int size = 512;
        const std::vector<unsigned char> pixels = paint_texture(size);
        const std::string png = folder + "/cube_painted.png";
        if (!stbi_write_png(png.c_str(), size, size, 3, pixels.data(), size * 3))
            throw std::runtime_error("cannot write " + png);
    } catch (const std::exception &error) {
        std::cerr << "ovelline_generate_example: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
