// The kinds of file a bake can write to: which --save model types it writes.
#pragma once

#include "pipeline/bake_options.h"

namespace pipeline {

// Throws UsageError when the saved model's type is not one we write, or a
// glTF model would be saved from a destination that is not one. (Whether a
// path written is one read, or written twice, is the run plan's to say:
// pipeline/run_plan.h.)
void check_output_options(const BakeOptions &options);

} // namespace pipeline
