// How the loaded plug-in renders: the environment variable it reads.
#pragma once

#include "pipeline/bake_options.h"

#include <string>

namespace pipeline {

// Sets OVELLINE_THREADS for the plug-in this process loads: K for --threads
// K, "all" by default, and unset for --whole-buffer; and the host's sort of
// its lists to K threads, or all cores.
void set_plugin_threads(const BakeOptions &options);

// Sets OVELLINE_COVERAGE for the plug-in: the file its banded bake also
// writes the coverage bake to (every source colour 0), so that --padding
// needs no second run; empty unsets it.
void set_plugin_coverage_file(const std::string &path);

} // namespace pipeline
