// --save: the destination written again with the baked textures applied.
#pragma once

#include "pipeline/input_loading.h"

#include <ostream>
#include <string>
#include <vector>

namespace pipeline {

struct BakedTexture {
    std::string channel; // empty: the plain bake's one texture
    std::string file;    // the finished output
};

struct SavedObject {
    std::string name; // the object's (glTF mesh's) name
    std::vector<BakedTexture> baked;
};

// .ac and .obj: our own writers, the .mtl naming every baked map it has a
// keyword for. .glb and .gltf: from a glTF destination, its own file with the
// baked textures in its mesh's material; from an .ac or .obj destination, a
// new glTF model of its mesh with one material holding them (channels glTF
// has no slot for named on err and left out). The textures go inside a .glb,
// or as PNG files beside a .gltf (named after it: model_basecolor.png).
// Returns the exit status; errors go to err naming the file.
int save_destination(const LoadedObject &destination, const std::string &save, const std::vector<BakedTexture> &baked,
                     std::ostream &err);

// --all-objects: the baked textures of several objects of one glTF
// destination saved in one .glb or .gltf; PNG files beside a .gltf are
// named model_OBJECT_CHANNEL.png.
int save_gltf_objects(const std::string &destination_model, const std::string &save,
                      const std::vector<SavedObject> &objects, std::ostream &err);

// name with every character but letters, digits, '-', '_' and '.' made '_',
// for a part of a file name ("object" when empty).
std::string file_name_part(const std::string &name);

// The glTF channel a baked texture of channel goes into: "basecolor" for the
// plain bake's one texture and an .mtl's diffuse map; empty for a channel
// glTF has no slot for (an .mtl's specular, bump, ...).
std::string gltf_channel(const std::string &channel);

// The PNG files that saving a .gltf writes beside it, one per channel.
std::string gltf_texture_file(const std::string &save, const std::string &channel);

} // namespace pipeline
