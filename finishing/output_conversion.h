// Which image format a bake's output is written in, and writing it.
#pragma once

#include "host/host.h"

#include <string>

namespace finishing {

// The output's image format, from its name's extension (any letter case):
// "png" for .png, "jpg" for .jpg and .jpeg, "tga" for .tga, the plug-in's own
// file. Under any other name a device, a pipe, a folder in the way or a name
// under /dev/ (/dev/stdout) takes the plug-in's Targa bytes; empty for the
// rest.
std::string output_format(const std::string &output);

// The formats output_format knows, as the refusal of another lists them.
extern const char *const output_formats_list;

// The image encoded in the output's format (PNG, or JPEG for a "jpg" one)
// and written through the one writer (formats/file_writer.h): on failure
// output is as it was and error names the file.
bool replace_with_image(const std::string &output, const host::Image &image, std::string &error);

} // namespace finishing
