// The Windows test host's PNG reading: every PNG goes through stb_image, for
// want of a zlib built for Windows (the pixels are the same either way).
#include "formats/png_reader.h"

namespace formats {

bool decode_plain_png(const unsigned char *, std::size_t, host::Image &) { return false; }

} // namespace formats
