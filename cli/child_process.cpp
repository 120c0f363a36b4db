/*
 * Starts bakes as child processes on POSIX systems and collects their exit statuses. start_child
 * prepares argument and environment arrays and opens both output files in the parent, then forks;
 * the child only rewires its descriptors, changes folder and executes the program. wait_for_child
 * reaps whichever child ends first, so a caller matches the returned id against those start_child
 * gave it.
 */
#ifndef _WIN32

#include "cli/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace cli {

ChildProcess start_child(const std::string &program, const std::vector<std::string> &arguments,
                         const std::string &folder, const std::vector<std::string> &environment,
                         const std::string &output, const std::string &log, std::string &error) {
    // Everything the child needs is made before fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers, like those in envp, point into the strings themselves, so words and settings
    // must not change once they are taken.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings = environment;
    for (char **variable = environ; *variable; ++variable) {
        const std::string existing = *variable;
        // The name keeps its '=' so that only whole names match: a setting "A=1" drops an
        // inherited "A=2" but leaves "AB=3".
        const std::string name = existing.substr(0, existing.find('=') + 1);
        bool replaced = false;
        for (const std::string &setting : environment)
            replaced = replaced || setting.compare(0, name.size(), name) == 0;
        if (!replaced)
            settings.push_back(existing);
    }
    std::vector<char *> envp;
    for (std::string &setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);

    // Close-on-exec drops this descriptor at execve; the copies dup2 makes on 1 and 2 lack the
    // flag and stay open.
    const int output_file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output_file < 0) {
        error = output + ": " + std::strerror(errno);
        return {};
    }
    const int log_file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log_file < 0) {
        error = log + ": " + std::strerror(errno);
        close(output_file);
        return {};
    }
    const pid_t child = fork();
    if (child < 0) {
        error = std::string("cannot start a bake: ") + std::strerror(errno);
        close(output_file);
        close(log_file);
        return {};
    }
    if (child == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0)
            dup2(nothing, 0);
        dup2(output_file, 1);
        dup2(log_file, 2);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        // execve returns only on failure. By then the parent already has a valid id, so 127
        // arrives through wait_for_child and not through error.
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(output_file);
    close(log_file);
    return {static_cast<long>(child)};
}

std::pair<long, int> wait_for_child() {
    int status = 0;
    pid_t child;
    do {
        child = waitpid(-1, &status, 0);
    } while (child < 0 && errno == EINTR);
    if (child < 0)
        return {-1, 0};
    // A child ended by SIGKILL, signal 9, gives 137.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
    return {static_cast<long>(child), code};
}

std::string own_executable() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("ovelline") : path.string();
}

} // namespace cli

#endif
