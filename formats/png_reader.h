// The common kind of PNG decoded in one pass: rows inflated a block at a
// time and unfiltered straight into their place, bottom row first.
#pragma once

#include "host/host.h"

#include <cstddef>

namespace formats {

// Decodes a PNG of 8 bits a channel (grey, grey and alpha, RGB or RGBA), not
// interlaced, with no palette or transparency chunk, into image as
// decode_image gives it (rows bottom first, the file's channels). Returns
// false, image untouched, for any other PNG and for any fault of the file,
// for the general decoder to decode or refuse with its own message.
bool decode_plain_png(const unsigned char *data, std::size_t size, host::Image &image);

} // namespace formats
