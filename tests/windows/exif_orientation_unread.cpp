// The Windows test host's EXIF orientation: none is read, for want of a
// libexif built for Windows; the Windows cases use no JPEG files.
#include "formats/exif_orientation.h"

namespace formats {

int exif_orientation(const unsigned char *, std::size_t) { return 0; }

std::string describe_exif_orientation(int) { return ""; }

} // namespace formats
