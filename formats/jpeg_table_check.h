// A guard for the packaged stb_image (2.27), which builds a JPEG Huffman table
// from its 16 code counts without checking that they add up to at most 256
// codes: more run past the table's arrays inside the decoder.
#pragma once

#include <cstddef>

namespace formats {

// false when data is a JPEG file with a Huffman table of more than 256 codes
// where stb_image would read one; true for every other input, JPEG or not.
bool jpeg_huffman_tables_fit(const unsigned char *data, std::size_t size);

} // namespace formats
