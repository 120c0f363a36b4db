// The file the plug-in writes for an output: the output itself when that is
// a Targa file, otherwise a temporary Targa file beside it, converted into
// the output once the bake (and --padding) is done.
#pragma once

#include "finishing/temporary_file.h"

#include <memory>
#include <string>

namespace cli {

class PluginOutput {
public:
    explicit PluginOutput(const std::string &output);

    // False when the temporary file could not be made; error() names it.
    bool made() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    const std::string &output() const { return output_; }
    // The name the plug-in is given in its file dialog.
    const std::string &plugin_file() const { return temporary_ ? temporary_->path() : output_; }
    // Writes the output in its own format from the plug-in's file; nothing
    // to do for a Targa output. On failure the output is as it was before.
    bool finish(std::string &error) const;

private:
    std::string output_;
    std::unique_ptr<finishing::TemporaryFile> temporary_;
    std::string error_;
};

} // namespace cli
