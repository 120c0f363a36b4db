// --gutter transparent after --padding: the pixels that neither the islands
// nor the padding's passes reached get alpha 0.
#pragma once

#include "host/host.h"

#include <vector>

namespace pipeline {

// padded: the bake after pad_edges; reached: the pixels pad_edges gave a
// colour. padded becomes 4 bytes per pixel.
void make_gutters_transparent(host::Image &padded, const std::vector<unsigned char> &reached);

} // namespace pipeline
