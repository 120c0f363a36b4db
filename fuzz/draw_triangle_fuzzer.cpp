// The rasteriser on arbitrary corners: any float bit pattern for x, y, tx and
// ty (NaN, infinities, huge and tiny values included), a small render target
// of 3 or 4 bytes per pixel and a small source of 1 to 4, blend on or off and
// the margins the render passes use. Target and source are allocated at their
// exact sizes, so any write or read past them is caught.
//
// Input: one byte of shape (target depth, source depth, blend, margin), one
// byte each of target width, target height, source width, source height, then
// 3 corners of 4 raw floats (x, y, tx, ty), then source pixel bytes.
#include "raster/raster.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

float take_float(const std::uint8_t *&data, std::size_t &size) {
    float value = 0.0f;
    unsigned char bytes[sizeof value] = {};
    const std::size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(bytes, data, n);
    data += n;
    size -= n;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint8_t take_byte(const std::uint8_t *&data, std::size_t &size) {
    if (size == 0)
        return 0;
    --size;
    return *data++;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::uint8_t shape = take_byte(data, size);
    const int target_depth = 3 + (shape & 1);
    const int source_depth = 1 + ((shape >> 1) & 3);
    const bool blend = (shape >> 3) & 1;
    const float edge_margin = static_cast<float>((shape >> 4) % 9) * 0.5f; // 0 to 4

    const int target_width = 1 + take_byte(data, size) % 16;
    const int target_height = 1 + take_byte(data, size) % 16;
    const int source_width = 1 + take_byte(data, size) % 8;
    const int source_height = 1 + take_byte(data, size) % 8;

    HostVertex vertices[3];
    SurfaceVertex corners[3];
    for (int i = 0; i < 3; ++i) {
        vertices[i].x = take_float(data, size);
        vertices[i].y = take_float(data, size);
        vertices[i].z = 0.0f;
        corners[i].vertex = &vertices[i];
        corners[i].tx = take_float(data, size);
        corners[i].ty = take_float(data, size);
        corners[i].normal[0] = corners[i].normal[1] = corners[i].normal[2] = 0.0f;
    }

    std::vector<unsigned char> source_pixels(static_cast<std::size_t>(source_width) * source_height * source_depth);
    for (std::size_t i = 0; i < source_pixels.size(); ++i)
        source_pixels[i] = size ? data[i % size] : static_cast<unsigned char>(i * 37);
    std::vector<unsigned char> target_pixels(static_cast<std::size_t>(target_width) * target_height * target_depth,
                                             0xFF);

    const ImageBuffer source = {source_pixels.data(), source_width, source_height, source_depth};
    ImageBuffer target = {target_pixels.data(), target_width, target_height, target_depth};
    draw_triangle(corners, &source, &target, edge_margin, blend);
    return 0;
}
