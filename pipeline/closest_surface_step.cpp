/*
 * Paints destination faces that have no partner from the nearest source surface, either over the
 * plug-in's bake or, when nothing pairs, as the whole bake. unmatched_sources turns the pairing
 * plan into one record per source, and both painting functions hand those records to an
 * UnmatchedPainting. The records borrow their meshes and textures, so the loaded objects and the
 * host's textures must outlive the painting. The destination is the last entry of both objects and
 * selection.
 */
#include "pipeline/closest_surface_step.h"

#include "formats/targa_writer.h"
#include "pipeline/bake_run.h"
#include "pipeline/padding_step.h"
#include "pipeline/plugin_output.h"

#include <algorithm>
#include <filesystem>
#include <new>

namespace pipeline {
namespace {

namespace fs = std::filesystem;

const host::Image *object_image(const HostObject *object) {
    const int texture = host::object_texture(object);
    return texture >= 0 ? host::texture_image(texture) : nullptr;
}

} // namespace

bool closest_surface_applies(const BakeOptions &options) {
    return options.unmatched.chosen_mode() == UnmatchedMode::nearest && options.pairing == PairingMode::matched &&
           closest_surface_available();
}

// Tests the same mode and pairing as closest_surface_applies but with availability negated, so
// this note and the painting exclude each other.
void note_closest_surface_unavailable(const BakeOptions &options, bool faces_left, std::ostream &err) {
    if (faces_left && !closest_surface_available() && options.unmatched.chosen_mode() == UnmatchedMode::nearest &&
        options.pairing == PairingMode::matched)
        err << "ovelline: --unmatched nearest is not available in this build (it needs Embree); faces without a "
               "partner stay as the plug-in leaves them, as with --unmatched leave\n";
}

std::vector<UnmatchedSource> unmatched_sources(const std::vector<LoadedObject> &objects,
                                               const std::vector<HostObject *> &selection, const PairingPlan &pairing) {
    std::vector<UnmatchedSource> sources;
    if (!pairing.meshes)
        return sources;
    // Comparing i + 1 leaves out the destination and, unlike size() - 1, cannot wrap around on an
    // empty list: three objects give sources 0 and 1.
    for (std::size_t i = 0; i + 1 < objects.size() && i < pairing.matches.size(); ++i) {
        UnmatchedSource source;
        source.name = objects[i].argument.text;
        source.mesh = &objects[i].object.mesh;
        source.texture = object_image(selection[i]);
        source.transform = host::texture_transform(selection[i]);
        const matching::Placement placement = pairing.matches[i].placement;
        // The lambda holds its own copy of the placement, so it does not depend on the pairing
        // plan staying alive.
        source.to_source = [placement](const std::array<float, 3> &p) { return placement.to_source(p); };
        // With no paired face behind the match, unpaired_placement chooses the mapping from the
        // two meshes, taking the matcher's as input.
        if (pairing.matches[i].faces.paired_faces == 0)
            source.to_source = unpaired_placement(objects.back().object.mesh, *source.mesh, source.to_source);
        // One flag per destination face, the inverse of handed: 1, 0, 1 becomes 0, 1, 0, so just
        // the middle face is left to paint.
        source.faces.resize(pairing.meshes->handed.size());
        for (std::size_t f = 0; f < source.faces.size(); ++f)
            source.faces[f] = !pairing.meshes->handed[f];
        sources.push_back(std::move(source));
    }
    return sources;
}

int bake_wholly_by_closest_surface(const BakeOptions &options, const std::vector<LoadedObject> &objects,
                                   const std::vector<HostObject *> &selection,
                                   const std::vector<UnmatchedSource> &sources, std::ostream &err) {
    // Has to come first, because the depth choice below dereferences the first source's texture.
    for (const UnmatchedSource &source : sources)
        if (!source.texture) {
            err << "ovelline: " << source.name << " has no texture to bake from\n";
            return exit_bake_failed;
        }
    // The plug-in's output: the destination's texture size and depth, or
    // 512 x 512 x 3; 4 bytes when the first source has alpha.
    const OutputSize size = host::plugin_output_size(object_image(selection.back()));
    host::Image output{
        size.width,
        size.height,
        output_bytes_per_pixel(size.bytes_per_pixel, !sources.empty() && sources.front().texture->depth >= 4),
        {}};
    if (output.depth != 3 && output.depth != 4) {
        err << "ovelline: " << objects.back().argument.text << "'s texture has " << output.depth
            << " bytes per pixel; a bake writes 3 or 4\n";
        return exit_bake_failed;
    }
    // The cast comes first so that the product is computed in size_t rather than int. 512 x 512 x
    // 3 gives 786432 bytes, each 0xFF: white and, where there is a fourth byte, opaque.
    output.pixels.assign(static_cast<std::size_t>(output.width) * output.height * output.depth, 0xFF);
    const host::Image white = output;

    UnmatchedPainting painting;
    const int status = painting.paint(output, objects.back().object.mesh, objects.back().argument.text, sources,
                                      options.unmatched, options.quiet, err);
    if (status != exit_success)
        return status;
    std::string error;
    if (options.padding) {
        // The mask starts from the white copy taken before painting, since output by now holds the
        // painted colours.
        host::Image coverage = white;
        painting.cover(coverage);
        // As after the plug-in's bake: what neither the painted faces nor
        // the padding reached is a gap.
        if (!pad_image(output, std::move(coverage), objects.back().object.mesh, options, error)) {
            err << "ovelline: " << error << '\n';
            return exit_bake_failed;
        }
    }
    if (!formats::write_targa(options.output, output, error)) {
        err << "ovelline: " << as_output_named(error) << '\n';
        return exit_bake_failed;
    }
    return exit_success;
}

int paint_after_plugin(const BakeOptions &options, const std::string &output_name,
                       const std::vector<LoadedObject> &objects, const std::vector<UnmatchedSource> &sources,
                       host::Image &baked, UnmatchedPainting &painting, std::ostream &err) {
    int status = exit_success;
    // An exception leaves the plug-in's file on disk, as painting is given the image in memory and
    // not the file; a failing status below deletes the file instead.
    try {
        status = painting.paint(baked, objects.back().object.mesh, objects.back().argument.text, sources,
                                options.unmatched, options.quiet, err);
    } catch (const std::exception &error) {
        const bool out_of_memory = dynamic_cast<const std::bad_alloc *>(&error) != nullptr;
        err << "ovelline: closest-surface painting failed: " << (out_of_memory ? "out of memory" : error.what())
            << "\novelline: " << output_name << " holds the plug-in's bake without the faces that have no partner\n";
        return exit_bake_failed;
    }
    if (status != exit_success) {
        // The error_code overload keeps a failed removal from throwing, so the caller still gets
        // the painter's status.
        std::error_code ignored;
        fs::remove(options.output, ignored);
        return status;
    }
    return exit_success;
}

} // namespace pipeline
