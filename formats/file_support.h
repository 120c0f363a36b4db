// Small pieces the model and image readers and writers share.
#pragma once

#include "host/host.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace formats {

// False, with error "PATH: is a named pipe, not a regular file" and the like,
// for anything but a regular file, so that nothing blocks on a pipe or reads
// a device without end. Asked before the file is opened; a missing file
// passes (opening it names the reason).
bool regular_file_or_missing(const std::string &path, std::string &error);
// Reads a whole regular file; error "PATH: what" on failure (files that are
// not regular are refused before they are opened).
bool read_whole_file(const std::string &path, std::string &data, std::string &error);
// name as written in a file that sits at referring_file: absolute names stay,
// relative ones are taken from that file's folder. Backslashes, which
// Windows tools write, become slashes.
std::string resolve_beside(const std::string &referring_file, const std::string &name);

// The extension of path without the dot, in lower case.
std::string lower_extension(const std::string &path);

// Unit normal of face by Newell's method in float; zero when degenerate.
std::array<float, 3> newell_normal(const host::Mesh &mesh, const host::Face &face);
void set_face_normals(host::Mesh &mesh);

} // namespace formats
