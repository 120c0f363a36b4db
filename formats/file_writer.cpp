// Files written through a temporary file beside them and one rename, devices
// in place, on POSIX and on Windows.
#include "formats/file_writer.h"

#include "formats/temporary_files.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace formats {
namespace fs = std::filesystem;
namespace {

// Writes size bytes at data into the file at path, flushed and closed. Error
// "NAME: cannot write: why", NAME the file as the user knows it.
bool fill_file(const std::string &path, const std::string &name, const void *data, std::size_t size,
               std::string &error) {
    std::FILE *stream = std::fopen(path.c_str(), "wb");
    if (!stream) {
        error = name + ": cannot write: " + std::strerror(errno);
        return false;
    }
    errno = 0;
    bool written = size == 0 || std::fwrite(data, 1, size, stream) == size;
    written = std::fflush(stream) == 0 && written;
    const int reason = errno;
    written = std::fclose(stream) == 0 && written;
    if (!written) {
        error = name + ": cannot write: " + std::strerror(reason ? reason : errno ? errno : EIO);
        return false;
    }
    return true;
}

} // namespace

OutputFile::OutputFile(const std::string &output, const std::string &label, const char *extension)
    : output_(output), target_(output), path_(output) {
    std::error_code code;
    const fs::file_status status = fs::status(output, code);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        in_place_ = true;
        return;
    }
    // Beside the file a link points to, where the rename goes: a rename does
    // not cross file systems, and the link itself stays.
    if (fs::is_symlink(fs::symlink_status(output, code))) {
        const fs::path resolved = fs::weakly_canonical(output, code);
        if (!code)
            target_ = resolved.string();
    }
    std::string temporary = create_temporary_beside(target_, label, error_, extension);
    if (temporary.empty())
        return;
    path_ = std::move(temporary); // a move: nothing can fail between making the file and owning it
    pending_ = true;
}

OutputFile::~OutputFile() {
    if (pending_) {
        std::remove(path_.c_str());
        forget_temporary_file(path_);
    }
}

bool OutputFile::take_permissions(std::string &error) {
    if (!pending_)
        return true;
    std::error_code failure;
    const fs::file_status status = fs::status(target_, failure);
    fs::perms permissions;
    if (fs::exists(status)) {
        permissions = status.permissions();
    } else {
#ifdef _WIN32
        permissions = fs::perms::owner_read | fs::perms::owner_write;
#else
        // What open() gives a new file: everything but the umask's bits.
        const mode_t mask = umask(0);
        umask(mask);
        permissions = static_cast<fs::perms>(0666 & ~mask);
#endif
    }
    fs::permissions(path_, permissions, failure);
    if (failure) {
        error = target_ + ": cannot replace the file: " + failure.message();
        return false;
    }
    return true;
}

bool OutputFile::place() noexcept {
    if (!pending_)
        return true;
#ifdef _WIN32
    // MoveFileEx replaces; std::rename does not on Windows.
    if (!MoveFileExA(path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
        return false;
    }
#else
    if (std::rename(path_.c_str(), target_.c_str()) != 0)
        return false;
#endif
    forget_temporary_file(path_);
    pending_ = false;
    return true;
}

bool OutputFile::commit(std::string &error) {
    if (!take_permissions(error))
        return false;
    if (!place()) {
        error = target_ + ": cannot replace the file: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool write_files(const std::vector<std::pair<std::string, std::string>> &files, std::string &error) {
    std::vector<std::unique_ptr<OutputFile>> outputs;
    outputs.reserve(files.size());
    for (const auto &[path, bytes] : files) {
        outputs.push_back(std::make_unique<OutputFile>(path));
        OutputFile &output = *outputs.back();
        if (!output.made()) {
            error = output.error();
            return false;
        }
        if (!fill_file(output.path(), path, bytes.data(), bytes.size(), error))
            return false;
    }
    for (const auto &output : outputs)
        if (!output->take_permissions(error))
            return false;
    // From here on nothing allocates, so the files are placed together.
    for (const auto &output : outputs)
        if (!output->place()) {
            error = output->target() + ": cannot replace the file: " + std::strerror(errno);
            return false;
        }
    return true;
}

bool write_file(const std::string &path, const void *data, std::size_t size, std::string &error) {
    OutputFile output(path);
    if (!output.made()) {
        error = output.error();
        return false;
    }
    return fill_file(output.path(), path, data, size, error) && output.commit(error);
}

TemporaryFile::TemporaryFile(const std::string &beside, const std::string &label, const std::string &extension) {
    // Created exclusively under a random name, and noted so that an
    // interrupt removes it.
    path_ = create_temporary_beside(beside, label, error_, extension.c_str());
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) {
        std::remove(path_.c_str());
        forget_temporary_file(path_);
    }
}

void TemporaryFile::release() {
    if (!path_.empty())
        forget_temporary_file(path_);
    path_.clear();
}

} // namespace formats
