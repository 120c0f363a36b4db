// Images and corners for the rasteriser tests.
#pragma once

#include "raster/raster.h"

#include <array>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace raster_test {

// Gives the rasteriser tests pixel buffers and triangles in the structs the rasteriser takes, and
// reads painted pixels back as rows and columns. Image owns the bytes and offers them through
// buffer; fill_half and draw build Corners for a single call and pass pointers to both. Afterwards
// painted scans the target and painted_ranges condenses its result. A pixel counts as painted when
// its first byte is not 0, so targets have to start with 0 there and sources need a nonzero first
// byte.
struct Image {
    std::vector<unsigned char> bytes;
    ImageBuffer buffer{};

    Image(int width, int height, int bytes_per_pixel, unsigned char fill = 0)
        : bytes(static_cast<std::size_t>(width) * height * bytes_per_pixel, fill) {
        // A zero-sized image hands over a null pointer.
        buffer = ImageBuffer{bytes.empty() ? nullptr : bytes.data(), width, height, bytes_per_pixel};
    }
    // buffer points into this object's own vector, so a copy would keep pointing at the original's
    // bytes.
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;

    unsigned char *pixel(int column, int row) {
        return bytes.data() + (static_cast<std::size_t>(row) * buffer.width + column) * buffer.bytes_per_pixel;
    }
    int byte(int column, int row, int j) { return pixel(column, row)[j]; }
};

// A source whose texel at (column, row) holds (column, row, 7, 200).
inline void fill_with_coordinates(Image &source) {
    for (int row = 0; row < source.buffer.height; ++row)
        for (int column = 0; column < source.buffer.width; ++column) {
            // The casts keep the low 8 bits, so column 256 reads the same as column 0.
            const unsigned char values[4] = {static_cast<unsigned char>(column), static_cast<unsigned char>(row), 7,
                                             200};
            for (int j = 0; j < source.buffer.bytes_per_pixel; ++j)
                source.pixel(column, row)[j] = j < 4 ? values[j] : 0;
        }
}

struct CornerSpec {
    float x, y, tx = 0.0f, ty = 0.0f;
};

// Three corners with vertices of their own; not copyable, so the corners
// keep pointing at these vertices.
struct Corners {
    HostVertex vertex[3];
    SurfaceVertex corner[3];

    explicit Corners(const std::array<CornerSpec, 3> &specs) {
        for (int i = 0; i < 3; ++i) {
            vertex[i] = HostVertex{specs[i].x, specs[i].y, 0.0f};
            corner[i] = SurfaceVertex{&vertex[i], specs[i].tx, specs[i].ty, {0.0f, 0.0f, 0.0f}};
        }
    }
    Corners(const Corners &) = delete;
    Corners &operator=(const Corners &) = delete;
};

inline void fill_half(const std::array<CornerSpec, 3> &specs, const Image &source, Image &target, float margin,
                      bool blend) {
    Corners corners(specs);
    fill_triangle_half(corners.corner[0], corners.corner[1], corners.corner[2], &source.buffer, &target.buffer, margin,
                       blend);
}

inline void draw(const std::array<CornerSpec, 3> &specs, const Image &source, Image &target, float margin, bool blend) {
    Corners corners(specs);
    draw_triangle(corners.corner, &source.buffer, &target.buffer, margin, blend);
}

// Row -> columns of the pixels whose first byte is not 0.
inline std::map<int, std::vector<int>> painted(Image &target) {
    // Rows without paint get no entry, and the scan order leaves each column list ascending.
    std::map<int, std::vector<int>> rows;
    for (int row = 0; row < target.buffer.height; ++row)
        for (int column = 0; column < target.buffer.width; ++column)
            if (target.byte(column, row, 0) != 0)
                rows[row].push_back(column);
    return rows;
}

// Row -> (first, last) column, for rows painted without gaps.
using RowRanges = std::map<int, std::pair<int, int>>;

inline RowRanges painted_ranges(Image &target) {
    RowRanges ranges;
    for (const auto &[row, columns] : painted(target)) {
        const int first = columns.front(), last = columns.back();
        // Columns 3, 4, 5 give 3 == 5 - 3 + 1 and become (3, 5); columns 3, 4, 6 give 3 against 4
        // and become (-1, -1).
        ranges[row] = static_cast<int>(columns.size()) == last - first + 1
                          ? std::make_pair(first, last)
                          : std::make_pair(-1, -1); // a gap: never expected
    }
    return ranges;
}

} // namespace raster_test
