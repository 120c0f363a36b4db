// How long the matcher takes on large meshes, and how much memory it holds:
// two versions of a generated mesh (about a million triangles by default)
// in several exporters' variants, turns by any angle among them. Prints the
// median of the runs, the peak memory above the meshes, and per face. Not a
// timed test: run by hand.
//
//   matching_bench [--triangles 1000000] [--runs 5] [--only TEXT]   (TEXT: part of the variants' names)
#include "bench/mesh_generators.h"
#include "bench/mesh_variants.h"
#include "matching/mesh_match.h"
#include "matching/plugin_meshes.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Position = std::array<float, 3>;

// The process's peak resident memory, which Linux gives in kilobytes. It is a high-water mark that
// never falls, so the difference of two readings is how far the peak rose between them.
long peak_kilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One row of the table: the name is both its label and what --only searches; change edits the
// source mesh in place.
struct Variant {
    const char *name;
    std::function<void(host::Mesh &)> change;
};

// Merges two triangles where the second starts at the first one's first corner and goes on to its
// third. For (5, 6, 16) and (5, 16, 15), the faces listed under vertex 5 include one whose second
// corner is 16, and its last corner completes the quad (5, 6, 16, 15).
host::Mesh as_quads(const host::Mesh &mesh) {
    // The generator's cells: (q0, q1, q2) and (q0, q2, q3).
    std::vector<std::size_t> second(mesh.vertices.size() * 2, mesh.faces.size());
    host::Mesh quads = mesh;
    quads.faces.clear();
    std::vector<long> key_first(mesh.vertices.size(), -1);
    std::vector<std::vector<std::pair<int, std::size_t>>> by_first(mesh.vertices.size());
    // Lists each face under its first corner's vertex, with its second corner's vertex as the key
    // to compare, so that a partner is found without searching the whole mesh.
    for (std::size_t f = 0; f < mesh.faces.size(); ++f)
        by_first[mesh.faces[f].corners[0].vertex].push_back({mesh.faces[f].corners[1].vertex, f});
    std::vector<bool> taken(mesh.faces.size(), false);
    // All second halves are marked before any quad is built: the faces are shuffled, so a second
    // half may be listed ahead of its first.
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const auto &c = mesh.faces[f].corners;
        for (auto [v, g] : by_first[c[0].vertex])
            if (v == c[2].vertex && g != f) {
                taken[g] = true;
                key_first[c[0].vertex] = static_cast<long>(f);
            }
    }
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (taken[f])
            continue;
        host::Face face = mesh.faces[f];
        const auto &c = face.corners;
        for (auto [v, g] : by_first[c[0].vertex])
            if (v == c[2].vertex && g != f) {
                // The added corner brings its own texture coordinates along. Stopping at the first
                // partner keeps the face at four corners.
                face.corners.push_back(mesh.faces[g].corners[2]);
                break;
            }
        // A face that found no partner goes through as the triangle it was.
        quads.faces.push_back(face);
    }
    return quads;
}

} // namespace

