// Bakes of `ovelline batch` run as processes of their own: the host scene
// is one per process, and a crash or a failed bake stays in its process.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cli {

struct ChildProcess {
    long id = -1; // -1 when it could not be started
};

// Starts program with arguments in folder, with the variables of environment
// ("NAME=value") set on top of this process's own, its standard output going
// to the file output and its standard error to the file log (standard input
// from /dev/null). error says why when it could not be started.
ChildProcess start_child(const std::string &program, const std::vector<std::string> &arguments,
                         const std::string &folder, const std::vector<std::string> &environment,
                         const std::string &output, const std::string &log, std::string &error);

// Waits for any child to end: its id and its exit status (128 + the signal's
// number when a signal ended it). id -1 when there are no children.
std::pair<long, int> wait_for_child();

// The running executable's own path.
std::string own_executable();

} // namespace cli
