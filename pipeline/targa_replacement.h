// Files that --padding writes beside the output: the coverage bake's
// temporary Targa file, and the corrected image, which replaces the output
// in one rename so that the output is never left half written.
#pragma once

#include "finishing/temporary_file.h"
#include "host/host.h"

#include <string>

namespace pipeline {

using finishing::TemporaryFile;

// An uncompressed true-colour Targa file (type 2, origin lower left, rows
// bottom first, BGR or BGRA) of a 3- or 4-byte image, as the plug-in writes.
bool write_targa(const std::string &path, const host::Image &image, std::string &error);

// Writes image to a temporary file beside output (the file a link points to,
// for a symbolic link), gives it the output's permissions (a new file's
// usual ones when there is none yet) and renames it over the output; a
// device is written in place. On failure the output is unchanged and error
// names the file.
bool replace_with_targa(const std::string &output, const host::Image &image, std::string &error);

} // namespace pipeline
