#include "cli/render_sample_centring.h"

#include "plugin/geometry_rules.h"
#include "plugin/render_scale.h"

#include <cmath>

namespace cli {
namespace {

// The float nearest floor(t x render_size) / render_size whose product with
// render_size, as the plug-in forms it, is that whole sample.
float on_whole_sample(float t, int render_size) {
    const double sample = std::floor(static_cast<double>(t) * render_size);
    if (!std::isfinite(sample))
        return t;
    float snapped = static_cast<float>(sample / render_size);
    const auto placed = [&](float f) { return narrow_to_float(static_cast<double>(render_size) * f); };
    for (int step = 0; step < 8 && placed(snapped) < sample; ++step)
        snapped = std::nextafter(snapped, HUGE_VALF);
    for (int step = 0; step < 8 && placed(snapped) > sample; ++step)
        snapped = std::nextafter(snapped, -HUGE_VALF);
    return snapped;
}

} // namespace

host::Mesh centred_on_render_samples(host::Mesh mesh, int output_width, int output_height) {
    if (output_width <= 0 || output_height <= 0)
        return mesh;
    const int scale = supersample_factor(output_width);
    // As the plug-in sizes its render buffer; a size past int leaves the mesh as it is.
    if (static_cast<long long>(scale) * output_width > 0x7fffffff ||
        static_cast<long long>(scale) * output_height > 0x7fffffff)
        return mesh;
    const int render_width = scale * output_width, render_height = scale * output_height;
    for (host::Face &face : mesh.faces)
        for (host::Corner &corner : face.corners) {
            corner.tx = on_whole_sample(corner.tx, render_width);
            corner.ty = on_whole_sample(corner.ty, render_height);
        }
    return mesh;
}

} // namespace cli
