// The run plan: every file a run will write, known before it writes one, and
// checked against every file it reads and against each other, by what the
// file system says each file is (through links, hard links and other
// spellings), so that no run writes over its own input or one output over
// another.
#pragma once

#include "pipeline/bake_options.h"
#include "pipeline/input_loading.h"
#include "pipeline/texture_bakes.h"

#include <string>
#include <vector>

namespace pipeline {

// A file the run writes.
struct PlannedWrite {
    std::string path;
    std::string role;   // "output file", "basecolor tile 1001 output file", "saved model", ...
    std::string object; // --all-objects: the object it is written for; empty otherwise
    // Named by its option (--json, --report) in messages: "--json FILE would
    // write over ..." rather than "the ROLE FILE is ...".
    std::string option;
};

// A file the run reads.
struct PlannedRead {
    std::string path;
    std::string note; // what it is, when the path alone does not say ("the texture of ..."); may be empty
};

struct RunPlan {
    std::vector<PlannedRead> reads;
    std::vector<PlannedWrite> writes;
    // Temporary files are made beside the files written (".NAME.LABEL-XXXXXX"),
    // each created exclusively, so that none can take the place of a file:
    // they need no entry here.
};

// The files one object read: its model, the files the model made us read
// (.mtl, glTF buffers), the .mtl beside an .obj, its texture (the one given
// with --texture too) and every texture of its material.
void plan_object_reads(RunPlan &plan, const ObjectArgument &argument, const formats::ModelObject &object,
                       const std::vector<std::string> &model_references, const std::string &texture_file);

// The plan of a bake of objects (not --all-objects): the outputs of bakes
// (each channel and tile), --save's model and the files beside it (its .mtl,
// or a .gltf's PNG files), --report and --json; the plug-in module, the
// objects' files.
RunPlan plan_bake(const BakeOptions &options, const std::vector<LoadedObject> &objects,
                  const std::vector<TextureBake> &bakes, const std::string &plugin_path);

// An output image of a bake: channel empty for the plain bake's one
// texture, tile 0 without --udim; object as in PlannedWrite.
void plan_output(RunPlan &plan, const std::string &path, const std::string &channel, int tile,
                 const std::string &object);

// The files --save writes for one object's baked channels (an empty channel:
// the plain bake's texture), added to plan; object names the object under
// --all-objects (empty otherwise), whose .gltf textures are named after it.
void plan_saved_files(RunPlan &plan, const std::string &save, const std::vector<std::string> &channels,
                      const std::string &object, bool model_too);

// Throws UsageError naming both files when a file written is one the run
// reads, or two files written are one (a device such as /dev/null excepted,
// which takes any number of writes without losing a file); then
// std::runtime_error "FILE: cannot write: the folder F does not exist" (or
// "F is not a folder") for a file whose folder is not there.
void check_run_plan(const RunPlan &plan);

} // namespace pipeline
