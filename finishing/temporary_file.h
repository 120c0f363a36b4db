// Temporary files beside an output: the plug-in's Targa file before it is
// converted, a second bake's file, a finished image before its rename.
#pragma once

#include <string>

namespace finishing {

// A new, empty, uniquely named file in the folder of beside, named after it
// (".NAME.LABEL-XXXXXX" and extension), removed again when this goes out of scope.
class TemporaryFile {
public:
    TemporaryFile(const std::string &beside, const std::string &label, const std::string &extension = ".tga");
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // False when the file could not be made; error() says why, naming it.
    bool made() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    const std::string &path() const { return path_; }
    // After a rename elsewhere: nothing left to remove, and no longer one of
    // the files an interrupt removes, so that its slot is free again.
    void release();

private:
    std::string path_;
    std::string error_;
};

} // namespace finishing
