// PNG files of the benchmark's painted source textures.
#pragma once

#include "host/host.h"

#include <string>

namespace bench {

// Writes image (rows bottom first, as host images keep them) as a PNG with
// the top row first. False when the file cannot be written.
bool write_png(const std::string &path, const host::Image &image);

} // namespace bench
