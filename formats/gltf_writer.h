// A glTF model saved again with some of its objects' textures replaced by
// baked ones; everything else (every other material parameter, the nodes,
// their hierarchy and transforms, the geometry with its own texture
// coordinates) as the file had it.
#pragma once

#include <string>
#include <vector>

namespace formats {

struct GltfNewTexture {
    std::string channel;            // as MaterialTexture::channel
    std::vector<unsigned char> png; // the image, for a .glb: held in its buffer
    std::string uri;                // for a .gltf: the PNG file, relative to the saved file
};

struct GltfMeshTextures {
    std::string object_name; // as the reader names the object (see gltf_objects.h)
    std::vector<GltfNewTexture> textures;
};

// source_data is the file source_path (a .gltf or .glb). The material of
// each object in meshes (each of its primitives') gets the new textures in
// their channels (a material that primitives outside the object use too is
// copied for it first; an object one of several nodes places shares its mesh,
// and so its material, with the others) without KHR_texture_transform,
// since the baked images follow the coordinates as stored. The result, in saved, is a .glb (one buffer,
// images inside) when binary, otherwise a .gltf whose buffers are data URIs;
// external images the result keeps are named relative to saved_path.
bool gltf_with_new_textures(const std::string &source_data, const std::string &source_path,
                            const std::vector<GltfMeshTextures> &meshes, bool binary, const std::string &saved_path,
                            std::string &saved, std::string &error);

} // namespace formats
