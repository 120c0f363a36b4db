#include "finishing/temporary_file.h"

#include "formats/temporary_files.h"

#include <cstdio>

namespace finishing {

TemporaryFile::TemporaryFile(const std::string &beside, const std::string &label, const std::string &extension) {
    // Created exclusively under a random name, and noted so that an
    // interrupt removes it before it is renamed.
    path_ = formats::create_temporary_beside(beside, label, error_, extension.c_str());
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) {
        std::remove(path_.c_str());
        formats::forget_temporary_file(path_);
    }
}

void TemporaryFile::release() {
    if (!path_.empty())
        formats::forget_temporary_file(path_);
    path_.clear();
}

} // namespace finishing
