// The PNG encoder alone, on a painted 4096 x 4096 texture (the benchmark's
// own, fixed seed) with every other 64-pixel block white, as a bake's
// gutters leave it; the encoded size is reported beside the time.
#include "bench/mesh_generators.h"
#include "formats/png_writer.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

host::Image baked_like(int size, bool alpha) {
    host::Image image = bench::painted_texture(size, alpha, 7);
    const std::size_t depth = static_cast<std::size_t>(image.depth);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (((x / 64) + (y / 64)) % 2 == 0)
                std::memset(&image.pixels[(static_cast<std::size_t>(y) * size + x) * depth], 0xFF, depth);
    return image;
}

void encode(benchmark::State &state) {
    const host::Image image = baked_like(static_cast<int>(state.range(0)), state.range(1) != 0);
    std::vector<unsigned char> png;
    std::string error;
    for (auto _ : state) {
        if (!formats::encode_png(image, png, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["MB"] = static_cast<double>(png.size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.pixels.size()));
}

} // namespace

BENCHMARK(encode)->Args({1024, 0})->Args({4096, 0})->Args({4096, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
