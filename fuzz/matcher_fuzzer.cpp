// The matcher on pairs of meshes made from the input: a destination, and a
// source made from it by a turn, a mirror, a scale, a move, faces in another
// order, corners rotated or reversed, quads split, and then some corners
// moved a little or a lot, and perhaps turned by any angle. Whatever it
// pairs, every paired corner must lie where its partner lies (the same point
// of the snapping grid, up to the one step its rounding rule allows, or within
// the tolerance of a general turn), and what it reports must be consistent.
#include "matching/mesh_match.h"
#include "matching/plugin_meshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    float coordinate() {
        // Now and then any float at all (NaN, infinities, huge), else a
        // small grid value, so that the shapes meet the snapping grid.
        if (byte() % 16 == 0) {
            float value;
            std::uint8_t raw[4] = {byte(), byte(), byte(), byte()};
            std::memcpy(&value, raw, 4);
            return value;
        }
        const auto high = static_cast<std::int8_t>(byte());
        return static_cast<float>(high) + static_cast<float>(byte()) / 256.0f;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_, at_ = 0;
};

host::Mesh destination_mesh(Bytes &in) {
    host::Mesh mesh;
    mesh.name = "destination";
    const int vertices = 3 + in.byte() % 30;
    for (int i = 0; i < vertices; ++i)
        mesh.vertices.push_back({in.coordinate(), in.coordinate(), in.coordinate()});
    const int faces = 1 + in.byte() % 24;
    for (int f = 0; f < faces; ++f) {
        host::Face face;
        const int corners = 3 + in.byte() % 3;
        for (int c = 0; c < corners; ++c) {
            host::Corner corner;
            corner.vertex = in.byte() % vertices;
            corner.tx = static_cast<float>(in.byte()) / 255.0f;
            corner.ty = static_cast<float>(in.byte()) / 255.0f;
            face.corners.push_back(corner);
        }
        mesh.faces.push_back(face);
    }
    return mesh;
}

host::Mesh source_mesh(const host::Mesh &destination, Bytes &in) {
    static const double scales[] = {1.0, 0.01, 100.0, 2.54, 1.0 / 2.54, 0.3048, 3.0};
    std::array<int, 3> axis{0, 1, 2};
    for (int k = in.byte() % 6; k > 0; --k)
        std::next_permutation(axis.begin(), axis.end());
    const int signs = in.byte();
    const double scale = scales[in.byte() % 7];
    const std::array<float, 3> offset{in.coordinate(), in.coordinate(), in.coordinate()};

    host::Mesh mesh;
    mesh.name = "source";
    for (const auto &p : destination.vertices) {
        std::array<float, 3> q;
        for (int i = 0; i < 3; ++i)
            q[i] = static_cast<float>(offset[i] + scale * ((signs >> i) & 1 ? -1 : 1) * p[axis[i]]);
        mesh.vertices.push_back(q);
    }
    const std::uint8_t order = in.byte();
    for (std::size_t f = 0; f < destination.faces.size(); ++f) {
        host::Face face = destination.faces[(order & 1) ? destination.faces.size() - 1 - f : f];
        std::rotate(face.corners.begin(), face.corners.begin() + in.byte() % face.corners.size(), face.corners.end());
        if (order & 2)
            std::reverse(face.corners.begin(), face.corners.end());
        if ((order & 4) && face.corners.size() == 4) {
            host::Face second = face;
            second.corners = {face.corners[0], face.corners[2], face.corners[3]};
            face.corners.pop_back();
            mesh.faces.push_back(second);
        }
        mesh.faces.push_back(face);
    }
    // A few corners moved, some by less than a grid step, some far.
    for (int moves = in.byte() % 4; moves > 0; --moves) {
        auto &v = mesh.vertices[in.byte() % mesh.vertices.size()];
        const float by = in.byte() % 2 ? 0.00002f * static_cast<float>(in.byte()) : static_cast<float>(in.byte());
        v[in.byte() % 3] += by;
    }
    // Now and then turned by any angle about a slanted axis as well, for the
    // matcher's search of general turns.
    if (in.byte() % 4 == 3) {
        const double pi = 3.14159265358979323846;
        const double angle = in.byte() * 2.0 * pi / 256.0;
        double x = in.byte() - 127.5, y = in.byte() - 127.5, z = in.byte() - 127.5;
        const double l = std::sqrt(x * x + y * y + z * z);
        x /= l, y /= l, z /= l;
        const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;
        const double m[3][3] = {{c + x * x * k, x * y * k - z * s, x * z * k + y * s},
                                {y * x * k + z * s, c + y * y * k, y * z * k - x * s},
                                {z * x * k - y * s, z * y * k + x * s, c + z * z * k}};
        for (auto &v : mesh.vertices) {
            const std::array<double, 3> p{v[0], v[1], v[2]};
            for (int i = 0; i < 3; ++i)
                v[i] = static_cast<float>(m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2]);
        }
    }
    return mesh;
}

