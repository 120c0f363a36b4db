// The rules by which two meshes are lined up, shared by the plug-in and the
// host-side matcher: both must centre, snap and order coordinates exactly
// alike, or a pairing the host foresees is not the one the plug-in makes.
#ifndef OVELLINE_GEOMETRY_RULES_H
#define OVELLINE_GEOMETRY_RULES_H

#include <float.h>
#include <math.h>

// value as a float; values beyond float's range become infinities explicitly,
// since the plain conversion is undefined there.
static inline float narrow_to_float(double value) {
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

// The centre of one axis of a bounding box: (high - low) * 0.5 + low in
// double, stored as a float.
static inline float box_centre(float low, float high) {
    return static_cast<float>((static_cast<double>(high) - low) * 0.5 + low);
}

// An axis-aligned bounding box of single-precision points, grown one point at
// a time as the plug-in walks an object's vertex list.
struct BoundingBox {
    float low[3];
    float high[3];
};

// A box holding just (x, y, z).
static inline BoundingBox bounding_box_at(float x, float y, float z) {
    BoundingBox box = {{x, y, z}, {x, y, z}};
    return box;
}

// Grows box to hold (x, y, z): per axis a coordinate strictly greater than
// the high end replaces it, one strictly less than the low end replaces it.
// A NaN coordinate thus changes nothing (and a NaN that started the box
// stays).
static inline void bounding_box_add(BoundingBox *box, float x, float y, float z) {
    const float point[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        if (point[axis] > box->high[axis])
            box->high[axis] = point[axis];
        if (point[axis] < box->low[axis])
            box->low[axis] = point[axis];
    }
}

// An object's centre: per axis box_centre of the box's ends, (high - low) * 0.5
// + low in double stored as a float, written to centre[0..2].
static inline void bounding_box_centre(const BoundingBox *box, float centre[3]) {
    for (int axis = 0; axis < 3; ++axis)
        centre[axis] = box_centre(box->low[axis], box->high[axis]);
}

// floor(offset * 10000 + 0.5) in double, times the float constant 0.0001 in
// double, stored as float: the nearest multiple of 0.0001, halves going up.
static inline float snap_offset(double offset) {
    double steps = floor(offset * 10000.0 + 0.5);
    return narrow_to_float(steps * static_cast<double>(0.0001f));
}

// A coordinate measured from its object's centre and snapped: v - c worked
// out in double, then snap_offset.
static inline float snap_coordinate(float value, float centre) {
    return snap_offset(static_cast<double>(value) - static_cast<double>(centre));
}

// -1, 0 or 1 for two floats: equal values (+0 and -0 included) give 0, others
// go by less-than. A NaN goes after every number and equals any other NaN, so
// the ordering stays a total order and a sort sees consistent answers even
// for broken geometry; plain less-than alone would call a NaN both greater
// and smaller than anything.
static inline int compare_floats(float a, float b) {
    if (a == b)
        return 0;
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    bool a_nan = a != a;
    bool b_nan = b != b;
    if (a_nan && b_nan)
        return 0;
    return a_nan ? 1 : -1;
}

#endif
