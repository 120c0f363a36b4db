// Locale-independent number text: what the readers accept and the writers
// print, so that a written float reads back as the very same float.
#pragma once

#include <string>
#include <string_view>

namespace formats {

enum class FloatText {
    number,       // value holds it, rounded to the nearest float
    not_a_number, // not the text of a number
    too_large,    // a number beyond the largest float, either sign
};
// Whole token as a float (nan and inf accepted, a leading '+' allowed). A
// number too small for a float becomes the nearest float, 0 with its sign
// at the last.
FloatText read_float(std::string_view token, float &value);
// read_float, true only for FloatText::number.
bool parse_float(std::string_view token, float &value);
// The message part for a token read_float refused: "'x' is not a number" or
// "'1e39' is too large for a float".
std::string float_refusal(std::string_view token, FloatText result);
// Whole token as a decimal integer, or hexadecimal after "0x" when hex_prefix.
bool parse_integer(std::string_view token, long long &value, bool hex_prefix = false);
// Shortest text that reads back as exactly value.
std::string float_text(float value);

} // namespace formats