int main(int argc, char **argv) {
    long triangles = 1000000;
    int runs = 5;
    const char *only = "";
    // Options come as a name and a value, two arguments at a time; an unknown name is passed over
    // together with its value, and a last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--triangles"))
            triangles = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[i + 1]);
    }
    const bench::MeshSpec spec = bench::mesh_spec(bench::MeshShape::grid, triangles);
    // Both meshes have the same geometry; the layouts and the seeds of the face order differ, so
    // neither texture coordinates nor list positions tell which faces belong together.
    const host::Mesh destination = bench::make_mesh(spec, bench::UvLayout::uv_islands, 7);
    const host::Mesh original = bench::make_mesh(spec, bench::UvLayout::uv_whole, 8);
    const Variant variants[] = {
        {"as loaded (plain pairing complete)", [](host::Mesh &) {}},
        {"corner lists rotated",
         [](host::Mesh &m) {
             // (a, b, c) becomes (b, c, a): another first corner, the same winding.
             for (auto &f : m.faces)
                 std::rotate(f.corners.begin(), f.corners.begin() + 1, f.corners.end());
         }},
        {"Z-up, scaled by 100",
         [](host::Mesh &m) {
             // (1, 2, 3) becomes (100, -300, 200): a quarter turn about x, not a mirror. The right
             // side is complete before v is overwritten, so it reads only old coordinates.
             for (auto &v : m.vertices)
                 v = Position{v[0] * 100, -v[2] * 100, v[1] * 100};
         }},
        {"quads against triangles", [](host::Mesh &m) { m = as_quads(m); }},
        {"cells cut along their other diagonal",
         [](host::Mesh &m) {
             // Goes by way of the quads because a single triangle does not know its cell's fourth
             // corner.
             host::Mesh quads = as_quads(m);
             m.faces.clear();
             for (const host::Face &quad : quads.faces) {
                 if (quad.corners.size() != 4) {
                     m.faces.push_back(quad);
                     continue;
                 }
                 host::Face a = quad, b = quad;
                 // The cut now runs from corner 1 to corner 3 instead of from 0 to 2; both halves
                 // keep the quad's winding, and the cell still counts two faces.
                 a.corners = {quad.corners[1], quad.corners[2], quad.corners[3]};
                 b.corners = {quad.corners[1], quad.corners[3], quad.corners[0]};
                 m.faces.push_back(a);
                 m.faces.push_back(b);
             }
         }},
        {"a vertex pulled past the box", [](host::Mesh &m) { mesh_variants::pull_out_extreme_vertex(m); }},
        {"Z-up, scaled by 100, a vertex pulled past the box",
         [](host::Mesh &m) {
             mesh_variants::pull_out_extreme_vertex(m);
             for (auto &v : m.vertices)
                 v = Position{v[0] * 100, -v[2] * 100, v[1] * 100};
         }},
        {"turned 30 degrees about z",
         [](host::Mesh &m) {
             // Thirty degrees is no quarter turn, so no exchange of axes and signs undoes it.
             m = mesh_variants::turned(m, mesh_variants::turn_about({0, 0, 1}, 30));
         }},
        {"a random turn, scaled by 2.54",
         [](host::Mesh &m) { m = mesh_variants::turned(m, mesh_variants::random_turn(7), 2.54); }},
        {"a random turn mirrored, six decimals",
         [](host::Mesh &m) {
             // Rounding to six decimals moves a coordinate by up to 0.0000005, besides what
             // storing it as a float loses.
             m = mesh_variants::turned(m, mesh_variants::mirrored_x(mesh_variants::random_turn(7)), 1.0, {}, 6);
         }},
    };
    std::printf("destination: %zu faces, %zu vertices; %d runs, median\n\n", destination.faces.size(),
                destination.vertices.size(), runs);
    std::printf(
        "| source | faces | paired | match ms | plug-in meshes ms | peak MB above the meshes | bytes per face |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Variant &variant : variants) {
        // Any part of the name will do, in matching case: "scaled" picks three of the variants.
        if (!std::strstr(variant.name, only))
            continue;
        // A fresh copy for each variant, since change edits it in place. It is made before the
        // fork, so the child's first memory reading already counts it.
        host::Mesh source = original;
        variant.change(source);
        // Text still waiting in the buffer would be copied into the child and printed a second
        // time when the child flushes.
        std::fflush(stdout);
        // Each variant in a child, so that its peak memory is its own.
        const pid_t child = fork();
        if (child == 0) {
            const long before = peak_kilobytes();
            std::vector<double> match_ms, build_ms;
            std::size_t paired = 0;
            for (int run = 0; run < runs; ++run) {
                const auto start = std::chrono::steady_clock::now();
                const matching::MeshMatch match = matching::match_meshes(destination, source);
                const auto matched = std::chrono::steady_clock::now();
                std::size_t handed = 0;
                // When the plain pairing is complete no plug-in meshes are built, and that column
                // shows next to nothing.
                if (!match.plain_pairing_complete)
                    handed = matching::plugin_meshes(destination, {&source}, {match}).handed_faces;
                const auto built = std::chrono::steady_clock::now();
                paired = match.faces.paired_faces + 0 * handed;
                match_ms.push_back(std::chrono::duration<double, std::milli>(matched - start).count());
                build_ms.push_back(std::chrono::duration<double, std::milli>(built - matched).count());
            }
            // The middle element is the median: index 2 of 5 runs, and the upper of the two middle
            // ones for an even number. The columns are sorted apart, so their medians may come
            // from different runs.
            std::sort(match_ms.begin(), match_ms.end());
            std::sort(build_ms.begin(), build_ms.end());
            // The rise of the peak over all runs, matching and plug-in meshes together. A rise of
            // 200000 kilobytes is 204800000 bytes, printed as 205 MB (of a million bytes), and it
            // is shared out over the destination's faces, not the source's.
            const double extra = static_cast<double>(peak_kilobytes() - before) * 1024.0;
            std::printf("| %s | %zu | %zu | %.0f | %.0f | %.0f | %.0f |\n", variant.name, source.faces.size(), paired,
                        match_ms[match_ms.size() / 2], build_ms[build_ms.size() / 2], extra / 1e6,
                        extra / static_cast<double>(destination.faces.size()));
            // _exit does not flush the standard streams, so the row would be lost without this. It
            // also ends the child here, before it could go on to the next variant itself.
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        // Waiting here runs the variants one after another, so they do not compete for cores and
        // memory, and the rows keep their order.
        waitpid(child, &status, 0);
    }
    return 0;
}
