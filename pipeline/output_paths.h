// The kinds of file a bake can write to: which --save model types it writes.
#pragma once

#include "pipeline/bake_options.h"

namespace pipeline {

// Throws UsageError when the saved model's type is not one we write. (Whether a
// path written is one read, or written twice, is the run plan's to say:
// pipeline/run_plan.h.)
void check_output_options(const BakeOptions &options);

// Throws UsageError ("-o x.bmp: ...", listing the formats) when output's name
// gives no image format we write (finishing/output_conversion.h). Checked
// after the run plan, whose collisions say more about such a name.
void check_output_image(const std::string &output);

} // namespace pipeline
