#include "cli/render_sample_centring.h"

#include "plugin/render_scale.h"

namespace cli {

host::Mesh centred_on_render_samples(host::Mesh mesh, int output_width, int output_height) {
    if (output_width <= 0 || output_height <= 0)
        return mesh;
    const double scale = supersample_factor(output_width);
    const double shift_x = 0.5 / (scale * output_width), shift_y = 0.5 / (scale * output_height);
    for (host::Face &face : mesh.faces)
        for (host::Corner &corner : face.corners) {
            corner.tx = static_cast<float>(corner.tx - shift_x);
            corner.ty = static_cast<float>(corner.ty - shift_y);
        }
    return mesh;
}

} // namespace cli
