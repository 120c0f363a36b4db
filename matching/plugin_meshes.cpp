/*
 * Rebuilds a destination mesh and its sources as meshes whose faces correspond index by index, one
 * face for each matched part. The matches are first turned into part ranges per destination face;
 * then each face goes to the run of the sources that cut it alike, either the main meshes or a
 * group made on first need. Within a run, a part and its source copies carry the same running
 * number as face normal. Sources and matches are parallel: matches[i] belongs to sources[i].
 */
#include "matching/plugin_meshes.h"

namespace matching {
namespace {

// parts of each destination face: begin[f] .. begin[f + 1].
std::vector<std::uint32_t> part_ranges(const FaceMatches &matches, std::size_t faces) {
    // Counts go one slot late so that the running sum turns them into start offsets: faces with 2,
    // 0 and 1 parts give 0, 2, 2, 3. The offsets index matches.parts directly, which holds only
    // while the parts are stored in order of destination face.
    std::vector<std::uint32_t> begin(faces + 1, 0);
    for (const MatchedPart &part : matches.parts)
        ++begin[part.destination_face + 1];
    for (std::size_t f = 0; f < faces; ++f)
        begin[f + 1] += begin[f];
    return begin;
}

// The caller has already checked that both sides have count parts. Parts must agree in sequence
// and in corner order, so the same polygon begun at another corner counts as different.
bool same_parts(const FaceMatches &a, std::uint32_t a_begin, const FaceMatches &b, std::uint32_t b_begin,
                std::uint32_t count) {
    for (std::uint32_t p = 0; p < count; ++p) {
        const MatchedPart &x = a.parts[a_begin + p], &y = b.parts[b_begin + p];
        if (x.corners != y.corners)
            return false;
        for (std::uint32_t k = 0; k < x.corners; ++k)
            if (a.destination_corners[x.first + k] != b.destination_corners[y.first + k])
                return false;
    }
    return true;
}

// Splits n so that both components stay exact and no two numbers collide: 16777217 gives (1, 1,
// 0).
std::array<float, 3> running_number(std::size_t n) {
    // Whole numbers below 2^24 are exact floats.
    return {static_cast<float>(n & 0xFFFFFF), static_cast<float>(n >> 24), 0.0f};
}

} // namespace

PluginMeshes plugin_meshes(const host::Mesh &destination, const std::vector<const host::Mesh *> &sources,
                           const std::vector<MeshMatch> &matches) {
    const std::size_t faces = destination.faces.size();
    std::vector<std::vector<std::uint32_t>> ranges;
    for (const MeshMatch &match : matches)
        ranges.push_back(part_ranges(match.faces, faces));

    PluginMeshes meshes;
    meshes.destination.name = destination.name;
    // Every copy on the destination's positions: they decide only the
    // plug-in's drawing order (by its sort), which is then the one the
    // destination as loaded gives, whatever frame the sources are in.
    meshes.destination.vertices = destination.vertices;
    meshes.sources.resize(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        meshes.sources[i].name = sources[i]->name;
        meshes.sources[i].vertices = meshes.destination.vertices;
    }
    // Sized before the early return, so that without matches both tables still have their full
    // shape, all zero.
    meshes.handed.assign(faces, 0);
    meshes.given.assign(sources.size(), std::vector<std::uint8_t>(faces, 0));
    if (matches.empty())
        return meshes;

    // The run each face goes to: the sources that hold it alike.
    std::vector<std::size_t> holders;
    std::vector<std::size_t> numbers(1, 0); // running number per run: all, then each group
    for (std::size_t f = 0; f < faces; ++f) {
        std::size_t first = matches.size();
        for (std::size_t i = 0; i < matches.size() && first == matches.size(); ++i)
            if (ranges[i][f + 1] > ranges[i][f])
                first = i;
        // No source holds this face: it enters no run and its handed flag stays 0.
        if (first == matches.size())
            continue;
        const std::uint32_t begin = ranges[first][f], count = ranges[first][f + 1] - begin;
        holders.clear();
        // The first holder's cut decides. A source that cuts the face otherwise is left out, and
        // its given flag stays 0 for this face.
        for (std::size_t i = first; i < matches.size(); ++i)
            if (ranges[i][f + 1] - ranges[i][f] == count &&
                same_parts(matches[first].faces, begin, matches[i].faces, ranges[i][f], count))
                holders.push_back(i);

        host::Mesh *run_destination = &meshes.destination;
        std::vector<host::Mesh> *run_sources = &meshes.sources;
        std::size_t *number = &numbers[0];
        if (holders.size() < matches.size()) {
            std::size_t g = 0;
            // Holders are collected in ascending order, so equal sets compare equal as vectors.
            while (g < meshes.groups.size() && meshes.groups[g].members != holders)
                ++g;
            if (g == meshes.groups.size()) {
                SourceGroup group;
                group.members = holders;
                group.destination.name = destination.name;
                group.destination.vertices = destination.vertices;
                for (std::size_t i : holders) {
                    group.sources.emplace_back();
                    group.sources.back().name = sources[i]->name;
                    group.sources.back().vertices = destination.vertices;
                }
                meshes.groups.push_back(std::move(group));
                numbers.push_back(0);
            }
            ++meshes.groups[g].faces;
            // These pointers are taken after the push_backs above, which may move the groups and
            // the counters.
            run_destination = &meshes.groups[g].destination;
            run_sources = &meshes.groups[g].sources;
            number = &numbers[g + 1];
        }
        meshes.handed[f] = 1;
        ++meshes.handed_faces;
        for (std::size_t i : holders)
            meshes.given[i][f] = 1;
        const host::Face &face = destination.faces[f];
        // The number advances per part, not per face, and continues across the faces of a run.
        for (std::uint32_t p = 0; p < count; ++p, ++*number) {
            host::Face part;
            part.flags = face.flags;
            part.normal = running_number(*number);
            const MatchedPart &shape = matches[first].faces.parts[begin + p];
            for (std::uint32_t k = 0; k < shape.corners; ++k)
                part.corners.push_back(face.corners[matches[first].faces.destination_corners[shape.first + k]]);
            for (std::size_t h = 0; h < holders.size(); ++h) {
                const std::size_t i = holders[h];
                const FaceMatches &own = matches[i].faces;
                const MatchedPart &paired = own.parts[ranges[i][f] + p];
                // The copy keeps the destination's corners, flags and number; just the texture
                // coordinates and corner normals come from the source. same_parts has ensured that
                // paired.corners equals the copy's corner count.
                host::Face copy = part;
                for (std::uint32_t k = 0; k < paired.corners; ++k) {
                    // Looked up per corner, as the corners of one part may lie on different source
                    // faces.
                    const host::Face &source_face = sources[i]->faces[source_face_of_corner(own, paired, k)];
                    const host::Corner &from = source_face.corners[own.source_corners[paired.first + k]];
                    copy.corners[k].tx = from.tx;
                    copy.corners[k].ty = from.ty;
                    copy.corners[k].normal = from.normal;
                }
                // In the run of all sources holders[h] is h.
                (*run_sources)[holders.size() < matches.size() ? h : i].faces.push_back(std::move(copy));
            }
            // Moved last, since the copies above are made from it.
            run_destination->faces.push_back(std::move(part));
        }
    }
    return meshes;
}

} // namespace matching