// Says which invariant broke, for the one who reads the crash.
[[noreturn]] void broken(const char *what) {
    std::fprintf(stderr, "matcher_fuzzer: %s\n", what);
    __builtin_trap();
}

double snapped_offset(double value) { return std::floor(value * 10000.0 + 0.5); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Bytes in(data, size);
    const host::Mesh destination = destination_mesh(in);
    const host::Mesh source = source_mesh(destination, in);
    const matching::MeshMatch match = matching::match_meshes(destination, source);
    const matching::FaceMatches &faces = match.faces;

    if (faces.paired.size() != destination.faces.size())
        broken("a paired flag for every destination face");
    std::size_t paired = 0;
    for (std::uint8_t flag : faces.paired)
        paired += flag != 0;
    if (paired != faces.paired_faces)
        broken("paired_faces counts the flags");

    const std::array<float, 3> source_centre = matching::mesh_centre(source);
    for (const matching::MatchedPart &part : faces.parts) {
        if (part.destination_face >= destination.faces.size() || part.source_face >= source.faces.size() ||
            part.corners < 3 || part.first + part.corners > faces.destination_corners.size() ||
            part.first + part.corners > faces.source_corners.size() || !faces.paired[part.destination_face])
            broken("a part names faces and corners that exist, of a paired face");
        const host::Face &d = destination.faces[part.destination_face];
        if (!faces.source_corner_faces.empty() && faces.source_corner_faces.size() != faces.source_corners.size())
            broken("a source face for every paired corner, or for none");
        for (std::uint32_t k = 0; k < part.corners; ++k) {
            if (matching::source_face_of_corner(faces, part, k) >= source.faces.size())
                broken("a part's corners are corners of its faces");
            const host::Face &s = source.faces[matching::source_face_of_corner(faces, part, k)];
            const std::uint32_t dc = faces.destination_corners[part.first + k];
            const std::uint32_t sc = faces.source_corners[part.first + k];
            if (dc >= d.corners.size() || sc >= s.corners.size())
                broken("a part's corners are corners of its faces");
            const auto &p = destination.vertices[static_cast<std::size_t>(d.corners[dc].vertex)];
            const auto &q = source.vertices[static_cast<std::size_t>(s.corners[sc].vertex)];
            if (match.tolerance > 0.0) {
                // Turned by other than quarter turns: within the tolerance the
                // match paired its positions by.
                double squared = 0.0;
                for (int i = 0; i < 3; ++i) {
                    const double d = match.placement.centred(p, i) - (static_cast<double>(q[i]) - source_centre[i]);
                    squared += d * d;
                }
                // A destination vertex takes the position of the source vertex
                // it lands on; the source face's corner may be another vertex
                // of that position, anywhere in the same grid cell.
                const double same_cell = std::sqrt(3.0) * 1e-4 * (1.0 + 1e-6);
                if (!(std::sqrt(squared) <= match.tolerance * (1.0 + 1e-9) + same_cell))
                    broken("paired corners lie within the tolerance");
                continue;
            }
            for (int i = 0; i < 3; ++i) {
                // Both on the grid, around the source's centre: the same step,
                // or the next one where a value lies on a half step; far out,
                // where a float's own steps are coarser, within its rounding.
                const double from_destination = snapped_offset(match.placement.centred(p, i));
                const double from_source = snapped_offset(static_cast<double>(q[i]) - source_centre[i]);
                const double allowed = 1.0 + 4e-7 * std::max(std::fabs(from_destination), std::fabs(from_source));
                // Infinities pair only with the same infinity.
                if (from_destination != from_source && !(std::fabs(from_destination - from_source) <= allowed)) {
                    std::fprintf(stderr, "axis %d: %.9g on the grid from the destination, %.9g from the source\n", i,
                                 from_destination, from_source);
                    broken("paired corners lie at the same point");
                }
            }
        }
    }

    // What the plug-in would be handed: copies with one face for every face.
    const std::vector<const host::Mesh *> sources{&source};
    const matching::PluginMeshes handed = matching::plugin_meshes(destination, sources, {match});
    if (handed.sources.size() != 1 || handed.sources[0].faces.size() != handed.destination.faces.size() ||
        handed.handed.size() != destination.faces.size())
        broken("the plug-in is handed one face for every face");
    return 0;
}
