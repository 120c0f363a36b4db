// What `--help` prints.
#pragma once

namespace cli {
extern const char *const main_usage;
extern const char *const bake_usage;
extern const char *const batch_usage;
} // namespace cli
