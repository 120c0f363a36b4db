// tinygltf as this library builds it: images are decoded by our own loader
// (image_file.cpp holds the one stb_image), external images are left for the
// caller to load, and nothing is written.
#pragma once

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <string>

namespace formats {

// A .gltf or .glb file's text or bytes (told apart by the binary header's
// magic) as tinygltf's model, with embedded images decoded bottom row first
// and external ones left unread. Errors read "PATH: what". files_read, when
// given, gets every external file read (buffers).
bool load_gltf_model(const std::string &data, const std::string &path, tinygltf::Model &model, std::string &error,
                     std::vector<std::string> *files_read = nullptr);

} // namespace formats
