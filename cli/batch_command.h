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

// How many bakes run at once, and the OVELLINE_THREADS each gets (empty: as
// it stands). threads_setting is this process's OVELLINE_THREADS (null when
// unset; "0" or "all" means every core). Without --jobs, as many bakes as
// the cores hold at the threads each one asks for; with --jobs and bakes
// that ask for every core, the cores are shared out among the jobs.
struct JobPlan {
    int jobs = 1;
    std::string threads_per_bake;
};
JobPlan plan_jobs(std::optional<int> jobs, const char *threads_setting, int cores);

// Runs every line; progress and the summary of failures go to err. Exit
// status 0 when all were baked, 1 when any failed (the others still done),
// 2 when the list cannot be read.
int run_batch(const BatchOptions &options, std::ostream &err, bool err_is_terminal);

} // namespace cli
