// Locale-independent number text: what the readers accept and the writers
// print, so that a written float reads back as the very same float.
#pragma once

#include <string>
#include <string_view>

namespace formats {

// Whole token as a float (nan and inf accepted, a leading '+' allowed);
// false for anything else, out-of-range values included.
bool parse_float(std::string_view token, float &value);
// Whole token as a decimal integer, or hexadecimal after "0x" when hex_prefix.
bool parse_integer(std::string_view token, long long &value, bool hex_prefix = false);
// Shortest text that reads back as exactly value.
std::string float_text(float value);

} // namespace formats
