#include "cli/bake_command.h"

#include "cli/closest_surface_step.h"
#include "cli/edge_padding.h"
#include "cli/input_loading.h"
#include "cli/interrupt_cleanup.h"
#include "cli/output_memory.h"
#include "cli/output_paths.h"
#include "cli/output_staging.h"
#include "cli/plugin_module.h"
#include "cli/plugin_threads.h"
#include "cli/progress_display.h"
#include "cli/pairing_step.h"
#include "cli/targa_replacement.h"
#include "formats/model_file.h"
#include "host/host.h"

#include <algorithm>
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

// Moves the offset by half a texel of the image, so that the plug-in's
// rounding to the nearest texel corner picks the texel whose area holds the
// sample.
host::TextureTransform centred_on_texels(host::TextureTransform transform, const host::Image &image) {
    if (image.width > 0 && image.height > 0) {
        transform.offset_x = static_cast<float>(transform.offset_x - 0.5 / image.width);
        transform.offset_y = static_cast<float>(transform.offset_y - 0.5 / image.height);
    }
    return transform;
}

// The destination's image moves into the scene: nothing reads it later, and
// a blank --size texture of 8192 x 8192 would otherwise be held twice.
std::vector<HostObject *> build_scene(std::vector<LoadedObject> &objects, const PairingPlan &pairing,
                                      bool texel_centers) {
    std::vector<HostObject *> selection;
    for (LoadedObject &loaded : objects) {
        const bool is_source = selection.size() + 1 < objects.size();
        HostObject *object = host::add_object(plugin_mesh(pairing, objects, selection.size()));
        if (!object)
            throw InputError(loaded.argument.model + ": object '" + loaded.object.mesh.name +
                             "' has a face corner that names a missing vertex");
        if (loaded.image) {
            host::set_texture_transform(object, texel_centers && is_source
                                                    ? centred_on_texels(loaded.object.transform, *loaded.image)
                                                    : loaded.object.transform);
            host::set_object_texture(object, is_source ? host::add_texture(*loaded.image, loaded.texture_file)
                                                       : host::add_texture(std::move(*loaded.image),
                                                                           loaded.texture_file));
        }
        selection.push_back(object);
    }
    return selection;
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

// The plug-in as the modeller holds it while it runs: initialised, with its
// Tools menu command ready to be picked, once or again.
class InitialisedPlugin {
public:
    explicit InitialisedPlugin(const PluginModule &plugin) : plugin_(plugin) {
        plugin_.init();
        const std::vector<host::MenuItem> items = host::tools_menu();
        if (!items.empty())
            action_ = items.back().action;
    }
    ~InitialisedPlugin() { plugin_.exit(); }
    InitialisedPlugin(const InitialisedPlugin &) = delete;
    InitialisedPlugin &operator=(const InitialisedPlugin &) = delete;

    // Runs the command the way the modeller does when the user picks it.
    // True when the command ran; false when the plug-in registered none.
    bool run_menu_command() const { return !action_.empty() && host::run_action(action_); }

private:
    const PluginModule &plugin_;
    std::string action_;
};

// The image with every colour byte 0 and any alpha kept.
host::Image black_copy(host::Image image) {
    const int colours = image.depth == 2 ? 1 : std::min(image.depth, 3);
    for (std::size_t i = 0; i < image.pixels.size(); i += image.depth)
        std::fill_n(&image.pixels[i], colours, 0);
    return image;
}

// --padding: bakes once more with black sources into a temporary file, so
// that each pixel shows how much of it the islands painted, corrects the
// border pixels and fills the gutters, and replaces the output. On failure
// the output keeps the first bake. Pixels painted by closest surface count
// as covered. baked_file is where the output is made before it is renamed.
int pad_output(const BakeOptions &options, const std::string &baked_file, const InitialisedPlugin &plugin,
               ProgressDisplay &display,
               const std::vector<LoadedObject> &objects, const std::vector<HostObject *> &selection,
               int destination_texture_before, int baked_texture, host::Image padded,
               const UnmatchedPainting &painting, std::ostream &err) {
    const std::string kept = "ovelline: " + options.output + " holds the bake without padding\n";
    TemporaryFile coverage_file(options.output, "coverage");
    if (!coverage_file.made()) {
        err << "ovelline: " << coverage_file.error() << '\n' << kept;
        return exit_bake_failed;
    }

    std::vector<int> source_textures;
    for (std::size_t i = 0; i + 1 < selection.size(); ++i) {
        source_textures.push_back(host::object_texture(selection[i]));
        if (objects[i].image)
            host::set_object_texture(selection[i], host::add_texture(black_copy(*objects[i].image),
                                                                     objects[i].texture_file));
    }
    HostObject *destination = selection.back();
    host::set_object_texture(destination, destination_texture_before);
    host::set_export_answer(coverage_file.path());
    if (!options.quiet)
        err << "ovelline: baking again in black for --padding, to measure what the islands cover\n";
    plugin.run_menu_command();
    display.finish();
    const int coverage_texture = host::object_texture(destination);
    for (std::size_t i = 0; i < source_textures.size(); ++i)
        host::set_object_texture(selection[i], source_textures[i]);
    host::set_object_texture(destination, baked_texture);

    const bool covered = coverage_texture != destination_texture_before && coverage_texture >= 0 &&
                         host::texture_path(coverage_texture) == coverage_file.path();
    if (!covered) {
        display.show_held_messages();
        err << "ovelline: the coverage bake for --padding failed\n" << kept;
        return exit_bake_failed;
    }
    std::string error;
    host::Image coverage = *host::texture_image(coverage_texture);
    painting.cover(coverage);
    if (!pad_edges(padded, coverage, *options.padding, error) ||
        !replace_with_targa(baked_file, padded, error)) {
        err << "ovelline: " << error << '\n' << kept;
        return exit_bake_failed;
    }
    return exit_success;
}

} // namespace

