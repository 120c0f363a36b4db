// Image files made in memory for the tests: 8-bit PNG, TGA and BMP through
// stb_image_write, and 16-bit PNG, which stb_image_write cannot make, by hand.
#pragma once

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <cstdint>
#include <string>
#include <vector>

namespace test_images {

enum class Kind { png, tga, bmp };

// pixels: rows top first, as image files hold them.
inline std::string encode(Kind kind, int width, int height, int depth, const std::vector<unsigned char> &pixels) {
    std::string out;
    // Captures nothing, so it converts to the plain function pointer stb_image_write takes; the
    // output string travels as context. It appends because the writer may hand over a file in
    // several pieces.
    auto append = [](void *context, void *data, int size) {
        static_cast<std::string *>(context)->append(static_cast<const char *>(data), static_cast<std::size_t>(size));
    };
    if (kind == Kind::png)
        stbi_write_png_to_func(append, &out, width, height, depth, pixels.data(), width * depth);
    else if (kind == Kind::tga)
        stbi_write_tga_to_func(append, &out, width, height, depth, pixels.data());
    else
        stbi_write_bmp_to_func(append, &out, width, height, depth, pixels.data());
    return out;
}

// The CRC that PNG uses, worked out bit by bit without a table: fast enough for small test images.
inline std::uint32_t crc32(const std::string &bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the lowest bit is set and 0 otherwise, so the
        // polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// High byte first, as PNG wants its numbers: 13 becomes 00 00 00 0D.
inline void put32(std::string &out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the data alone, but the checksum covers the type as well. type must have at
// least four characters. Empty data, as for IEND, gives length 0.
inline void chunk(std::string &png, const char *type, const std::string &data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, crc32(body));
}

// A 16-bit RGB PNG; samples: rows top first, 3 per pixel, stored big-endian.
inline std::string png16(int width, int height, const std::vector<std::uint16_t> &samples) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        for (int i = 0; i < width * 3; ++i) {
            std::uint16_t sample = samples[static_cast<std::size_t>(y * width * 3 + i)];
            raw += static_cast<char>(sample >> 8);
            raw += static_cast<char>(sample & 0xFF);
        }
    }
    // zlib stream of one stored block.
    std::string z = "\x78\x01";
    // Marks the block as the last one, of the stored, uncompressed kind.
    z += '\x01';
    // The length field has 16 bits, so the raw rows must fit in 65535 bytes: 100 x 100 pixels need
    // 100 * 601 = 60100.
    const std::uint16_t length = static_cast<std::uint16_t>(raw.size());
    z += static_cast<char>(length & 0xFF);
    z += static_cast<char>(length >> 8);
    // The length again with its bits inverted, which inflaters check: a length of 7 is written 07
    // 00 F8 FF.
    z += static_cast<char>(~length & 0xFF);
    z += static_cast<char>((~length >> 8) & 0xFF);
    z += raw;
    // Adler-32 over the uncompressed bytes, filter bytes included; it closes the zlib stream, high
    // byte first.
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::string header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    // The explicit 5 is needed because the literal contains zero bytes, at the first of which the
    // string would otherwise end.
    header += std::string("\x10\x02\x00\x00\x00", 5); // 16 bits, RGB
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

inline std::string base64(const std::string &bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Three bytes make four digits: "Man" gives "TWFu". Writing i + 2 on the left avoids size() -
    // 2, which would wrap round for short input. The casts to uint8_t keep bytes from 128 up from
    // turning negative.
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                          (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        out += {digits[n >> 18], digits[(n >> 12) & 63], digits[(n >> 6) & 63], digits[n & 63]};
    }
    // One or two bytes left over are filled up with zero bits and "=": "M" gives "TQ==", "Ma"
    // gives "TWE=".
    if (i + 1 == bytes.size()) {
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        out += {digits[n >> 18], digits[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        std::uint32_t n =
            (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8);
        out += {digits[n >> 18], digits[(n >> 12) & 63], digits[(n >> 6) & 63], '='};
    }
    return out;
}

} // namespace test_images
