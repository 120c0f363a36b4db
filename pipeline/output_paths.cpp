/*
 * Checks the names given for the saved model and the output image by their type, and throws
 * UsageError for one that cannot be written.
 */
#include "pipeline/output_paths.h"

#include "finishing/output_conversion.h"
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
}

void check_output_image(const std::string &output) {
    // An empty format name means that the output's name fits none of the listed formats.
    if (finishing::output_format(output).empty())
        throw UsageError("-o " + output + ": the output must be a " + finishing::output_formats_list +
                         " file (PNG, Targa or JPEG)");
}

} // namespace pipeline
