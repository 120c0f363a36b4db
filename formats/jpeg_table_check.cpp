#include "formats/jpeg_table_check.h"

namespace formats {

// Walks the markers as stb_image meets them: fill bytes (0xFF) before a
// marker are skipped, so are bytes that are no marker (padding and
// entropy-coded data, where 0xFF 0x00 is a stuffed byte and 0xFF 0xD0 to 0xD7
// a restart); a marker with a length is stepped over by that length. Every
// Huffman table segment (0xC4) is read table by table, as stb_image reads it,
// with bytes past the end taken as 0 as stb_image takes them.
bool jpeg_huffman_tables_fit(const unsigned char *data, std::size_t size)
{
    auto byte = [&](std::size_t i) -> std::size_t { return i < size ? data[i] : 0; };

    std::size_t i = 0;
    while (i < size && data[i] == 0xFF)
        ++i;
    if (i == 0 || i >= size || data[i] != 0xD8)
        return true; // no JPEG start
    ++i;
    while (i < size) {
        if (data[i] != 0xFF) {
            ++i;
            continue;
        }
        std::size_t m = i + 1;
        while (m < size && data[m] == 0xFF)
            ++m;
        if (m >= size)
            return true;
        const std::size_t marker = data[m];
        i = m + 1;
        if (marker == 0xD9)
            return true; // end of image
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // no length follows
        const std::size_t length = byte(i) << 8 | byte(i + 1);
        if (marker == 0xC4) {
            long long remaining = static_cast<long long>(length) - 2;
            std::size_t table = i + 2;
            while (remaining > 0) {
                std::size_t codes = 0;
                for (std::size_t k = 1; k <= 16; ++k)
                    codes += byte(table + k);
                if (codes > 256)
                    return false;
                table += 17 + codes;
                remaining -= static_cast<long long>(17 + codes);
            }
        }
        i += length;
    }
    return true;
}

} // namespace formats
