#include "formats/image_size_check.h"

#include <cstring>

namespace formats {
namespace {

// Deflate never packs more than 1032 bytes into one, and a PNG pixel takes
// at least one bit.
constexpr long long png_pixels_per_byte = 1032LL * 8;
// Every 8 x 8 block of a JPEG takes at least one bit in the scan that carries
// its first (DC) coefficient; stb_image would decode missing scans as grey.
constexpr long long jpeg_pixels_per_byte = 64LL * 8;
// A TGA run-length packet repeats one pixel at most 128 times.
constexpr long long tga_pixels_per_packet = 128;

bool is_png(const unsigned char *data, std::size_t size) {
    return size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
}

bool is_bmp(const unsigned char *data, std::size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

bool is_jpeg(const unsigned char *data, std::size_t size) {
    std::size_t i = 0;
    while (i < size && data[i] == 0xFF)
        ++i;
    return i > 0 && i < size && data[i] == 0xD8;
}

// The length of the first PNG chunk before IEND whose data runs past the end
// of the file, or -1 when there is none. stb_image reserves memory for an
// IDAT chunk by its length before it finds that the data is not there.
long long png_chunk_past_end(const unsigned char *data, std::size_t size) {
    std::size_t at = 8;
    while (size - at >= 8) {
        const std::size_t length =
            static_cast<std::size_t>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            return -1;
        if (length > size - at - 8)
            return static_cast<long long>(length);
        at += 8 + length;
        if (size - at < 4)
            return -1;
        at += 4; // the chunk's CRC
    }
    return -1;
}

long long little_endian_16(const unsigned char *data, std::size_t size, std::size_t at) {
    return at + 1 < size ? data[at] | data[at + 1] << 8 : 0;
}

// The bytes a complete TGA of that many pixels needs, as stb_image reads it:
// header, image id, colour map, then the pixels, raw or in packets.
long long tga_bytes_needed(const unsigned char *data, std::size_t size, long long pixels) {
    if (size < 18)
        return 18;
    const long long id_length = data[0];
    const bool colour_mapped = data[1] != 0;
    const bool run_length = data[2] >= 8;
    const long long map_length = little_endian_16(data, size, 5);
    const long long map_entry_bytes = (data[7] + 7) / 8;
    const long long pixel_bytes = (data[16] + 7) / 8;
    long long needed = 18 + id_length;
    if (colour_mapped)
        needed += map_length * map_entry_bytes;
    if (run_length)
        needed += (pixels + tga_pixels_per_packet - 1) / tga_pixels_per_packet * (1 + pixel_bytes);
    else
        needed += pixels * pixel_bytes;
    return needed;
}

} // namespace

bool image_data_can_hold(const unsigned char *data, std::size_t size, int width, int height, std::string &error) {
    const long long pixels = static_cast<long long>(width) * height;
    const long long bytes = static_cast<long long>(size);
    const std::string promised = "the header promises " + std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels, more than the file's " + std::to_string(size) + " bytes hold";
    if (is_png(data, size)) {
        if (pixels / png_pixels_per_byte > bytes) {
            error = "truncated PNG: " + promised;
            return false;
        }
        const long long chunk = png_chunk_past_end(data, size);
        if (chunk >= 0) {
            error = "truncated PNG: a chunk of " + std::to_string(chunk) + " bytes runs past the end of the file";
            return false;
        }
    } else if (is_bmp(data, size)) {
        // Bits per pixel sit at 24 after the old 12-byte header, else at 28.
        const long long bits = little_endian_16(data, size, 14) == 12 ? little_endian_16(data, size, 24)
                                                                      : little_endian_16(data, size, 28);
        if (pixels * bits > bytes * 8) {
            error = "truncated BMP: " + promised;
            return false;
        }
    } else if (is_jpeg(data, size)) {
        if (pixels / jpeg_pixels_per_byte > bytes) {
            error = "truncated JPEG: " + promised;
            return false;
        }
    } else {
        if (tga_bytes_needed(data, size, pixels) > bytes) {
            error = "truncated TGA: " + promised;
            return false;
        }
    }
    return true;
}

} // namespace formats
