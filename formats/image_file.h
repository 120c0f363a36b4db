// Image files (PNG, JPEG, TGA, BMP) to host images: rows bottom first (row 0 is
// the picture's bottom row), bytes per pixel as the file has them (1 grey,
// 2 grey and alpha, 3 RGB, 4 RGBA), 16-bit channels reduced to 8 bits.
#pragma once

#include "host/host.h"

#include <cstddef>
#include <string>

namespace formats {

// Images of more pixels than this are refused before they are decoded.
constexpr long long max_image_pixels = 1LL << 28;

// Errors read "FILE: what". With note, also says there (else empty) when
// the file asks viewers to turn or mirror it, which the bake does not do.
bool load_image(const std::string &path, host::Image &image, std::string &error, std::string *note = nullptr);
// Errors say only what is wrong; the caller names the source.
bool decode_image(const unsigned char *data, std::size_t size, host::Image &image, std::string &error);

} // namespace formats
