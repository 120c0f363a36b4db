// The library's meshes in memory as the objects a model file would give.
#pragma once

#include "formats/model_file.h"
#include "host/host.h"
#include "ovelline/ovelline.h"

#include <string>

namespace pipeline {

// The image with its rows turned bottom first, as the host holds them.
// Throws UsageError naming what (e.g. "mesh 'Body': image") when its size
// and pixels do not agree or it has no pixels.
host::Image host_image(const ovelline::Image &image, const std::string &what);

// The host's image with its rows turned top first.
ovelline::Image public_image(const host::Image &image);

// The mesh as one object: its faces, corners and texture coordinates, a
// Newell normal per face, its image as the embedded base colour texture and
// its further channels as material textures. label names it in messages.
// Throws UsageError when an index, a face size or the arrays' lengths do
// not agree, naming label and the first such entry.
formats::ModelObject memory_object(const ovelline::Mesh &mesh, const std::string &label);

} // namespace pipeline
