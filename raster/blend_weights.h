// The alpha blend's weights as whole numbers, worked out by the compiler.
#ifndef OVELLINE_BLEND_WEIGHTS_H
#define OVELLINE_BLEND_WEIGHTS_H

#include <stdint.h>

// 1/255 in single precision.
static constexpr float alpha_scale = 0.003921569f;

// The blend weights of every alpha byte, worked out once as the blend rule
// does per texel: alpha = a * alpha_scale and keep = 1 - alpha, each in
// double and stored as a float. Both are floats in [0, 1] whose lowest bit
// is worth at least 2^-31, so they are held exactly as multiples of 2^-31.
// Then texel * alpha + pixel * keep, a sum below 2^9 of multiples of 2^-31,
// needs 40 bits and is exact in double: truncating it is the same as
// truncating the integer sum shifted down by 31, which is what the blend
// does. Evaluated by the compiler, whose float arithmetic rounds as the
// processor's SSE does.
struct BlendWeights {
    uint32_t alpha[256]; // alpha * 2^31
    uint32_t keep[256];  // keep * 2^31
};

static constexpr double weight_unit = 2147483648.0; // 2^31

static constexpr float blend_alpha(int a) { return (float)((double)a * (double)alpha_scale); }
static constexpr float blend_keep(int a) { return (float)(1.0 - (double)blend_alpha(a)); }

static constexpr bool weights_are_whole() {
    for (int a = 0; a < 256; ++a) {
        double alpha = (double)blend_alpha(a) * weight_unit;
        double keep = (double)blend_keep(a) * weight_unit;
        if (alpha != (double)(uint32_t)alpha || keep != (double)(uint32_t)keep)
            return false;
    }
    return true;
}
static_assert(weights_are_whole(), "blend weights must be whole multiples of 2^-31");

static constexpr BlendWeights make_blend_weights() {
    BlendWeights weights = {};
    for (int a = 0; a < 256; ++a) {
        weights.alpha[a] = (uint32_t)((double)blend_alpha(a) * weight_unit);
        weights.keep[a] = (uint32_t)((double)blend_keep(a) * weight_unit);
    }
    return weights;
}

static constexpr BlendWeights blend_weights = make_blend_weights();

#endif
