// How many pixels an image file of a given size can hold. stb_image allocates
// whatever size a header claims and reads a truncated TGA or BMP without
// complaint, leaving the missing pixels unset; a file too small for its
// header's size is refused here first.
#pragma once

#include <cstddef>
#include <string>

namespace formats {

// false, with what is wrong in error, when a PNG, TGA or BMP file (told
// apart as stb_image tells them) of size bytes cannot hold width x height
// pixels. A JPEG may hold any size: stb_image decodes missing scans as grey.
bool image_data_can_hold(const unsigned char *data, std::size_t size, int width, int height,
                         std::string &error);

} // namespace formats
