// --gutter transparent after --padding: the pixels that neither the islands
// nor the padding's passes reached get alpha 0.
#pragma once

#include "host/host.h"

namespace cli {

// padded: the bake after pad_edges with passes; coverage: its coverage bake.
// padded becomes 4 bytes per pixel.
void make_gutters_transparent(host::Image &padded, const host::Image &coverage, int passes);

} // namespace cli
