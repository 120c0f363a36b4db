// The last step of a bake whose output is not the plug-in's own Targa file:
// the finished image replaces the output in one rename, so the output is
// never left half written.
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

// replace_with_png, or its JPEG counterpart (formats/jpeg_writer.h) for a
// "jpg" output.
bool replace_with_image(const std::string &output, const host::Image &image, std::string &error);

// Writes image as PNG to a temporary file beside output (beside the file a
// symbolic link points to), gives it the output's permissions (a new output
// gets those of any new file) and renames it over output. On failure output
// is as it was, no temporary file is left, and error names the file.
bool replace_with_png(const std::string &output, const host::Image &image, std::string &error);

// The same for a file of the given bytes (a saved model).
bool replace_file(const std::string &output, const std::string &bytes, std::string &error);

} // namespace finishing
