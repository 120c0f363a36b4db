// The textures of a glTF material, each with its image, its coordinate set
// and its KHR_texture_transform as the plug-in's repeat and offset.
#pragma once

#include "formats/gltf_library.h"
#include "formats/model_file.h"

#include <string>
#include <vector>

namespace formats {

// Appends a MaterialTexture (texcoords left empty) for every texture that
// material (an index into model.materials) names, base colour first. An
// image in a buffer or a data URI is taken as decoded; an external one by
// its path beside path. False, with error "PATH: what", for a texture whose
// transform turns it (the plug-in has no rotation) or names nothing.
bool gltf_material_textures(const tinygltf::Model &model, int material, const std::string &path,
                            std::vector<MaterialTexture> &textures, std::string &error);

// glTF's texture coordinate (u, v), v running down the image, as the host's
// (tx, ty), ty running up: (u, 1 - v).
inline std::array<float, 2> host_texcoord(float u, float v) { return {u, 1.0f - v}; }

} // namespace formats
