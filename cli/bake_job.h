// `ovelline bake`'s options as a job of the library's API, which the
// command runs as any program would.
#pragma once

#include "cli/command_line.h"
#include "ovelline/ovelline.h"

namespace cli {

// The job the options ask for; plugin names the module to load.
ovelline::Job bake_job(const BakeOptions &options, const std::string &plugin);

} // namespace cli
