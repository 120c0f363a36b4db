// The banded bake's drawing and reduction on 1, 2, 4, 8 and all threads,
// against the single-buffer bake's render passes and reduction on the host's
// thread, on a generated mesh: one markdown table.
//
//   band_bench [--size 4096] [--triangles 200000] [--shape grid|sphere] [--runs N]
//              [--threads 1,2,4,8,15] [--band-kb 1024]
#include "bake/bake.h"
#include "bake/banded_bake.h"
#include "bench/mesh_generators.h"
#include "correspondence/correspondence.h"
#include "host/host.h"
#include "image/image.h"
#include "plugin/worker_threads.h"
#include "raster/raster.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Sorts its own copy, so the caller keeps its order, and averages the two middle values when the
// count is even: 4, 1, 3, 2 gives 2.5. The list must hold at least one value.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct Options {
    int size = 4096;
    long triangles = 200000;
    bench::MeshShape shape = bench::MeshShape::grid;
    int runs = 5;
    // The first count is the baseline that main divides by for the speed-up column, so 1 belongs
    // at the front.
    std::vector<int> threads = {1, 2, 4, 8, 15};
    int band_kb = 1024; // the bake's band size; --band-kb tries others
};

struct Scene {
    HostObject *source = nullptr, *destination = nullptr;
};

Scene make_scene(const Options &options) {
    Scene scene;
    const bench::MeshSpec spec = bench::mesh_spec(options.shape, options.triangles);
    scene.source = host::add_object(bench::make_mesh(spec, bench::UvLayout::uv_whole, 1));
    scene.destination = host::add_object(bench::make_mesh(spec, bench::UvLayout::uv_islands, 2));
    // The source texture has two possible sizes: an output of up to 1024 pixels gets 1024, and a
    // larger one, 2048 included, gets 4096.
    const int texture = options.size <= 1024 ? 1024 : 4096;
    host::set_object_texture(scene.source, host::add_texture(bench::painted_texture(texture, false, 3)));
    return scene;
}

// The single-buffer bake's drawing: white buffer, both passes, reduction.
double whole_buffer_seconds(const Scene &scene, int size, int factor) {
    const int render = size * factor;
    HostList *surfaces = nullptr;
    ImageBuffer texture{};
    prepare_bake_surfaces(scene.source, scene.destination, render, render, 3, &surfaces, &texture, nullptr);
    // Both vectors are zero-filled as they are built, so their memory has been written once before
    // the clock starts, and the timing covers the white fill, the drawing and the reduction.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(render) * render * 3);
    std::vector<unsigned char> output(static_cast<std::size_t>(size) * size * 3);
    const Clock::time_point start = Clock::now();
    std::memset(buffer.data(), 0xFF, buffer.size());
    ImageBuffer target{buffer.data(), render, render, 3};
    render_bake_surfaces(surfaces, &texture, &target, 0.5f * factor, false);
    downsample_image(buffer.data(), output.data(), render, render, 3, size, size, 3);
    return seconds_since(start);
}

