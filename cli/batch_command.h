// `ovelline batch LIST`: the bakes of a list, several at a time, each in a
// process of its own, with one progress line for the whole list.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

struct BatchOptions {
    std::string list;
    std::optional<int> jobs;           // --jobs K
    std::optional<std::string> plugin; // --plugin PATH, handed to every bake
    bool quiet = false;
    bool help = false;
};

// Throws UsageError.
BatchOptions parse_batch_arguments(const std::vector<std::string> &arguments);

// How many bakes run at once, and the threads each bakes on (--threads,
// unless its line says --threads or --whole-buffer itself): every bake
// bakes on all cores when run alone, so the cores are shared out among the
// bakes running at once. Without --jobs, one bake per core.
struct JobPlan {
    int jobs = 1;
    int threads_per_bake = 1;
};
JobPlan plan_jobs(std::optional<int> jobs, int cores);

// Runs every line; progress and the summary of failures go to err, what the
// bakes print on their standard output to out in list order (a --json -
// summary on one line each). Exit status 0 when all were baked, 1 when any
// failed (the others still done); InputError when the list is not a regular
// file that can be read.
int run_batch(const BatchOptions &options, std::ostream &out, std::ostream &err, bool err_is_terminal);

} // namespace cli
