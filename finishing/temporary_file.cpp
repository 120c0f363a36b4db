#include "finishing/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace finishing {

#ifdef O_BINARY
constexpr int exclusive_binary = O_BINARY;
#else
constexpr int exclusive_binary = 0;
#endif

TemporaryFile::TemporaryFile(const std::string &beside, const std::string &label, const std::string &extension) {
    const std::filesystem::path target(beside);
    const std::string stem =
        (target.parent_path() / ("." + target.filename().string() + "." + label + "-")).string();
    // Created exclusively under a random name, so no other file is ever
    // taken over; mkstemps would do this but is not on every platform.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    std::string candidate;
    for (int attempt = 0; attempt < 100; ++attempt) {
        candidate = stem;
        for (int i = 0; i < 6; ++i)
            candidate += letters[pick(random)];
        candidate += extension;
        const int descriptor = open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | exclusive_binary, 0600);
        if (descriptor >= 0) {
            close(descriptor);
            path_ = candidate;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    error_ = candidate + ": cannot create a temporary file: " + std::strerror(errno);
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty())
        std::remove(path_.c_str());
}

} // namespace finishing
