// Reads the objects named on the command line, and their texture images,
// through the file formats.
#pragma once

#include "finishing/bake_summary.h"
#include "formats/model_file.h"
#include "host/host.h"
#include "pipeline/bake_options.h"
#include "pipeline/errors.h"

#include <optional>
#include <string>
#include <vector>

namespace pipeline {

struct LoadedObject {
    ObjectArgument argument;
    formats::ModelObject object;
    std::string texture_file; // the image read for it, empty when none
    std::optional<host::Image> image;
    // The image's own size as read: --filter bilinear later hands the
    // plug-in an upsampled copy in image, which the summary does not report.
    finishing::ImageShape texture_shape;
    std::vector<std::string> model_references; // other files its model file made us read (.mtl, buffers)
    std::string texture_note;                  // what the user should know of its image, empty mostly
};

// Loads every object argument in order. A blank size, when given, replaces
// the last object's (the destination's) texture. Throws UsageError for an
// ambiguous or unknown object name, InputError for unreadable files.
std::vector<LoadedObject> load_objects(const std::vector<ObjectArgument> &arguments,
                                       const std::optional<TextureSize> &destination_size);

// For each source without a texture: which file and object it is, why it has
// none and how to give it one, for when the plug-in stops at it.
std::vector<std::string> untextured_source_hints(const std::vector<LoadedObject> &objects);

} // namespace pipeline