// The banded bake's drawing and reduction on threads workers, the sources
// gathered beforehand (as the bake does before it starts its workers).
double banded_seconds(const Scene &scene, int size, int factor, int threads, int band_rows) {
    const int render = size * factor;
    HostList *surfaces = nullptr;
    ImageBuffer texture{};
    prepare_bake_surfaces(scene.source, scene.destination, render, render, 3, &surfaces, &texture, nullptr);
    std::vector<unsigned char> output(static_cast<std::size_t>(size) * size * 3, 0xFF);
    // One buffer per thread, each large enough for band_rows output rows at render resolution:
    // render pixels across, band_rows * factor rows down, 3 bytes a pixel.
    std::vector<std::vector<unsigned char>> buffers(
        threads, std::vector<unsigned char>(static_cast<std::size_t>(render) * band_rows * factor * 3));
    std::vector<unsigned char *> pointers;
    // The plan takes bare pointers into these buffers, so neither vector may grow or go away until
    // draw_bands has returned.
    for (auto &buffer : buffers)
        pointers.push_back(buffer.data());
    BandSource source{};
    BandPlan plan;
    plan.output = ImageBuffer{output.data(), size, size, 3};
    plan.factor = factor;
    plan.band_rows = band_rows;
    plan.edge_margin = 0.5f * factor;
    plan.sources = &source;
    plan.source_count = 1;
    plan.band_buffers = pointers.data();
    plan.buffer_count = threads;
    // plan.sources already points at source, so what is gathered here, and the texture set after
    // it, reaches draw_bands through the plan.
    gather_band_source(surfaces, &plan, &source);
    source.texture = texture;
    // The list is released before the drawing starts: from here on the workers draw from the
    // gathered source, not from the surfaces.
    ac_surfacelist_free(&surfaces);
    const Clock::time_point start = Clock::now();
    draw_bands(&plan, threads, nullptr, nullptr);
    // The clock is read before the release below, which is not part of the drawing.
    const double seconds = seconds_since(start);
    free_band_source(&source);
    return seconds;
}

// Splits at commas and converts with atoi, so 1,2,8 gives three counts, an item that is not a
// number gives 0, and an empty text gives an empty list.
std::vector<int> parse_ints(const std::string &text) {
    std::vector<int> values;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ','))
        values.push_back(std::atoi(item.c_str()));
    return values;
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    // Arguments are taken in pairs of name and value. A name left at the end without a value is
    // ignored, an unknown name is skipped with its value, and a shape other than sphere means
    // grid.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--size")
            options.size = std::atoi(value.c_str());
        else if (option == "--triangles")
            options.triangles = std::atol(value.c_str());
        else if (option == "--shape")
            options.shape = value == "sphere" ? bench::MeshShape::sphere : bench::MeshShape::grid;
        else if (option == "--runs")
            options.runs = std::atoi(value.c_str());
        else if (option == "--threads")
            options.threads = parse_ints(value);
        else if (option == "--band-kb")
            options.band_kb = std::atoi(value.c_str());
    }
    host::reset();
    const Scene scene = make_scene(options);
    const int factor = supersample_factor(options.size);
    // The band height the bake chooses for many threads: about 1 MB.
    const int band_rows = std::max(
        1, static_cast<int>((std::size_t(options.band_kb) << 10) / (std::size_t(factor) * factor * options.size * 3)));

    std::printf(
        "%s, %ld triangles, %d x %d output at N = %d, bands of %d output rows; %d cores online; "
        "median of %d runs\n\n",
        bench::shape_name(options.shape), options.triangles, options.size, options.size, factor, band_rows,
        online_core_count(), options.runs);
    std::vector<double> whole;
    for (int run = 0; run < options.runs; ++run)
        whole.push_back(whole_buffer_seconds(scene, options.size, factor));
    const double whole_median = median(whole);
    std::printf("| bake | draw and reduce (s) | speed-up over 1 thread | over the single buffer |\n");
    std::printf("|---|---:|---:|---:|\n");
    std::printf("| single buffer, host's thread | %.3f | | 1.00 |\n", whole_median);
    double one_thread = 0.0;
    for (int threads : options.threads) {
        std::vector<double> times;
        for (int run = 0; run < options.runs; ++run)
            times.push_back(banded_seconds(scene, options.size, factor, threads, band_rows));
        const double seconds = median(times);
        if (threads == options.threads.front())
            one_thread = seconds;
        std::printf("| bands, %d thread%s | %.3f | %.2f | %.2f |\n", threads, threads == 1 ? "" : "s", seconds,
                    one_thread / seconds, whole_median / seconds);
        // A row can take long to measure, so it is pushed out at once instead of waiting in the
        // buffer when the output goes to a pipe or file.
        std::fflush(stdout);
    }
    host::reset();
    return 0;
}
