// A new glTF 2.0 model of one object read from another format (.ac, .obj):
// its mesh where the file placed it, its texture coordinates, its normals
// where it has them, and one material holding baked textures.
#pragma once

#include "formats/gltf_writer.h"
#include "formats/model_file.h"

#include <string>
#include <vector>

namespace formats {

// One node (named after the object) placing one mesh of one triangle
// primitive: polygons cut into triangles with their winding, a vertex per
// distinct corner (position, texture coordinates, normal), TEXCOORD_0 as
// (tx, 1 - ty), NORMAL only when the corners carry normals. Its one
// material, named after the object and double-sided when a face is, holds
// textures in their glTF channels (basecolor, metallicroughness, normal,
// occlusion, emissive); without a metallic-roughness texture it is not
// metallic. As gltf_with_new_textures: a .glb (one buffer, images inside)
// when binary, otherwise a .gltf whose buffer is a data URI and whose images
// are the textures' uri. False with error naming saved_path when a channel
// has no glTF slot or the mesh is too large for 32-bit indices.
bool gltf_of_object(const ModelObject &object, const std::vector<GltfNewTexture> &textures, bool binary,
                    const std::string &saved_path, std::string &saved, std::string &error);

} // namespace formats
