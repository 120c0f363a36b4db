// The most memory the process has held at once.
#pragma once

#include <cstdint>

namespace pipeline {

// Peak resident set size in bytes (the peak working set on Windows); 0 when
// the system does not tell.
std::uint64_t peak_memory_bytes();

} // namespace pipeline