int run_bake(const BakeOptions &options, std::ostream &err, bool err_is_terminal) {
    remove_temporary_files_on_interrupt();
    if (options.size)
        check_bake_memory(options.size->width, options.size->height, true, options.padding.has_value(), "--size");
    std::vector<LoadedObject> objects = load_objects(options.objects, options.size);
    if (!options.size && objects.back().image)
        check_bake_memory(objects.back().image->width, objects.back().image->height, false,
                          options.padding.has_value(), "the destination's texture");
    check_output_paths(options, input_files(objects));
    StagedOutput staged(options.output);
    const std::string plugin_path = options.plugin ? *options.plugin : default_plugin_path();
    PluginModule plugin(plugin_path);

    const bool closest_surface = closest_surface_applies(options);
    const PairingPlan pairing = plan_pairing(objects, options.pairing, closest_surface);
    // With -q, said only when faces stay unpainted.
    if (!options.quiet || (pairing.faces_left && !closest_surface))
        for (const std::string &line : pairing.lines)
            err << "ovelline: " << line << '\n';
    note_closest_surface_unavailable(options, pairing.faces_left, err);
    if (pairing.nothing_paired && !closest_surface) {
        err << "ovelline: no face of " << objects.back().argument.text
            << " has an exact partner in its sources, as loaded or turned, mirrored or scaled; they are not "
               "versions of one mesh, so nothing was baked\n";
        return exit_bake_failed;
    }

    SceneGuard scene;
    const std::vector<HostObject *> selection = build_scene(objects, pairing, options.texel_centers);
    const std::vector<UnmatchedSource> unmatched =
        closest_surface ? unmatched_sources(objects, selection, pairing) : std::vector<UnmatchedSource>{};
    if (pairing.nothing_paired) {
        const int status = bake_wholly_by_closest_surface(options, objects, selection, unmatched, err);
        return status == exit_success && options.save ? save_destination(objects.back(), options, err) : status;
    }

    HostObject *destination = selection.back();
    const int texture_before = host::object_texture(destination);
    host::select(selection);
    host::set_export_answer(staged.path());
    ProgressDisplay display(err, options.quiet, err_is_terminal);
    host::set_event_listener([&](const host::Event &event) { display.on_event(staged.as_output(event)); });
    host::set_event_recording(false);
    set_plugin_threads(options);

    const InitialisedPlugin initialised(plugin);
    if (!initialised.run_menu_command()) {
        display.finish();
        err << "ovelline: " << plugin_path << ": the plug-in registered no Tools menu command\n";
        return exit_usage;
    }
    display.finish();

    const int texture_after = host::object_texture(destination);
    const bool applied = texture_after != texture_before && texture_after >= 0 &&
                         host::texture_path(texture_after) == staged.path();
    if (!applied) {
        display.show_held_messages();
        err << "ovelline: no texture was baked\n";
        for (const std::string &hint : untextured_source_hints(objects))
            err << "ovelline: " << hint << '\n';
        return exit_bake_failed;
    }
    host::Image baked = *host::texture_image(texture_after);
    UnmatchedPainting painting;
    int status = paint_after_plugin(options, staged.path(), objects, unmatched, baked, painting, err);
    if (status == exit_success && options.padding)
        status = pad_output(options, staged.path(), initialised, display, objects, selection, texture_before,
                            texture_after, std::move(baked), painting, err);
    if (host::ran_out_of_memory()) {
        err << "ovelline: out of memory while the plug-in ran; " << options.output << " was not written\n";
        return exit_bake_failed;
    }
    // Only now does the output change: a failed painting or --padding leaves
    // it the plug-in's bake, as their messages say, unless the painting
    // discarded that too.
    std::string error;
    if (staged.still_there() && !staged.commit(error)) {
        err << "ovelline: " << error << '\n';
        return exit_bake_failed;
    }
    if (status != exit_success)
        return status;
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
