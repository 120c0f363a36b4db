// The failures that end the command before a bake: status 2 for usage and
// input errors, 1 for a bake the machine cannot do.
#pragma once

#include <stdexcept>

namespace pipeline {

// Something wrong with the arguments; the message says what.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file that cannot be read or used (models, images, the plug-in); the
// message names the file, and the line where there is one.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A bake that needs more memory than the machine has; the message names the
// size and the memory.
struct OutOfMemoryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace pipeline
