// Host images to PNG files, 8 bits per channel, deflated by zlib on every core.
#pragma once

#include "host/host.h"

#include <string>
#include <vector>

namespace formats {

// The PNG encoding of a 3-byte (RGB) or 4-byte (RGBA) image whose rows lie
// bottom first, as the host holds them; the file's first row is the image's
// top. False with error saying what is wrong (the caller names the file).
bool encode_png(const host::Image &image, std::vector<unsigned char> &png, std::string &error);

// encode_png written to path. Errors read "FILE: what".
bool write_png(const std::string &path, const host::Image &image, std::string &error);

} // namespace formats
