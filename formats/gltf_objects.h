// Which objects a glTF file's meshes make, and where each lies: the one rule
// that the reader and the writer of a saved model share, so that a name the
// reader gave finds the same primitives again.
#pragma once

#include "formats/gltf_library.h"

#include <array>
#include <string>
#include <vector>

namespace formats {

// Column-major, as glTF's node matrix: element (row r, column c) at c * 4 + r.
using GltfMatrix = std::array<double, 16>;

// One object: the primitives of one mesh that share one material, placed by
// one node.
//
// A mesh that one node of the scene places (or none) keeps the mesh's own
// name ("meshN" when it has none); a mesh that several nodes place gives one
// object per node, named by the node ("nodeN" when it has none). A mesh
// whose triangle primitives use several materials gives one object per
// material, named "BASE/MATERIAL" (the material's name, or "materialN" when
// it has none or shares it with another of the mesh's materials, "no
// material" for primitives without one).
struct GltfObjectPart {
    std::string name;
    int mesh = 0;
    int node = -1;               // -1: no node of the scene places the mesh; it lies as stored
    int material = -1;           // of every primitive below; -1 none
    std::vector<int> primitives; // indices into the mesh's primitives, in order
    // What the name holds after "/" for a mesh of several materials; empty
    // when the mesh has one.
    std::string material_label;
    GltfMatrix world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // the node's, through its parents
};

// A skinned mesh's node (one with a skin) places it as stored: its joints
// place it, and at rest they leave it where it is.
//
// The objects of model in mesh order, then node order (the scene's nodes
// depth first, children in order), then material order. The scene is the
// default one, scene 0 without one, and every node without a parent when the
// file has no scene. False, with error "PATH: node N: what", for a node that
// names a missing child or mesh, a node reached twice (two parents or a
// cycle), or a transform that is not finite or has a rotation of length 0.
bool gltf_object_parts(const tinygltf::Model &model, const std::string &path, std::vector<GltfObjectPart> &parts,
                       std::string &error);

// The upper-left 3 x 3 block's determinant: below 0, the matrix mirrors, and
// a face keeps facing outward only with its corners reversed.
double gltf_determinant(const GltfMatrix &matrix);

} // namespace formats
