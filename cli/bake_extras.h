// What `bake` writes besides the texture when asked: the picture of the bake
// (--report) and its summary (--json).
#pragma once

#include "cli/command_line.h"
#include "cli/input_loading.h"
#include "cli/phase_clock.h"
#include "finishing/bake_summary.h"

#include <ostream>
#include <string>
#include <vector>

namespace cli {

// Throws UsageError when --json or --report would write over an input file,
// the output or each other, or the report is not a .png file.
void check_extra_paths(const BakeOptions &options, const std::vector<std::string> &inputs);

// After a bake that wrote options.output (and --save's model), with summary
// as begun by begin_summary and painted by the pairing, and baked the image
// the plug-in wrote (before any --padding): records the outputs, draws the
// report and writes the JSON, as the options ask. Returns the exit status
// (1, with a message, when a file cannot be written).
int write_bake_extras(const BakeOptions &options, const std::vector<LoadedObject> &objects,
                      finishing::BakeSummary summary, const host::Image &baked, const PhaseClock &clock,
                      std::ostream &out, std::ostream &err);

} // namespace cli
