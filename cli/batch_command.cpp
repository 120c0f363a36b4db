/*
 * Runs the bakes of a list file as child processes of this same program, several at a time, and
 * sums up how they went. The arguments become BatchOptions, the list becomes lines, and run_batch
 * keeps starting children while slots are free, then waits for one to end. Each child's messages
 * and standard output go to files in a temporary folder, from which warnings, failure details and
 * the output to pass on are read before the folder is removed. Failures do not stop the batch;
 * they are gathered and decide the exit status.
 */
#include "cli/batch_command.h"

#include "cli/batch_list.h"
#include "cli/child_process.h"
#include "cli/command_line.h"
#include "cli/option_table.h"
#include "formats/file_support.h"
#include "pipeline/bake_run.h"
#include "pipeline/errors.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace cli {
namespace fs = std::filesystem;
namespace {

// A folder, a pipe or a device is no list: a folder would read as an empty
// one, and a batch of no bakes would end as done.
std::string read_list(const std::string &path) {
    std::string text, error;
    if (!formats::read_whole_file(path, text, error))
        throw InputError(error + " (the list of bakes)");
    return text;
}

// What a bake printed on its standard output, for the batch's own: a summary
// (--json -) on one line; anything else as it came.
std::string passed_through(const std::string &printed) {
    if (printed.empty())
        return printed;
    // The false argument turns off exceptions, so text that is not JSON comes back as discarded
    // instead of ending the batch. The ordered type keeps the keys in the order the bake printed
    // them.
    const nlohmann::ordered_json summary = nlohmann::ordered_json::parse(printed, nullptr, false);
    if (summary.is_discarded())
        return printed.back() == '\n' ? printed : printed + '\n';
    return summary.dump() + '\n';
}

// The last lines of a bake's messages, for the summary of failures.
std::string tail_of(const std::string &log, std::size_t lines) {
    std::ifstream file(log, std::ios::binary);
    std::vector<std::string> kept;
    for (std::string line; std::getline(file, line);) {
        if (line.empty())
            continue;
        kept.push_back(line);
        if (kept.size() > lines)
            kept.erase(kept.begin());
    }
    std::string text;
    for (const std::string &line : kept)
        text += "    " + line + "\n";
    return text;
}

// The warnings a bake said (lines "ovelline: warning: ..."), without the prefix.
std::vector<std::string> warnings_of(const std::string &log) {
    static const std::string prefix = "ovelline: warning: ";
    std::ifstream file(log, std::ios::binary);
    std::vector<std::string> warnings;
    // rfind with position 0 matches only at the start of a line, so the prefix in the middle of a
    // message does not count.
    for (std::string line; std::getline(file, line);)
        if (line.rfind(prefix, 0) == 0)
            warnings.push_back(line.substr(prefix.size()));
    return warnings;
}

// A new folder of this process's own for the bakes' messages.
fs::path messages_folder() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    // create_directory returns false without an error when the folder already exists, and the next
    // number is tried; a real error ends the loop at once. Only a folder made by this call is
    // returned, so the later remove_all cannot delete an older one.
    for (int attempt = 0; attempt < 100 && !error; ++attempt) {
        const fs::path folder = base / ("ovelline-batch-" + std::to_string(getpid()) + "-" + std::to_string(attempt));
        if (fs::create_directory(folder, error))
            return folder;
    }
    throw InputError((base / "ovelline-batch-*").string() + ": cannot make a folder for the bakes' messages");
}

// True when a line settles its own thread use, in either spelling of --threads or by
// --whole-buffer; run_batch then adds no share of the cores.
bool chooses_threads(const std::vector<std::string> &arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string &argument) {
        return argument == "--whole-buffer" || argument == "--threads" || argument.rfind("--threads=", 0) == 0;
    });
}

// Shows the counts on one line that is redrawn in place on a terminal, or as one line for each
// finished bake elsewhere. When quiet it writes nothing.
class BatchProgress {
public:
    BatchProgress(std::ostream &out, bool terminal, bool quiet, std::size_t total)
        : out_(out), terminal_(terminal), quiet_(quiet), total_(total) {}

