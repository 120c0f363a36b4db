/*
 * Loads the models and textures named on the command line into one LoadedObject per argument, in
 * the order given, the last being the destination. load_objects reads each model once, picks the
 * object asked for and finds its image; a missing or ambiguous object is a UsageError, an
 * unreadable file an InputError. The other two functions work on that result: one lists the files
 * the inputs involve, the other words a hint for each source left without an image.
 */
#include "cli/input_loading.h"

#include "formats/image_file.h"

#include <filesystem>
#include <map>
#include <system_error>

namespace cli {
namespace {

// Quotes and joins the names for error messages, as in 'Body', 'Head'.
std::string object_names(const std::vector<formats::ModelObject> &objects) {
    std::string names;
    for (const auto &object : objects)
        names += (names.empty() ? "" : ", ") + ("'" + object.mesh.name + "'");
    return names;
}

// Returns a reference into objects, so the caller may move the object out. When several objects
// share the name, the first one wins; leaving the name out is accepted only when the model holds a
// single object.
formats::ModelObject &pick_object(const ObjectArgument &argument, std::vector<formats::ModelObject> &objects) {
    if (objects.empty())
        throw InputError(argument.model + ": the file holds no object");
    if (argument.name) {
        for (auto &object : objects)
            if (object.mesh.name == *argument.name)
                return object;
        throw UsageError(argument.model + " has no object named '" + *argument.name +
                         "'; its objects are " + object_names(objects));
    }
    if (objects.size() > 1)
        throw UsageError(argument.model + " holds several objects; pick one with " + argument.model +
                         "#NAME, where NAME is one of " + object_names(objects));
    return objects.front();
}

host::Image blank_image(const TextureSize &size) {
    host::Image image;
    image.width = size.width;
    image.height = size.height;
    image.depth = 3;
    // All bytes 255 is white. The cast makes the product a size_t: at 65535 by 65535 it is
    // 12884508675 bytes, more than 32 bits hold.
    image.pixels.assign(static_cast<std::size_t>(size.width) * size.height * 3, 0xFF);
    return image;
}

} // namespace

std::vector<LoadedObject> load_objects(const std::vector<ObjectArgument> &arguments,
                                       const std::optional<TextureSize> &destination_size) {
    std::map<std::string, std::vector<formats::ModelObject>> models;
    std::map<std::string, std::vector<std::string>> references;
    // A model's objects are moved out at the last argument that names the
    // model, rather than copied.
    std::map<std::string, std::size_t> last_use;
    // Later arguments overwrite earlier ones, so each model ends with its highest index: for A#x,
    // B, A#y that is 2 for A and 1 for B.
    for (std::size_t i = 0; i < arguments.size(); ++i)
        last_use[arguments[i].model] = i;
    std::vector<LoadedObject> loaded;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const ObjectArgument &argument = arguments[i];
        auto model = models.find(argument.model);
        // A model named again is found here and not read again; its references were stored under
        // the same path at the first load.
        if (model == models.end()) {
            std::vector<formats::ModelObject> objects;
            std::string error;
            if (!formats::load_model(argument.model, objects, error, &references[argument.model]))
                throw InputError(error);
            model = models.emplace(argument.model, std::move(objects)).first;
        }

        LoadedObject object;
        object.argument = argument;
        object.model_references = references[argument.model];
        formats::ModelObject &picked = pick_object(argument, model->second);
        // Moving sooner would leave an emptied object, name included, for a later argument to
        // search or pick.
        if (last_use[argument.model] == i)
            object.object = std::move(picked);
        else
            object.object = picked;
        const bool is_destination = i + 1 == arguments.size();
        // With a size given, the destination gets a white image and no texture is read for it, so
        // texture_file stays empty.
        if (is_destination && destination_size) {
            object.image = blank_image(*destination_size);
        } else {
            object.texture_file = argument.texture ? *argument.texture : object.object.texture;
            // The order of preference is --texture, then the image embedded in the model, then the
            // file the model names. With an embedded image, texture_file may still be set though
            // that file is not loaded.
            if (!argument.texture && object.object.embedded_texture) {
                object.image = *object.object.embedded_texture;
            } else if (!object.texture_file.empty()) {
                host::Image image;
                std::string error;
                if (!formats::load_image(object.texture_file, image, error))
                    throw InputError(error);
                object.image = std::move(image);
            }
        }
        loaded.push_back(std::move(object));
    }
    return loaded;
}

// Paths can repeat: two objects taken from one model list that model and its references twice.
std::vector<std::string> input_files(const std::vector<LoadedObject> &objects) {
    std::vector<std::string> files;
    for (const LoadedObject &object : objects) {
        files.push_back(object.argument.model);
        files.insert(files.end(), object.model_references.begin(), object.model_references.end());
        if (!object.texture_file.empty())
            files.push_back(object.texture_file);
        // The texture the model names stays protected when --texture or
        // --size stands in for it.
        if (!object.object.texture.empty() && object.object.texture != object.texture_file)
            files.push_back(object.object.texture);
    }
    return files;
}

std::vector<std::string> untextured_source_hints(const std::vector<LoadedObject> &objects) {
    std::vector<std::string> hints;
    // The bound leaves out the destination, which needs no texture of its own. Written as i + 1 <
    // size() it also holds for an empty list, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
        const LoadedObject &source = objects[i];
        if (source.image)
            continue;
        const std::string &reason = source.object.no_texture_reason;
        hints.push_back(source.argument.model + ": the object '" + source.object.mesh.name + "' has no texture" +
                        (reason.empty() ? "" : ": " + reason) + "; give it one with --texture IMAGE after " +
                        source.argument.text);
    }
    return hints;
}

} // namespace cli
