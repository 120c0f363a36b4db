// Generated meshes for bake tests: a bumpy grid of quads whose texture layout
// puts grid cell (i, j) on any chosen cell of the UV square, and textures made
// of one solid block of colour per cell.
#pragma once

#include "host/host.h"

#include <array>
#include <vector>

namespace layout {

// Where grid cell (i, j) lands in the layout: cell (column, row), optionally
// mirrored left to right within the whole square.
struct Placement {
    int column;
    int row;
};

using Placements = std::vector<Placement>; // index j * cells + i

inline Placements identity(int cells) {
    Placements p;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
            p.push_back({i, j});
    return p;
}

inline Placements mirrored(int cells) {
    Placements p;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
            p.push_back({cells - 1 - i, j});
    return p;
}

// A fixed shuffle of the cells (a multiplicative permutation of the indices).
inline Placements shuffled(int cells) {
    const int count = cells * cells;
    int factor = 7;
    auto gcd = [](int a, int b) {
        while (b) {
            int t = a % b;
            a = b;
            b = t;
        }
        return a;
    };
    while (gcd(factor, count) != 1)
        ++factor;
    Placements p;
    for (int k = 0; k < count; ++k) {
        int target = (k * factor + 3) % count;
        p.push_back({target % cells, target / cells});
    }
    return p;
}

// Grid of cells x cells quads over the unit square (z bumps so that no two
// quads share a position), moved by offset; the corners' texture coordinates
// follow placements. Mirroring flips tx to 1 - tx.
inline host::Mesh grid(int cells, const Placements &placements, std::array<float, 3> offset = {0, 0, 0},
                       bool mirror = false) {
    host::Mesh mesh;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            mesh.vertices.push_back({static_cast<float>(i) / 4 + offset[0], static_cast<float>(j) / 4 + offset[1],
                                     static_cast<float>((i * 5 + j * 3) % 7) / 16 + offset[2]});
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const Placement &p = placements[j * cells + i];
            const int v = j * (cells + 1) + i;
            const int corner_vertex[4] = {v, v + 1, v + cells + 2, v + cells + 1};
            const int du[4] = {0, 1, 1, 0};
            const int dv[4] = {0, 0, 1, 1};
            host::Face face;
            for (int k = 0; k < 4; ++k) {
                float tx = static_cast<float>(p.column + du[k]) / cells;
                float ty = static_cast<float>(p.row + dv[k]) / cells;
                face.corners.push_back({corner_vertex[k], mirror ? 1.0f - tx : tx, ty, {0, 0, 1}});
            }
            face.normal = {0, 0, 1};
            mesh.faces.push_back(face);
        }
    return mesh;
}

using Colour = std::array<unsigned char, 4>;

inline Colour cell_colour(int i, int j, unsigned char alpha = 255) {
    return {static_cast<unsigned char>(20 + 37 * i), static_cast<unsigned char>(30 + 41 * j),
            static_cast<unsigned char>(200 - 13 * (i + j)), alpha};
}

// cells x cells blocks of block x block pixels; row 0 is ty = 0.
template <typename ColourOf>
host::Image block_texture(int cells, int block, int depth, ColourOf colour_of) {
    host::Image image;
    image.width = image.height = cells * block;
    image.depth = depth;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * depth);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            Colour c = colour_of(x / block, y / block);
            for (int k = 0; k < depth; ++k)
                image.pixels[(static_cast<size_t>(y) * image.width + x) * depth + k] = c[k];
        }
    return image;
}

inline bool same_mesh(const host::Mesh &a, const host::Mesh &b) {
    if (a.vertices != b.vertices || a.faces.size() != b.faces.size())
        return false;
    for (size_t f = 0; f < a.faces.size(); ++f) {
        const host::Face &fa = a.faces[f];
        const host::Face &fb = b.faces[f];
        if (fa.flags != fb.flags || fa.normal != fb.normal || fa.corners.size() != fb.corners.size())
            return false;
        for (size_t c = 0; c < fa.corners.size(); ++c) {
            const host::Corner &ca = fa.corners[c];
            const host::Corner &cb = fb.corners[c];
            if (ca.vertex != cb.vertex || ca.tx != cb.tx || ca.ty != cb.ty || ca.normal != cb.normal)
                return false;
        }
    }
    return true;
}

} // namespace layout
