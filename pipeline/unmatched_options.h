// The options of `ovelline bake` for destination faces without an exact
// partner in a source: painted by closest surface, or left as they are.
#pragma once

#include <array>
#include <optional>

namespace pipeline {

enum class UnmatchedMode { nearest, leave };

struct UnmatchedOptions {
    // Each unset until given.
    std::optional<UnmatchedMode> mode;                       // --unmatched nearest|leave (nearest)
    std::optional<int> samples;                              // --unmatched-samples S (4): S x S per pixel
    std::optional<double> max_distance;                      // --max-distance D (5 % of the source's diagonal)
    std::optional<std::array<unsigned char, 3>> miss_colour; // --miss-color R,G,B
    unsigned threads = 0;                                    // from --threads: the queries' threads (0: one per core)

    UnmatchedMode chosen_mode() const { return mode.value_or(UnmatchedMode::nearest); }
    int samples_per_side() const { return samples.value_or(4); }
};

} // namespace pipeline
