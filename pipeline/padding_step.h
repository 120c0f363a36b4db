// --padding on a finished bake, from its coverage bake.
#pragma once

#include "host/host.h"
#include "pipeline/bake_options.h"

#include <string>

namespace pipeline {

// Maps layout's islands onto image, corrects the island borders from the
// coverage bake and fills options.padding pixels of the gutters (from across
// the seams first with --padding-mode adjacent), then, with --gutter
// transparent, gives alpha 0 to what neither reached. The coverage is let go
// as soon as it has been read. False, with the reason in error, when the
// bakes do not match; image is then as it was.
bool pad_image(host::Image &image, host::Image coverage, const host::Mesh &layout, const BakeOptions &options,
               std::string &error);

} // namespace pipeline
