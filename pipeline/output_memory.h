// Whether the machine has the memory that a bake of a given output size
// needs, asked before anything of that size is allocated.
#pragma once

#include <cstdint>
#include <string>

namespace pipeline {

// Bytes a bake of a width x height output needs at the least: the plug-in's
// output image and its render buffer at the smallest supersampling, the
// image the host reads back, the blank texture --size makes, and the two
// images --padding adds.
std::uint64_t bake_memory_needed(int width, int height, bool blank_texture, bool padding);

// The memory the command plans with: the machine's physical memory, or
// OVELLINE_MEMORY_LIMIT (bytes) when that is set and smaller.
std::uint64_t memory_available();

// Throws OutOfMemoryError ("an output of W x H needs about 60.0 GiB of memory
// to bake, more than the 23.4 GiB this machine has") when the bake needs more
// than memory_available(). what names where the size comes from.
void check_bake_memory(int width, int height, bool blank_texture, bool padding, const std::string &what);

// "60.0 GiB", "251 MiB".
std::string memory_text(std::uint64_t bytes);

} // namespace pipeline
