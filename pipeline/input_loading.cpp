#include "pipeline/input_loading.h"

#include "formats/image_file.h"
#include "formats/number_text.h"

#include "host/concurrent_tasks.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace pipeline {
namespace {

std::string object_names(const std::vector<formats::ModelObject> &objects) {
    std::string names;
    for (const auto &object : objects)
        names += (names.empty() ? "" : ", ") + ("'" + object.mesh.name + "'");
    return names;
}

formats::ModelObject &pick_object(const ObjectArgument &argument, std::vector<formats::ModelObject> &objects) {
    if (objects.empty())
        throw InputError(argument.model + ": the file holds no object");
    if (argument.name) {
        for (auto &object : objects)
            if (object.mesh.name == *argument.name)
                return object;
        throw UsageError(argument.model + " has no object named '" + *argument.name + "'; its objects are " +
                         object_names(objects));
    }
    if (objects.size() > 1)
        throw UsageError(argument.model + " holds several objects; pick one with " + argument.model +
                         "#NAME, where NAME is one of " + object_names(objects));
    return objects.front();
}

// An object none of whose faces has texture coordinates has nothing to bake
// into (a destination) or to sample (a source): every corner would read the
// one texel at 0, 0, and the bake would come out one flat colour.
void refuse_unmapped(const ObjectArgument &argument, const formats::ModelObject &object, bool destination) {
    const host::Mesh &mesh = object.mesh;
    if (mesh.faces.empty())
        return;
    if (object.faces_without_texcoords < mesh.faces.size()) {
        // A destination whose corners all share one point (an .ac file of an
        // untextured model gives every ref 0 0) has no area to bake into
        // either; a source may mean one flat colour.
        if (!destination)
            return;
        const host::Corner *first = nullptr;
        for (const host::Face &face : mesh.faces)
            for (const host::Corner &corner : face.corners) {
                if (!first)
                    first = &corner;
                else if (corner.tx != first->tx || corner.ty != first->ty)
                    return;
            }
        if (!first)
            return;
        throw InputError(argument.model + ": the object '" + mesh.name +
                         "' has no UV layout: every corner has the same texture coordinates (" +
                         formats::float_text(first->tx) + ", " + formats::float_text(first->ty) +
                         "), so there is nothing to bake its texture into; unwrap it (in Blender: UV > Unwrap) "
                         "and export it with its UVs");
    }
    throw InputError(
        argument.model + ": the object '" + mesh.name + "' has no texture coordinates (UV layout), so " +
        (destination ? "there is nothing to bake its texture into" : "there is nothing to sample its texture by") +
        "; unwrap it (in Blender: UV > Unwrap) and export it with its UVs");
}

// --size's texture only sizes the output: the plug-in reads no pixel of its
// destination, so it holds none (an 8192 x 8192 one would be 192 MB).
host::Image blank_image(const TextureSize &size) {
    host::Image image;
    image.width = size.width;
    image.height = size.height;
    image.depth = 3;
    return image;
}

// One model file read on a thread of its own.
struct ModelLoad {
    std::vector<formats::ModelObject> objects;
    std::vector<std::string> references; // the other files it made us read (.mtl, buffers)
    std::string error;                   // empty when read
};

// The image an object's texture names, decoded on a thread of its own; the
// object is the one pick_object would give, looked up without moving it.
struct ImageLoad {
    std::string texture_file;
    std::optional<host::Image> image;
    std::string error;
    std::string note;
};

const formats::ModelObject *find_object(const ObjectArgument &argument,
                                        const std::vector<formats::ModelObject> &objects) {
    if (argument.name) {
        for (const auto &object : objects)
            if (object.mesh.name == *argument.name)
                return &object;
        return nullptr;
    }
    return objects.size() == 1 ? &objects.front() : nullptr;
}

ImageLoad load_texture(const ObjectArgument &argument, const ModelLoad &model, bool blank_destination) {
    ImageLoad load;
    const formats::ModelObject *object = find_object(argument, model.objects);
    if (!model.error.empty() || !object || blank_destination)
        return load; // the caller reports the model's problem in order
    load.texture_file = argument.texture ? *argument.texture : object->texture;
    if (!argument.texture && object->embedded_texture) {
        load.image = *object->embedded_texture;
    } else if (!load.texture_file.empty()) {
        host::Image image;
        if (formats::load_image(load.texture_file, image, load.error, &load.note))
            load.image = std::move(image);
    }
    return load;
}

} // namespace

