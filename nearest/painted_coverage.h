// Tells the coverage bake of --padding which pixels the closest-surface
// painting covered, as if that painting had been done in black.
#pragma once

#include "host/host.h"
#include "nearest/face_painting.h"

#include <vector>

namespace nearest {

// Mixes black into each listed pixel of coverage in its share: every colour
// byte v becomes v x (1 - share), rounded to the nearest; the alpha byte is
// kept. Pixels outside the image are ignored.
void cover_painted_pixels(host::Image &coverage, const std::vector<PaintedShare> &shares);

} // namespace nearest
