// Which face of another copy of a mesh is a face's partner: the one of the
// same shape (corner positions relative to each mesh's bounding-box centre,
// snapped to 0.0001 as the plug-in snaps them, in the same order).
#pragma once

#include "host/host.h"

#include <vector>

namespace finishing {

// Per face of destination, the index of its partner in source, or -1 (no
// face of that shape, or a corner naming a missing vertex). Where several
// source faces share a shape, the last one is taken.
std::vector<long> face_partners(const host::Mesh &destination, const host::Mesh &source);

} // namespace finishing
