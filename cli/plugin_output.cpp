/*
 * Settles at construction which file the plug-in writes; finish() must wait until that file is
 * complete, as it loads it to make the PNG.
 */
#include "cli/plugin_output.h"

#include "finishing/output_conversion.h"
#include "formats/image_file.h"

namespace cli {

PluginOutput::PluginOutput(const std::string &output) : output_(output) {
    if (finishing::output_format(output) == "tga")
        return;
    temporary_ = std::make_unique<finishing::TemporaryFile>(output, "bake");
    if (!temporary_->made())
        error_ = temporary_->error();
}

bool PluginOutput::finish(std::string &error) const {
    if (!temporary_)
        return true;
    host::Image image;
    // A failed load stops here, before the output is replaced.
    return formats::load_image(temporary_->path(), image, error) &&
           finishing::replace_with_png(output_, image, error);
}

} // namespace cli
