// The --report picture of a layout that reaches far beyond the texture's
// square: a grid of 20 x 20 quads spread over u, v from 0 to `reach`
// (Arg). Drawing is clipped to each panel, so the time stays that of a
// layout inside it however far it reaches (unclipped, 1e4 took seconds and
// 1e6 minutes, stepping every line pixel by pixel).
#include "finishing/report.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

host::Mesh spread_grid(double reach) {
    constexpr int cells = 20;
    host::Mesh mesh;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            mesh.vertices.push_back({float(i), float(j), 0.0f});
    const auto corner = [&](int i, int j) {
        return host::Corner{j * (cells + 1) + i, float(reach * i / cells), float(reach * j / cells), {}};
    };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
            mesh.faces.push_back({{corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)}});
    return mesh;
}

void BM_ReportOfAFarLayout(benchmark::State &state) {
    const host::Mesh mesh = spread_grid(static_cast<double>(state.range(0)));
    const host::Image texture{256, 256, 3, std::vector<unsigned char>(256 * 256 * 3, 128)};
    const std::vector<finishing::ReportPanel> panels{
        {"baked", &mesh, &texture,
         std::vector<finishing::FacePainting>(mesh.faces.size(), finishing::FacePainting::closest_surface),
         std::nullopt},
        {"source", &mesh, &texture, {}, host::TextureTransform{}}};
    for (auto _ : state) {
        const finishing::Canvas canvas = finishing::draw_report(panels, {"figures"}, {0, 0, mesh.faces.size(), 0});
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
}
BENCHMARK(BM_ReportOfAFarLayout)->Arg(1)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
