// The objects the plug-in is handed when its own pairing would go wrong: the
// matched parts only, every copy on the destination's positions, so that its
// sort pairs them one to one.
#pragma once

#include "matching/mesh_match.h"

#include <vector>

namespace matching {

// The destination faces that only some of the sources hold (alike), for a
// run of the plug-in of their own: the plug-in draws every face of its
// destination from every selected source, so a source may be selected only
// where it holds every face. members lists the sources in the order given;
// sources[k] is the copy of sources[members[k]].
struct SourceGroup {
    std::vector<std::size_t> members;
    host::Mesh destination;
    std::vector<host::Mesh> sources;
    std::size_t faces = 0; // of the original destination
};

struct PluginMeshes {
    // The faces that every source holds alike: the run of all sources.
    host::Mesh destination;
    std::vector<host::Mesh> sources;
    // The faces that some sources hold, one group per set of sources.
    std::vector<SourceGroup> groups;
    // Per face of the original destination: 1 when the plug-in paints it
    // (in the run of all sources or in a group's).
    std::vector<std::uint8_t> handed;
    std::size_t handed_faces = 0;
    // Per source, per face of the original destination: 1 when the plug-in
    // paints the face from that source.
    std::vector<std::vector<std::uint8_t>> given;
};

// A destination face is handed over to the sources that paired it cut into
// the same parts as the first source (in the order given) that paired it:
// to all of them in the run of all sources when every source did, otherwise
// in the group of exactly those sources. Parts keep the destination's
// corners, flags and texture coordinates; each source's copy carries that
// source's texture coordinates and corner floats at the paired corners. The
// parts' own three floats are set to their running number (the same in
// every copy of one run), so that coinciding parts too sort into the same
// places in every copy. matches[i] belongs to sources[i].
PluginMeshes plugin_meshes(const host::Mesh &destination, const std::vector<const host::Mesh *> &sources,
                           const std::vector<MeshMatch> &matches);

} // namespace matching
