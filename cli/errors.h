// The two kinds of failure that end the command with status 2.
#pragma once

#include <stdexcept>

namespace cli {

// Something wrong with the arguments; the message says what.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file that cannot be read or used (models, images, the plug-in); the
// message names the file, and the line where there is one.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace cli
