// A guard for the packaged stb_image (2.27), which trusts a JPEG's Huffman
// tables: it builds a table from its 16 code counts without checking that they
// add up to at most 256 codes, and decodes a scan with a table that no DHT
// segment defined, reading that table's unset memory as offsets. Either runs
// outside the decoder's arrays.
#pragma once

#include <cstddef>

namespace formats {

// false when data is a JPEG file with a Huffman table of more than 256 codes,
// or with a scan that decodes with a table not defined before it, where
// stb_image would meet them; true for every other input, JPEG or not.
bool jpeg_huffman_tables_valid(const unsigned char *data, std::size_t size);

} // namespace formats
