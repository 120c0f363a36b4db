// Guards against writing over the files a bake reads.
#pragma once

#include "cli/command_line.h"

#include <string>
#include <vector>

namespace cli {

// Whether two paths name the same file (existing or not).
bool same_file(const std::string &a, const std::string &b);

// Throws UsageError when the output Targa file or the saved model (with its
// material file) would replace an input file, or the saved model's type is
// not one we write.
void check_output_paths(const BakeOptions &options, const std::vector<std::string> &inputs);

} // namespace cli
