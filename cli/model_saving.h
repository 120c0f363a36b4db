// --save: the destination written again with the baked textures applied.
#pragma once

#include "cli/input_loading.h"

#include <ostream>
#include <string>
#include <vector>

namespace cli {

struct BakedTexture {
    std::string channel; // empty: the plain bake's one texture
    std::string file;    // the finished output
};

// .ac and .obj: our own writers, the .mtl naming every baked map it has a
// keyword for. .glb and .gltf: the destination's own glTF file with the
// baked textures in its mesh's material, inside a .glb, or as PNG files
// beside a .gltf (named after it: model_basecolor.png). Returns the exit
// status; errors go to err naming the file.
int save_destination(const LoadedObject &destination, const std::string &save,
                     const std::vector<BakedTexture> &baked, std::ostream &err);

// The PNG files that saving a .gltf writes beside it, one per channel.
std::string gltf_texture_file(const std::string &save, const std::string &channel);

} // namespace cli
