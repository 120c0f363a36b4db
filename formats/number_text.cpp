#include "formats/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace formats {

bool parse_float(std::string_view token, float &value)
{
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    if (token.empty() || token.front() == '+')
        return false;
    auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    return result.ec == std::errc() && result.ptr == token.data() + token.size();
}

bool parse_integer(std::string_view token, long long &value, bool hex_prefix)
{
    int base = 10;
    bool negative = false;
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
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
    if (magnitude > 9223372036854775807ULL)
        return false;
    value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

std::string float_text(float value)
{
    if (std::isnan(value))
        return "nan";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace formats
