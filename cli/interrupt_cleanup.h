// Ctrl-C and kill: the command removes its temporary files and ends with
// status 128 + the signal's number (130 for SIGINT, 143 for SIGTERM), leaving
// every file it had not yet replaced as it was.
#pragma once

namespace cli {

// Installs the handlers for SIGINT and SIGTERM (once; later calls do nothing).
void remove_temporary_files_on_interrupt();

} // namespace cli
