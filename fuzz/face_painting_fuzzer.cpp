// Closest-surface painting on arbitrary small meshes: any float bit pattern
// for positions and texture coordinates (NaN, infinities, huge and tiny
// values included), an output of 3 or 4 bytes per pixel, a source texture of
// 1 to 4, blending, a miss colour and a distance limit. Checks that the counts
// add up, that exactly the listed pixels change, each by a share from 0 to 1,
// and that the samples inside the faces are those count_samples finds.
//
// Input: one byte of shape (output depth, source depth, blend, miss colour,
// samples per side 1 to 4), one byte each of output width and height and
// texture width and height, a raw double for the limit (negative or NaN:
// the default), then two destination and two source triangles of 3 corners
// of 5 raw floats (x, y, z, tx, ty), then texture bytes.
#include "nearest/face_painting.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

template <typename T>
T take(const std::uint8_t *&data, std::size_t &size) {
    T value{};
    unsigned char bytes[sizeof value] = {};
    const std::size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(bytes, data, n);
    data += n;
    size -= n;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

host::Mesh take_mesh(const std::uint8_t *&data, std::size_t &size) {
    host::Mesh mesh;
    for (int t = 0; t < 2; ++t) {
        host::Face face;
        for (int k = 0; k < 3; ++k) {
            std::array<float, 3> p;
            for (float &c : p)
                c = take<float>(data, size);
            mesh.vertices.push_back(p);
            const float tx = take<float>(data, size), ty = take<float>(data, size);
            face.corners.push_back({static_cast<int>(mesh.vertices.size()) - 1, tx, ty, {}});
        }
        mesh.faces.push_back(face);
    }
    return mesh;
}

// Stops the run, naming the invariant that failed.
#define check(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "face_painting_fuzzer: %s fails\n", #condition);                                      \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::uint8_t shape = take<std::uint8_t>(data, size);
    const int output_depth = 3 + (shape & 1);
    const int texture_depth = 1 + ((shape >> 1) & 3);
    nearest::PaintSettings settings;
    settings.blend = (shape >> 3) & 1;
    if ((shape >> 4) & 1)
        settings.miss_colour = std::array<unsigned char, 3>{255, 0, 255};
    settings.samples_per_side = 1 + ((shape >> 5) & 3);
    settings.threads = 1 + ((shape >> 7) & 1);
    const int width = 1 + take<std::uint8_t>(data, size) % 16, height = 1 + take<std::uint8_t>(data, size) % 16;
    const int texture_width = 1 + take<std::uint8_t>(data, size) % 8;
    const int texture_height = 1 + take<std::uint8_t>(data, size) % 8;
    const double limit = take<double>(data, size);
    if (limit >= 0)
        settings.max_distance = limit;

    const host::Mesh destination = take_mesh(data, size), source = take_mesh(data, size);
    host::Image texture{texture_width, texture_height, texture_depth,
                        std::vector<unsigned char>(std::size_t(texture_width) * texture_height * texture_depth)};
    for (unsigned char &byte : texture.pixels)
        byte = take<std::uint8_t>(data, size);

    std::vector<nearest::Point> positions;
    for (const auto &v : destination.vertices)
        positions.push_back({v[0], v[1], v[2]});
    host::Image output{width, height, output_depth,
                       std::vector<unsigned char>(std::size_t(width) * height * output_depth, 77)};
    const host::Image before = output;
    const std::vector<std::uint8_t> faces{1, 1};
    const nearest::PaintResult result =
        nearest::paint_faces(destination, positions, faces, {source, texture, {1, 1, 0, 0}}, output, settings);

    const nearest::PaintCounts &c = result.counts;
    check(output.pixels.size() == before.pixels.size());
    check(c.samples_missed <= c.samples);
    check(c.faces <= 2);
    check(c.pixels == result.shares.size() && c.pixels <= std::size_t(width) * height);
    check(c.samples == nearest::count_samples(destination, faces, width, height, settings.samples_per_side));
    std::vector<char> listed(std::size_t(width) * height, 0);
    for (const nearest::PaintedShare &share : result.shares) {
        check(share.pixel < listed.size() && !listed[share.pixel]);
        check(share.share >= 0 && share.share <= 1);
        listed[share.pixel] = 1;
    }
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (!listed[i])
            check(std::memcmp(&output.pixels[i * output_depth], &before.pixels[i * output_depth], output_depth) == 0);
    return 0;
}
