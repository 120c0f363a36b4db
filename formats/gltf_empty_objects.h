// The glTF library writes an object with no members (a scene without nodes,
// say) as null, which no reader, ours included, takes for an object: the
// saved file puts such entries back as {}.
#pragma once

#include <string>

namespace formats {

// data: a .gltf's JSON text (binary false) or a whole .glb. Returns it with
// every null entry of a top-level array written as {}; unchanged when it
// holds none or cannot be read.
std::string with_empty_objects(const std::string &data, bool binary);

} // namespace formats
