// Storing a double result as a float.
#ifndef OVELLINE_NARROW_TO_FLOAT_H
#define OVELLINE_NARROW_TO_FLOAT_H

#include <float.h>
#include <math.h>

// value as a float; values beyond float's range become infinities explicitly,
// since the plain conversion is undefined there.
static inline float narrow_to_float(double value)
{
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

#endif
