#include "cli/plugin_threads.h"

#include <cstdlib>
#include <string>

namespace cli {

void set_plugin_threads(const BakeOptions &options) {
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

} // namespace cli
