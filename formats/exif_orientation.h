// The orientation a JPEG's EXIF block asks viewers to show it in. Textures
// are mapped as their pixels are stored (the modeller, Blender and other
// bakers ignore the tag), so the bake does too; this only lets the command
// say so when a photograph carries a turn.
#pragma once

#include <cstddef>
#include <string>

namespace formats {

// The EXIF orientation (1 to 8, 1 meaning as stored) of a JPEG file's bytes,
// or 0 when the data is no JPEG or has no valid orientation tag.
int exif_orientation(const unsigned char *data, std::size_t size);

// How a viewer that follows orientation (2 to 8) shows the stored picture,
// e.g. "turned a quarter clockwise"; empty for 1 and for values out of range.
std::string describe_exif_orientation(int orientation);

} // namespace formats
