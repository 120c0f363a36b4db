// Preparation of a bake on a large mesh: working copies, snapping, sorting and
// bake surfaces for two versions of a mesh of about a million triangles; the
// host's sort on one thread and on every core.
#include "correspondence/correspondence.h"
#include "host/host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>

namespace {

// A bumpy grid of cells x cells squares, two triangles each, laid out over the
// UV square; faces listed in an order given by seed.
host::Mesh triangle_grid(int cells, float offset, unsigned seed) {
    host::Mesh mesh;
    // Vertices run row after row, cells + 1 to a row. The offset moves the whole grid by (+offset,
    // -offset, +offset) and leaves its shape alone, so two grids of different offsets differ in
    // place but, up to float rounding, not in form.
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            mesh.vertices.push_back(
                {i * 0.01f + offset, j * 0.01f - offset, 0.05f * std::sin(i * 0.1f) * std::cos(j * 0.07f) + offset});
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const int v = j * (cells + 1) + i;
            // The cell's corners in turn around it. With cells = 100, the cell i = 2, j = 1 starts
            // at v = 103 and has the corners 103, 104, 205 and 204.
            const int quad[4] = {v, v + 1, v + cells + 2, v + cells + 1};
            auto uv = [&](int k) {
                const int di = (k == 1 || k == 2), dj = (k >= 2);
                return std::pair<float, float>{static_cast<float>(i + di) / cells, static_cast<float>(j + dj) / cells};
            };
            // Both triangles share the diagonal from corner 0 to corner 2 and keep the quad's
            // winding.
            for (auto tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
                host::Face face;
                for (int k : tri) {
                    auto [tx, ty] = uv(k);
                    face.corners.push_back({quad[k], tx, ty, {0, 0, 1}});
                }
                face.normal = {0, 0, 1};
                mesh.faces.push_back(face);
            }
        }
    // Two seeds list the same triangles in different orders, so partners do not start out at the
    // same place in both lists.
    std::mt19937 random(seed);
    std::shuffle(mesh.faces.begin(), mesh.faces.end(), random);
    return mesh;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void preparation(benchmark::State &state) {
    const int cells = static_cast<int>(state.range(0));
    // A second argument of 0 asks for every core; hardware_concurrency may answer 0 when it cannot
    // tell, hence the floor of one thread.
    const unsigned threads =
        state.range(1) > 0 ? static_cast<unsigned>(state.range(1)) : std::max(1u, std::thread::hardware_concurrency());
    host::reset();
    host::set_sort_threads(threads);
    HostObject *destination = host::add_object(triangle_grid(cells, 0.0f, 1));
    HostObject *source = host::add_object(triangle_grid(cells, 3.5f, 2));
    // Seconds per stage, summed over all iterations and divided by their number at the end.
    double clone = 0, snap = 0, sort = 0, bake = 0, release = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        HostVertex destination_centre = object_centre(destination);
        HostVertex source_centre = object_centre(source);
        // Cloned afresh in each iteration, so that the sort never gets a list that an earlier
        // iteration has already put in order.
        HostList *d = clone_surface_list(ac_object_get_surfacelist(destination));
        HostList *s = clone_surface_list(ac_object_get_surfacelist(source));
        clone += seconds_since(start);

        start = std::chrono::steady_clock::now();
        snap_surface_list(d, destination_centre);
        snap_surface_list(s, source_centre);
        snap += seconds_since(start);

        start = std::chrono::steady_clock::now();
        list_sort(d, compare_surfaces);
        list_sort(s, compare_surfaces);
        sort += seconds_since(start);

        start = std::chrono::steady_clock::now();
        HostList *surfaces = build_bake_surfaces(d, s, 4096, 4096, 1, 1, 0, 0);
        bake += seconds_since(start);
        // Keeps the compiler from dropping a result that is otherwise only freed.
        benchmark::DoNotOptimize(surfaces);

        start = std::chrono::steady_clock::now();
        ac_surfacelist_free(&d);
        ac_surfacelist_free(&s);
        ac_surfacelist_free(&surfaces);
        release += seconds_since(start);
    }
    const double n = static_cast<double>(state.iterations());
    // Per mesh, not for both together.
    state.counters["triangles"] = 2.0 * cells * cells;
    state.counters["clone_s"] = clone / n;
    state.counters["snap_s"] = snap / n;
    state.counters["sort_s"] = sort / n;
    state.counters["bake_surfaces_s"] = bake / n;
    state.counters["release_s"] = release / n;
    state.counters["sort_threads"] = threads;
    // The thread count and the objects belong to the host, not to this run, so both are put back
    // before the next set of arguments.
    host::set_sort_threads(1);
    host::reset();
}

} // namespace

// 708 x 708 squares: 1 002 528 triangles per mesh; sorted on one thread and
// on every core (0).
BENCHMARK(preparation)->Args({100, 1})->Args({708, 1})->Args({708, 0})->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
