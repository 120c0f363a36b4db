// Which image format a bake's output is written in.
#pragma once

#include <string>

namespace finishing {

// The output's image format, from its name's extension (any letter case):
// "png" for .png, otherwise "tga", the plug-in's own file.
std::string output_format(const std::string &output);

} // namespace finishing
