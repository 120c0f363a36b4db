// Texture lines of a .mtl file put in the form tinyobjloader reads right.
#pragma once

#include <string>

namespace formats {

// The .mtl text with every texture line's options (map_Kd -s 2 tex.png)
// given all their values: -o, -s and -t take 1 to 3 numbers and -mm 1 or 2,
// the rest left at their defaults, whereas the library takes the next 3 (or
// 2) words as numbers, the file name among them. Trailing blanks after the
// file name go too. Other lines are kept as they are.
std::string with_full_texture_options(const std::string &text);

} // namespace formats
