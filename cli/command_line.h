// The arguments of `ovelline bake`, parsed into plain options.
#pragma once

#include "pipeline/bake_options.h"
#include "pipeline/bake_run.h"
#include "pipeline/errors.h"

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
using pipeline::UsageError;

// Parses the arguments that follow the word "bake". Throws UsageError.
// An argument "A#B" names object B of model A, unless A#B is itself an
// existing file.
BakeOptions parse_bake_arguments(const std::vector<std::string> &arguments);

// The PX of --padding: a whole number from 0 to 65535. Throws UsageError.
int parse_padding(const std::string &text);

// The K of --threads: a whole number from 1 to 64. Throws UsageError.
int parse_thread_count(const std::string &text);


// "WxH" with both numbers from 1 to 65535. Throws UsageError.
TextureSize parse_texture_size(const std::string &text);

} // namespace cli
