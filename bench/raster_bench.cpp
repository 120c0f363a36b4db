// Filling a 4096 x 4096 x 3 render target with triangles: copy and blend,
// 3- and 4-byte sources. Reports samples per second, a sample being one
// covered target pixel (the few pixels the two halves of a cut share are
// counted once, so the rate is a slight underestimate).
#include "raster/raster.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <vector>

namespace {

constexpr int target_size = 4096;
constexpr int source_size = 1024;

struct Corner {
    HostVertex vertex;
    SurfaceVertex corner;
};

struct Triangle {
    Corner corners[3];
};

// Corner records point into the triangle, so they are set after it stops moving.
void link(std::vector<Triangle> &triangles, const std::vector<std::array<float, 12>> &specs) {
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (int i = 0; i < 3; ++i) {
            Corner &c = triangles[t].corners[i];
            c.vertex = HostVertex{specs[t][i * 4], specs[t][i * 4 + 1], 0.0f};
            c.corner = SurfaceVertex{&c.vertex, specs[t][i * 4 + 2], specs[t][i * 4 + 3], {}};
        }
}

struct Fixture {
    std::vector<unsigned char> source_pixels, target_pixels;
    ImageBuffer source{}, target{};
    std::vector<Triangle> triangles;
    std::vector<SurfaceVertex> corner_arrays; // three per triangle, side by side

    Fixture(int source_bytes, const std::vector<std::array<float, 12>> &specs) {
        std::mt19937 random(7);
        source_pixels.resize(std::size_t(source_size) * source_size * source_bytes);
        for (unsigned char &byte : source_pixels)
            byte = static_cast<unsigned char>(random() % 255 + 1);
        target_pixels.assign(std::size_t(target_size) * target_size * 3, 0);
        source = ImageBuffer{source_pixels.data(), source_size, source_size, source_bytes};
        target = ImageBuffer{target_pixels.data(), target_size, target_size, 3};
        triangles.resize(specs.size());
        link(triangles, specs);
        for (Triangle &t : triangles)
            for (Corner &c : t.corners)
                corner_arrays.push_back(c.corner);
    }

    void draw_all(float margin, bool blend) {
        for (std::size_t t = 0; t < triangles.size(); ++t)
            draw_triangle(&corner_arrays[t * 3], &source, &target, margin, blend);
    }

    // Pixels the triangles cover, found by drawing once into a cleared target
    // (every source byte is at least 1).
    double covered_pixels(float margin) {
        std::fill(target_pixels.begin(), target_pixels.end(), 0);
        draw_all(margin, false);
        double covered = 0;
        for (std::size_t i = 0; i < target_pixels.size(); i += 3)
            covered += target_pixels[i] != 0;
        return covered;
    }
};

// Two triangles cutting the target along its diagonal, texture coordinates
// from 0 to `repeat` across it (above 1 the fetch wraps).
std::vector<std::array<float, 12>> two_large_triangles(float repeat) {
    const float e = target_size - 1.0f;
    return {{0.2f, 0.3f, 0, 0, e - 0.1f, 0.7f, repeat, 0, 1.5f, e - 0.4f, 0, repeat},
            {e - 0.1f, 0.7f, repeat, 0, e - 0.3f, e - 0.2f, repeat, repeat, 1.5f, e - 0.4f, 0, repeat}};
}

// A layout of small triangles, 32 pixels to a cell side, each cell cut by a
// diagonal: many short spans, as in a bake of a dense mesh.
std::vector<std::array<float, 12>> many_small_triangles() {
    std::vector<std::array<float, 12>> specs;
    const float cell = 32.0f, scale = 1.0f / target_size;
    for (float y = 0; y < target_size; y += cell)
        for (float x = 0; x < target_size; x += cell) {
            const float x1 = x + cell - 1.3f, y1 = y + cell - 0.7f, x0 = x + 0.4f, y0 = y + 0.6f;
            specs.push_back({x0, y0, x0 * scale, y0 * scale, x1, y0 + 3.1f, x1 * scale, y0 * scale, x0 + 2.2f, y1,
                             x0 * scale, y1 * scale});
            specs.push_back({x1, y0 + 3.1f, x1 * scale, y0 * scale, x1, y1, x1 * scale, y1 * scale, x0 + 2.2f, y1,
                             x0 * scale, y1 * scale});
        }
    return specs;
}

void run(benchmark::State &state, int source_bytes, bool blend, const std::vector<std::array<float, 12>> &specs,
         float margin) {
    Fixture fixture(source_bytes, specs);
    const double samples = fixture.covered_pixels(margin);
    for (auto _ : state) {
        fixture.draw_all(margin, blend);
        benchmark::DoNotOptimize(fixture.target_pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["samples_per_second"] =
        benchmark::Counter(samples * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["samples"] = samples;
}

void BM_copy_3_bytes(benchmark::State &state) { run(state, 3, false, two_large_triangles(1), 0); }
void BM_copy_4_bytes(benchmark::State &state) { run(state, 4, false, two_large_triangles(1), 0); }
void BM_blend_4_bytes(benchmark::State &state) { run(state, 4, true, two_large_triangles(1), 0); }
void BM_blend_3_bytes(benchmark::State &state) { run(state, 3, true, two_large_triangles(1), 0); }
void BM_copy_3_bytes_repeated_texture(benchmark::State &state) { run(state, 3, false, two_large_triangles(3), 0); }
void BM_copy_3_bytes_small_triangles_margin(benchmark::State &state) {
    run(state, 3, false, many_small_triangles(), 4.0f);
}
void BM_copy_3_bytes_small_triangles(benchmark::State &state) { run(state, 3, false, many_small_triangles(), 0.0f); }

BENCHMARK(BM_copy_3_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_copy_4_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_blend_4_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_blend_3_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_copy_3_bytes_repeated_texture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_copy_3_bytes_small_triangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_copy_3_bytes_small_triangles_margin)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
