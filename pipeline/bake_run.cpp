#include "pipeline/bake_run.h"

#include "finishing/output_conversion.h"
#include "formats/file_writer.h"
#include "formats/image_file.h"
#include "formats/model_file.h"
#include "formats/targa_writer.h"
#include "formats/temporary_files.h"
#include "host/host.h"
#include "host/targa_reader.h"
#include "pipeline/all_objects.h"
#include "pipeline/bake_extras.h"
#include "pipeline/bake_progress.h"
#include "pipeline/closest_surface_step.h"
#include "pipeline/coordinate_set_parts.h"
#include "pipeline/input_loading.h"
#include "pipeline/model_saving.h"
#include "pipeline/normal_map_step.h"
#include "pipeline/output_memory.h"
#include "pipeline/output_paths.h"
#include "pipeline/padding_step.h"
#include "pipeline/pairing_step.h"
#include "pipeline/phase_clock.h"
#include "pipeline/plugin_module.h"
#include "pipeline/plugin_output.h"
#include "pipeline/plugin_threads.h"
#include "pipeline/run_plan.h"
#include "pipeline/run_textures.h"
#include "pipeline/source_group_runs.h"
#include "pipeline/summary_record.h"
#include "pipeline/texture_bakes.h"
#include "pipeline/udim_tiles.h"
#include "preparing/render_sample_centring.h"
#include "preparing/source_upsampling.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

