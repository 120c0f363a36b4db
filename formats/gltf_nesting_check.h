// tinygltf copies every "extras" and "extensions" value by recursion, one call
// per level of JSON nesting, so a deeply nested file would exhaust the stack.
#pragma once

#include <cstddef>
#include <string>

namespace formats {

// Levels of arrays and objects a glTF file's JSON may nest.
constexpr std::size_t max_gltf_nesting = 1000;

// true when the JSON of data (a .gltf file, or the JSON chunk of a .glb)
// nests arrays and objects no deeper than limit; text inside strings does
// not count.
bool gltf_nesting_within(const std::string &data, std::size_t limit);

} // namespace formats
