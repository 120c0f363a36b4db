#include "formats/jpeg_table_check.h"

namespace formats {

// Walks the markers as stb_image meets them: fill bytes (0xFF) before a
// marker are skipped, so are bytes that are no marker (padding and
// entropy-coded data, where 0xFF 0x00 is a stuffed byte and 0xFF 0xD0 to 0xD7
// a restart); a marker with a length is stepped over by that length. Bytes
// past the end read as 0, as stb_image reads them. Where stb_image would stop
// with an error of its own, so does the walk, answering true.
bool jpeg_huffman_tables_valid(const unsigned char *data, std::size_t size) {
    auto byte = [&](std::size_t i) -> std::size_t { return i < size ? data[i] : 0; };

    std::size_t i = 0;
    while (i < size && data[i] == 0xFF)
        ++i;
    if (i == 0 || i >= size || data[i] != 0xD8)
        return true; // no JPEG start
    ++i;
    bool progressive = false;
    bool defined[2][4] = {}; // [DC, AC][table]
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
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            progressive = marker == 0xC2;
        } else if (marker == 0xC4) {
            long long remaining = static_cast<long long>(length) - 2;
            std::size_t table = i + 2;
            while (remaining > 0) {
                const std::size_t kind = byte(table) >> 4, slot = byte(table) & 15;
                if (kind > 1 || slot > 3)
                    return true; // stb_image refuses the file here
                std::size_t codes = 0;
                for (std::size_t k = 1; k <= 16; ++k)
                    codes += byte(table + k);
                if (codes > 256)
                    return false;
                defined[kind][slot] = true;
                table += 17 + codes;
                remaining -= static_cast<long long>(17 + codes);
            }
        } else if (marker == 0xDA) {
            // Which tables the scan decodes with: a sequential scan both of
            // each component's; a progressive one the DC table in a first DC
            // scan, the AC table in an AC scan, none in a DC refinement.
            const std::size_t components = byte(i + 2);
            const std::size_t after = i + 3 + 2 * components;
            const bool dc_scan = byte(after) == 0;
            const bool first_dc_scan = dc_scan && byte(after + 2) >> 4 == 0;
            for (std::size_t c = 0; c < components; ++c) {
                const std::size_t tables = byte(i + 4 + 2 * c);
                const std::size_t dc = tables >> 4, ac = tables & 15;
                if (dc > 3 || ac > 3)
                    return true; // stb_image refuses the file here
                const bool uses_dc = progressive ? first_dc_scan : true;
                const bool uses_ac = progressive ? !dc_scan : true;
                if ((uses_dc && !defined[0][dc]) || (uses_ac && !defined[1][ac]))
                    return false;
            }
        }
        i += length;
    }
    return true;
}

} // namespace formats
