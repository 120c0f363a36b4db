// JPEG files with an EXIF orientation tag, made in memory: stb_image_write's
// JPEG with an APP1 block spliced in after its start-of-image marker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace exif_jpeg {

// The EXIF APP1 segment of one IFD entry, orientation (a SHORT), in the
// given byte order; ifd_offset places the IFD (past the block's end for a
// damaged one).
inline std::string orientation_segment(int orientation, bool big_endian, std::uint32_t ifd_offset = 8) {
    std::string tiff;
    auto put16 = [&tiff, big_endian](unsigned value) {
        const char high = static_cast<char>((value >> 8) & 0xFF), low = static_cast<char>(value & 0xFF);
        tiff += big_endian ? high : low;
        tiff += big_endian ? low : high;
    };
    auto put32 = [&put16, big_endian](std::uint32_t value) {
        put16(big_endian ? value >> 16 : value & 0xFFFF);
        put16(big_endian ? value & 0xFFFF : value >> 16);
    };
    tiff += big_endian ? "MM" : "II";
    put16(42);
    put32(ifd_offset);
    put16(1);      // one entry
    put16(0x0112); // Orientation
    put16(3);      // SHORT
    put32(1);      // one value, held in the entry itself
    put16(static_cast<unsigned>(orientation));
    put16(0);
    put32(0); // no next IFD
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = body.size() + 2;
    return std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + body;
}

// A JPEG that already starts with its SOI marker, with the segment after it.
inline std::string with_segment(const std::string &jpeg, const std::string &segment) {
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

} // namespace exif_jpeg
