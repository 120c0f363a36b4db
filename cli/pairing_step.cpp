/*
 * Works out, before the bake, how the destination's faces pair with each source's and what to tell
 * the user. Sorted mode only checks the pairing and collects warnings. Matched mode matches every
 * source and builds rearranged meshes when plain pairing falls short for any of them. plugin_mesh
 * then picks between those and the loaded meshes. The objects list holds the sources first and the
 * destination last, so it must not be empty.
 */
#include "cli/pairing_step.h"

#include "matching/match_report.h"
#include "matching/sorted_pairing.h"

namespace cli {
namespace {

std::vector<std::string> sorted_pairing_warnings(const std::vector<LoadedObject> &objects) {
    std::vector<std::string> lines;
    const LoadedObject &destination = objects.back();
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
        const auto report = matching::check_surface_pairing(destination.object.mesh, objects[i].object.mesh);
        for (const std::string &warning :
             matching::pairing_warnings(report, destination.argument.text, objects[i].argument.text))
            lines.push_back(warning);
    }
    return lines;
}

} // namespace

PairingPlan plan_pairing(const std::vector<LoadedObject> &objects, PairingMode mode, bool closest_surface,
                         const matching::PoseRequest &pose) {
    PairingPlan plan;
    if (mode == PairingMode::sorted) {
        plan.lines = sorted_pairing_warnings(objects);
        // Any warning at all counts as faces left over in this mode.
        plan.faces_left = !plan.lines.empty();
        return plan;
    }

    const host::Mesh &destination = objects.back().object.mesh;
    std::vector<const host::Mesh *> sources;
    bool all_plain = true;
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
        sources.push_back(&objects[i].object.mesh);
        plan.matches.push_back(matching::match_meshes(destination, objects[i].object.mesh, pose));
        all_plain = all_plain && plan.matches.back().plain_pairing_complete;
        for (const std::string &warning :
             matching::pose_warnings(plan.matches.back(), objects.back().argument.text, objects[i].argument.text))
            plan.warnings.push_back(warning);
    }
    // Plain pairing suffices for every source, so meshes stays unset and plugin_mesh returns the
    // loaded ones. Pose warnings gathered above are still in the plan.
    if (all_plain)
        return plan;

    const std::size_t faces = destination.faces.size();
    for (std::size_t i = 0; i < plan.matches.size(); ++i)
        plan.lines.push_back(matching::match_summary(plan.matches[i], faces, objects.back().argument.text,
                                                     objects[i].argument.text, closest_surface));
    plan.meshes = matching::plugin_meshes(destination, sources, plan.matches);
    // Counts faces that at least one source pairs but that were not handed over. With two sources,
    // a face paired only by the first and not handed adds one, however many sources pair it.
    std::size_t paired_by_some = 0;
    for (std::size_t f = 0; f < faces; ++f) {
        bool any = false;
        for (const auto &match : plan.matches)
            any = any || match.faces.paired[f];
        paired_by_some += any && !plan.meshes->handed[f];
    }
    if (paired_by_some > 0)
        plan.lines.push_back(std::to_string(paired_by_some) + " faces that not every source pairs alike " +
                             (closest_surface ? "are painted from the closest surface" : "stay unpainted"));
    plan.faces_left = plan.meshes->handed_faces < faces;
    // A destination without faces is not reported as a failure to pair.
    plan.nothing_paired = faces > 0 && plan.meshes->handed_faces == 0;
    return plan;
}

// The index i is the position in objects. The reference points into plan or objects, so both must
// outlive its use.
const host::Mesh &plugin_mesh(const PairingPlan &plan, const std::vector<LoadedObject> &objects, std::size_t i) {
    if (!plan.meshes)
        return objects[i].object.mesh;
    return i + 1 == objects.size() ? plan.meshes->destination : plan.meshes->sources[i];
}

} // namespace cli
