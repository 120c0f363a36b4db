// --gutter transparent: the pixels no island reaches show as gaps.
#pragma once

#include "host/host.h"

#include <vector>

namespace finishing {

// image (3 or 4 bytes) as 4 bytes: alpha 0 where touched is 0, the image's
// own alpha (255 for a 3-byte image) elsewhere; colours as they are.
host::Image with_transparent_gutters(const host::Image &image, const std::vector<unsigned char> &touched);

} // namespace finishing
