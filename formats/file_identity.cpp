// File identities for telling whether two paths are one file, on POSIX and
// on Windows.
#include "formats/file_identity.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace formats {
namespace fs = std::filesystem;
namespace {

// Links followed in a row before giving up: Linux's own limit.
constexpr int most_links = 40;

// The path with its folders resolved through links, and a link in the last
// place followed to what it names, whether or not that exists yet: the
// writers write through a link to its file.
std::string resolved_path(const std::string &path) {
    std::error_code error;
    fs::path at = fs::absolute(path, error);
    if (error)
        at = path;
    for (int hops = 0; hops < most_links; ++hops) {
        const fs::path name = at.filename();
        if (name.empty() || name == "." || name == "..") {
            const fs::path whole = fs::weakly_canonical(at, error);
            return (error ? at : whole).lexically_normal().string();
        }
        const fs::path folder = fs::weakly_canonical(at.parent_path(), error);
        if (!error)
            at = folder / name;
        if (!fs::is_symlink(fs::symlink_status(at, error)))
            break;
        const fs::path target = fs::read_symlink(at, error);
        if (error)
            break;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return at.lexically_normal().string();
}

#ifdef _WIN32
bool look_up(const std::string &path, FileIdentity &identity) {
    // No access asked: only the file's information is read. Backup
    // semantics lets a folder be opened too.
    const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    if (!known)
        return false;
    identity.device = information.dwVolumeSerialNumber;
    identity.index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    identity.regular = type == FILE_TYPE_DISK && !identity.folder;
    return true;
}
#else
bool look_up(const std::string &path, FileIdentity &identity) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return false;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.index = static_cast<std::uint64_t>(status.st_ino);
    identity.regular = S_ISREG(status.st_mode);
    identity.folder = S_ISDIR(status.st_mode);
    return true;
}
#endif

// The resolved path as compared: Windows' file systems ignore letter case.
std::string compared_path(std::string path) {
#ifdef _WIN32
    for (char &c : path)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
    return path;
}

} // namespace

FileIdentity file_identity(const std::string &path) {
    FileIdentity identity;
    identity.exists = look_up(path, identity);
    identity.resolved = resolved_path(path);
    return identity;
}

bool same_file(const FileIdentity &a, const FileIdentity &b) { return identity_key(a) == identity_key(b); }

std::string identity_key(const FileIdentity &identity) {
    if (identity.exists)
        return "file " + std::to_string(identity.device) + ":" + std::to_string(identity.index);
    return "path " + compared_path(identity.resolved);
}

} // namespace formats
