// The text encodings the model readers take: UTF-8, with or without the
// byte-order mark some Windows editors write first.
#pragma once

#include <string>

namespace formats {

// Drops a leading UTF-8 byte-order mark from data. Text in UTF-16 or UTF-32
// (known by its byte-order mark, or by the zero bytes beside its first
// letter) is refused: error "PATH: is UTF-16 (little-endian) text; save it as
// UTF-8".
bool take_utf8_text(std::string &data, const std::string &path, std::string &error);

} // namespace formats
