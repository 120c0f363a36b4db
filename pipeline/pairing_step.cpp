/*
 * Matches the destination, the last of the objects, against each source before it and records in a
 * PairingPlan what the plug-in is to be given. In sorted mode there are just warnings to collect.
 * Otherwise each source is matched in turn, and if one of them does not pair completely as loaded,
 * meshes of the matched parts are built for all. plugin_mesh then reads the plan, and has to be
 * given the same objects in the same order.
 */
#include "pipeline/pairing_step.h"

#include "matching/match_report.h"
#include "matching/placement.h"
#include "matching/sorted_pairing.h"

namespace pipeline {
namespace {

// Checks the destination against one source at a time and gathers the warnings in source order; an
// empty result means there was nothing to warn of.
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

std::string faces_text(std::size_t count) { return std::to_string(count) + (count == 1 ? " face" : " faces"); }

// Sources that each hold part of the destination: what each gives, and
// what none of them gives.
std::vector<std::string> shared_destination_lines(const std::vector<LoadedObject> &objects,
                                                  const std::vector<matching::MeshMatch> &matches,
                                                  const matching::PluginMeshes &meshes, bool closest_surface) {
    std::vector<std::string> lines;
    const std::string &destination = objects.back().argument.text;
    const std::size_t faces = meshes.handed.size();
    for (std::size_t i = 0; i < matches.size(); ++i) {
        std::size_t given = 0;
        for (std::uint8_t g : meshes.given[i])
            given += g;
        std::string line = "paired " + std::to_string(given) + " of " + std::to_string(faces) + " faces of " +
                           destination + " with " + objects[i].argument.text;
        const std::string placement = matching::placement_text(matches[i].placement);
        if (!placement.empty())
            line += " " + placement;
        // The test keeps the unsigned difference from wrapping: with 120 paired and 100 given, the
        // line says 20 more.
        if (matches[i].faces.paired_faces > given)
            line += " (" + std::to_string(matches[i].faces.paired_faces - given) +
                    " more paired otherwise cut than in an earlier source, which gives them)";
        lines.push_back(line);
    }
    // With 190 of 200 faces handed over, left is 10 and the total reads 190 of 200; with left 0 it
    // reads all 200.
    const std::size_t left = faces - meshes.handed_faces;
    std::string total = std::to_string(matches.size()) + " sources together give " + (left == 0 ? "all " : "") +
                        std::to_string(meshes.handed_faces) + (left == 0 ? "" : " of " + std::to_string(faces)) +
                        " faces of " + destination + " their partners";
    std::size_t shared = 0;
    for (std::size_t f = 0; f < faces; ++f) {
        std::size_t holders = 0;
        for (const auto &given : meshes.given)
            holders += given[f];
        // The comparison adds 0 or 1, so a face held by three sources counts once.
        shared += holders > 1;
    }
    if (shared > 0)
        total += "; " + faces_text(shared) + " that several hold blend" + (shared == 1 ? "s" : "") + " in their order";
    if (left > 0)
        total += "; " + faces_text(left) + (left == 1 ? " has" : " have") + " a partner in none and " +
                 (closest_surface
                      ? (left == 1 ? "is painted from the closest surface" : "are painted from the closest surface")
                      : (left == 1 ? "stays unpainted" : "stay unpainted"));
    lines.push_back(total);
    return lines;
}

} // namespace

PairingPlan plan_pairing(const std::vector<LoadedObject> &objects, PairingMode mode, bool closest_surface,
                         const matching::PoseRequest &pose, unsigned threads) {
    PairingPlan plan;
    // meshes and matches stay empty here, so plugin_mesh gives the objects as loaded; a single
    // warning sets faces_left.
    if (mode == PairingMode::sorted) {
        plan.lines = sorted_pairing_warnings(objects);
        plan.faces_left = !plan.lines.empty();
        return plan;
    }

    const host::Mesh &destination = objects.back().object.mesh;
    std::vector<const host::Mesh *> sources;
    bool all_plain = true;
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
        sources.push_back(&objects[i].object.mesh);
        // Pushed in source order, so that matches[i] belongs to objects[i] here and in the report
        // lines.
        plan.matches.push_back(matching::match_meshes(destination, objects[i].object.mesh, pose, objects.size() - 1, threads));
        all_plain = all_plain && plan.matches.back().plain_pairing_complete;
        for (const std::string &warning :
             matching::pose_warnings(plan.matches.back(), objects.back().argument.text, objects[i].argument.text))
            plan.warnings.push_back(warning);
    }
    // Warnings gathered above are kept on this return too, though meshes and lines stay empty.
    if (all_plain)
        return plan;

    const std::size_t faces = destination.faces.size();
    plan.meshes = matching::plugin_meshes(destination, sources, plan.matches);
    // Groups decide the wording: without them each source gets its own summary, with them the
    // sources are also counted together.
    if (plan.meshes->groups.empty()) {
        for (std::size_t i = 0; i < plan.matches.size(); ++i)
            plan.lines.push_back(matching::match_summary(plan.matches[i], faces, objects.back().argument.text,
                                                         objects[i].argument.text, closest_surface));
    } else {
        plan.lines = shared_destination_lines(objects, plan.matches, *plan.meshes, closest_surface);
    }
    plan.faces_left = plan.meshes->handed_faces < faces;
    // A destination without faces does not count as unpaired.
    plan.nothing_paired = faces > 0 && plan.meshes->handed_faces == 0;
    return plan;
}

// The reference points into plan or objects, so both must outlive its use. With three objects and
// meshes set, 0 and 1 give the sources and 2 the destination.
const host::Mesh &plugin_mesh(const PairingPlan &plan, const std::vector<LoadedObject> &objects, std::size_t i) {
    if (!plan.meshes)
        return objects[i].object.mesh;
    return i + 1 == objects.size() ? plan.meshes->destination : plan.meshes->sources[i];
}

} // namespace pipeline
