// --texel-centers on the destination's side: the plug-in's render sample at
// integer position k stands for texture coordinate k / (N x W), where the
// area it stands for is centred on (k + 1/2) / (N x W), so each N x N block it
// reduces to one pixel sits half a sample early. Moving the destination's
// texture coordinates half a sample back centres the blocks on the pixels.
#pragma once

#include "host/host.h"

namespace cli {

// The mesh with every corner's tx moved by -0.5 / (N x output_width) and ty
// by -0.5 / (N x output_height), N being the render scale the plug-in picks
// for output_width. For the plug-in's run only: a saved model keeps the
// coordinates as loaded. Sizes of 0 or less leave the mesh as it is.
host::Mesh centred_on_render_samples(host::Mesh mesh, int output_width, int output_height);

} // namespace cli
