#include "pipeline/plugin_output.h"

#include "finishing/output_conversion.h"
#include "formats/image_file.h"
#include "formats/png_writer.h"

#include <cctype>

namespace pipeline {
namespace {

const PluginOutput *current = nullptr;

} // namespace

PluginOutput::PluginOutput(const std::string &output) : output_(output) {
    if (finishing::output_format(output) == "tga") {
        // When no file can be made beside the output (a missing folder), the
        // plug-in is handed the output itself, so that its own message says
        // why it cannot write there.
        staged_ = std::make_unique<formats::OutputFile>(output, "baking", ".tga");
    } else {
        temporary_ = std::make_unique<formats::TemporaryFile>(output, "bake");
        if (!temporary_->made())
            error_ = temporary_->error();
    }
    // Only once nothing more can throw: a constructor that throws runs no
    // destructor, which would leave current pointing at a dead object.
    current = this;
}

PluginOutput::~PluginOutput() {
    if (current == this)
        current = nullptr;
}

bool PluginOutput::finish(std::string &error, const host::Image *image) const {
    if (staged_)
        return !staged_->made() || staged_->commit(error);
    if (image)
        return finishing::replace_with_image(output_, *image, error);
    host::Image read;
    return formats::load_image(temporary_->path(), read, error) && finishing::replace_with_image(output_, read, error);
}

namespace {

bool is_name_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

// Whether text holds name whole at at: not as part of a longer name (a file
// named after it), though a full stop may end the sentence after it.
bool whole_name_at(const std::string &text, std::size_t at, std::size_t length) {
    if (at > 0 && is_name_character(text[at - 1]))
        return false;
    const std::size_t after = at + length;
    if (after == text.size() || !is_name_character(text[after]))
        return true;
    return text[after] == '.' && (after + 1 == text.size() || !is_name_character(text[after + 1]));
}

} // namespace

std::string as_output_named(std::string text) {
    if (!current || current->plugin_file() == current->output())
        return text;
    const std::string &file = current->plugin_file();
    for (std::size_t at = text.find(file); at != std::string::npos;) {
        if (!whole_name_at(text, at, file.size())) {
            at = text.find(file, at + 1);
            continue;
        }
        text.replace(at, file.size(), current->output());
        at = text.find(file, at + current->output().size());
    }
    return text;
}

host::Event as_output_named(host::Event event) {
    event.text = as_output_named(std::move(event.text));
    return event;
}

} // namespace pipeline
