#include "cli/bake_command.h"

#include "cli/input_loading.h"
#include "cli/output_paths.h"
#include "cli/plugin_module.h"
#include "cli/progress_display.h"
#include "cli/surface_pairing_check.h"
#include "formats/model_file.h"
#include "host/host.h"

#include <filesystem>
#include <memory>

namespace cli {
namespace {

// Clears the scene when a bake ends on any path, so that nothing the scene
// holds (commands, above all) points into the plug-in after it is unloaded.
struct SceneGuard {
    SceneGuard() { host::reset(); }
    ~SceneGuard() {
        host::set_event_listener(nullptr);
        host::reset();
    }
};

std::vector<HostObject *> build_scene(const std::vector<LoadedObject> &objects) {
    std::vector<HostObject *> selection;
    for (const LoadedObject &loaded : objects) {
        HostObject *object = host::add_object(loaded.object.mesh);
        if (!object)
            throw InputError(loaded.argument.model + ": object '" + loaded.object.mesh.name +
                             "' has a face corner that names a missing vertex");
        if (loaded.image) {
            host::set_object_texture(object, host::add_texture(*loaded.image, loaded.texture_file));
            host::set_texture_transform(object, loaded.object.transform);
        }
        selection.push_back(object);
    }
    return selection;
}

void warn_about_pairing(const std::vector<LoadedObject> &objects, std::ostream &err) {
    const LoadedObject &destination = objects.back();
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
        const PairingReport report = check_surface_pairing(destination.object.mesh, objects[i].object.mesh);
        for (const std::string &warning : pairing_warnings(report, destination.argument.text, objects[i].argument.text))
            err << "ovelline: " << warning << '\n';
    }
}

// The texture path as the saved model should name it: relative to the model's folder.
std::string texture_reference(const std::string &texture, const std::string &model) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::absolute(model, error).parent_path();
    const fs::path relative = fs::proximate(fs::absolute(texture, error), folder, error);
    return error ? texture : relative.generic_string();
}

int save_destination(const LoadedObject &destination, const BakeOptions &options, std::ostream &err) {
    formats::ModelObject saved = destination.object;
    saved.texture = texture_reference(options.output, *options.save);
    std::string error;
    if (!formats::save_model(*options.save, saved, error)) {
        err << "ovelline: " << error << '\n';
        return exit_bake_failed;
    }
    return exit_success;
}

// Runs the plug-in's Tools menu command the way the modeller does when the
// user picks it. True when the command ran; false when it registered none.
bool run_menu_command(const PluginModule &plugin) {
    plugin.init();
    const std::vector<host::MenuItem> items = host::tools_menu();
    const bool ran = !items.empty() && host::run_action(items.back().action);
    plugin.exit();
    return ran;
}

} // namespace

int run_bake(const BakeOptions &options, std::ostream &err, bool err_is_terminal) {
    const std::vector<LoadedObject> objects = load_objects(options.objects, options.size);
    check_output_paths(options, input_files(objects));
    const std::string plugin_path = options.plugin ? *options.plugin : default_plugin_path();
    PluginModule plugin(plugin_path);

    SceneGuard scene;
    const std::vector<HostObject *> selection = build_scene(objects);
    warn_about_pairing(objects, err);

    HostObject *destination = selection.back();
    const int texture_before = host::object_texture(destination);
    host::select(selection);
    host::set_export_answer(options.output);
    ProgressDisplay display(err, options.quiet, err_is_terminal);
    host::set_event_listener([&display](const host::Event &event) { display.on_event(event); });

    if (!run_menu_command(plugin)) {
        display.finish();
        err << "ovelline: " << plugin_path << ": the plug-in registered no Tools menu command\n";
        return exit_usage;
    }
    display.finish();

    const int texture_after = host::object_texture(destination);
    const bool applied = texture_after != texture_before && texture_after >= 0 &&
                         host::texture_path(texture_after) == options.output;
    if (!applied) {
        display.show_held_messages();
        err << "ovelline: no texture was baked\n";
        return exit_bake_failed;
    }
    if (options.save)
        return save_destination(objects.back(), options, err);
    return exit_success;
}

int run_about(const std::string &plugin_path, std::ostream &out, std::ostream &) {
    PluginModule plugin(plugin_path);
    out << plugin.about() << '\n';
    return exit_success;
}

} // namespace cli
