// How many pixels an image file of a given size can hold. stb_image allocates
// whatever size a header claims and decodes a truncated file without
// complaint (a TGA's or BMP's missing pixels unset, a JPEG's grey); a file
// too small for its header's size is refused here first.
#pragma once

#include <cstddef>
#include <string>

namespace formats {

// false, with what is wrong in error, when a PNG, JPEG, TGA or BMP file (told
// apart as stb_image tells them) of size bytes cannot hold width x height
// pixels.
bool image_data_can_hold(const unsigned char *data, std::size_t size, int width, int height, std::string &error);

} // namespace formats