// The model files are read and decoded at once, and each texture is decoded
// as soon as the model that names it is read, beside the other models still
// being read; the results are taken in argument order, so the first problem
// reported is the one a reading in order would meet first.
std::vector<LoadedObject> load_objects(const std::vector<ObjectArgument> &arguments,
                                       const std::optional<TextureSize> &destination_size) {
    std::vector<std::string> model_files;
    for (const ObjectArgument &argument : arguments)
        if (!argument.in_memory &&
            std::find(model_files.begin(), model_files.end(), argument.model) == model_files.end())
            model_files.push_back(argument.model);
    std::vector<ModelLoad> model_loads(model_files.size());
    std::map<std::string, ModelLoad *> models_read;
    for (std::size_t i = 0; i < model_files.size(); ++i)
        models_read[model_files[i]] = &model_loads[i];

    std::vector<ImageLoad> images(arguments.size());
    host::run_concurrently(model_files.size(), [&](std::size_t i) {
        if (!formats::load_model(model_files[i], model_loads[i].objects, model_loads[i].error,
                                 &model_loads[i].references) &&
            model_loads[i].error.empty())
            model_loads[i].error = model_files[i] + ": cannot be read";
        std::vector<std::size_t> naming;
        for (std::size_t a = 0; a < arguments.size(); ++a)
            if (!arguments[a].in_memory && arguments[a].model == model_files[i])
                naming.push_back(a);
        host::run_concurrently(naming.size(), [&](std::size_t k) {
            const std::size_t a = naming[k];
            const bool blank = a + 1 == arguments.size() && destination_size.has_value();
            images[a] = load_texture(arguments[a], model_loads[i], blank);
        });
    });

    std::map<std::string, std::vector<formats::ModelObject>> models;
    for (auto &entry : models_read)
        if (entry.second->error.empty())
            models.emplace(entry.first, std::move(entry.second->objects));

    // A model's objects are moved out at the last argument that names the
    // model, rather than copied.
    std::map<std::string, std::size_t> last_use;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        last_use[arguments[i].model] = i;
    std::vector<LoadedObject> loaded;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const ObjectArgument &argument = arguments[i];
        const bool is_destination = i + 1 == arguments.size();
        if (argument.in_memory) {
            LoadedObject object;
            object.argument = argument;
            object.object = *argument.in_memory;
            refuse_unmapped(argument, object.object, is_destination);
            if (is_destination && destination_size)
                object.image = blank_image(*destination_size);
            else
                object.image = object.object.embedded_texture;
            if (object.image)
                object.texture_shape = {object.image->width, object.image->height, object.image->depth};
            loaded.push_back(std::move(object));
            continue;
        }
        auto model = models.find(argument.model);
        if (model == models.end())
            throw InputError(models_read.at(argument.model)->error);

        LoadedObject object;
        object.argument = argument;
        object.model_references = models_read.at(argument.model)->references;
        formats::ModelObject &picked = pick_object(argument, model->second);
        refuse_unmapped(argument, picked, i + 1 == arguments.size());
        if (last_use[argument.model] == i)
            object.object = std::move(picked);
        else
            object.object = picked;
        if (is_destination && destination_size) {
            object.image = blank_image(*destination_size);
        } else {
            if (!images[i].error.empty())
                throw InputError(images[i].error);
            object.texture_file = images[i].texture_file;
            object.image = std::move(images[i].image);
            object.texture_note = std::move(images[i].note);
        }
        if (object.image)
            object.texture_shape = {object.image->width, object.image->height, object.image->depth};
        loaded.push_back(std::move(object));
    }
    return loaded;
}

std::vector<std::string> untextured_source_hints(const std::vector<LoadedObject> &objects) {
    std::vector<std::string> hints;
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
        const LoadedObject &source = objects[i];
        if (source.image)
            continue;
        const std::string &reason = source.object.no_texture_reason;
        if (source.argument.in_memory) {
            hints.push_back(source.argument.text + " has no image to sample: hand the mesh its image");
            continue;
        }
        hints.push_back(source.argument.model + ": the object '" + source.object.mesh.name + "' has no texture" +
                        (reason.empty() ? "" : ": " + reason) + "; give it one with --texture IMAGE after " +
                        source.argument.text);
    }
    return hints;
}

} // namespace pipeline