namespace pipeline {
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

// The faces the plug-in pairs between source i and the destination as
// they are handed to it: matched parts face by face and corner by corner;
// the objects as loaded as the matcher paired them (none for --pairing sorted).
std::vector<preparing::FacePartners> handed_partners(const PairingPlan &pairing, std::size_t i) {
    std::vector<preparing::FacePartners> partners;
    if (pairing.meshes) {
        if (i >= pairing.meshes->sources.size())
            return partners;
        const host::Mesh &source = pairing.meshes->sources[i];
        for (std::size_t f = 0; f < source.faces.size() && f < pairing.meshes->destination.faces.size(); ++f) {
            preparing::FacePartners pair{static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(f), {}, {}};
            for (std::uint32_t k = 0; k < source.faces[f].corners.size(); ++k) {
                pair.destination_corners.push_back(k);
                pair.source_corners.push_back(k);
            }
            partners.push_back(std::move(pair));
        }
    } else if (i < pairing.matches.size()) {
        const matching::FaceMatches &faces = pairing.matches[i].faces;
        for (const matching::MatchedPart &part : faces.parts) {
            preparing::FacePartners pair{part.destination_face, part.source_face, {}, {}};
            for (std::uint32_t k = part.first; k < part.first + part.corners && k < faces.source_corners.size() &&
                                               k < faces.destination_corners.size();
                 ++k) {
                pair.destination_corners.push_back(faces.destination_corners[k]);
                pair.source_corners.push_back(faces.source_corners[k]);
            }
            partners.push_back(std::move(pair));
        }
    }
    return partners;
}

// The destination's image moves into the scene: nothing reads it later, and
// a blank --size texture of 8192 x 8192 would otherwise be held twice.
std::vector<HostObject *> build_scene(std::vector<LoadedObject> &objects, const PairingPlan &pairing,
                                      bool texel_centers, unsigned threads) {
    std::vector<HostObject *> selection;
    const OutputSize output = host::plugin_output_size(objects.back().image);
    const int output_width = output.width, output_height = output.height;
    for (LoadedObject &loaded : objects) {
        const bool is_source = selection.size() + 1 < objects.size();
        const host::Mesh &handed = plugin_mesh(pairing, objects, selection.size());
        HostObject *object = host::add_object(
            !texel_centers ? handed
            : is_source    ? preparing::following_centred_destination(
                                 handed, plugin_mesh(pairing, objects, objects.size() - 1),
                                 handed_partners(pairing, selection.size()), output_width, output_height, threads)
                        : preparing::centred_on_render_samples(handed, output_width, output_height, threads));
        if (!object)
            throw InputError(loaded.argument.model + ": object '" + loaded.object.mesh.name +
                             "' has a face corner that names a missing vertex");
        if (loaded.image) {
            host::set_texture_transform(object, texel_centers && is_source
                                                    ? centred_on_texels(loaded.object.transform, *loaded.image)
                                                    : loaded.object.transform);
            // A source's image is read where it stands: the objects outlive
            // the scene, and a 4096 x 4096 source is not held twice.
            host::set_object_texture(object, is_source ? host::add_texture_in_place(*loaded.image, loaded.texture_file)
                                             : loaded.image->pixels.empty()
                                                 ? host::add_texture_shape(*loaded.image, loaded.texture_file)
                                                 : host::add_texture(std::move(*loaded.image), loaded.texture_file));
        }
        selection.push_back(object);
    }
    return selection;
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

// The image with every colour byte 0 and any alpha kept. Without alpha,
// every texel of it is the same black: one texel of the image's depth
// fetches alike wherever the plug-in samples, and a large source is not
// copied for it.
host::Image black_copy(const host::Image &source) {
    if (source.depth == 1 || source.depth == 3) {
        host::Image texel;
        texel.width = texel.height = 1;
        texel.depth = source.depth;
        texel.pixels.assign(static_cast<std::size_t>(source.depth), 0);
        return texel;
    }
    host::Image image = source;
    const int colours = image.depth == 2 ? 1 : std::min(image.depth, 3);
    for (std::size_t i = 0; i < image.pixels.size(); i += image.depth)
        std::fill_n(&image.pixels[i], colours, 0);
    return image;
}

// The coverage bake the plug-in's own run wrote beside its output, when it
// did (the banded bake, asked through OVELLINE_COVERAGE): the output's shape,
// or nothing.
std::optional<host::Image> coverage_of_the_run(const formats::TemporaryFile *file, const host::Image &image) {
    if (!file)
        return std::nullopt;
    host::Image coverage;
    std::string error;
    // An empty file: the plug-in had no room for the coverage pass.
    if (!host::read_targa(file->path(), coverage, error) || coverage.width != image.width ||
        coverage.height != image.height || coverage.depth != image.depth)
        return std::nullopt;
    return coverage;
}

// --padding: corrects the border pixels of image and fills its gutters from
// the coverage bake, which shows how much of each pixel the islands painted.
// That is the file the plug-in's run wrote beside its output (run_coverage)
// when there is one; otherwise the selection is baked once more with black
// sources into a temporary file. On failure image is left as it was. Pixels
// painted by closest surface count as covered.
int pad_output(const BakeOptions &options, const std::string &output, const InitialisedPlugin &plugin,
               BakeProgress &display, const std::vector<HostObject *> &selection, const host::Mesh &layout,
               int destination_texture_before, int baked_texture, host::Image &image, const UnmatchedPainting &painting,
               const matching::PluginMeshes *groups, const formats::TemporaryFile *run_coverage,
               const std::function<void()> &after_coverage, std::ostream &err) {
    const std::string kept = "ovelline: " + output + " holds the bake without padding\n";
    const auto pad_with = [&](host::Image coverage) {
        painting.cover(coverage);
        std::string error;
        if (!pad_image(image, std::move(coverage), layout, options, error)) {
            err << "ovelline: " << as_output_named(error) << '\n' << kept;
            return exit_bake_failed;
        }
        return exit_success;
    };
    if (std::optional<host::Image> coverage = coverage_of_the_run(run_coverage, image)) {
        after_coverage();
        return pad_with(std::move(*coverage));
    }
    formats::TemporaryFile coverage_file(output, "coverage");
    if (!coverage_file.made()) {
        err << "ovelline: " << coverage_file.error() << '\n' << kept;
        return exit_bake_failed;
    }

    std::vector<int> source_textures;
    for (std::size_t i = 0; i + 1 < selection.size(); ++i) {
        const int texture = host::object_texture(selection[i]);
        source_textures.push_back(texture);
        if (const host::Image *image = host::texture_image(texture))
            host::set_object_texture(selection[i], host::add_texture(black_copy(*image), host::texture_path(texture)));
    }
    HostObject *destination = selection.back();
    const host::TextureTransform destination_transform = host::texture_transform(destination);
    host::set_object_texture(destination, destination_texture_before);
    host::set_export_answer(coverage_file.path());
    if (!options.quiet)
        err << "ovelline: baking again in black for --padding, to measure what the islands cover\n";
    plugin.run_menu_command();
    display.finish();
    const int coverage_texture = host::object_texture(destination);
    std::optional<host::Image> group_coverage;
    std::string group_error;
    if (groups && coverage_texture >= 0 && host::texture_image(coverage_texture)) {
        group_coverage = *host::texture_image(coverage_texture);
        if (!bake_source_groups(
                *groups, selection, destination_texture_before, destination_transform, options.texel_centers,
                coverage_file.path(), [&plugin] { return plugin.run_menu_command(); }, *group_coverage, group_error))
            group_coverage.reset();
        display.finish();
    }
    for (std::size_t i = 0; i < source_textures.size(); ++i) {
        const int black = host::object_texture(selection[i]);
        host::set_object_texture(selection[i], source_textures[i]);
        if (black != source_textures[i])
            host::release_texture(black);
    }
    host::set_object_texture(destination, baked_texture);
    after_coverage();

    const bool covered = coverage_texture != destination_texture_before && coverage_texture >= 0 &&
                         host::texture_path(coverage_texture) == coverage_file.path() && (!groups || group_coverage);
    if (!covered) {
        display.show_held_messages();
        err << "ovelline: the coverage bake for --padding failed\n" << kept;
        return exit_bake_failed;
    }
    // Nothing in the scene reads the coverage bake again.
    host::Image coverage = group_coverage ? std::move(*group_coverage) : host::take_texture_image(coverage_texture);
    host::release_texture(coverage_texture);
    return pad_with(std::move(coverage));
}

// What every run of one bake shares.
struct BakeRuns {
    const BakeOptions &options;
    const std::string &plugin_path;
    const InitialisedPlugin &plugin;
    BakeProgress &display;
    const std::vector<LoadedObject> &objects;
    const std::vector<HostObject *> &selection;
    const PairingPlan &pairing;
    bool closest_surface;
    // The destination's texture as the scene was built: each run starts from
    // it, not from the texture the run before applied.
    int destination_texture;
    host::TextureTransform destination_transform;
    BakeCapture *capture;
};

// The finished image of a run, read back from the plug-in's file once every
// step has written it, for the library's result.
bool capture_output(const TextureBake &bake, const std::string &file, BakeCapture &capture, std::string &error) {
    BakeCapture::Image kept{bake.channel, bake.tile, capture.write_outputs ? bake.output : std::string(), {}};
    if (!formats::load_image(file, kept.image, error))
        return false;
    capture.images.push_back(std::move(kept));
    return true;
}

// The plug-in's file becomes the output, or, for a bake kept in memory
// only, is read back and removed with its temporary.
// A failed run (capture null) still leaves what its file holds as the output.
bool finish_output(const TextureBake &bake, const PluginOutput &target, BakeCapture *capture, std::string &error) {
    if (capture && capture->keep_images && !capture_output(bake, target.plugin_file(), *capture, error))
        return false;
    return (capture && !capture->write_outputs) || target.finish(error);
}

void print_baked(const TextureBake &bake, const BakeOptions &options, std::ostream &err) {
    if ((!bake.channel.empty() || bake.tile) && !options.quiet)
        err << "ovelline: " << bake.channel << (bake.channel.empty() || !bake.tile ? "" : " ")
            << (bake.tile ? "tile " + std::to_string(bake.tile) : "") << " baked into " << bake.output << '\n';
}

// One run of the plug-in's command for one texture: the objects get the
// bake's textures, the plug-in writes its file; closest-surface painting,
// --padding, the normal-map step and the conversion to the output's format
// follow.
int run_texture_bake(TextureBake &bake, const BakeRuns &runs, std::ostream &err) {
    const BakeOptions &options = runs.options;
    // A channel's own source images are filtered for its run alone, and let
    // go after it, so that one channel's upsampled images are held at a time.
    if (options.filter_bilinear && !bake.sources.empty()) {
        const OutputSize size = host::plugin_output_size(runs.objects.back().image);
        filter_bake_sources_bilinear(bake, runs.objects, size.width, size.height, runs.pairing.matches);
    }
    struct ReleaseSources {
        TextureBake &bake;
        std::vector<int> textures; // the host's copies of them
        // The images only, once no run reads them.
        void let_images_go() {
            for (int id : textures)
                host::release_texture(id);
            for (RunTexture &source : bake.sources)
                source.image = host::Image();
        }
        ~ReleaseSources() {
            std::vector<RunTexture>().swap(bake.sources);
            for (int id : textures)
                host::release_texture(id);
        }
    } release{bake, {}};
    host::set_object_texture(runs.selection.back(), runs.destination_texture);
    host::set_texture_transform(runs.selection.back(), runs.destination_transform);
    const std::vector<HostObject *> chosen = prepare_run(bake, runs.objects, runs.selection, options.texel_centers);
    for (std::size_t i = 0; i < bake.sources.size() && i + 1 < chosen.size(); ++i)
        release.textures.push_back(host::object_texture(chosen[i]));
    HostObject *destination = chosen.back();
    const int texture_before = host::object_texture(destination);
    const host::TextureTransform destination_transform = host::texture_transform(destination);
    // Faces that only some sources hold get runs of their own; not yet for a
    // bake on meshes of its own (a UDIM tile, a coordinate set's parts).
    const matching::PluginMeshes *groups =
        runs.pairing.meshes && !runs.pairing.meshes->groups.empty() && bake.meshes.empty() ? &*runs.pairing.meshes
                                                                                           : nullptr;
    const PluginOutput target(bake.output);
    if (!target.made()) {
        err << "ovelline: " << target.error() << '\n';
        return exit_bake_failed;
    }
    // The closest-surface step writes the file the plug-in writes.
    BakeOptions for_file = options;
    for_file.output = target.plugin_file();
    // It paints the whole destination's faces, so a UDIM tile goes without;
    // a channel on a coordinate set of its own is painted by that set.
    const std::vector<LoadedObject> &objects = bake.objects ? *bake.objects : runs.objects;
    const std::vector<UnmatchedSource> unmatched = runs.closest_surface && (bake.meshes.empty() || bake.objects)
                                                       ? unmatched_sources(objects, chosen, runs.pairing)
                                                       : std::vector<UnmatchedSource>{};
    std::string error;
    if (runs.pairing.nothing_paired) {
        int status = bake_wholly_by_closest_surface(for_file, objects, chosen, unmatched, err);
        if (status == exit_success && !finish_output(bake, target, runs.capture, error)) {
            err << "ovelline: " << error << '\n';
            status = exit_bake_failed;
        }
        if (status == exit_success)
            print_baked(bake, options, err);
        return status;
    }

    // A Targa output that no step after the plug-in changes, and that the
    // caller does not keep in memory, is the plug-in's file as it is: it is
    // renamed into place without being read back.
    const bool file_is_output = !groups && unmatched.empty() && !options.padding && !bake.normal_map &&
                                !(runs.capture && runs.capture->keep_images) &&
                                finishing::output_format(bake.output) == "tga";
    // --padding's coverage bake comes from this run where the plug-in bakes
    // in bands: it draws each band once more in black.
    std::optional<formats::TemporaryFile> run_coverage;
    if (options.padding && !groups && !options.whole_buffer) {
        run_coverage.emplace(bake.output, "coverage");
        if (!run_coverage->made())
            run_coverage.reset();
    }
    host::select(chosen);
    host::set_export_answer(target.plugin_file());
    host::set_reload_pixels(!file_is_output);
    set_plugin_coverage_file(run_coverage ? run_coverage->path() : std::string());
    const bool ran = runs.plugin.run_menu_command();
    set_plugin_coverage_file(std::string());
    host::set_reload_pixels(true);
    if (!ran) {
        runs.display.finish();
        err << "ovelline: " << runs.plugin_path << ": the plug-in registered no Tools menu command\n";
        return exit_usage;
    }
    runs.display.finish();

    const int texture_after = host::object_texture(destination);
    const bool applied = texture_after != texture_before && texture_after >= 0 &&
                         host::texture_path(texture_after) == target.plugin_file();
    if (!applied) {
        runs.display.show_held_messages();
        // A Targa output whose folder is missing is the plug-in's to write,
        // and its message says only that it could not.
        const std::string folder = formats::folder_problem(bake.output);
        if (!folder.empty())
            err << "ovelline: " << bake.output << ": cannot write: " << folder << '\n';
        err << "ovelline: no texture was baked" << (bake.channel.empty() ? "" : " for " + bake.channel) << '\n';
        for (const std::string &hint : untextured_source_hints(objects))
            err << "ovelline: " << hint << '\n';
        return exit_bake_failed;
    }
    if (file_is_output) {
        if (host::ran_out_of_memory()) {
            err << "ovelline: out of memory while the plug-in ran; " << bake.output << " was not written\n";
            return exit_bake_failed;
        }
        if (!target.finish(error)) {
            err << "ovelline: " << error << '\n';
            return exit_bake_failed;
        }
        print_baked(bake, options, err);
        return exit_success;
    }
    // The finished image stays in memory through every step after the
    // plug-in's run and is written once, over the plug-in's file.
    host::Image baked = host::take_texture_image(texture_after);
    bool changed = false;
    if (groups) {
        const bool laid = bake_source_groups(
            *groups, chosen, texture_before, destination_transform, options.texel_centers, target.plugin_file(),
            [&runs] { return runs.plugin.run_menu_command(); }, baked, error);
        runs.display.finish();
        if (!laid) {
            runs.display.show_held_messages();
            err << "ovelline: " << as_output_named(error) << '\n';
            return exit_bake_failed;
        }
        changed = true;
    }
    UnmatchedPainting painting;
    int status = paint_after_plugin(for_file, bake.output, objects, unmatched, baked, painting, err);
    changed = changed || painting.painted_any();
    if (status == exit_success && options.padding) {
        status = pad_output(
            options, bake.output, runs.plugin, runs.display, chosen,
            // The destination's layout of this run, with the faces closest surface may paint.
            bake.meshes.empty() ? objects.back().object.mesh : *bake.meshes.back(), texture_before, texture_after,
            baked, painting, groups, run_coverage ? &*run_coverage : nullptr,
            // This run's own sources (filtered for it) are read by no step after the
            // coverage run: the padding's map is drawn without them.
            [&release] { release.let_images_go(); }, err);
        changed = changed || status == exit_success;
    }
    if (status == exit_success && bake.normal_map) {
        correct_normal_map(bake, baked, chosen, options.padding.has_value(), err);
        changed = true;
    }
    if (host::ran_out_of_memory()) {
        err << "ovelline: out of memory while the plug-in ran; " << bake.output << " was not written\n";
        return exit_bake_failed;
    }
    // What the steps made of the image becomes the output (a failed step
    // leaves the image as the step before made it); a failed closest-surface
    // painting has removed the plug-in's file.
    std::error_code missing;
    if (!std::filesystem::exists(target.plugin_file(), missing))
        return status;
    BakeCapture *capture = status == exit_success && runs.capture && runs.capture->keep_images ? runs.capture : nullptr;
    if (capture)
        capture->images.push_back({bake.channel, bake.tile, capture->write_outputs ? bake.output : std::string(), {}});
    if (capture && !capture->write_outputs) {
        capture->images.back().image = std::move(baked);
        return status;
    }
    if (changed && !formats::write_targa(target.plugin_file(), baked, error)) {
        if (capture)
            capture->images.pop_back();
        err << "ovelline: " << as_output_named(error) << '\n';
        return exit_bake_failed;
    }
    // Formats other than Targa are encoded from the image in memory, which
    // is what the plug-in's file now holds.
    if (!target.finish(error, &baked)) {
        if (capture)
            capture->images.pop_back();
        err << "ovelline: " << error << '\n';
        return exit_bake_failed;
    }
    if (capture)
        capture->images.back().image = std::move(baked);
    if (status == exit_success)
        print_baked(bake, options, err);
    return status;
}

} // namespace

int run_bake(const BakeOptions &options, std::ostream &err, BakeProgress &progress,
             std::vector<BakedTexture> *baked_out, bool planned, BakeCapture *capture) {
    if (options.all_objects)
        return run_all_objects(options, err, progress);
    PhaseClock clock;
    if (options.size)
        check_bake_memory(options.size->width, options.size->height, true, options.padding.has_value(), "--size");
    // Large .obj files are read on the threads the bake takes.
    formats::set_reading_threads(host_threads(options));
    std::vector<LoadedObject> objects = load_objects(options.objects, options.size);
    if (!options.quiet)
        for (const LoadedObject &object : objects)
            if (!object.texture_note.empty())
                err << "ovelline: " << object.texture_note << '\n';
    if (!options.size && objects.back().image)
        check_bake_memory(objects.back().image->width, objects.back().image->height, false, options.padding.has_value(),
                          "the destination's texture");
    check_output_options(options);
    check_extra_options(options);
    std::vector<TextureBake> bakes = texture_bakes(objects, options.output, options.all_textures,
                                                   options.size.has_value(), options.normal_maps, err);
    if (options.udim)
        check_udim_save(options.save);
    const std::string plugin_path = options.plugin ? *options.plugin : default_plugin_path();
    // Nothing is written before the plan is checked: as soon as the files
    // to write are known, which for --udim is once its tiles are.
    const auto check_plan = [&]() {
        if (!planned)
            check_run_plan(plan_bake(options, objects, bakes, plugin_path));
        check_output_image(options.output);
    };
    if (!options.udim)
        check_plan();
    PluginModule plugin(plugin_path);

    const bool closest_surface = closest_surface_applies(options);
    clock.begin("matching");
    const PairingPlan pairing =
        plan_pairing(objects, options.pairing, closest_surface, options.pose, host_threads(options));
    // With -q, said only when faces stay unpainted; warnings always.
    if (!options.quiet || (pairing.faces_left && !closest_surface))
        for (const std::string &line : pairing.lines)
            err << "ovelline: " << line << '\n';
    for (const std::string &line : pairing.warnings)
        err << "ovelline: " << line << '\n';
    if (options.pose.mode != matching::PoseRequest::Mode::automatic)
        for (std::size_t i = 0; i < pairing.matches.size(); ++i)
            if (pairing.matches[i].faces.paired_faces == 0) {
                err << "ovelline: --pose " << options.pose_text << " pairs no face of " << objects.back().argument.text
                    << " with " << objects[i].argument.text << "; nothing was baked\n";
                return exit_bake_failed;
            }
    note_closest_surface_unavailable(options, pairing.faces_left, err);
    if (pairing.nothing_paired && !closest_surface) {
        err << "ovelline: no face of " << objects.back().argument.text
            << " has an exact partner in its sources, as loaded or turned, mirrored or scaled; they are not "
               "versions of one mesh, so nothing was baked\n";
        return exit_bake_failed;
    }
    const OutputSize output = host::plugin_output_size(objects.back().image);
    if (options.filter_bilinear)
        for (std::size_t i = 0; i + 1 < objects.size(); ++i)
            if (objects[i].image)
                preparing::filter_source_bilinear(
                    *objects[i].image, objects[i].object.transform, objects[i].object.mesh, objects.back().object.mesh,
                    output.width, output.height, i < pairing.matches.size() ? &pairing.matches[i] : nullptr,
                    host_threads(options));

    if (!options.udim)
        for (TextureBake &bake : bakes)
            follow_matched_parts(bake, objects, pairing);
    if (options.udim) {
        std::vector<const host::Mesh *> handed;
        for (std::size_t i = 0; i < objects.size(); ++i)
            handed.push_back(&plugin_mesh(pairing, objects, i));
        bakes = udim_bakes(bakes, objects, handed, err);
        if (closest_surface && pairing.faces_left)
            err << "ovelline: --udim: the faces without an exact partner are left out of the tiles; closest-surface "
                   "painting covers whole destinations only\n";
    }

    if (pairing.meshes && !pairing.meshes->groups.empty() &&
        std::any_of(bakes.begin(), bakes.end(), [](const TextureBake &bake) { return !bake.meshes.empty(); })) {
        std::size_t left = 0;
        for (const matching::SourceGroup &group : pairing.meshes->groups)
            left += group.faces;
        err << "ovelline: " << left << " faces of " << objects.back().argument.text
            << " that only some sources hold are left out of "
            << (options.udim ? "the UDIM tiles" : "the channels on a coordinate set of their own") << '\n';
    }
    if (options.udim)
        check_plan();

    SceneGuard scene;
    // Before the scene: its large objects' records are laid out on as many threads.
    set_plugin_threads(options);
    const std::vector<HostObject *> selection =
        build_scene(objects, pairing, options.texel_centers, host_threads(options));

    BakeProgress &display = progress;
    // The plug-in's messages name the output, not the temporary file it writes.
    host::set_event_listener([&display, &clock](const host::Event &event) {
        display.on_event(as_output_named(event));
        if (event.kind == host::EventKind::message)
            clock.on_message(event.text);
    });
    host::set_event_recording(false);

    const InitialisedPlugin initialised(plugin);
    const BakeRuns runs{options,
                        plugin_path,
                        initialised,
                        display,
                        objects,
                        selection,
                        pairing,
                        closest_surface,
                        host::object_texture(selection.back()),
                        host::texture_transform(selection.back()),
                        capture};
    // Listed before the bakes run, so that nothing can fail for want of
    // memory once an output is in place.
    std::vector<BakedTexture> baked;
    if (options.udim)
        for (const auto &[channel, pattern] : udim_saved_textures(bakes))
            baked.push_back({channel, pattern});
    else
        for (const TextureBake &bake : bakes)
            baked.push_back({bake.channel, bake.output});
    int status = exit_success;
    for (TextureBake &bake : bakes) {
        const int run = run_texture_bake(bake, runs, err);
        if (run == exit_usage)
            return run;
        status = std::max(status, run);
    }
    if (status != exit_success)
        return status;
    if (baked_out)
        *baked_out = baked;
    if (options.save) {
        status = save_destination(objects.back(), *options.save, baked, err);
        if (status != exit_success)
            return status;
    }
    const bool summary_kept = capture && capture->keep_summary;
    if (options.json || options.report || summary_kept)
        return write_bake_extras(options, objects,
                                 begin_summary(objects, pairing, closest_surface && !options.udim, options.pose_text),
                                 capture && !capture->write_outputs ? std::vector<BakedTexture>{} : baked, clock,
                                 std::cout, err, summary_kept ? &capture->summary_json : nullptr);
    return exit_success;
}

int run_about(const std::string &plugin_path, std::ostream &out, std::ostream &) {
    PluginModule plugin(plugin_path);
    out << plugin.about() << '\n';
    return exit_success;
}

} // namespace pipeline
