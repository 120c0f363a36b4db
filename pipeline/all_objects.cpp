/*
 * Bakes the objects that two model files share by name, one pair after the other. Both models are
 * read and the names and the whole plan of reads and writes are checked before the first bake, so
 * a clash ends the run before run_bake is called. Each shared name then gets its own copy of the
 * options, narrowed to one object on each side, and a bake that fails is counted in the status
 * without stopping the rest. A glTF save waits until the loop is over, since one file takes the
 * textures of every object baked.
 */
#include "pipeline/all_objects.h"

#include "formats/file_support.h"
#include "formats/model_file.h"
#include "pipeline/bake_extras.h"
#include "pipeline/bake_run.h"
#include "pipeline/model_saving.h"
#include "pipeline/output_paths.h"
#include "pipeline/plugin_module.h"
#include "pipeline/run_plan.h"
#include "pipeline/udim_tiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace pipeline {
namespace {

// A model file of --all-objects, read once for its names and for the run
// plan; each object's bake reads it again for itself.
struct ModelRead {
    std::string model;
    std::vector<formats::ModelObject> objects;
    std::vector<std::string> references; // .mtl files, glTF buffers
};

ModelRead read_model(const std::string &model) {
    ModelRead read{model, {}, {}};
    std::string error;
    // The reader's own message is preferred; the file is named here only when it left none.
    if (!formats::load_model(model, read.objects, error, &read.references))
        throw InputError(error.empty() ? model + ": cannot be read" : error);
    return read;
}

// Each name once, in file order.
std::vector<std::string> object_names(const ModelRead &read) {
    std::vector<std::string> names;
    for (const formats::ModelObject &object : read.objects)
        if (std::find(names.begin(), names.end(), object.mesh.name) == names.end())
            names.push_back(object.mesh.name);
    return names;
}

std::size_t objects_named(const ModelRead &read, const std::string &name) {
    return static_cast<std::size_t>(std::count_if(read.objects.begin(), read.objects.end(),
                                                  [&](const formats::ModelObject &o) { return o.mesh.name == name; }));
}

// The name must be in the file, because the search result is used without a test. Paired names
// meet this, being found in both files, and refuse_ambiguous_names has already made sure that the
// first match is the only one.
const formats::ModelObject &object_named(const ModelRead &read, const std::string &name) {
    return *std::find_if(read.objects.begin(), read.objects.end(),
                         [&](const formats::ModelObject &o) { return o.mesh.name == name; });
}

bool holds(const std::vector<std::string> &names, const std::string &name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Objects are paired by name and their files named after it: a name held by
// two objects of one file, or two names that become one file name, would
// bake one object over another's file, or leave one out unsaid.
void refuse_ambiguous_names(const std::vector<std::string> &paired, const ModelRead &source,
                            const ModelRead &destination, const std::string &output) {
    // Only paired names are counted. A name repeated in one file but absent from the other is not
    // baked, so it is left to the skip message, which gives the count.
    for (const std::string &name : paired)
        for (const ModelRead *read : {&source, &destination})
            if (objects_named(*read, name) > 1)
                throw UsageError("--all-objects pairs objects by name, and " + read->model + " holds " +
                                 std::to_string(objects_named(*read, name)) + " objects named '" + name +
                                 "': rename all but one of them");
    // Maps each file name part to the object that claimed it first. Objects 'a b' and 'a_b' both
    // give 'a_b': the second emplace adds nothing and returns the first one's entry, which
    // supplies the other name for the message.
    std::map<std::string, std::string> by_file_name;
    for (const std::string &name : paired) {
        const auto [first, added] = by_file_name.emplace(file_name_part(name), name);
        if (!added)
            throw UsageError("--all-objects: objects '" + first->second + "' and '" + name +
                             "' would both be baked into " + object_output(output, name) +
                             " (in a file name every character of an object's name but letters, digits, '-', '_' "
                             "and '.' becomes '_', and an empty name is 'object'): rename one of them");
    }
}

// Every file of every object's bake, and every file the two models read or
// name, checked at once before the first object is baked.
void check_all_objects_plan(const BakeOptions &options, const std::vector<std::string> &paired, const ModelRead &source,
                            const ModelRead &destination, bool gltf_save) {
    RunPlan plan;
    for (const std::string &name : paired) {
        const formats::ModelObject &from = object_named(source, name), &onto = object_named(destination, name);
        // Without --all-textures a single unnamed channel stands for the one output, whose path
        // then gets no channel part.
        const std::vector<std::string> channels =
            options.all_textures ? baked_channels({&from, &onto}) : std::vector<std::string>{""};
        // Every tile the destination object's faces lie in; a tile whose
        // faces all go unpaired is not written, but planned all the same.
        std::vector<int> tiles{0};
        // Tile 0 stands for no tile and leaves the path alone. With --udim the destination mesh's
        // own tile numbers replace it.
        if (options.udim) {
            tiles.clear();
            for (const UdimSplit::Tile &tile : split_into_tiles(onto.mesh).tiles)
                tiles.push_back(tile.number);
        }
        // The name parts go on in a fixed order: object first, then channel, then tile. For object
        // 'cube', out.png becomes out_cube.png before the other two are added.
        const std::string output = object_output(options.output, name);
        for (const std::string &channel : channels)
            for (int tile : tiles) {
                const std::string file = channel.empty() ? output : channel_output(output, channel);
                plan_output(plan, tile ? tile_output(file, std::to_string(tile)) : file, channel, tile, name);
            }
        // A glTF save passes the same path for every object, so the last argument is false here
        // and true just once, after the loop. Any other save has a path for each object and passes
        // true each time.
        if (options.save)
            plan_saved_files(plan, gltf_save ? *options.save : object_output(*options.save, name), channels, name,
                             !gltf_save);
    }
    if (gltf_save)
        plan_saved_files(plan, *options.save, {}, "", true);

    const ObjectArgument &source_argument = options.objects[0], &destination_argument = options.objects[1];
    // This covers all objects of both files, not just the paired ones, so an output that clashes
    // with what a skipped object reads is planned against too.
    for (const auto &[read, argument] : {std::pair{&source, &source_argument}, {&destination, &destination_argument}})
        for (const formats::ModelObject &object : read->objects) {
            // A copy for each object, so that its entry in the plan carries the model and object
            // name. A texture given with the argument takes precedence over the one the model
            // names.
            ObjectArgument named = *argument;
            named.text = read->model + "#" + object.mesh.name;
            plan_object_reads(plan, named, object, read->references,
                              argument->texture ? *argument->texture : object.texture);
        }
    plan.reads.push_back({options.plugin ? *options.plugin : default_plugin_path(), "the plug-in"});
    check_run_plan(plan);
}

} // namespace

// Only the last extension is split off and the folder is kept: maps/a.b.png with 'cube' gives
// maps/a.b_cube.png, and a path without an extension just gains the suffix.
std::string object_output(const std::string &path, const std::string &name) {
    const std::filesystem::path file(path);
    return (file.parent_path() / (file.stem().string() + "_" + file_name_part(name) + file.extension().string()))
        .string();
}

int run_all_objects(const BakeOptions &options, std::ostream &err, BakeProgress &progress) {
    if (options.objects.size() != 2 || options.objects[0].name || options.objects[1].name)
        throw UsageError("--all-objects takes one source file and one destination file, without #NAME");
    // Each object's bake would otherwise write --json and --report over the
    // one before's.
    check_extra_options(options);
    check_output_options(options);
    const ObjectArgument &source = options.objects[0], &destination = options.objects[1];
    const ModelRead source_read = read_model(source.model);
    const ModelRead destination_read = read_model(destination.model);
    const std::vector<std::string> source_names = object_names(source_read);
    const std::vector<std::string> destination_names = object_names(destination_read);
    // Follows the destination file's order, which is also the order of the bakes. Each name occurs
    // once, since object_names has dropped repeats.
    std::vector<std::string> paired;
    for (const std::string &name : destination_names)
        if (holds(source_names, name))
            paired.push_back(name);

    // A glTF model is saved once, with every object's textures in it.
    const bool gltf_save = options.save && (formats::lower_extension(*options.save) == "gltf" ||
                                            formats::lower_extension(*options.save) == "glb");
    if (gltf_save && options.udim)
        throw UsageError("--save " + *options.save + " with --udim: only an .obj's .mtl names UDIM tiles (<UDIM>)");
    if (gltf_save) {
        const std::string extension = formats::lower_extension(destination.model);
        if (extension != "gltf" && extension != "glb")
            throw UsageError("--save " + *options.save + ": a glTF model is saved from a glTF destination (" +
                             destination.model + " is not one)");
    }
    // This has to come before the plan, which looks objects up by name and would take the first of
    // several without a word.
    refuse_ambiguous_names(paired, source_read, destination_read, options.output);
    check_all_objects_plan(options, paired, source_read, destination_read, gltf_save);
    check_output_image(options.output);
    // Gathers the textures of each successful bake for the single glTF save after the loop.
    std::vector<SavedObject> saved;

    // Skipped objects do not change the status, so a run in which no names match still ends in
    // exit_success.
    int status = exit_success;
    const auto skip = [&err](const ModelRead &read, const std::string &name) {
        const std::size_t count = objects_named(read, name);
        err << "ovelline: object '" << name << "' is only in " << read.model
            << (count > 1 ? " (" + std::to_string(count) + " objects of that name)" : "") << "; skipped\n";
    };
    // Names found only in the source are reported here, because the loop below walks the
    // destination's names and would not meet them.
    for (const std::string &name : source_names)
        if (!holds(destination_names, name))
            skip(source_read, name);
    for (const std::string &name : destination_names) {
        if (!holds(source_names, name)) {
            skip(destination_read, name);
            continue;
        }
        // A fresh copy for each object, so that no name or path carries over from one bake to the
        // next.
        BakeOptions one = options;
        one.all_objects = false;
        one.objects[0].name = name;
        one.objects[1].name = name;
        one.objects[0].text = source.model + "#" + name;
        one.objects[1].text = destination.model + "#" + name;
        one.output = object_output(options.output, name);
        // For glTF the save is taken out of the single bake and done once at the end. Otherwise
        // model.obj becomes model_cube.obj for object 'cube'.
        if (options.save)
            one.save = gltf_save ? std::nullopt : std::optional<std::string>(object_output(*options.save, name));
        int result = exit_success;
        std::string failure;
        std::vector<BakedTexture> baked;
        // An exception ends this object's bake only: it is turned into exit_usage and a message,
        // and the next object still gets its turn.
        try {
            result = run_bake(one, err, progress, &baked, true);
        } catch (const std::exception &error) {
            result = exit_usage;
            failure = error.what();
        }
        // Keeps the highest status seen, which relies on worse outcomes having greater numbers.
        status = std::max(status, result);
        err << "ovelline: object '" << name << "': "
            << (result == exit_success ? "baked into " + one.output
                                       : "not baked" + (failure.empty() ? std::string() : " (" + failure + ")"))
            << '\n';
        if (result == exit_success)
            saved.push_back({name, baked});
    }
    // With no successful bake there are no textures to put in the model, so it is not saved.
    if (gltf_save && !saved.empty()) {
        status = std::max(status, save_gltf_objects(destination.model, *options.save, saved, err));
        err << "ovelline: " << saved.size() << " objects' textures saved in " << *options.save << '\n';
    }
    return status;
}

} // namespace pipeline
