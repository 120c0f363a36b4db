// --json FILE: the bake's summary as JSON, for scripts and pipelines. The
// keys are stable (documented in the README); new keys may be added.
#pragma once

#include "finishing/bake_summary.h"

#include <ostream>
#include <string>

namespace pipeline {

std::string summary_json(const finishing::BakeSummary &summary);

// Writes the JSON to destination ("-": to out) through a temporary file and
// a rename. False with error naming the file.
bool write_summary_json(const std::string &destination, const finishing::BakeSummary &summary, std::ostream &out,
                        std::string &error);

} // namespace pipeline
