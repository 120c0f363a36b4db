/*
 * Scores how well a pose keeps the source's own numbering. order_agreement turns each sampled
 * vertex into a source position and each sampled face into a source face, then takes the lesser of
 * a neighbour test and concordance over those partners. The positions passed in must already be
 * looked up under the pose, and SourceVertices must be built from the same PositionIndex, as
 * position numbers mean nothing outside their own index.
 */
#include "matching/pose_choice.h"

#include <algorithm>

namespace matching {
namespace {

// Pairs (a, b) with a before b and a > b, counted while values is sorted.
std::uint64_t inversions(std::vector<std::uint32_t> &values, std::vector<std::uint32_t> &scratch, std::size_t from,
                         std::size_t to) {
    if (to - from < 2)
        return 0;
    // A merge sort: each half is sorted and counted by itself first, so the merge below only has
    // to count pairs with one value in each half.
    const std::size_t middle = from + (to - from) / 2;
    std::uint64_t count = inversions(values, scratch, from, middle) + inversions(values, scratch, middle, to);
    std::size_t a = from, b = middle, out = from;
    while (a < middle && b < to) {
        // Strictly less, so that of two equal values the left one goes first and the pair is not
        // counted as inverted.
        if (values[b] < values[a]) {
            // The left half is sorted, so everything still waiting in it is greater than
            // values[b]. Merging {2, 5} with {3} places 2, then 3 passes the one value 5: one
            // inversion.
            count += middle - a;
            scratch[out++] = values[b++];
        } else {
            scratch[out++] = values[a++];
        }
    }
    while (a < middle)
        scratch[out++] = values[a++];
    while (b < to)
        scratch[out++] = values[b++];
    // The caller's merge reads values, not scratch, so the sorted range has to be copied back.
    std::copy(scratch.begin() + static_cast<std::ptrdiff_t>(from), scratch.begin() + static_cast<std::ptrdiff_t>(to),
              values.begin() + static_cast<std::ptrdiff_t>(from));
    return count;
}

// The first source face with the same corners as destination face f in any
// rotation and direction, or no_position.
std::uint32_t whole_partner(const host::Mesh &destination, std::uint32_t f, const std::vector<std::uint32_t> &positions,
                            const SourceFaces &source, std::vector<std::uint32_t> &ids) {
    const auto &corners = destination.faces[f].corners;
    ids.resize(corners.size());
    for (std::size_t k = 0; k < corners.size(); ++k) {
        ids[k] = positions[static_cast<std::size_t>(corners[k].vertex)];
        // One unpaired corner rules out the whole face, since its cycle of positions would be
        // incomplete.
        if (ids[k] == no_position)
            return no_position;
    }
    const CycleStart start = canonical_start(ids.data(), ids.size());
    const std::uint64_t hash = cycle_hash(ids.data(), ids.size(), start);
    // The hash only proposes candidates; the cycles themselves are compared because different ones
    // may share a hash. same_cycle takes one length for both, so the corner counts must agree
    // first.
    for (std::uint32_t g = source.first_with_hash(hash); g != no_position; g = source.next_with_hash(g))
        if (source.corner_count(g) == ids.size() &&
            same_cycle(ids.data(), start, source.ids(g), source.start(g), ids.size()))
            return g;
    return no_position;
}

// A zero whole gives 0, so a pose without any paired neighbours scores as keeping no order.
double share(std::size_t part, std::size_t whole) {
    return whole ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

} // namespace

double concordance(std::vector<std::uint32_t> values) {
    // no_position is the largest 32-bit value and would otherwise count as a partner beyond all
    // the others.
    values.erase(std::remove(values.begin(), values.end(), no_position), values.end());
    const std::uint64_t n = values.size();
    if (n < 2)
        return 0.0;
    std::vector<std::uint32_t> scratch(values.size());
    const std::uint64_t inverted = inversions(values, scratch, 0, values.size());
    // values is sorted now: equal values neither keep nor break the order.
    std::uint64_t equal = 0;
    // A run of m equal values holds m * (m - 1) / 2 pairs; j stops at the start of the next run.
    for (std::size_t i = 0, j = 0; i < values.size(); i = j) {
        while (j < values.size() && values[j] == values[i])
            ++j;
        equal += static_cast<std::uint64_t>(j - i) * (j - i - 1) / 2;
    }
    // For {3, 1, 2, 2} there are 6 pairs, 1 of them equal and 3 inverted, so the result is (5 - 3)
    // / 5 = 0.4.
    const std::uint64_t comparable = n * (n - 1) / 2 - equal;
    return comparable ? static_cast<double>(comparable - inverted) / static_cast<double>(comparable) : 0.0;
}

std::vector<std::uint32_t> sampled_vertex_pairs(const host::Mesh &destination, std::size_t pairs) {
    std::vector<std::uint32_t> firsts;
    const std::size_t count = destination.vertices.size();
    if (count < 2 || pairs == 0)
        return firsts;
    // Rounded down, so the walk yields enough samples and the size test cuts any surplus: 10
    // vertices and 3 pairs give step 3 and the firsts 0, 3, 6. The bound i + 1 < count keeps the
    // second vertex of each pair valid.
    const std::size_t step = std::max<std::size_t>(1, (count - 1) / pairs);
    for (std::size_t i = 0; i + 1 < count && firsts.size() < pairs; i += step)
        firsts.push_back(static_cast<std::uint32_t>(i));
    return firsts;
}

SourceVertices::SourceVertices(const host::Mesh &source, const PositionIndex &index)
    : offsets_(index.position_count() + 1, 0), source_vertex_count_(source.vertices.size()) {
    // Counts go one place further on, so that the running sum turns them into start offsets.
    // Vertices at positions 0, 1, 0 give offsets {0, 2, 1}, then {0, 2, 3}, and vertices_ becomes
    // {0, 2, 1}.
    for (std::size_t v = 0; v < source.vertices.size(); ++v)
        if (index.source_position(v) != no_position)
            ++offsets_[index.source_position(v) + 1];
    for (std::size_t p = 1; p < offsets_.size(); ++p)
        offsets_[p] += offsets_[p - 1];
    vertices_.resize(offsets_.back());
    // Write cursors, copied so that offsets_ keeps the starts; each group ends up in ascending
    // vertex order.
    std::vector<std::uint32_t> next(offsets_.begin(), offsets_.end() - 1);
    for (std::size_t v = 0; v < source.vertices.size(); ++v)
        if (index.source_position(v) != no_position)
            vertices_[next[index.source_position(v)]++] = static_cast<std::uint32_t>(v);
}

// Not range checked: the caller must rule out no_position first, as order_agreement does. The
// pointer goes into vertices_ and is valid only while this object lives.
const std::uint32_t *SourceVertices::at(std::uint32_t position, std::size_t &count) const {
    count = offsets_[position + 1] - offsets_[position];
    return vertices_.data() + offsets_[position];
}

OrderAgreement order_agreement(const host::Mesh &destination, const std::vector<std::uint32_t> &vertex_pairs,
                               const std::vector<std::uint32_t> &face_pairs,
                               const std::vector<std::uint32_t> &positions, const PositionIndex &index,
                               const SourceVertices &source_vertices, const SourceFaces &source_faces) {
    OrderAgreement agreement;
    // Vertices: is the partner of i + 1 the source vertex after a partner of i?
    std::vector<std::uint32_t> partners;
    std::size_t pairs = 0, kept = 0;
    for (std::uint32_t i : vertex_pairs) {
        const std::uint32_t p = positions[i], q = positions[i + 1];
        // Recorded before the skip below, so that a vertex whose neighbour is unpaired still
        // counts in the concordance.
        partners.push_back(p);
        if (p == no_position || q == no_position)
            continue;
        ++pairs;
        std::size_t count = 0;
        const std::uint32_t *at = source_vertices.at(p, count);
        // Several source vertices may share position p; it is enough that one of them is followed
        // by a vertex at q, and the break counts the pair once.
        for (std::size_t k = 0; k < count; ++k)
            if (at[k] + std::size_t{1} < source_vertices.source_vertex_count() &&
                index.source_position(at[k] + std::size_t{1}) == q) {
                ++kept;
                break;
            }
    }
    // Position numbers follow the source's vertex order (each the number of
    // the first vertex there), so their order is the vertices' order.
    agreement.vertices = std::min(share(kept, pairs), concordance(partners));

    std::vector<std::uint32_t> ids, faces;
    pairs = kept = 0;
    for (std::uint32_t f : face_pairs) {
        const std::uint32_t g = whole_partner(destination, f, positions, source_faces, ids);
        faces.push_back(g);
        // The last face has no next one to compare with, though its partner is already in the list
        // for concordance.
        if (g == no_position || f + std::size_t{1} >= destination.faces.size())
            continue;
        const std::uint32_t h = whole_partner(destination, f + 1, positions, source_faces, ids);
        if (h == no_position)
            continue;
        ++pairs;
        // g is below no_position here, so g + 1 cannot wrap round to 0.
        kept += h == g + 1;
    }
    agreement.faces = std::min(share(kept, pairs), concordance(faces));
    return agreement;
}

} // namespace matching
