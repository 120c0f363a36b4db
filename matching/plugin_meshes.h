// The objects the plug-in is handed when its own pairing would go wrong: the
// matched parts only, every copy on the destination's positions, so that its
// sort pairs them one to one.
#pragma once

#include "matching/mesh_match.h"

#include <vector>

namespace matching {

struct PluginMeshes {
    host::Mesh destination;
    std::vector<host::Mesh> sources;
    // Per face of the original destination: 1 when its parts are handed over.
    std::vector<std::uint8_t> handed;
    std::size_t handed_faces = 0;
};

// A destination face is handed over when every source paired it, cut into
// the same parts. Parts keep the destination's corners, flags and texture
// coordinates; each source's copy carries that source's texture
// coordinates and corner floats at the paired corners. The parts' own three
// floats are set to their running number (the same in every copy), so that
// coinciding parts too sort into the same places in every copy. matches[i]
// belongs to sources[i].
PluginMeshes plugin_meshes(const host::Mesh &destination, const std::vector<const host::Mesh *> &sources,
                           const std::vector<MeshMatch> &matches);

} // namespace matching
