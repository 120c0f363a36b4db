/*
 * Bakes two multi-object model files pair by pair, matching objects by name. The distinct names of
 * both files are read first and the save options are checked, so a bad combination is refused
 * before any baking starts. Each shared name then gets its own copy of the options and its own
 * call to run_bake, whose status and textures are collected. For a glTF save, the textures of the
 * pairs that succeeded are written into one model after the loop; any other save is left to each
 * pair's own bake.
 */
#include "cli/all_objects.h"

#include "cli/bake_command.h"
#include "cli/model_saving.h"
#include "cli/output_paths.h"
#include "formats/file_support.h"
#include "formats/model_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace cli {
namespace {

// Keeps the order in which names first appear in the file; objects that repeat a name yield one
// entry. A file that fails to load throws InputError with the loader's message.
std::vector<std::string> object_names(const std::string &model) {
    std::vector<formats::ModelObject> objects;
    std::string error;
    if (!formats::load_model(model, objects, error))
        throw InputError(error);
    std::vector<std::string> names;
    for (const formats::ModelObject &object : objects)
        if (std::find(names.begin(), names.end(), object.mesh.name) == names.end())
            names.push_back(object.mesh.name);
    return names;
}

bool holds(const std::vector<std::string> &names, const std::string &name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// Only the last extension is split off, so with the name cube, maps/skin.v2.png becomes
// maps/skin.v2_cube.png.
std::string object_output(const std::string &path, const std::string &name) {
    const std::filesystem::path file(path);
    return (file.parent_path() / (file.stem().string() + "_" + file_name_part(name) + file.extension().string()))
        .string();
}

int run_all_objects(const BakeOptions &options, std::ostream &err, bool err_is_terminal) {
    // The size test comes first because the tests after it index both entries.
    if (options.objects.size() != 2 || options.objects[0].name || options.objects[1].name)
        throw UsageError("--all-objects takes one source file and one destination file, without #NAME");
    const ObjectArgument &source = options.objects[0], &destination = options.objects[1];
    const std::vector<std::string> source_names = object_names(source.model);
    const std::vector<std::string> destination_names = object_names(destination.model);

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
        for (const std::string &input : {source.model, destination.model})
            if (same_file(*options.save, input))
                throw UsageError("the saved model " + *options.save + " is an input file (" + input +
                                 "); it would be overwritten");
    }
    std::vector<SavedObject> saved;

    int status = exit_success;
    for (const std::string &name : source_names)
        if (!holds(destination_names, name))
            err << "ovelline: object '" << name << "' is only in " << source.model << "; skipped\n";
    for (const std::string &name : destination_names) {
        if (!holds(source_names, name)) {
            err << "ovelline: object '" << name << "' is only in " << destination.model << "; skipped\n";
            continue;
        }
        // A fresh copy for each pair keeps one object's names and paths out of the next. With
        // all_objects still set, run_bake would come back to this function, which rejects the
        // names set below.
        BakeOptions one = options;
        one.all_objects = false;
        one.objects[0].name = name;
        one.objects[1].name = name;
        one.objects[0].text = source.model + "#" + name;
        one.objects[1].text = destination.model + "#" + name;
        one.output = object_output(options.output, name);
        // An empty save makes run_bake skip its own saving step, leaving the glTF model to the
        // single save after the loop.
        if (options.save)
            one.save = gltf_save ? std::nullopt : std::optional<std::string>(object_output(*options.save, name));
        int result = exit_success;
        std::string failure;
        std::vector<BakedTexture> baked;
        // An exception ends this pair only: it counts as exit_usage, its text goes into the
        // summary line, and the loop goes on.
        try {
            result = run_bake(one, err, err_is_terminal, &baked);
        } catch (const std::exception &error) {
            result = exit_usage;
            failure = error.what();
        }
        status = std::max(status, result);
        err << "ovelline: object '" << name << "': "
            << (result == exit_success ? "baked into " + one.output
                                       : "not baked" + (failure.empty() ? std::string() : " (" + failure + ")"))
            << '\n';
        if (result == exit_success)
            saved.push_back({name, baked});
    }
    // One failed pair does not hold back the textures of the others, but its status still decides
    // the result unless the save returns a higher one.
    if (gltf_save && !saved.empty()) {
        status = std::max(status, save_gltf_objects(destination.model, *options.save, saved, err));
        err << "ovelline: " << saved.size() << " objects' textures saved in " << *options.save << '\n';
    }
    return status;
}

} // namespace cli
