// Reading uncompressed Truevision Targa images: type 2 (true colour, 24 or 32
// bits, stored BGR(A)) and type 3 (grey, 8 bits), either origin. The result
// has row 0 at the bottom of the picture and pixels in RGB(A) order.
#pragma once

#include "host/host.h"

#include <cstddef>
#include <string>

namespace host {

// false, with the reason in error, for anything that is not such an image or
// whose header promises more bytes than there are.
bool decode_targa(const unsigned char *data, std::size_t size, Image &out, std::string &error);

// Reads and decodes the file; errors start with the path.
bool read_targa(const std::string &path, Image &out, std::string &error);

// Checks the file as read_targa does (its header, and that it holds every
// pixel byte the header promises) without reading the pixels: out gets the
// width, height and depth and no pixels.
bool read_targa_shape(const std::string &path, Image &out, std::string &error);

} // namespace host
