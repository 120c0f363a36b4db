// The objects' textures for one run of the plug-in's command.
#pragma once

#include "host/host.h"
#include "matching/mesh_match.h"
#include "pipeline/texture_bakes.h"

#include <vector>

namespace pipeline {

// Moves the offset by half a texel of the image (--texel-centers), so that
// the plug-in's rounding to the nearest texel corner picks the texel whose
// area holds the sample.
host::TextureTransform centred_on_texels(host::TextureTransform transform, const host::Image &image);

// The mesh with every corner's texture coordinates taken from texcoords
// (one per corner, face after face).
host::Mesh with_texcoords(host::Mesh mesh, const std::vector<std::array<float, 2>> &texcoords);

// --filter bilinear for a bake that brings its own source textures (a
// channel of --all-textures): each source's image filtered as the scene's
// textures are, for the layout its coordinates give and the channel's output
// size (output_width x output_height when the bake keeps the destination's
// texture); matches[i], when there is one, pairs the destination's faces
// with source i's.
void filter_bake_sources_bilinear(TextureBake &bake, const std::vector<LoadedObject> &objects, int output_width,
                                  int output_height, const std::vector<matching::MeshMatch> &matches);

// Gives the scene's objects (selection, built from objects in order) the
// textures of bake and returns what to select for it: those objects, except
// that an object whose texture uses other texture coordinates than its mesh
// holds is stood in for by a new object of the same mesh with them, and the
// meshes of a UDIM tile's bake (or of matched parts on a coordinate set of
// their own) by new objects of those meshes.
std::vector<HostObject *> prepare_run(const TextureBake &bake, const std::vector<LoadedObject> &objects,
                                      const std::vector<HostObject *> &selection, bool texel_centers);

} // namespace pipeline
