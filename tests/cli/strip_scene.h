// The scene most command tests bake: a strip of two quads, and a source
// texture of four coloured blocks. The destination layout swaps the quads'
// halves of the texture and turns the left quad upside down, so each quarter
// of the output shows which source block landed there.
#pragma once

#include "tests/cli/cli_test_support.h"

namespace cli_test {

inline const Rgb red{230, 30, 30}, green{30, 200, 40}, blue{40, 60, 220}, yellow{240, 220, 20};

inline std::vector<Vec3> quad_positions(float x, const Vec3 &offset = {0, 0, 0}) {
    std::vector<Vec3> corners{{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}};
    for (Vec3 &corner : corners)
        for (int axis = 0; axis < 3; ++axis)
            corner[axis] += offset[axis];
    return corners;
}

// Source layout: the left quad on the left half of the texture, the right quad on the right half.
inline std::vector<Polygon> source_strip() {
    return {{quad_positions(0), {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}}},
            {quad_positions(1), {{0.5f, 0}, {1, 0}, {1, 1}, {0.5f, 1}}}};
}

// Destination layout: the right quad on the left half, the left quad upside down on the right half.
inline std::vector<Polygon> destination_strip(const Vec3 &offset = {0, 0, 0}) {
    return {{quad_positions(0, offset), {{0.5f, 1}, {1, 1}, {1, 0}, {0.5f, 0}}},
            {quad_positions(1, offset), {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}}}};
}

// Splits every quad into two triangles (0 1 2) and (0 2 3).
inline std::vector<Polygon> triangulated(const std::vector<Polygon> &quads) {
    std::vector<Polygon> triangles;
    for (const Polygon &quad : quads) {
        for (const std::array<int, 3> &corners : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
            Polygon triangle;
            for (int k : corners) {
                triangle.positions.push_back(quad.positions[k]);
                triangle.uvs.push_back(quad.uvs[k]);
            }
            triangles.push_back(triangle);
        }
    }
    return triangles;
}

// An image of width x height with its four quarters coloured (bottom left,
// bottom right, top left, top right); depth 3 or 4 (alpha from the array).
inline host::Image four_blocks(int width, int height, const std::array<std::array<int, 4>, 4> &colours, int depth = 3) {
    host::Image image{width, height, depth, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto &colour = colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            for (int channel = 0; channel < depth; ++channel)
                image.pixels.push_back(static_cast<unsigned char>(colour[channel]));
        }
    return image;
}

inline std::array<int, 4> opaque(const Rgb &c) { return {c[0], c[1], c[2], 255}; }

inline host::Image source_texture() {
    return four_blocks(128, 128, {opaque(red), opaque(green), opaque(blue), opaque(yellow)});
}

// What each quarter of a bake of the strip must hold: bottom left, bottom
// right, top left, top right.
inline const std::array<Rgb, 4> strip_expected{green, blue, yellow, red};

// Checks every pixel of each quarter of the output, but for a band along the
// quarter's edges where neighbouring colours may bleed: the bake's edge margin
// and the source's nearest-texel rounding, which at the texture's border
// reaches the opposite side (source textures repeat).
inline void expect_quarters(const host::Image &image, const std::array<Rgb, 4> &expected) {
    ASSERT_GE(image.depth, 3);
    const int margin = 2 + image.width / 128;
    int wrong = 0;
    for (int quarter = 0; quarter < 4; ++quarter) {
        const int x0 = (quarter % 2) * image.width / 2, y0 = (quarter / 2) * image.height / 2;
        for (int y = y0 + margin; y < y0 + image.height / 2 - margin; ++y)
            for (int x = x0 + margin; x < x0 + image.width / 2 - margin; ++x)
                if (pixel_at(image, x, y) != expected[quarter] && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") of quarter " << quarter << " is "
                                  << pixel_at(image, x, y)[0] << ' ' << pixel_at(image, x, y)[1] << ' '
                                  << pixel_at(image, x, y)[2];
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace cli_test
