#include "host/targa_reader.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace host {
namespace {

constexpr std::size_t header_bytes = 18;

unsigned little_endian_16(const unsigned char *bytes) { return bytes[0] | (bytes[1] << 8); }

} // namespace

bool decode_targa(const unsigned char *data, std::size_t size, Image &out, std::string &error) {
    if (!data || size < header_bytes) {
        error = "too short for a Targa header";
        return false;
    }
    unsigned id_length = data[0];
    unsigned colour_map_type = data[1];
    unsigned image_type = data[2];
    unsigned colour_map_length = little_endian_16(data + 5);
    unsigned colour_map_entry_bits = data[7];
    unsigned width = little_endian_16(data + 12);
    unsigned height = little_endian_16(data + 14);
    unsigned pixel_bits = data[16];
    unsigned descriptor = data[17];

    if (image_type != 2 && image_type != 3) {
        error = "Targa image type " + std::to_string(image_type) +
                " is not supported (only uncompressed true-colour 2 and grey 3)";
        return false;
    }
    if (colour_map_type > 1) {
        error = "unknown Targa colour map type " + std::to_string(colour_map_type);
        return false;
    }
    if ((image_type == 2 && pixel_bits != 24 && pixel_bits != 32) || (image_type == 3 && pixel_bits != 8)) {
        error = "Targa pixel depth " + std::to_string(pixel_bits) + " is not supported for image type " +
                std::to_string(image_type);
        return false;
    }
    if (descriptor & 0xc0) {
        error = "interleaved Targa images are not supported";
        return false;
    }
    if (width == 0 || height == 0) {
        error = "Targa image has no pixels";
        return false;
    }

    // A colour map in a true-colour or grey file carries nothing we use.
    std::uint64_t colour_map_bytes =
        colour_map_type == 1 ? std::uint64_t(colour_map_length) * ((colour_map_entry_bits + 7) / 8) : 0;
    std::uint64_t depth = pixel_bits / 8;
    std::uint64_t pixel_offset = header_bytes + id_length + colour_map_bytes;
    std::uint64_t pixel_bytes = std::uint64_t(width) * height * depth;
    if (pixel_offset + pixel_bytes > size) {
        error = "Targa file is truncated: " + std::to_string(pixel_offset + pixel_bytes) +
                " bytes needed, " + std::to_string(size) + " present";
        return false;
    }

    bool top_origin = descriptor & 0x20;
    bool right_origin = descriptor & 0x10;
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.depth = static_cast<int>(depth);
    image.pixels.resize(pixel_bytes);
    const unsigned char *pixels = data + pixel_offset;
    std::size_t row_bytes = std::size_t(width) * depth;
    for (unsigned row = 0; row < height; ++row) {
        const unsigned char *source = pixels + std::size_t(top_origin ? height - 1 - row : row) * row_bytes;
        unsigned char *target = image.pixels.data() + std::size_t(row) * row_bytes;
        for (unsigned column = 0; column < width; ++column) {
            const unsigned char *from = source + std::size_t(right_origin ? width - 1 - column : column) * depth;
            unsigned char *to = target + std::size_t(column) * depth;
            if (depth == 1) {
                to[0] = from[0];
                continue;
            }
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            if (depth == 4)
                to[3] = from[3];
        }
    }
    out = std::move(image);
    return true;
}

bool read_targa(const std::string &path, Image &out, std::string &error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot open the file";
        return false;
    }
    // One block of the file's size: a bake's output is read back at once, and
    // reading it character by character into a growing vector took longer
    // than writing it.
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    std::vector<unsigned char> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (size > 0)
        file.read(reinterpret_cast<char *>(bytes.data()), size);
    if (file.bad() || size < 0 || file.gcount() != size) {
        error = path + ": cannot read the file";
        return false;
    }
    if (!decode_targa(bytes.data(), bytes.size(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace host
