#include "formats/temporary_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace formats {
namespace fs = std::filesystem;
namespace {

// Fixed storage that a signal handler can read while the program writes it:
// a slot's path is complete before its flag says so.
constexpr int slot_count = 32;
constexpr std::size_t path_room = 4096;
struct Slot {
    std::atomic<int> state{0}; // 0 free, 1 being filled, 2 to remove
    char path[path_room];
};
Slot slots[slot_count];

// The longest file name (one path component) the usual file systems take, in bytes.
constexpr std::size_t name_room = 255;

#ifdef O_BINARY
constexpr int exclusive_binary = O_BINARY;
#else
constexpr int exclusive_binary = 0;
#endif

int remove_file(const char *path) {
#ifdef _WIN32
    return _unlink(path);
#else
    return unlink(path);
#endif
}

} // namespace

// Claims the first free slot by moving its state from 0 to 1, so two threads cannot fill the same
// one. State 2 is stored only after the path and its terminator are copied; a handler running in
// between skips the slot.
bool note_temporary_file(const std::string &path) {
    if (path.size() >= path_room)
        return false;
    for (Slot &slot : slots) {
        // Set anew for each slot, because a failed exchange overwrites it with the state found.
        // Left at 2, it would match the next slot in use and take it over.
        int expected = 0;
        if (slot.state.compare_exchange_strong(expected, 1)) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.state.store(2);
            return true;
        }
    }
    return false;
}

// Storing 0 is enough to free the slot; the old path stays until the next claim overwrites it. A
// path that was never noted changes nothing.
void forget_temporary_file(const std::string &path) {
    for (Slot &slot : slots)
        if (slot.state.load() == 2 && path == slot.path) {
            slot.state.store(0);
            return;
        }
}

void remove_temporary_files_now() {
    for (Slot &slot : slots)
        if (slot.state.load() == 2)
            remove_file(slot.path);
}

std::string folder_problem(const std::string &target) {
    const fs::path folder = fs::path(target).parent_path();
    if (folder.empty())
        return {};
    std::error_code code;
    const fs::file_status status = fs::status(folder, code);
    if (!fs::exists(status))
        return "the folder " + folder.string() + " does not exist";
    if (!fs::is_directory(status))
        return folder.string() + " is not a folder";
    return {};
}

std::string create_temporary_beside(const std::string &target, const std::string &label, std::string &error,
                                    const char *extension) {
    const fs::path path(target);
    const std::string suffix = extension ? std::string(extension) : path.extension().string();
    // The random part and the suffix always fit; the target's name is cut
    // (at a character's start) so that the whole takes no more than a file
    // name may: a legal output name must never fail for its temporary.
    const std::size_t fixed = 1 + 1 + label.size() + 1 + 6 + suffix.size();
    std::string name = path.filename().string();
    std::size_t keep = fixed < name_room ? std::min(name.size(), name_room - fixed) : 0;
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    name.resize(keep);
    const std::string stem = (path.parent_path() / ("." + name + "." + label + "-")).string();
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    std::string candidate;
    for (int attempt = 0; attempt < 100; ++attempt) {
        candidate = stem;
        for (int i = 0; i < 6; ++i)
            candidate += letters[pick(random)];
        candidate += suffix;
        // Noted before it exists, so that no interrupt leaves it behind; a
        // file that cannot be noted is not made at all.
        if (!note_temporary_file(candidate)) {
            error = target + ": cannot write: cannot create a temporary file beside it (" + candidate + "): " +
                    (candidate.size() >= path_room
                         ? "its path is too long"
                         : "more than " + std::to_string(slot_count) + " temporary files at once");
            return {};
        }
        const int descriptor = open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | exclusive_binary, 0600);
        if (descriptor >= 0) {
            close(descriptor);
            return candidate;
        }
        const int reason = errno;
        forget_temporary_file(candidate);
        if (reason != EEXIST) {
            const std::string folder = reason == ENOENT || reason == ENOTDIR ? folder_problem(target) : "";
            error = target + ": cannot write: " +
                    (folder.empty()
                         ? "cannot create a temporary file beside it (" + candidate + "): " + std::strerror(reason)
                         : folder);
            return {};
        }
    }
    error = target + ": cannot write: cannot create a temporary file beside it (" + candidate +
            "): " + std::strerror(EEXIST);
    return {};
}

} // namespace formats
