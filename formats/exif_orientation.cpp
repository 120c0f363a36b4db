#include "formats/exif_orientation.h"

#include <libexif/exif-data.h>

#include <climits>
#include <memory>

namespace formats {

int exif_orientation(const unsigned char *data, std::size_t size) {
    // Only JPEG files: libexif also takes a bare EXIF block, which no image
    // file of another format starts with by chance, but a JPEG must begin with
    // its start-of-image marker.
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8 || size > UINT_MAX)
        return 0;
    const std::unique_ptr<ExifData, void (*)(ExifData *)> exif(
        exif_data_new_from_data(data, static_cast<unsigned int>(size)), exif_data_unref);
    if (!exif)
        return 0;
    ExifEntry *entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components != 1 || !entry->data || entry->size < 2)
        return 0;
    const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
    return orientation >= 1 && orientation <= 8 ? orientation : 0;
}

std::string describe_exif_orientation(int orientation) {
    switch (orientation) {
    case 2:
        return "mirrored left to right";
    case 3:
        return "turned upside down";
    case 4:
        return "mirrored top to bottom";
    case 5:
        return "mirrored across its main diagonal";
    case 6:
        return "turned a quarter clockwise";
    case 7:
        return "mirrored across its other diagonal";
    case 8:
        return "turned a quarter anticlockwise";
    default:
        return "";
    }
}

} // namespace formats
