/*
 * Ends the process from inside the signal handler, once the temporary files are removed.
 */
#include "cli/interrupt_cleanup.h"

#include "formats/temporary_files.h"

#include <csignal>
#include <cstdlib>

namespace cli {
namespace {

extern "C" void on_interrupt(int signal_number) {
    formats::remove_temporary_files_now();
    // _Exit runs no destructors or atexit handlers, which the interrupted code could have left
    // half-way.
    std::_Exit(128 + signal_number);
}

} // namespace

void remove_temporary_files_on_interrupt() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
}

} // namespace cli
