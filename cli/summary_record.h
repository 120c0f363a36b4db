// Fills the bake's summary from what the command loaded and wrote.
#pragma once

#include "cli/input_loading.h"
#include "finishing/bake_summary.h"
#include "host/host.h"

#include <string>
#include <vector>

namespace cli {

// The inputs, and how each source paints the destination's faces when the
// plug-in pairs them as they stand: every face paired.
finishing::BakeSummary begin_summary(const std::vector<LoadedObject> &objects);

// Adds a written file with its size on disk; image, when given, its shape.
void add_output(finishing::BakeSummary &summary, const std::string &role, const std::string &path,
                const host::Image *image = nullptr);

} // namespace cli
