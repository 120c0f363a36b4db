// The plug-in's Targa file is written under a temporary name beside the
// output and renamed over the output only once the command has succeeded, so
// that a failure, an interrupt or a second run writing the same file never
// leaves a half-written or mixed output, and an existing output stays as it
// was until then.
#pragma once

#include <string>

namespace pipeline {

class StagedOutput {
public:
    explicit StagedOutput(const std::string &output);
    ~StagedOutput();
    StagedOutput(const StagedOutput &) = delete;
    StagedOutput &operator=(const StagedOutput &) = delete;

    // The file the plug-in is to write: the temporary one, or the output
    // itself when the output is no regular file (a device such as /dev/full)
    // or no file can be made beside it (a missing folder), so that the
    // plug-in's own message says why it cannot write there.
    const std::string &path() const { return path_; }
    // Renames the temporary file over the output (through a symbolic link to
    // the file it points to). False with error naming the output.
    bool commit(std::string &error);

private:
    std::string output_;
    std::string target_; // the output, or the file it links to
    std::string path_;
    bool staged_ = false;
};

} // namespace pipeline