    void update(std::size_t done, std::size_t failed, std::size_t running, const std::string &finished) {
        if (quiet_)
            return;
        std::string line = "batch: " + std::to_string(done) + " of " + std::to_string(total_) + " done";
        if (failed)
            line += ", " + std::to_string(failed) + " failed";
        if (running)
            line += ", " + std::to_string(running) + " running";
        // The carriage return and the erase code clear the old text first, or a shorter line would
        // leave the end of a longer one behind. Off a terminal, the opening update has no finished
        // bake to name and prints nothing.
        if (terminal_)
            out_ << "\r\033[K" << line << std::flush;
        else if (!finished.empty())
            out_ << line << " (" << finished << ")\n" << std::flush;
    }
    void finish() {
        if (terminal_ && !quiet_)
            out_ << '\n' << std::flush;
    }

private:
    std::ostream &out_;
    bool terminal_, quiet_;
    std::size_t total_;
};

} // namespace

// The visitor's lambdas write into options by reference, so options must outlive the walk. The
// missing list is checked only afterwards, since --help is valid without one.
BatchOptions parse_batch_arguments(const std::vector<std::string> &arguments) {
    BatchOptions options;
    ArgumentVisitor visitor;
    visitor.options = {
        {"--help", [&](const OptionValue &, const std::string &) { options.help = true; }},
        {"--quiet", [&](const OptionValue &, const std::string &) { options.quiet = true; }},
        {"--jobs",
         [&](const OptionValue &value, const std::string &) { options.jobs = static_cast<int>(value.number); }},
        {"--plugin", [&](const OptionValue &value, const std::string &) { options.plugin = value.text; }},
    };
    visitor.operand = [&](const std::string &argument) {
        if (!options.list.empty())
            throw UsageError("batch takes one list, not also " + argument);
        options.list = argument;
    };
    walk_arguments(batch_command, arguments, visitor);
    if (!options.help && options.list.empty())
        throw UsageError("batch needs a LIST file");
    return options;
}

// Shares the cores among the bakes that run at once: 8 cores and 3 jobs give 2 threads each, and
// 16 jobs on 8 cores give 1, not 0. Without jobs, it plans one single-threaded bake per core. A
// given jobs must be at least 1, as it is the divisor.
JobPlan plan_jobs(std::optional<int> jobs, int cores) {
    cores = std::max(1, cores);
    JobPlan plan;
    plan.jobs = jobs ? *jobs : cores;
    plan.threads_per_bake = std::max(1, cores / plan.jobs);
    return plan;
}

