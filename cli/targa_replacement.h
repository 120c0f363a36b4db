// Files that --padding writes beside the output: the coverage bake's
// temporary Targa file, and the corrected image, which replaces the output
// in one rename so that the output is never left half written.
#pragma once

#include "host/host.h"

#include <string>

namespace cli {

// A new, empty, uniquely named file in the folder of beside, named after it
// (".NAME.LABEL-XXXXXX.tga"), removed again when this goes out of scope.
class TemporaryFile {
public:
    TemporaryFile(const std::string &beside, const std::string &label);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // False when the file could not be made; error() says why, naming it.
    bool made() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    const std::string &path() const { return path_; }
    // After a rename elsewhere: nothing left to remove.
    void release() { path_.clear(); }

private:
    std::string path_;
    std::string error_;
};

// An uncompressed true-colour Targa file (type 2, origin lower left, rows
// bottom first, BGR or BGRA) of a 3- or 4-byte image, as the plug-in writes.
bool write_targa(const std::string &path, const host::Image &image, std::string &error);

// Writes image to a temporary file beside output (the file a link points to,
// for a symbolic link), gives it the output's permissions (a new file's
// usual ones when there is none yet) and renames it over the output; a
// device is written in place. On failure the output is unchanged and error
// names the file.
bool replace_with_targa(const std::string &output, const host::Image &image, std::string &error);

} // namespace cli
