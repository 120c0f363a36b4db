// How the loaded plug-in renders: the environment variable it reads.
#pragma once

#include "pipeline/bake_options.h"

namespace pipeline {

// Sets OVELLINE_THREADS for the plug-in this process loads: K for --threads
// K, "all" by default, and unset for --whole-buffer; and the host's sort of
// its lists to K threads, or all cores.
void set_plugin_threads(const BakeOptions &options);

} // namespace pipeline
