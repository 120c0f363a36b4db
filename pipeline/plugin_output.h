// The file the plug-in writes for an output: always a temporary file beside
// it, so that a failure, an interrupt or a second run writing the same
// output never leaves it half written or mixed. A Targa output is renamed
// into place once the bake (and --padding) is done, any other converted into
// it; a device or an output beside which no file can be made is written by
// the plug-in itself, so that its own message says why it cannot.
#pragma once

#include "formats/file_writer.h"
#include "host/host.h"

#include <memory>
#include <string>

namespace pipeline {

class PluginOutput {
public:
    explicit PluginOutput(const std::string &output);
    ~PluginOutput();
    PluginOutput(const PluginOutput &) = delete;
    PluginOutput &operator=(const PluginOutput &) = delete;

    // False when the temporary file could not be made; error() names it.
    bool made() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    const std::string &output() const { return output_; }
    // The name the plug-in is given in its file dialog.
    const std::string &plugin_file() const {
        return temporary_ ? temporary_->path() : staged_ && staged_->made() ? staged_->path() : output_;
    }
    // Writes the output in its own format from the plug-in's file (a Targa
    // output: renames it into place), or from image, when given, which holds
    // what that file holds. On failure the output is as it was.
    bool finish(std::string &error, const host::Image *image = nullptr) const;

private:
    std::string output_;
    std::unique_ptr<formats::TemporaryFile> temporary_; // outputs in other formats
    std::unique_ptr<formats::OutputFile> staged_;       // Targa outputs
    std::string error_;
};

// The event with the plug-in file of the PluginOutput now alive named as
// its output, so that the plug-in's messages name the file the user asked for.
host::Event as_output_named(host::Event event);
// The same for a message of the steps after the plug-in, which work on its file.
std::string as_output_named(std::string text);

} // namespace pipeline
