// Number text as the readers take it: every number a float can hold or round
// to is read, only what is too large or no number at all is refused, and
// each refusal says which of the two it is.
#include "formats/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using formats::FloatText;

// Compares the bytes because == takes 0.0f and -0.0f as equal, and the cases for negative
// underflow must tell them apart.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(NumberText, FloatsAreReadRoundedOrRefusedForWhatTheyAre) {
    // About 1.4e-45. Half of it is about 7.006e-46, which is why 1e-45 is expected to round up to
    // it and 7e-46 to round down to 0.
    const float smallest = std::numeric_limits<float>::denorm_min();
    // value counts only where result is FloatText::number; in the refused rows it merely fills the
    // field. Mantissa and exponent have to be weighed together: 0.0000001e46 is 1e39 and too
    // large, while 123456789e-400 is still far below a float.
    const struct {
        const char *what;
        const char *token;
        FloatText result;
        float value;
    } cases[] = {
        {"plain", "0.25", FloatText::number, 0.25f},
        {"leading plus", "+2", FloatText::number, 2.0f},
        {"largest float", "3.4028234e38", FloatText::number, std::numeric_limits<float>::max()},
        {"subnormal", "1.4e-45", FloatText::number, smallest},
        {"below the smallest subnormal, nearer to it than to 0", "1e-45", FloatText::number, smallest},
        {"below half the smallest subnormal", "7e-46", FloatText::number, 0.0f},
        {"below a float, within a double", "1e-50", FloatText::number, 0.0f},
        {"negative below a float keeps its sign", "-1e-50", FloatText::number, -0.0f},
        {"below a double", "1e-400", FloatText::number, 0.0f},
        {"below a double, written long", "0.000000000000000000000000000000000000000000000001e-380", FloatText::number,
         0.0f},
        {"negative below a double", "-2.5E-99999", FloatText::number, -0.0f},
        {"exponent past any counter", "1e-99999999999999999999999", FloatText::number, 0.0f},
        {"infinity as text", "inf", FloatText::number, std::numeric_limits<float>::infinity()},
        {"just past the largest float", "3.4028236e38", FloatText::too_large, 0.0f},
        {"beyond a float, within a double", "1e39", FloatText::too_large, 0.0f},
        {"negative beyond a float", "-1e39", FloatText::too_large, 0.0f},
        {"beyond a double", "1e400", FloatText::too_large, 0.0f},
        {"39 digits", "999999999999999999999999999999999999999", FloatText::too_large, 0.0f},
        {"large mantissa, small exponent", "123456789e-400", FloatText::number, 0.0f},
        {"small mantissa, large exponent", "0.0000001e46", FloatText::too_large, 0.0f},
        {"word", "zero", FloatText::not_a_number, 0.0f},
        {"two plus signs", "++1", FloatText::not_a_number, 0.0f},
        {"trailing letters", "1.5x", FloatText::not_a_number, 0.0f},
        {"trailing letters after a huge number", "1e400x", FloatText::not_a_number, 0.0f},
        {"empty", "", FloatText::not_a_number, 0.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A start value that no row expects, so a read that reports a number without storing one
        // is caught.
        float value = 12345.0f;
        EXPECT_EQ(c.result, formats::read_float(c.token, value));
        // What a refused read leaves in value is not checked.
        if (c.result == FloatText::number) {
            EXPECT_TRUE(same_bits(c.value, value)) << value;
        }
    }
    // The refusal text quotes the token as written, and its wording follows the FloatText passed
    // in.
    EXPECT_EQ("'1e39' is too large for a float", formats::float_refusal("1e39", FloatText::too_large));
    EXPECT_EQ("'zero' is not a number", formats::float_refusal("zero", FloatText::not_a_number));
}

} // namespace
