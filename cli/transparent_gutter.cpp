#include "cli/transparent_gutter.h"

#include "cli/edge_padding.h"
#include "finishing/transparent_gutter.h"

namespace cli {

void make_gutters_transparent(host::Image &padded, const host::Image &coverage, int passes) {
    // The padding's reach, found the way pad_edges found it, on a copy.
    std::vector<unsigned char> touched = painted_pixels(coverage);
    host::Image scratch = padded;
    extend_known_pixels(scratch, touched, passes);
    padded = finishing::with_transparent_gutters(padded, touched);
}

} // namespace cli
