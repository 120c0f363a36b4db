#include "pipeline/plugin_threads.h"

#include "host/host.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

namespace pipeline {

namespace {

// The plug-in shares this process's environment; an empty value removes the
// variable.
void set_plugin_variable(const char *name, const std::string &value) {
#ifdef _WIN32
    // The plug-in shares this C run time, whose copy of the environment
    // getenv reads. Each variable's setting is kept in a string of its own,
    // in case the run time keeps the string it is given.
    static std::string threads_setting, coverage_setting;
    std::string &setting = std::string(name) == "OVELLINE_THREADS" ? threads_setting : coverage_setting;
    setting = std::string(name) + "=" + value;
    _putenv(setting.c_str());
#else
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}

} // namespace

void set_plugin_threads(const BakeOptions &options) {
    // The host's sort of the plug-in's surface lists gives the same order on
    // any count, so it takes the cores even for the single-buffer bake.
    host::set_sort_threads(options.threads ? static_cast<unsigned>(*options.threads)
                                           : std::max(1u, std::thread::hardware_concurrency()));
    // The banded bake holds every working list until its bands are drawn, so
    // freeing them all at once when it returns costs no memory.
    host::set_deferred_release(!options.whole_buffer);
    set_plugin_variable("OVELLINE_THREADS", options.whole_buffer ? ""
                                            : options.threads    ? std::to_string(*options.threads)
                                                                 : "all");
}

void set_plugin_coverage_file(const std::string &path) { set_plugin_variable("OVELLINE_COVERAGE", path); }

} // namespace pipeline
