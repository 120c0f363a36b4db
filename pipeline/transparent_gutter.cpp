/*
 * Passes the image to finishing's version and stores the result over the caller's.
 */
#include "pipeline/transparent_gutter.h"

#include "finishing/transparent_gutter.h"

namespace pipeline {

void make_gutters_transparent(host::Image &padded, const std::vector<unsigned char> &reached) {
    padded = finishing::with_transparent_gutters(padded, reached);
}

} // namespace pipeline
