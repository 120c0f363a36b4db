/*
 * Converts between text and numbers with std::from_chars and std::to_chars, which ignore the
 * locale. Reading takes whole tokens only and sorts failures into text that is no number and
 * numbers too large; a float that from_chars reports as out of range is read again as a double,
 * and if that fails too, judged from its digits. The output argument is written only on success.
 */
#include "formats/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace formats {

namespace {

// Whether a decimal number's magnitude is below 1, from its digits and
// exponent alone: for texts beyond even a double's range.
bool below_one(std::string_view token) {
    // Reads the first character unasked, so the token must not be empty; read_float has checked
    // that and the syntax by then.
    std::size_t i = token.front() == '-' ? 1 : 0;
    long long integer_digits = 0, leading_fraction_zeros = 0;
    bool seen_nonzero = false;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        if (seen_nonzero || token[i] != '0') {
            seen_nonzero = true;
            ++integer_digits;
        }
    if (i < token.size() && token[i] == '.') {
        for (++i; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
            if (!seen_nonzero && token[i] == '0')
                ++leading_fraction_zeros;
            else
                seen_nonzero = true;
        }
    }
    long long exponent = 0;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        const bool negative = i < token.size() && token[i] == '-';
        if (i < token.size() && (token[i] == '-' || token[i] == '+'))
            ++i;
        for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
            exponent = std::min(exponent * 10 + (token[i] - '0'), 1LL << 40); // saturates, far past any float
        if (negative)
            exponent = -exponent;
    }
    // This is the power of ten just above the number, so 0 or less means below 1. "12e-400" gives
    // 2 - 400 = -398, "0.001" gives -2, and "1e400" gives 401, which is not below 1.
    const long long magnitude = exponent + (integer_digits > 0 ? integer_digits : -leading_fraction_zeros);
    return magnitude <= 0;
}

} // namespace

FloatText read_float(std::string_view token, float &value) {
    // from_chars accepts no leading '+', so one is taken off here; a second one is refused.
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    if (token.empty() || token.front() == '+')
        return FloatText::not_a_number;
    const char *end = token.data() + token.size();
    const auto result = std::from_chars(token.data(), end, value);
    // from_chars moves ptr past the matched text even when the value is out of range, so trailing
    // characters, as in "1e99x", are refused before the range is looked at.
    if (result.ptr != end)
        return FloatText::not_a_number;
    if (result.ec == std::errc())
        return FloatText::number;
    if (result.ec != std::errc::result_out_of_range)
        return FloatText::not_a_number;
    // Out of a float's range: below its smallest step becomes the nearest
    // float (a double holds the value to round from), above it is refused.
    double wide = 0.0;
    const auto wide_result = std::from_chars(token.data(), end, wide);
    const bool tiny = wide_result.ec == std::errc() ? std::fabs(wide) < 1.0 : below_one(token);
    if (!tiny)
        return FloatText::too_large;
    // "1e-46" fits a double and rounds to 0 here; "1e-400" does not fit and takes the plain 0.
    value = static_cast<float>(wide_result.ec == std::errc() ? wide : 0.0);
    // The plain 0 has lost its sign, so "-1e-400" gets it back here as -0.
    if (token.front() == '-')
        value = std::copysign(value, -1.0f);
    return FloatText::number;
}

bool parse_float(std::string_view token, float &value) { return read_float(token, value) == FloatText::number; }

std::string float_refusal(std::string_view token, FloatText result) {
    const std::string quoted = "'" + std::string(token) + "'";
    return result == FloatText::too_large ? quoted + " is too large for a float" : quoted + " is not a number";
}

bool parse_integer(std::string_view token, long long &value, bool hex_prefix) {
    int base = 10;
    bool negative = false;
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
    // The sign is already off, so "-0x10" reads as -16. A bare "0x" stays decimal and fails at the
    // x.
    if (hex_prefix && token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        base = 16;
        token.remove_prefix(2);
    }
    if (token.empty() || token.front() == '-' || token.front() == '+')
        return false;
    unsigned long long magnitude = 0;
    auto result = std::from_chars(token.data(), token.data() + token.size(), magnitude, base);
    if (result.ec != std::errc() || result.ptr != token.data() + token.size())
        return false;
    // One limit for both signs keeps the cast and the negation below from overflowing.
    if (magnitude > 9223372036854775807ULL)
        return false;
    value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

std::string float_text(float value) {
    // to_chars may add a sign or a suffix to a nan; this keeps the text to one form.
    if (std::isnan(value))
        return "nan";
    char buffer[64];
    // 64 characters hold the shortest text of any float, so the conversion cannot run out of room.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace formats
