/*
 * Builds a bake's summary from the loaded objects and the pairing plan. begin_summary creates the
 * record; add_output then appends one written file at a time to it. Call add_output once the file
 * is complete, because its size is read from disk at that moment.
 */
#include "cli/summary_record.h"

#include "matching/placement.h"

#include <filesystem>
#include <system_error>

namespace cli {
namespace {

finishing::ObjectSummary object_summary(const LoadedObject &loaded) {
    finishing::ObjectSummary summary;
    summary.argument = loaded.argument.text;
    summary.model = loaded.argument.model;
    summary.name = loaded.object.mesh.name;
    summary.texture = loaded.texture_file;
    if (loaded.image)
        summary.texture_shape = {loaded.image->width, loaded.image->height, loaded.image->depth};
    summary.faces = loaded.object.mesh.faces.size();
    return summary;
}

} // namespace

// The last object is the destination and those before it are the sources, so objects must not be
// empty: back() on an empty vector is undefined.
finishing::BakeSummary begin_summary(const std::vector<LoadedObject> &objects, const PairingPlan &pairing) {
    using finishing::FacePainting;
    finishing::BakeSummary summary;
    summary.destination = object_summary(objects.back());
    const std::size_t faces = summary.destination.faces;
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
        finishing::SourceSummary source;
        source.object = object_summary(objects[i]);
        source.destination_faces.assign(faces, FacePainting::paired);
        if (i < pairing.matches.size()) {
            const matching::Placement &placement = pairing.matches[i].placement;
            source.placement.axis = placement.axis;
            source.placement.sign = placement.sign;
            source.placement.scale = placement.scale;
            source.transform = matching::placement_text(placement);
            if (pairing.meshes) {
                const FacePainting handed =
                    placement.turns_or_scales() ? FacePainting::transformed : FacePainting::paired;
                // Faces past the end of handed keep the paired value assigned above: with 6 faces
                // and handed {1, 0, 1, 1}, face 1 becomes unpainted and faces 4 and 5 stay paired.
                for (std::size_t f = 0; f < faces && f < pairing.meshes->handed.size(); ++f)
                    source.destination_faces[f] = pairing.meshes->handed[f] ? handed : FacePainting::unpainted;
            }
        }
        summary.sources.push_back(std::move(source));
    }
    return summary;
}

void add_output(finishing::BakeSummary &summary, const std::string &role, const std::string &path,
                const host::Image *image) {
    finishing::OutputSummary output;
    output.role = role;
    output.path = path;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // On failure this overload returns the largest uintmax_t instead of throwing, so an unreadable
    // size is recorded as 0.
    output.file_bytes = error ? 0 : size;
    if (image)
        output.image = {image->width, image->height, image->depth};
    summary.outputs.push_back(output);
}

} // namespace cli
