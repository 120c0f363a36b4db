#include "formats/file_support.h"

#include "host/concurrent_tasks.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace formats {

// fs::status follows links, so a link is judged by what it points to.
bool regular_file_or_missing(const std::string &path, std::string &error) {
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::file_status status = fs::status(path, code);
    const char *kind = nullptr;
    switch (status.type()) {
    case fs::file_type::directory:
        error = path + ": is a folder, not a file";
        return false;
    case fs::file_type::fifo:
        kind = "a named pipe";
        break;
    case fs::file_type::character:
        kind = "a character device";
        break;
    case fs::file_type::block:
        kind = "a block device";
        break;
    case fs::file_type::socket:
        kind = "a socket";
        break;
    case fs::file_type::unknown:
        kind = "of an unknown kind";
        break;
    default:
        return true; // regular, missing (opening says why) or unreadable
    }
    error = path + ": is " + std::string(kind) + ", not a regular file";
    return false;
}

namespace {

// Opens a file for reading that is still a regular file once open: on POSIX
// without blocking, so a pipe put in its place meanwhile is refused too.
std::FILE *open_regular_file(const std::string &path, std::string &error) {
#ifdef _WIN32
    std::FILE *file = std::fopen(path.c_str(), "rb");
#else
    // Without O_NONBLOCK, opening a pipe that has no writer would wait here, before fstat could
    // refuse it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::FILE *file = nullptr;
    if (descriptor >= 0) {
        struct stat status;
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(descriptor);
            error = path + ": is not a regular file";
            return nullptr;
        }
        const int flags = ::fcntl(descriptor, F_GETFL);
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
        // From here the stream owns the descriptor; only when fdopen fails does it still have to
        // be closed by hand.
        file = ::fdopen(descriptor, "rb");
        if (!file)
            ::close(descriptor);
    }
#endif
    if (!file)
        error = path + ": cannot open: " + std::strerror(errno);
    return file;
}

bool seek_to(std::FILE *file, std::uintmax_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// A large file's first data.size() bytes read in parts at once, each part
// through a handle of its own: one thread copying from the page cache reads
// only a fraction of what the memory can take. False when a part cannot be
// opened or comes back short (the caller then reads the file in order).
bool read_in_parts(const std::string &path, std::string &data) {
    const std::size_t size = data.size();
    const std::size_t parts = std::min<std::size_t>(8, std::max<std::size_t>(1, size >> 24));
    std::vector<char> done(parts, 0);
    host::run_concurrently(parts, [&](std::size_t part) {
        const std::size_t begin = size * part / parts, end = size * (part + 1) / parts;
        std::string ignored;
        const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(open_regular_file(path, ignored), std::fclose);
        if (!file || !seek_to(file.get(), begin))
            return;
        std::size_t filled = begin;
        while (filled < end) {
            const std::size_t got = std::fread(&data[filled], 1, end - filled, file.get());
            if (got == 0)
                return;
            filled += got;
        }
        done[part] = 1;
    });
    return std::find(done.begin(), done.end(), 0) == done.end();
}

} // namespace

bool read_whole_file(const std::string &path, std::string &data, std::string &error) {
    std::error_code code;
    if (!regular_file_or_missing(path, error))
        return false;
    // Closed on every way out, a failed allocation below included.
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(open_regular_file(path, error), std::fclose);
    if (!file)
        return false;
    // One allocation of the file's size where it is known; read in large
    // blocks until the end either way (pipes and special files report none).
    data.clear();
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    if (!code && size < (std::uintmax_t(1) << 40))
        data.resize(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    if (data.size() >= (std::size_t(1) << 24) && read_in_parts(path, data) && seek_to(file.get(), data.size()))
        filled = data.size();
    bool failed = false;
    for (;;) {
        std::size_t got;
        if (filled < data.size()) {
            got = std::fread(&data[filled], 1, data.size() - filled, file.get());
        } else {
            char block[1 << 16];
            got = std::fread(block, 1, sizeof block, file.get());
            data.append(block, got);
        }
        filled += got;
        if (got == 0) {
            failed = std::ferror(file.get()) != 0;
            break;
        }
    }
    data.resize(filled);
    if (failed) {
        error = path + ": cannot read";
        return false;
    }
    return true;
}

// A relative name is taken from the folder of referring_file: outside Windows, models/a.ac with
// tex\wood.png gives models/tex/wood.png.
std::string resolve_beside(const std::string &referring_file, const std::string &name) {
    std::string portable = name;
#ifndef _WIN32
    for (char &c : portable)
        if (c == '\\')
            c = '/';
#endif
    std::filesystem::path written(portable);
    if (written.is_absolute())
        return portable;
    std::filesystem::path folder = std::filesystem::path(referring_file).parent_path();
    if (folder.empty())
        return portable;
    return (folder / written).string();
}

// Without the dot, and lowering ASCII letters only: Photo.PNG gives png, a.tar.gz gives gz, and a
// name without an extension gives an empty string.
std::string lower_extension(const std::string &path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    for (char &c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// Newell's method: adds a term for each edge, the last corner joining the first, so bent and
// concave faces work too. For the square (0,0,0), (1,0,0), (1,1,0), (0,1,0) only the third edge
// counts, adding 1 * 2 to z, which scales to (0, 0, 1). The corners' vertex indices must be in
// range.
std::array<float, 3> newell_normal(const host::Mesh &mesh, const host::Face &face) {
    std::array<float, 3> sum{0.0f, 0.0f, 0.0f};
    const std::size_t count = face.corners.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto &a = mesh.vertices[static_cast<std::size_t>(face.corners[i].vertex)];
        const auto &b = mesh.vertices[static_cast<std::size_t>(face.corners[(i + 1) % count].vertex)];
        sum[0] += (a[1] - b[1]) * (a[2] + b[2]);
        sum[1] += (a[2] - b[2]) * (a[0] + b[0]);
        sum[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    // Written as a negation to catch a length that is not a number as well as zero, which faces of
    // fewer than three corners give.
    if (!(length > 0.0f))
        return {0.0f, 0.0f, 0.0f};
    return {sum[0] / length, sum[1] / length, sum[2] / length};
}

void set_face_normals(host::Mesh &mesh) {
    for (host::Face &face : mesh.faces)
        face.normal = newell_normal(mesh, face);
}

} // namespace formats
