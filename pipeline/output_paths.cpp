#include "pipeline/output_paths.h"

#include "formats/file_support.h"

namespace pipeline {

void check_output_options(const BakeOptions &options) {
    if (!options.save)
        return;
    const std::string &save = *options.save;
    const std::string extension = formats::lower_extension(save);
    const bool gltf = extension == "gltf" || extension == "glb";
    if (extension != "ac" && extension != "obj" && !gltf)
        throw UsageError("--save " + save + ": the model must be an .ac, .obj, .gltf or .glb file");
    const std::string destination = formats::lower_extension(options.objects.back().model);
    if (gltf && destination != "gltf" && destination != "glb")
        throw UsageError("--save " + save + ": a glTF model is saved from a glTF destination (" +
                         options.objects.back().model + " is not one)");
}

} // namespace pipeline