int run_batch(const BatchOptions &options, std::ostream &out, std::ostream &err, bool err_is_terminal) {
    const std::vector<BatchLine> lines = parse_batch_list(read_list(options.list));
    const std::string folder = fs::absolute(options.list).parent_path().string();
    const std::string list_name = options.list;
    // The standard library may return 0 here when it cannot tell the number of cores; that counts
    // as 1.
    const unsigned hardware = std::thread::hardware_concurrency();
    const JobPlan plan = plan_jobs(options.jobs, hardware ? static_cast<int>(hardware) : 1);
    const std::vector<std::string> environment;
    const std::string program = own_executable();

    const fs::path logs = messages_folder();

    // Holds a pointer into lines, as the running map does, so lines must stay unchanged until the
    // last report is written.
    struct Failure {
        const BatchLine *line;
        std::string why;
    };
    std::vector<Failure> failures;
    // Said at the end even with --quiet: an ambiguous pose, a mirror image.
    std::vector<Failure> warnings;
    std::map<long, const BatchLine *> running;
    std::size_t next = 0, done = 0;
    BatchProgress progress(err, err_is_terminal, options.quiet, lines.size());
    const auto label = [&list_name](const BatchLine &line) { return list_name + ":" + std::to_string(line.number); };
    const auto log_of = [&logs](const BatchLine &line) {
        return (logs / (std::to_string(line.number) + ".log")).string();
    };
    const auto output_of = [&logs](const BatchLine &line) {
        return (logs / (std::to_string(line.number) + ".out")).string();
    };
    // The bakes' standard output, passed on in list order as each line and
    // every line before it has ended.
    std::vector<std::optional<std::string>> printed(lines.size());
    std::size_t next_printed = 0;
    const auto pass_on = [&](const BatchLine &line, std::string text) {
        printed[static_cast<std::size_t>(&line - lines.data())] = std::move(text);
        for (; next_printed < printed.size() && printed[next_printed]; ++next_printed)
            out << *printed[next_printed] << std::flush;
    };

    progress.update(0, 0, 0, "");
    while (next < lines.size() || !running.empty()) {
        // Fills the free slots before waiting. Lines that fail to parse or to start take no slot,
        // so the loop goes straight on to the next line.
        while (next < lines.size() && static_cast<int>(running.size()) < plan.jobs) {
            const BatchLine &line = lines[next++];
            if (!line.error.empty()) {
                failures.push_back({&line, line.error});
                progress.update(done, failures.size(), running.size(), label(line) + " failed");
                pass_on(line, "");
                continue;
            }
            std::vector<std::string> arguments{"bake"};
            arguments.insert(arguments.end(), line.arguments.begin(), line.arguments.end());
            // The path is made absolute against the batch's own working folder, because the child
            // is given the list's folder instead.
            if (options.plugin)
                arguments.insert(arguments.begin() + 1, {"--plugin", fs::absolute(*options.plugin).string()});
            // Inserted right after "bake", ahead of the line's own arguments.
            if (!chooses_threads(line.arguments))
                arguments.insert(arguments.begin() + 1, {"--threads", std::to_string(plan.threads_per_bake)});
            std::string error;
            const ChildProcess child =
                start_child(program, arguments, folder, environment, output_of(line), log_of(line), error);
            if (child.id < 0) {
                failures.push_back({&line, error});
                pass_on(line, "");
                continue;
            }
            running[child.id] = &line;
        }
        // Nothing runs when the last lines all failed before starting; waiting would then have no
        // child to wait for.
        if (running.empty())
            continue;
        const auto [id, status] = wait_for_child();
        const auto found = running.find(id);
        if (found == running.end())
            continue; // not one of ours
        // Refers to the element of lines, not to the map's entry, so it stays valid after the
        // erase.
        const BatchLine &line = *found->second;
        running.erase(found);
        std::string text, unread;
        formats::read_whole_file(output_of(line), text, unread);
        // Done before the status is looked at, so what a failed bake printed is passed on too.
        pass_on(line, passed_through(text));
        if (status == 0) {
            ++done;
            for (std::string &warning : warnings_of(log_of(line)))
                warnings.push_back({&line, std::move(warning)});
            progress.update(done, failures.size(), running.size(), label(line) + " done");
        } else {
            // The status line comes first, followed by up to four indented lines of the log, each
            // with its own newline.
            failures.push_back({&line, "exit status " + std::to_string(status) + "\n" + tail_of(log_of(line), 4)});
            progress.update(done, failures.size(), running.size(), label(line) + " failed");
        }
    }
    progress.finish();
    std::error_code ignored;
    // Comes after the last child has ended and its log has been read. A folder that cannot be
    // removed does not change the result.
    fs::remove_all(logs, ignored);

    const auto by_line = [](const Failure &a, const Failure &b) { return a.line->number < b.line->number; };
    // The bakes end in any order, so the messages are sorted back into list order. The sort must
    // be stable because one bake can have several warnings, which keep the order of its log.
    std::stable_sort(warnings.begin(), warnings.end(), by_line);
    const auto say_warnings = [&] {
        if (warnings.empty())
            return;
        err << "batch: warnings of bakes that were done:\n";
        for (const Failure &warning : warnings)
            err << "  " << label(*warning.line) << ": " << warning.why << '\n';
    };
    if (failures.empty()) {
        if (!options.quiet)
            err << "batch: all " << lines.size() << " bakes done\n";
        say_warnings();
        return exit_success;
    }
    say_warnings();
    // A line fails at most once, so no two entries compare equal and a plain sort will do.
    std::sort(failures.begin(), failures.end(), by_line);
    err << "batch: " << failures.size() << " of " << lines.size() << " bakes failed:\n";
    for (const Failure &failure : failures) {
        err << "  " << label(*failure.line) << ": " << failure.line->text << "\n    " << failure.why;
        // Reasons built from a log already end in a newline; those from the list or from a failed
        // start may not.
        if (failure.why.empty() || failure.why.back() != '\n')
            err << '\n';
    }
    return exit_bake_failed;
}

} // namespace cli
