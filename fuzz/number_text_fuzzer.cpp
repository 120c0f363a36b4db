// The readers' number text on arbitrary tokens, against the C library's
// strtof as the reference: a plain decimal number that strtof reads whole is
// never "not a number"; it is "too large" exactly when strtof overflows, and
// otherwise the very float strtof gives (a value too small for a float
// becomes the nearest one, 0 at the last).
#include "formats/number_text.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Sign, digits with at most one point (at least one digit), then an optional
// exponent of at least one digit: what every reader means by a number.
bool plain_decimal(const std::string &token) {
    std::size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9')
        ++i, ++digits;
    if (i < token.size() && token[i] == '.')
        for (++i; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        std::size_t exponent_digits = 0;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9')
            ++i, ++exponent_digits;
        if (exponent_digits == 0)
            return false;
    }
    return i == token.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > 400)
        return 0;
    const std::string token(reinterpret_cast<const char *>(data), size);
    float value = 0.0f;
    const formats::FloatText result = formats::read_float(token, value);
    if (!plain_decimal(token) || token.find('\0') != std::string::npos)
        return 0;
    errno = 0;
    char *end = nullptr;
    const float expected = std::strtof(token.c_str(), &end);
    const bool overflow = errno == ERANGE && std::isinf(expected);
    if (end != token.c_str() + token.size())
        __builtin_trap(); // the reference itself disagrees on what a number is
    if (result == formats::FloatText::not_a_number)
        __builtin_trap();
    if ((result == formats::FloatText::too_large) != overflow)
        __builtin_trap();
    if (result == formats::FloatText::number && std::memcmp(&value, &expected, sizeof value) != 0)
        __builtin_trap();
    return 0;
}
