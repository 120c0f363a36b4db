// How long the matcher takes when the meshes hold many copies of one face:
// destination and source each of n identical triangles, which pair in file
// order, and a destination of 2n copies of which only n find a partner (the
// rest search the source's faces at their corners). Prints the median of the runs per size. Not a timed test: run by
// hand (a Release build).
//
//   duplicate_faces_bench [--sizes 25000,100000,1000000] [--runs 3]
#include "bench/mesh_variants.h"
#include "matching/mesh_match.h"
#include "matching/plugin_meshes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    std::vector<std::size_t> sizes = {25000, 100000, 1000000};
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--sizes")) {
            sizes.clear();
            for (const char *at = argv[i + 1]; *at;) {
                char *end = nullptr;
                sizes.push_back(std::strtoul(at, &end, 10));
                at = *end == ',' ? end + 1 : end;
                if (end == at && *at)
                    break;
            }
        } else if (!std::strcmp(argv[i], "--runs")) {
            runs = std::atoi(argv[i + 1]);
        }
    }
    std::printf("| destination's copies | source's copies | paired | in file order | match ms | plug-in meshes ms |\n");
    std::printf("|---:|---:|---:|---|---:|---:|\n");
    for (int twice = 0; twice < 2; ++twice)
        for (std::size_t n : sizes) {
            const host::Mesh destination = mesh_variants::identical_triangles(twice ? 2 * n : n, 0.0f);
            const host::Mesh source = mesh_variants::identical_triangles(n, 0.5f);
            std::vector<double> match_ms, build_ms;
            std::size_t paired = 0;
            bool in_order = true;
            for (int run = 0; run < runs; ++run) {
                const auto start = std::chrono::steady_clock::now();
                const matching::MeshMatch match = matching::match_meshes(destination, source);
                const auto matched = std::chrono::steady_clock::now();
                const matching::PluginMeshes meshes = matching::plugin_meshes(destination, {&source}, {match});
                const auto built = std::chrono::steady_clock::now();
                paired = match.faces.paired_faces;
                for (std::size_t p = 0; p < match.faces.parts.size(); ++p)
                    in_order = in_order && match.faces.parts[p].source_face == match.faces.parts[p].destination_face;
                in_order = in_order && paired == n && meshes.handed_faces == paired;
                match_ms.push_back(std::chrono::duration<double, std::milli>(matched - start).count());
                build_ms.push_back(std::chrono::duration<double, std::milli>(built - matched).count());
            }
            std::sort(match_ms.begin(), match_ms.end());
            std::sort(build_ms.begin(), build_ms.end());
            std::printf("| %zu | %zu | %zu | %s | %.0f | %.0f |\n", destination.faces.size(), n, paired,
                        in_order ? "yes" : "no", match_ms[match_ms.size() / 2], build_ms[build_ms.size() / 2]);
            std::fflush(stdout);
        }
    return 0;
}
