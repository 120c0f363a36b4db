// The options of one bake, as the command line gives them and the library
// builds them from a job.
#pragma once

#include "matching/mesh_match.h"
#include "pipeline/errors.h"
#include "pipeline/unmatched_options.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace formats {
struct ModelObject;
}

namespace pipeline {

// One object argument: MODEL or MODEL#NAME, optionally followed by --texture.
struct ObjectArgument {
    std::string text;  // the argument as written, for messages
    std::string model; // the model file
    std::optional<std::string> name;
    std::optional<std::string> texture;
    // An object handed in memory (the library's meshes): model is then only
    // its label in messages, and nothing is read for it.
    std::shared_ptr<const formats::ModelObject> in_memory;
};

struct TextureSize {
    int width = 0;
    int height = 0;
};

// How source and destination surfaces are paired: by the command's matcher
// (any corner order, split faces, turned, mirrored or scaled meshes), or by
// the plug-in's own sorted pairing of the objects as loaded.
enum class PairingMode { matched, sorted };

struct BakeOptions {
    std::vector<ObjectArgument> objects; // sources in order, then the destination
    std::string output;
    std::optional<TextureSize> size;
    std::optional<std::string> save;
    std::optional<std::string> plugin;
    // --texel-centers: each source's texture offset moves by half a texel, so
    // that the plug-in's rounding fetches the texel whose area holds a sample.
    bool texel_centers = false;
    // --padding PX: passes of gutter filling after border correction.
    // --best gives both and --filter bilinear, with 16 passes unless
    // --padding says otherwise (and nearest texels when --filter says so).
    std::optional<int> padding;
    // --json FILE ("-": standard output) and --report FILE.png: the bake's
    // summary and its picture, written after the bake.
    std::optional<std::string> json;
    std::optional<std::string> report;
    // --all-textures: one bake per texture channel of the material.
    bool all_textures = false;
    // --normal-map CHANNEL: channels that hold tangent-space normal maps
    // (glTF's normalTexture is one without it); "texture" names the one
    // texture of a bake without --all-textures.
    std::vector<std::string> normal_maps;
    // --gutter transparent: alpha 0 where neither islands nor padding reach
    // (implies --padding 0 unless --padding is given).
    bool transparent_gutter = false;
    // --all-objects: every object name the two files share, one bake each.
    bool all_objects = false;
    // --udim: one output per UDIM tile of the destination's layout.
    bool udim = false;
    PairingMode pairing = PairingMode::matched;
    // --pose: auto (the default), as-loaded, or TURN[*SCALE]; pose_text as
    // given, for messages.
    matching::PoseRequest pose;
    std::string pose_text = "auto";
    // --unmatched, --unmatched-samples, --max-distance, --miss-color.
    UnmatchedOptions unmatched;
    // --filter bilinear: sources handed to the plug-in upsampled with
    // bilinear filtering, so its nearest-texel fetch reads filtered values.
    bool filter_bilinear = false;
    // --padding-mode adjacent: gutters beside seams show the face across the
    // seam first; the plain fill (the default) does the rest.
    bool padding_adjacent = false;
    bool quiet = false;
    bool help = false;
    // --threads K: the plug-in bakes in bands on K threads (default: all
    // cores); --whole-buffer: its single-buffer bake on the host's thread.
    std::optional<int> threads;
    bool whole_buffer = false;
};

// The workers the host's steps take for --threads: K, or 0 for every core.
inline unsigned host_threads(const BakeOptions &options) {
    return options.threads ? static_cast<unsigned>(*options.threads) : 0;
}

// The value of --pose: "auto", "as-loaded", or three axes naming each of
// x, y and z once, each with an optional sign ("x,z,-y"), optionally
// followed by "*SCALE" with SCALE a positive number. Throws UsageError.
matching::PoseRequest parse_pose(const std::string &text);

// What the options given imply: --best's texel centres, filtering (unless
// filter_bilinear says otherwise) and 16 passes of padding unless padding is
// given; a transparent gutter's padding; the closest-surface queries' share
// of the thread count.
void settle_options(BakeOptions &options, bool best, std::optional<bool> filter_bilinear);

// Throws UsageError for options that exclude each other.
void check_option_combinations(const BakeOptions &options);

} // namespace pipeline
