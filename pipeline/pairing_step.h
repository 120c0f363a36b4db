// Decides what the plug-in is handed: the objects as loaded when its own
// pairing is right (or was asked for), otherwise the matched parts only.
#pragma once

#include "matching/mesh_match.h"
#include "matching/plugin_meshes.h"
#include "pipeline/bake_options.h"
#include "pipeline/input_loading.h"

#include <optional>
#include <string>
#include <vector>

namespace pipeline {

struct PairingPlan {
    // Set when the plug-in must be handed the matched parts instead of the
    // objects as loaded: sources in order, then the destination.
    std::optional<matching::PluginMeshes> meshes;
    std::vector<matching::MeshMatch> matches; // per source; empty for --pairing sorted
    // What to tell the user, and whether it matters even with --quiet
    // (faces left unpainted).
    std::vector<std::string> lines;
    // Said always, --quiet or not: an ambiguous pose, a mirror image taken.
    std::vector<std::string> warnings;
    bool faces_left = false;
    // No destination face has a partner: baking would paint nothing.
    bool nothing_paired = false;
};

// closest_surface: faces left out are painted by closest surface afterwards,
// and the lines say so. pose: what --pose asks of every source's match.
// threads: the matcher's (0: every core).
PairingPlan plan_pairing(const std::vector<LoadedObject> &objects, PairingMode mode, bool closest_surface = false,
                         const matching::PoseRequest &pose = {}, unsigned threads = 0);

// The mesh the plug-in gets for object i of objects.
const host::Mesh &plugin_mesh(const PairingPlan &plan, const std::vector<LoadedObject> &objects, std::size_t i);

} // namespace pipeline
