// The one way a file is written: every output (image, model, summary, manual
// page) goes to a temporary file beside it and replaces it in one rename once
// complete, so that a failure, a full disk or an interrupt leaves the old file
// as it was and no temporary file behind. Devices and pipes (/dev/null,
// /dev/full, /dev/stdout) are written in place: a rename would put a file
// where the device was. Encoders produce bytes; these functions write them.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace formats {

// Writes size bytes at data to path as above. Error "PATH: cannot write: why"
// on failure (why naming a missing folder or a full disk as such), or
// "TARGET: cannot replace the file: why" when the rename fails; path is then
// as it was. A symbolic link stays and the file it points to is replaced; the
// file keeps its permissions (a new one gets the usual ones for new files).
bool write_file(const std::string &path, const void *data, std::size_t size, std::string &error);
inline bool write_file(const std::string &path, const std::string &bytes, std::string &error) {
    return write_file(path, bytes.data(), bytes.size(), error);
}
inline bool write_file(const std::string &path, const std::vector<unsigned char> &bytes, std::string &error) {
    return write_file(path, bytes.data(), bytes.size(), error);
}

// write_file for files that belong together (a model and its .mtl): all are
// written before any is renamed into place, so that a failure while writing
// leaves every one of them as it was.
bool write_files(const std::vector<std::pair<std::string, std::string>> &files, std::string &error);

// The file an output is written to before it becomes the output, for writers
// that fill it themselves (the plug-in writes its Targa file by name): a new,
// empty temporary file beside the output (beside the file a symbolic link
// points to), or the output itself when that exists and is no regular file
// (a device, a pipe, a folder, whose opening then says why it cannot be
// written). Removed on every way out until commit() has renamed it.
class OutputFile {
public:
    explicit OutputFile(const std::string &output, const std::string &label = "partial",
                        const char *extension = nullptr);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // False when no temporary file could be made; error() says why, naming
    // the output ("TARGET: cannot write: why").
    bool made() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    // Where to write: the temporary file, or the output when in place.
    const std::string &path() const { return path_; }
    bool in_place() const { return in_place_; }

    // Gives the temporary file the output's permissions and renames it over
    // the output (nothing to do in place). False with error "TARGET: cannot
    // replace the file: why"; the output is then as it was.
    bool commit(std::string &error);
    // The two halves of commit, for files that must all be complete before
    // any is placed: the permissions (which may fail, and allocate), then the
    // rename alone (which allocates nothing; false leaves errno).
    bool take_permissions(std::string &error);
    bool place() noexcept;
    // The output, or the file its link points to: what the rename replaces.
    const std::string &target() const { return target_; }

private:
    std::string output_, target_, path_, error_;
    bool in_place_ = false, pending_ = false;
};

// A scratch file beside another: new, empty, uniquely named
// (".NAME.LABEL-XXXXXX" and extension), noted in the list an interrupt
// removes, and removed again when this goes out of scope. For files read
// back rather than kept (the plug-in's file of a PNG output, a second bake).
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
    // the files an interrupt removes, so that its place in the list is free.
    void release();

private:
    std::string path_;
    std::string error_;
};

} // namespace formats
