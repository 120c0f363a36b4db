// ovelline: bakes textures between UV layouts of a mesh with the Ovelline
// plug-in, on model and image files.
#include "cli/bake_job.h"
#include "cli/batch_command.h"
#include "cli/command_line.h"
#include "cli/interrupt_cleanup.h"
#include "cli/progress_display.h"
#include "cli/usage_text.h"
#include "pipeline/bake_run.h"
#include "pipeline/errors.h"
#include "pipeline/plugin_module.h"

#include <unistd.h>

#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#ifndef OVELLINE_VERSION
// Used when the build defines no version; --version then prints "ovelline unknown".
#define OVELLINE_VERSION "unknown"
#endif

namespace {

// Returns the exit status as well as printing, so a command can report a bad argument and end in
// one statement.
int usage_error(const std::string &message, const char *help_command) {
    std::cerr << "ovelline: " << message << "\nTry '" << help_command << "'.\n";
    return cli::exit_usage;
}

int about(const std::vector<std::string> &arguments) {
    cli::AboutOptions options;
    // Only argument errors are caught here, because they carry a hint about help; whatever
    // run_about throws goes on to the handlers in main.
    try {
        options = cli::parse_about_arguments(arguments);
    } catch (const cli::UsageError &error) {
        return usage_error(error.what(), "ovelline --help");
    }
    return pipeline::run_about(options.plugin ? *options.plugin : pipeline::default_plugin_path(), std::cout,
                               std::cerr);
}

int bake(const std::vector<std::string> &arguments) {
    cli::BakeOptions options;
    try {
        options = cli::parse_bake_arguments(arguments);
    } catch (const cli::UsageError &error) {
        return usage_error(error.what(), "ovelline bake --help");
    }
    // Help that was asked for goes to standard output with success, and returns before the signal
    // handlers are installed or a bake begins.
    if (options.help) {
        std::cout << cli::bake_usage;
        return cli::exit_success;
    }
    cli::remove_temporary_files_on_interrupt();
    // The bake runs through the library's API; its lines and progress come
    // back to the terminal as they happen.
    cli::ProgressDisplay display(std::cerr, false, !options.quiet && isatty(STDERR_FILENO) != 0);
    // Both callbacks hold display by reference, so it has to be declared before this call and
    // outlive it. The plug-in path is settled here: --plugin if given, else the default.
    const ovelline::Result result =
        ovelline::bake(cli::bake_job(options, options.plugin ? *options.plugin : pipeline::default_plugin_path()),
                       {[&display](const ovelline::Progress &progress) { display.show_progress(progress.fraction); },
                        [&display](const std::string &line) { display.say(line); }});
    // The display is finished before the hint is printed, so that the hint does not land in the
    // middle of a progress line.
    display.finish();
    // Options can pass the parser and still be turned down by the library; the user then gets the
    // same pointer to the help as for a parse error.
    if (result.bad_options)
        std::cerr << "Try 'ovelline bake --help'.\n";
    return static_cast<int>(result.status);
}

int batch(const std::vector<std::string> &arguments) {
    cli::BatchOptions options;
    try {
        options = cli::parse_batch_arguments(arguments);
    } catch (const cli::UsageError &error) {
        return usage_error(error.what(), "ovelline batch --help");
    }
    if (options.help) {
        std::cout << cli::batch_usage;
        return cli::exit_success;
    }
    // An InputError about the list is not caught here: main prints it and returns the usage
    // status.
    return cli::run_batch(options, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // A bare "ovelline" prints the same text as --help, but to standard error and with the usage
    // status, so a script notices the missing command.
    if (arguments.empty()) {
        std::cerr << cli::main_usage;
        return cli::exit_usage;
    }
    const std::string &command = arguments.front();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    // The handlers run from narrow to general, since the first match wins: with std::exception on
    // top, running out of memory would lose its own message. Input errors end with the usage
    // status, the other two with the status of a failed bake.
    try {
        if (command == "-h" || command == "--help" || command == "help") {
            std::cout << cli::main_usage;
            return cli::exit_success;
        }
        if (command == "--version") {
            std::cout << "ovelline " << OVELLINE_VERSION << '\n';
            return cli::exit_success;
        }
        if (command == "about")
            return about(rest);
        if (command == "bake")
            return bake(rest);
        if (command == "batch")
            return batch(rest);
    } catch (const std::bad_alloc &) {
        std::cerr << "ovelline: out of memory\n";
        return cli::exit_bake_failed;
    } catch (const cli::InputError &error) {
        std::cerr << "ovelline: " << error.what() << '\n';
        return cli::exit_usage;
    } catch (const std::exception &error) {
        std::cerr << "ovelline: " << error.what() << '\n';
        return cli::exit_bake_failed;
    }
    // Reached only when no command matched, as each branch above returns.
    return usage_error("unknown command '" + command + "'", "ovelline --help");
}
