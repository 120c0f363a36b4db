// The Windows build (the test host ac3d.exe) runs no batches: its bakes are
// checked one by one.
#ifdef _WIN32

#include "cli/child_process.h"

namespace cli {

ChildProcess start_child(const std::string &, const std::vector<std::string> &, const std::string &,
                         const std::vector<std::string> &, const std::string &, const std::string &,
                         std::string &error) {
    error = "batch is not available in the Windows build";
    return {};
}

std::pair<long, int> wait_for_child() { return {-1, 0}; }

std::string own_executable() { return "ac3d.exe"; }

} // namespace cli

#endif
