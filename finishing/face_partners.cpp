#include "finishing/face_partners.h"

#include "plugin/geometry_rules.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace finishing {
namespace {

// Every face's snapped corner coordinates, one run of floats per face.
struct FaceKeys {
    std::vector<float> values;
    std::vector<std::size_t> offsets; // face f is values[offsets[f]] up to values[offsets[f + 1]]
    std::vector<std::uint8_t> valid;  // 0 for a face with a corner naming a missing vertex

    std::size_t size(std::size_t f) const { return offsets[f + 1] - offsets[f]; }
    const float *of(std::size_t f) const { return values.data() + offsets[f]; }
};

FaceKeys face_keys(const host::Mesh &mesh) {
    const std::array<float, 3> centre = host::mesh_centre(mesh);
    FaceKeys keys;
    keys.offsets.reserve(mesh.faces.size() + 1);
    keys.offsets.push_back(0);
    keys.valid.reserve(mesh.faces.size());
    for (const host::Face &face : mesh.faces) {
        bool valid = true;
        for (const host::Corner &corner : face.corners) {
            if (corner.vertex < 0 || static_cast<std::size_t>(corner.vertex) >= mesh.vertices.size()) {
                valid = false;
                continue;
            }
            const auto &v = mesh.vertices[static_cast<std::size_t>(corner.vertex)];
            for (int i = 0; i < 3; ++i)
                keys.values.push_back(snap_coordinate(v[i], centre[i]));
        }
        keys.offsets.push_back(keys.values.size());
        keys.valid.push_back(valid);
    }
    return keys;
}

// Shorter runs first, then float by float in the plug-in's total order.
int compare(const FaceKeys &a, std::size_t i, const FaceKeys &b, std::size_t j) {
    if (a.size(i) != b.size(j))
        return a.size(i) < b.size(j) ? -1 : 1;
    const float *x = a.of(i), *y = b.of(j);
    for (std::size_t k = 0; k < a.size(i); ++k)
        if (const int order = compare_floats(x[k], y[k]))
            return order;
    return 0;
}

// FNV-1a over the floats' bits, with -0 taken as +0 and every NaN as one,
// so that faces compare() calls equal hash alike.
std::uint64_t hash_of(const FaceKeys &keys, std::size_t f) {
    std::uint64_t hash = 1469598103934665603ull ^ keys.size(f);
    const float *x = keys.of(f);
    for (std::size_t k = 0; k < keys.size(f); ++k) {
        float value = x[k] == 0.0f ? 0.0f : x[k];
        std::uint32_t bits;
        if (value != value)
            bits = 0x7fc00000u;
        else
            std::memcpy(&bits, &value, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
    }
    return hash;
}

} // namespace

std::vector<long> face_partners(const host::Mesh &destination, const host::Mesh &source) {
    const FaceKeys source_keys = face_keys(source), destination_keys = face_keys(destination);
    // Source faces by hash, in face order among equal hashes.
    std::vector<std::pair<std::uint64_t, std::size_t>> by_hash;
    by_hash.reserve(source.faces.size());
    for (std::size_t f = 0; f < source.faces.size(); ++f)
        if (source_keys.valid[f])
            by_hash.emplace_back(hash_of(source_keys, f), f);
    std::sort(by_hash.begin(), by_hash.end());
    std::vector<long> partners(destination.faces.size(), -1);
    for (std::size_t f = 0; f < destination.faces.size(); ++f) {
        if (!destination_keys.valid[f])
            continue;
        const std::uint64_t hash = hash_of(destination_keys, f);
        auto first = std::lower_bound(by_hash.begin(), by_hash.end(), std::make_pair(hash, std::size_t{0}));
        // The last source face of the same shape wins.
        for (auto candidate = first; candidate != by_hash.end() && candidate->first == hash; ++candidate)
            if (compare(destination_keys, f, source_keys, candidate->second) == 0)
                partners[f] = static_cast<long>(candidate->second);
    }
    return partners;
}

} // namespace finishing
