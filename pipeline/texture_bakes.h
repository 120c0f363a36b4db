// What the plug-in's command is run for, once each: the one texture of a
// plain bake, or with --all-textures every channel of the sources, each
// with the objects' textures swapped for that channel's.
#pragma once

#include "pipeline/input_loading.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pipeline {

// One object's texture for one run.
struct RunTexture {
    std::string file;
    host::Image image;
    host::TextureTransform transform;
    // The texture coordinates the channel uses, one per corner face after
    // face, when they are not the ones the mesh holds; otherwise null.
    const std::vector<std::array<float, 2>> *texcoords = nullptr;
};

struct TextureBake {
    std::string channel; // empty for the plain bake
    std::string output;
    // Per source in order; empty: the textures the scene was built with.
    std::vector<RunTexture> sources;
    // The destination's texture of the channel, which sizes the output;
    // nullopt keeps the destination's texture the scene was built with.
    std::optional<RunTexture> destination;
    // A tangent-space normal map, read at the source's scale and written
    // at the destination's.
    bool normal_map = false;
    double decode_scale = 1.0, encode_scale = 1.0;
    // --udim: the objects (sources, then the destination) cut to one tile,
    // standing in for the scene's; empty for every other bake.
    std::vector<std::shared_ptr<const host::Mesh>> meshes;
    int tile = 0;
    // Matched parts on a coordinate set of the channel's own: the objects
    // as loaded with that set's coordinates (no images), for the
    // closest-surface step; null otherwise.
    std::shared_ptr<const std::vector<LoadedObject>> objects;
};

// Whether an object of bake takes its texture coordinates from a set other
// than its mesh's own.
bool uses_own_coordinate_set(const TextureBake &bake);

// The channels --all-textures bakes for objects (sources, then the
// destination): each channel of the destination's material, then of each
// source's in turn, that every source's material has a texture of, by name or
// counterpart (diffuse and basecolor are one), named as it is first listed.
std::vector<std::string> baked_channels(const std::vector<const formats::ModelObject *> &objects);

// output with the channel inserted before its extension: out.png -> out_normal.png.
std::string channel_output(const std::string &output, const std::string &channel);

// The plain bake of output. With all_textures: one bake per channel of
// baked_channels; the destination's texture of the channel, where it has
// one, sizes that bake's output, otherwise the texture the scene is built
// with (its base colour, --texture or --size). Channels some source lacks
// are named on err. A source's --texture stands in for its basecolor or
// diffuse map. normal_maps: the channels given with --normal-map. Throws
// InputError for an image that cannot be read, UsageError when no channel is
// baked or --normal-map names one not baked.
std::vector<TextureBake> texture_bakes(const std::vector<LoadedObject> &objects, const std::string &output,
                                       bool all_textures, bool blank_destination,
                                       const std::vector<std::string> &normal_maps, std::ostream &err);

} // namespace pipeline
