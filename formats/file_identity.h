// Which file a path names, as the file system tells it: two spellings of one
// file, a symbolic link and the file it points to, and two hard links of one
// file are the same file; a file not yet made is known by the path it will
// be made at, with every link on the way followed.
#pragma once

#include <cstdint>
#include <string>

namespace formats {

struct FileIdentity {
    // The file exists: device and inode (on Windows the volume serial number
    // and the file index, from GetFileInformationByHandle).
    bool exists = false;
    std::uint64_t device = 0, index = 0;
    // What it is (through links): a regular file, a folder, or neither (a
    // device, a pipe).
    bool regular = false, folder = false;
    // The path it is (or will be) at: absolute, its folders' links resolved,
    // a link in its own place (even one to a file not yet made) followed.
    std::string resolved;
};

// Looks path up without opening it for reading or writing. Never fails: a
// path that cannot be looked up counts as a file not yet made.
FileIdentity file_identity(const std::string &path);

// Whether two identities are one file. Files that exist compare by device
// and index; files not yet made by their resolved path (letter case ignored
// on Windows, whose file systems ignore it); one of each never.
bool same_file(const FileIdentity &a, const FileIdentity &b);

// A text equal for two identities exactly when same_file says they are one
// file, for looking files up in a map.
std::string identity_key(const FileIdentity &identity);

} // namespace formats
