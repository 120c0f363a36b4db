// Host images to Targa files as the plug-in writes them (uncompressed true
// colour), for every Targa file the host side writes.
#pragma once

#include "host/host.h"

#include <string>
#include <vector>

namespace formats {

// The Targa encoding of a 3-byte (RGB) or 4-byte (RGBA) image: type 2, origin
// lower left, rows bottom first as the host holds them, BGR or BGRA, an
// 18-byte header and nothing after the pixels. False with error saying what
// is wrong (the caller names the file).
bool encode_targa(const host::Image &image, std::vector<unsigned char> &targa, std::string &error);

// encode_targa written to path through write_file. Errors read "FILE: what".
bool write_targa(const std::string &path, const host::Image &image, std::string &error);

} // namespace formats
