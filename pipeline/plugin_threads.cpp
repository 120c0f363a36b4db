#include "pipeline/plugin_threads.h"

#include "host/host.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

namespace pipeline {

void set_plugin_threads(const BakeOptions &options) {
    // The host's sort of the plug-in's surface lists gives the same order on
    // any count, so it takes the cores even for the single-buffer bake.
    host::set_sort_threads(options.threads ? static_cast<unsigned>(*options.threads)
                                           : std::max(1u, std::thread::hardware_concurrency()));
    // The banded bake holds every working list until its bands are drawn, so
    // freeing them all at once when it returns costs no memory.
    host::set_deferred_release(!options.whole_buffer);
    const std::string value = options.whole_buffer ? "" : options.threads ? std::to_string(*options.threads) : "all";
#ifdef _WIN32
    // The plug-in shares this C run time, whose copy of the environment
    // getenv reads; an empty value removes the variable.
    static std::string setting;
    setting = "OVELLINE_THREADS=" + value;
    _putenv(setting.c_str());
#else
    if (value.empty())
        unsetenv("OVELLINE_THREADS");
    else
        setenv("OVELLINE_THREADS", value.c_str(), 1);
#endif
}

} // namespace pipeline
