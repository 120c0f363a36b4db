// The temporary files a run has open, so that a signal that ends it can
// remove them, and how one is made beside its target: every file written
// goes to a temporary name first (formats/file_writer.h) and is renamed over
// its target only when complete.
#pragma once

#include <string>

namespace formats {

// Notes path as a temporary file to remove should the run be interrupted;
// false when all the slots are taken or path is too long for one.
bool note_temporary_file(const std::string &path);
// The file is renamed or removed: no longer to remove.
void forget_temporary_file(const std::string &path);
// Removes every noted file. Safe inside a signal handler: no allocation, no
// locks, only unlink.
void remove_temporary_files_now();

// A new, empty, uniquely named file beside target (".NAME.LABEL-XXXXXX" and
// extension, by default target's; NAME cut short where the whole would pass
// 255 bytes), created exclusively so that no other file is taken over, and
// noted as above. Empty with error "TARGET: cannot write: why" when none can
// be made, why naming a missing folder as such; none is made either while
// every slot of the list above is taken, so that no temporary file outlives
// an interrupt.
std::string create_temporary_beside(const std::string &target, const std::string &label, std::string &error,
                                    const char *extension = nullptr);

// Why no file can be made at target for want of its folder: "the folder F
// does not exist" or "F is not a folder"; empty when the folder is there.
std::string folder_problem(const std::string &target);

} // namespace formats
