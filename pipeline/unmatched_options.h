// The options of `ovelline bake` for destination faces without an exact
// partner in a source: painted by closest surface, or left as they are.
#pragma once

#include "pipeline/errors.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace pipeline {

enum class UnmatchedMode { nearest, leave };

struct UnmatchedOptions {
    // Each unset until given, so that an option given twice can be told.
    std::optional<UnmatchedMode> mode;                       // --unmatched nearest|leave (nearest)
    std::optional<int> samples;                              // --unmatched-samples S (4): S x S per pixel
    std::optional<double> max_distance;                      // --max-distance D (5 % of the source's diagonal)
    std::optional<std::array<unsigned char, 3>> miss_colour; // --miss-color R,G,B
    unsigned threads = 0;                                    // from --threads: the queries' threads (0: one per core)

    UnmatchedMode chosen_mode() const { return mode.value_or(UnmatchedMode::nearest); }
    int samples_per_side() const { return samples.value_or(4); }
};

// When option is one of the four above, reads its value through value(),
// stores it and returns true; otherwise returns false and reads nothing.
// Throws UsageError for a bad value or an option given twice.
bool parse_unmatched_option(const std::string &option, const std::function<std::string()> &value,
                            UnmatchedOptions &options);

} // namespace pipeline
