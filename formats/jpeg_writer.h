// Host images to baseline JPEG files, through stb_image_write.
#pragma once

#include "host/host.h"

#include <string>
#include <vector>

namespace formats {

// The quality (1 to 100) every JPEG output is written at: high enough that a
// baked texture's painting stays close (a byte off by under 3 on average on
// the bundled example, up to about 60 at its sharpest edges).
constexpr int jpeg_quality = 90;

// The JPEG encoding, at jpeg_quality, of a 1- to 4-byte image whose rows lie
// bottom first, as the host holds them; the file's first row is the image's
// top. JPEG holds no alpha: a 2- or 4-byte image loses it. False with error
// saying what is wrong (the caller names the file).
bool encode_jpeg(const host::Image &image, std::vector<unsigned char> &jpeg, std::string &error);

} // namespace formats
