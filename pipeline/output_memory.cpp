/*
 * Estimates the memory of a bake from its output size and refuses the bake by exception when the
 * machine, or a lower limit in the environment, has less.
 */
#include "pipeline/output_memory.h"

#include "pipeline/errors.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace pipeline {

std::uint64_t bake_memory_needed(int width, int height, bool blank_texture, bool padding) {
    // Sizes of zero or less count as no pixels, and widening each factor before the product keeps
    // 65536 x 65536 from overflowing an int.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width > 0 ? width : 0) * static_cast<std::uint64_t>(height > 0 ? height : 0);
    // Up to 4 bytes a pixel: a source with alpha makes the output RGBA.
    const std::uint64_t image = pixels * 4;
    // For 1024 x 1024 an image is 4 MiB, so this starts at 12 MiB; a blank texture adds 3 and
    // padding 8, 23 in all.
    std::uint64_t bytes = 3 * image; // output, render buffer at 1 x 1, the texture read back
    if (blank_texture)
        bytes += pixels * 3;
    if (padding)
        bytes += 2 * image; // the padded copy and the coverage bake read back
    return bytes;
}

std::uint64_t memory_available() {
    std::uint64_t physical = 0;
#ifdef _WIN32
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status))
        physical = status.ullTotalPhys;
#else
    const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page_size > 0)
        physical = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
#endif
    if (physical == 0)
        physical = UINT64_MAX; // unknown: the allocation itself decides
    if (const char *limit = std::getenv("OVELLINE_MEMORY_LIMIT")) {
        char *end = nullptr;
        const unsigned long long value = std::strtoull(limit, &end, 10);
        // The whole text must be a number: 512M leaves end on the M and the limit is ignored. A
        // larger limit cannot raise the figure.
        if (end != limit && *end == '\0' && value < physical)
            physical = value;
    }
    return physical;
}

std::string memory_text(std::uint64_t bytes) {
    char text[64];
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    // The unit is picked before rounding: 1536 MiB prints as 1.5 GiB, while 1023.9 prints as 1024
    // MiB.
    if (mib >= 1024.0)
        std::snprintf(text, sizeof text, "%.1f GiB", mib / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.0f MiB", mib);
    return text;
}

void check_bake_memory(int width, int height, bool blank_texture, bool padding, const std::string &what) {
    const std::uint64_t needed = bake_memory_needed(width, height, blank_texture, padding);
    const std::uint64_t available = memory_available();
    if (needed > available)
        throw OutOfMemoryError(what + " of " + std::to_string(width) + " x " + std::to_string(height) +
                               " needs about " + memory_text(needed) + " of memory to bake, more than the " +
                               memory_text(available) + " this machine has");
}

} // namespace pipeline
