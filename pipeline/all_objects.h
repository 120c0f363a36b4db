// --all-objects: a source file and a destination file of several objects,
// paired by name and baked one pair after the other.
#pragma once

#include "pipeline/bake_options.h"
#include "pipeline/bake_progress.h"

#include <ostream>
#include <string>

namespace pipeline {

// path with name inserted before its extension (out.png -> out_cube.png),
// name made safe for a file name.
std::string object_output(const std::string &path, const std::string &name);

// Bakes every object name both files hold, each by run_bake on that pair,
// its output (and --save) named with the object's name. Objects found on
// one side only are listed and skipped; one summary line per object goes to
// err. Returns the worst exit status of the bakes. Throws UsageError when
// the arguments are not one source file and one destination file.
int run_all_objects(const BakeOptions &options, std::ostream &err, BakeProgress &progress);

} // namespace pipeline
