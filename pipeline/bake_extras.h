// What `bake` writes besides the texture when asked: the picture of the bake
// (--report) and its summary (--json).
#pragma once

#include "finishing/bake_summary.h"
#include "pipeline/bake_options.h"
#include "pipeline/input_loading.h"
#include "pipeline/model_saving.h"
#include "pipeline/phase_clock.h"

#include <ostream>
#include <string>
#include <vector>

namespace pipeline {

// Throws UsageError when the report is not a .png file, or the bake is one
// --json and --report do not describe (--all-objects: many bakes; --report
// with --udim: many layouts). The files they write are in the run plan.
void check_extra_options(const BakeOptions &options);

// After a bake that wrote its outputs (baked, channel by channel, and
// --save's model), with summary as begun by begin_summary: records the
// outputs, draws the report of the first output and writes the JSON, as the
// options ask. Returns the exit status (1, with a message, when a file cannot
// be read or written). summary_text, when given, receives the JSON.
int write_bake_extras(const BakeOptions &options, const std::vector<LoadedObject> &objects,
                      finishing::BakeSummary summary, const std::vector<BakedTexture> &baked, const PhaseClock &clock,
                      std::ostream &out, std::ostream &err, std::string *summary_text = nullptr);

} // namespace pipeline
