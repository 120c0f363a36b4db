// What a glTF file needs that the reader cannot give it, found before the
// library reads it, so that the message says so instead of what the library
// trips over later: glTF 1.0, Draco compression, other required extensions.
#pragma once

#include <string>

namespace formats {

// Empty when data (.gltf text or .glb bytes) is glTF 2.0 requiring only
// extensions the reader can do without; otherwise what it needs, as the end
// of "FILE: ..." (e.g. "is glTF 1.0, which is not supported (only glTF 2.0 is
// read); convert it to glTF 2.0").
std::string gltf_unsupported_needs(const std::string &data);

} // namespace formats
