#include "pipeline/output_staging.h"

#include "formats/temporary_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace pipeline {
namespace fs = std::filesystem;

StagedOutput::StagedOutput(const std::string &output) : output_(output), path_(output) {
    std::error_code code;
    const fs::file_status status = fs::status(output, code);
    if (fs::exists(status) && !fs::is_regular_file(status))
        return;
    // Beside the file a link points to, where the rename will go: a rename
    // does not cross file systems.
    target_ = fs::is_symlink(fs::symlink_status(output, code)) ? fs::weakly_canonical(output, code).string() : output;
    std::string ignored;
    std::string temporary = formats::create_temporary_beside(target_, "baking", ignored, ".tga");
    if (!temporary.empty()) {
        path_ = std::move(temporary); // a move: nothing can fail between making the file and owning it
        staged_ = true;
    }
}

StagedOutput::~StagedOutput() {
    if (staged_) {
        std::remove(path_.c_str());
        formats::forget_temporary_file(path_);
    }
}

bool StagedOutput::commit(std::string &error) {
    if (!staged_)
        return true;
    if (!formats::rename_over(path_, target_, error))
        return false;
    staged_ = false;
    return true;
}

} // namespace pipeline
