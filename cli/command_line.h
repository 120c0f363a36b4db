// The arguments of `ovelline bake`, parsed into plain options.
#pragma once

#include "pipeline/bake_options.h"
#include "pipeline/bake_run.h"
#include "pipeline/errors.h"

#include <optional>
#include <string>
#include <vector>

namespace cli {

using pipeline::BakeOptions;
using pipeline::exit_bake_failed;
using pipeline::exit_success;
using pipeline::exit_usage;
using pipeline::InputError;
using pipeline::ObjectArgument;
using pipeline::PairingMode;
using pipeline::parse_pose;
using pipeline::TextureSize;
using pipeline::UnmatchedMode;
using pipeline::UsageError;

// Parses the arguments that follow the word "bake". Throws UsageError.
// An argument "A#B" names object B of model A, unless A#B is itself an
// existing file.
BakeOptions parse_bake_arguments(const std::vector<std::string> &arguments);

// "WxH" with both numbers from 1 to 65535. Throws UsageError.
TextureSize parse_texture_size(const std::string &text);

// The arguments of `ovelline about`: --plugin PATH at most. Throws UsageError,
// its message starting "about: ".
struct AboutOptions {
    std::optional<std::string> plugin;
};
AboutOptions parse_about_arguments(const std::vector<std::string> &arguments);

} // namespace cli
