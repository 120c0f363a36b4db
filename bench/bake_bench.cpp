// The whole bake and each of its phases on generated meshes, against the
// floor of one memset plus one read pass over the same render buffer; then
// the `ovelline bake` process on .obj files of the same meshes. Prints one
// markdown table per part. Every case runs in a child process of its own, so
// that its peak memory is its own.
//
//   bake_bench [--sizes 512,1024,2048,4096] [--triangles 2000,200000,1000000]
//              [--shapes grid,sphere] [--runs N] [--no-process] [--no-phases]
//              [--keep-files]
#include "bake/bake.h"
#include "bench/mesh_generators.h"
#include "bench/png_writer.h"
#include "correspondence/correspondence.h"
#include "formats/model_file.h"
#include "host/host.h"
#include "image/image.h"
#include "plugin/entry_points.h"
#include "raster/raster.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef OVELLINE_COMMAND_PATH
// The command is started with execv, which does not search PATH, so this fallback names a file in
// the current directory. A build that keeps the command elsewhere defines the macro with its path.
#define OVELLINE_COMMAND_PATH "ovelline"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Takes its values by copy because it sorts them; the caller's list keeps the order of the runs.
// An empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // With an odd count the result is a value that was really measured; with an even one it is the
    // mean of the middle two, so 1, 2, 4, 10 gives 3.
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Resident and peak resident memory of this process, from /proc.
long status_kilobytes(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // A line reads like "VmRSS:   1234 kB". Skipping the field's length plus one steps over the
    // colon, and atol then passes the blanks and stops at the unit, giving 1234. A field that is
    // not found gives 0.
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atol(line.c_str() + length + 1);
    return 0;
}
double resident_mb() { return status_kilobytes("VmRSS") / 1024.0; }
double peak_resident_mb() { return status_kilobytes("VmHWM") / 1024.0; }
// Sets the peak back to the present resident size.
void reset_peak() {
    // Writing 5 here makes Linux set VmHWM back to the present resident size. The stream is
    // flushed and closed as the function returns, so the reset is done before the caller starts
    // its run.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Results are stored here because a volatile write has to be carried out; without it the optimiser
// could drop the read loops and the fills whose bytes nobody uses.
volatile std::uint64_t sink;

// One read of every byte, eight at a time, as a reduction must at least do.
void read_pass(const unsigned char *bytes, std::size_t size) {
    const std::uint64_t *words = reinterpret_cast<const std::uint64_t *>(bytes);
    // Four separate sums keep one addition from waiting for the one before it, so the loop is held
    // up by memory rather than by arithmetic. With n = 10 words the unrolled loop stops at i = 8
    // and the tail loop adds words 8 and 9.
    std::uint64_t a = 0, b = 0, c = 0, d = 0;
    std::size_t n = size / 8, i = 0;
    for (; i + 4 <= n; i += 4) {
        a += words[i];
        b += words[i + 1];
        c += words[i + 2];
        d += words[i + 3];
    }
    for (; i < n; ++i)
        a += words[i];
    sink = a + b + c + d;
}

// Seconds to allocate bytes afresh and fill them white, as the plug-in does
// with its render buffer, and with read_back also to read them once.
double fresh_white_fill(std::size_t bytes, bool read_back) {
    auto start = Clock::now();
    auto *fresh = static_cast<unsigned char *>(std::malloc(bytes));
    if (!fresh)
        return 0.0;
    std::memset(fresh, 0xFF, bytes);
    // Either branch reads from the buffer, so the memset cannot be removed as a dead store. bytes
    // must be at least 1 for the last byte to exist.
    if (read_back)
        read_pass(fresh, bytes);
    else
        sink = fresh[bytes - 1];
    // The free comes before the clock is read, so the figure covers the allocation, the first
    // touch of its pages and their return. A refused allocation gives 0, which ratio() later
    // prints as a dash.
    std::free(fresh);
    return seconds_since(start);
}

// The defaults make 2 shapes x 3 triangle counts x 4 sizes = 24 cases, measured once inside a
// child process and, unless process is false, once more through the command.
struct Options {
    std::vector<int> sizes{512, 1024, 2048, 4096};
    std::vector<long> triangles{2000, 200000, 1000000};
    std::vector<bench::MeshShape> shapes{bench::MeshShape::grid, bench::MeshShape::sphere};
    int runs = 0; // 0: by case size
    bool process = true;
    bool keep_files = false; // --keep-files: the generated models stay for other tools
    bool phases = true;
};

// Runs repeated `runs` times (at least 3 unless told otherwise, more while the
// case is quick) and gives the median.
struct Repeats {
    int fixed;
    int for_case(double first_seconds) const {
        // A count given by the user wins over the timing. Otherwise a first run of 0.02 s gives 9
        // runs, 0.2 s gives 5 and 2 s gives 3; the counts are odd so that the median is one of the
        // measured runs.
        if (fixed > 0)
            return fixed;
        if (first_seconds < 0.05)
            return 9;
        if (first_seconds < 0.5)
            return 5;
        return 3;
    }
};

// Everything measured for one mesh and output size; times in seconds,
// memory in MB. Plain data: it crosses from the child to the parent by pipe.
struct CaseResult {
    // Set to 1 only when measure_case reaches one of its two complete ends. An early return, or a
    // zeroed result after a broken child, therefore reads as failed in the tables.
    int ok;
    int size, factor;
    long triangles;
    int islands;
    double render_mb, output_mb, model_mb;
    double floor_warm, floor_fresh, read_only, memset_only;
    double allocate_fill, copies, snapping, sorting, bake_surfaces, release_working, triangulation, passes, reduction,
        targa;
    // samples adds the pixels covered by the margin pass and by the exact pass, so a pixel reached
    // by both counts twice. It is the work that draw_copy and draw_blend are divided into for the
    // rates.
    double draw_copy, draw_blend, samples;
    double whole;
    // Seconds from the start of the run to the first showing of each phase's message.
    // whole_writing is the moment of "Done", which comes after the file is written and the texture
    // applied.
    double whole_examining, whole_rendering, whole_resampling, whole_writing; // phase starts
    double peak_extra_mb;
    int runs;
};

// The two objects are the host's. blend_source is not handed to the host; it only feeds the
// separate blend timing, and its pixels must outlive the ImageBuffer that points into them.
struct Scene {
    HostObject *source = nullptr, *destination = nullptr;
    host::Image blend_source;
    double model_mb = 0.0;
};

int source_texture_size(int output_size) { return output_size <= 1024 ? 1024 : 4096; }

Scene build_scene(const bench::MeshSpec &spec, int size, const std::string &folder) {
    Scene scene;
    const double before = resident_mb();
    // The menu entry that measure_case looks up has to be registered by the plug-in's
    // initialisation, so both calls come before the scene is used.
    host::reset();
    AC3DPluginInit();
    {
        host::Mesh source_mesh = bench::make_mesh(spec, bench::UvLayout::uv_whole, 1);
        scene.source = host::add_object(source_mesh);
    }
    {
        host::Mesh destination_mesh = bench::make_mesh(spec, bench::UvLayout::uv_islands, 2);
        scene.destination = host::add_object(destination_mesh);
    }
    // Both local meshes have gone out of scope here, and trimming gives their freed pages back to
    // the system. Without these two steps model_mb would also count the generator's leftovers. The
    // textures are added only afterwards and so stay out of the figure.
    malloc_trim(0);
    scene.model_mb = resident_mb() - before;
    const int texture = source_texture_size(size);
    host::set_object_texture(scene.source, host::add_texture(bench::painted_texture(texture, false, 3)));
    // bake_selected takes the output's size and depth from the destination's texture, so this
    // image of size x size x 3 is what makes the command bake at the size of the case. Only its
    // shape is filled in.
    host::Image blank;
    blank.width = blank.height = size;
    blank.depth = 3;
    host::set_object_texture(scene.destination, host::add_texture(std::move(blank)));
    scene.blend_source = bench::painted_texture(texture, true, 5);
    // The order matters: bake_selected bakes every object but the last onto the last one.
    host::select({scene.source, scene.destination});
    host::set_export_answer(folder + "/whole.tga");
    return scene;
}

// One destination triangle as the render passes see it, corners by value.
struct DrawnTriangle {
    // corners[i].vertex must point at vertices[i] of the same object. A plain copy or move of the
    // struct leaves the pointers at the old place, so drawn_triangles sets them once the vector
    // has stopped growing.
    HostVertex vertices[3];
    SurfaceVertex corners[3];
};

// Goes through the same steps, with the same arguments, as the timed phases in measure_case, so
// the drawing-only figures use the same surfaces. Snapping and sorting work on clones, which
// leaves the host's model as it was for later runs. The caller releases the returned list.
HostList *bake_surfaces_of(const Scene &scene, int width, int height) {
    HostList *d = clone_surface_list(ac_object_get_surfacelist(scene.destination));
    HostList *s = clone_surface_list(ac_object_get_surfacelist(scene.source));
    snap_surface_list(d, object_centre(scene.destination));
    snap_surface_list(s, object_centre(scene.source));
    list_sort(d, compare_surfaces);
    list_sort(s, compare_surfaces);
    HostList *surfaces = build_bake_surfaces(d, s, width, height, 1, 1, 0, 0);
    ac_surfacelist_free(&d);
    ac_surfacelist_free(&s);
    return surfaces;
}

std::vector<DrawnTriangle> drawn_triangles(HostList *surfaces) {
    std::vector<DrawnTriangle> triangles;
    for (HostList *node = surfaces; node; node = node->next)
        for (HostList *t = surface_get_triangulations(static_cast<HostSurface *>(node->item)); t; t = t->next) {
            auto *triangle = static_cast<HostSurface *>(t->item);
            DrawnTriangle drawn;
            for (int i = 0; i < 3; ++i) {
                // The corner and its vertex are copied by value so that the host's list can be
                // released while the triangles are still being drawn. Each triangle must have
                // three corners with a vertex; there is no test for a missing one.
                drawn.corners[i] = *static_cast<SurfaceVertex *>(list_get_item(triangle->vertlist, i));
                drawn.vertices[i] = *drawn.corners[i].vertex;
            }
            triangles.push_back(drawn);
        }
    // The pointers are set in a second pass because push_back may move the elements to a larger
    // block. Returning the vector hands over that block without moving the elements, so the
    // pointers stay valid in the caller.
    for (DrawnTriangle &drawn : triangles)
        for (int i = 0; i < 3; ++i)
            drawn.corners[i].vertex = &drawn.vertices[i];
    return triangles;
}

void draw_pass(const std::vector<DrawnTriangle> &triangles, const ImageBuffer &source, ImageBuffer &target,
               float margin, bool blend) {
    for (const DrawnTriangle &t : triangles)
        draw_triangle(t.corners, &source, &target, margin, blend);
}

// Target pixels a pass writes, counted on a cleared buffer with a source
// that has no zero byte (pixels that two triangles share count once).
double covered_pixels(const std::vector<DrawnTriangle> &triangles, ImageBuffer &target, float margin) {
    const std::size_t bytes = static_cast<std::size_t>(target.width) * target.height * 3;
    // This wipes the target, so the count has to come after any timing that needs the white or
    // already drawn buffer.
    std::memset(target.pixels, 0, bytes);
    unsigned char one[3] = {1, 1, 1};
    ImageBuffer source{one, 1, 1, 3};
    draw_pass(triangles, source, target, margin, false);
    double covered = 0;
    // A drawn pixel gets 1 in all three bytes, so looking at the first byte of each is enough.
    for (std::size_t i = 0; i < bytes; i += 3)
        covered += target.pixels[i] != 0;
    return covered;
}

// Builds the scene, times the whole command through the host's menu, then the memory floor, then
// each phase by itself and last the bare drawing. It is meant to run in a child process: it resets
// the host and its memory figures describe the process as a whole.
CaseResult measure_case(const bench::MeshSpec &spec, int size, const Options &options, const std::string &folder) {
    CaseResult r{};
    r.size = size;
    r.factor = supersample_factor(size);
    r.triangles = bench::triangle_count(spec);
    r.islands = bench::island_count(spec, bench::UvLayout::uv_islands);
    const int render_side = r.factor * size;
    // The cast comes first so that the product is formed in size_t. A side of 32768 would need
    // 3,221,225,472 bytes, which is beyond an int.
    const std::size_t render_bytes = static_cast<std::size_t>(render_side) * render_side * 3;
    const std::size_t output_bytes = static_cast<std::size_t>(size) * size * 3;
    r.render_mb = render_bytes / 1048576.0;
    r.output_mb = output_bytes / 1048576.0;

    Scene scene = build_scene(spec, size, folder);
    r.model_mb = scene.model_mb;

    // The whole command first, while the heap is as the command finds it in
    // a fresh process; its peak memory is taken on the first run.
    const std::vector<host::MenuItem> menu = host::tools_menu();
    // The last menu entry is taken as the bake action. An empty menu leaves an empty action, and
    // when run_action refuses it the case ends as failed.
    const std::string action = menu.empty() ? std::string() : menu.back().action;
    std::map<std::string, double> starts;
    Clock::time_point run_start;
    // Only the first showing of a text is recorded, so a message that comes again in the same run
    // does not move the start of its phase. The listener refers to starts and run_start, which are
    // renewed before each run.
    host::set_event_listener([&](const host::Event &event) {
        if (event.kind == host::EventKind::message && !starts.count(event.text))
            starts[event.text] = seconds_since(run_start);
    });
    std::vector<double> whole, examining, rendering, resampling, writing;
    const Repeats repeats{options.runs};
    // One run is certain; its own duration then raises the limit inside the loop. With no fixed
    // count, a first run of 0.3 s sets runs to 5 and four more follow.
    int runs = 1;
    for (int run = 0; run < runs; ++run) {
        host::clear_events();
        starts.clear();
        // The resident size is read before the peak is reset, so the later difference is what the
        // command needed on top of the loaded scene.
        const double resident = resident_mb();
        reset_peak();
        run_start = Clock::now();
        const int before = host::object_texture(scene.destination);
        if (!host::run_action(action))
            return r;
        whole.push_back(seconds_since(run_start));
        // A bake that worked gives the destination another texture. The message alone would not
        // show this, because finish_bake says "Done" even after a failed write and then leaves the
        // old texture in place.
        if (host::object_texture(scene.destination) == before || !starts.count("Done"))
            return r; // the bake failed: no figures
        if (run == 0) {
            r.peak_extra_mb = peak_resident_mb() - resident;
            runs = repeats.for_case(whole[0]);
        }
        // Looking up a message that was not shown inserts 0.0, so a missing phase appears as a
        // start at zero and not as an error.
        examining.push_back(starts["Examining geometry..."]);
        rendering.push_back(starts["Rendering..."]);
        resampling.push_back(starts["Resampling..."]);
        writing.push_back(starts["Done"]);
    }
    // The phases below call functions that show messages too; with the listener gone those are not
    // recorded, and the lookups do not add to the phase times.
    host::set_event_listener(nullptr);
    host::clear_events();
    r.whole = median(whole);
    r.whole_examining = median(examining);
    r.whole_rendering = median(rendering);
    r.whole_resampling = median(resampling);
    r.whole_writing = median(writing);
    r.runs = runs;

    // The floor: one memset of the render buffer and one read pass over it,
    // on pages already in place (warm) and on a fresh allocation.
    std::vector<double> floor_warm, floor_fresh, read_only, memset_only;
    {
        auto *buffer = static_cast<unsigned char *>(std::malloc(render_bytes));
        // Touches every page once, so that the loop measures memory already in place and not the
        // cost of first use, which floor_fresh covers. floor_warm runs from the same start as the
        // memset and so holds both halves.
        std::memset(buffer, 0, render_bytes);
        for (int run = 0; run < runs; ++run) {
            auto start = Clock::now();
            std::memset(buffer, 0xFF, render_bytes);
            memset_only.push_back(seconds_since(start));
            auto middle = Clock::now();
            read_pass(buffer, render_bytes);
            read_only.push_back(seconds_since(middle));
            floor_warm.push_back(seconds_since(start));
        }
        std::free(buffer);
        // The warm buffer is freed first, so two buffers of render size are not held at once.
        for (int run = 0; run < runs; ++run)
            floor_fresh.push_back(fresh_white_fill(render_bytes, true));
    }
    r.floor_warm = median(floor_warm);
    r.floor_fresh = median(floor_fresh);
    r.read_only = median(read_only);
    r.memset_only = median(memset_only);
    // Without the phases the case still counts as complete; its phase fields stay 0 and the rate
    // columns show a dash.
    if (!options.phases) {
        r.ok = 1;
        return r;
    }

    unsigned char *pixels = nullptr;
    int source_width = 0, source_height = 0, source_bpp = 0;
    get_texture_pixels(scene.source, &pixels, &source_width, &source_height, &source_bpp);
    // Borrows the host's pixels in place, so there is nothing to free here and the scene must keep
    // its texture while the passes run.
    const ImageBuffer source{pixels, source_width, source_height, source_bpp};
    // The vector fills itself with zeros, so its pages are in place before the first reduction is
    // timed.
    std::vector<unsigned char> output(output_bytes);
    const std::string targa = folder + "/phase.tga";
    // The same margin bake_selected passes on: half an output pixel, measured in render pixels. A
    // factor of 4 gives 2.0.
    const float margin = r.factor * 0.5f;

    std::vector<double> allocate_fill, copies, snapping, sorting, bake, release, triangulation, passes, reduction,
        write;
    // Each lap starts again from the host's own lists, because the earlier lap's clones were
    // snapped, sorted and released. The steps depend on each other in this order, and start is set
    // anew before each so that the bookkeeping between them is not timed.
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        auto *render = static_cast<unsigned char *>(std::malloc(render_bytes));
        std::memset(render, 0xFF, render_bytes);
        allocate_fill.push_back(seconds_since(start));
        ImageBuffer target{render, render_side, render_side, 3};

        start = Clock::now();
        HostVertex destination_centre = object_centre(scene.destination);
        HostVertex source_centre = object_centre(scene.source);
        HostList *d = clone_surface_list(ac_object_get_surfacelist(scene.destination));
        HostList *s = clone_surface_list(ac_object_get_surfacelist(scene.source));
        copies.push_back(seconds_since(start));

        start = Clock::now();
        snap_surface_list(d, destination_centre);
        snap_surface_list(s, source_centre);
        snapping.push_back(seconds_since(start));

        start = Clock::now();
        list_sort(d, compare_surfaces);
        list_sort(s, compare_surfaces);
        sorting.push_back(seconds_since(start));

        start = Clock::now();
        HostList *surfaces = build_bake_surfaces(d, s, render_side, render_side, 1, 1, 0, 0);
        bake.push_back(seconds_since(start));

        start = Clock::now();
        ac_surfacelist_free(&d);
        ac_surfacelist_free(&s);
        release.push_back(seconds_since(start));

        start = Clock::now();
        // The lists are asked for and dropped. The host hands out the same triangulation each
        // time, so the cost of making it is booked here and not in the passes that follow.
        for (HostList *node = surfaces; node; node = node->next)
            surface_get_triangulations(static_cast<HostSurface *>(node->item));
        triangulation.push_back(seconds_since(start));

        start = Clock::now();
        render_bake_surfaces(surfaces, &source, &target, margin, false);
        passes.push_back(seconds_since(start));
        // Clears the messages the pass left behind, outside the timed span.
        host::clear_events();

        start = Clock::now();
        downsample_image(render, output.data(), render_side, render_side, 3, size, size, 3);
        reduction.push_back(seconds_since(start));
        host::clear_events();

        start = Clock::now();
        write_tga(targa.c_str(), output.data(), size, size, 3);
        write.push_back(seconds_since(start));
        std::free(render);
    }
    r.allocate_fill = median(allocate_fill);
    r.copies = median(copies);
    r.snapping = median(snapping);
    r.sorting = median(sorting);
    r.bake_surfaces = median(bake);
    r.release_working = median(release);
    r.triangulation = median(triangulation);
    r.passes = median(passes);
    r.reduction = median(reduction);
    r.targa = median(write);

    // The passes' drawing alone, on triangles gathered beforehand: copy from
    // the 3-byte source, and blend from a 4-byte one with mixed alpha.
    {
        HostList *surfaces = bake_surfaces_of(scene, render_side, render_side);
        const std::vector<DrawnTriangle> triangles = drawn_triangles(surfaces);
        ac_surfacelist_free(&surfaces);
        auto *render = static_cast<unsigned char *>(std::malloc(render_bytes));
        std::memset(render, 0xFF, render_bytes);
        ImageBuffer target{render, render_side, render_side, 3};
        const ImageBuffer blend_source{scene.blend_source.pixels.data(), scene.blend_source.width,
                                       scene.blend_source.height, 4};
        std::vector<double> copy, blend;
        for (int run = 0; run < runs; ++run) {
            auto start = Clock::now();
            // The margin pass comes before the exact pass, as in the bake itself, so that exact
            // pixels overwrite the widened edges.
            draw_pass(triangles, source, target, margin, false);
            draw_pass(triangles, source, target, 0.0f, false);
            copy.push_back(seconds_since(start));
            start = Clock::now();
            draw_pass(triangles, blend_source, target, margin, true);
            draw_pass(triangles, blend_source, target, 0.0f, true);
            blend.push_back(seconds_since(start));
        }
        r.draw_copy = median(copy);
        r.draw_blend = median(blend);
        // Counted last because covered_pixels clears the target each time it is called.
        r.samples = covered_pixels(triangles, target, margin) + covered_pixels(triangles, target, 0.0f);
        std::free(render);
    }
    r.ok = 1;
    return r;
}

// Runs work in a child and hands its result back; a crashed or failed child
// gives a result with ok 0.
template <typename Result>
Result in_child(const std::function<Result()> &work) {
    // Result crosses the pipe as raw bytes, so it must be plain data without pointers, strings or
    // vectors. It starts zeroed, which makes ok 0 for a failed pipe.
    Result result{};
    int channel[2];
    if (pipe(channel) != 0)
        return result;
    // Empties the output buffers before the fork; otherwise the child would inherit pending text
    // and could print it a second time.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        Result measured = work();
        const char *bytes = reinterpret_cast<const char *>(&measured);
        std::size_t done = 0;
        // A write may take only part of the bytes, so it is repeated from where it stopped.
        while (done < sizeof measured) {
            ssize_t n = write(channel[1], bytes + done, sizeof measured - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // Leaves without running exit handlers or flushing the copied stdio buffers, and keeps the
        // child from going on with the parent's loop over the cases.
        _exit(0);
    }
    // The parent must give up its own write end. While that stayed open, the read below would wait
    // forever after a child that crashed without sending its result.
    close(channel[1]);
    std::size_t done = 0;
    char *bytes = reinterpret_cast<char *>(&result);
    while (done < sizeof result) {
        ssize_t n = read(channel[0], bytes + done, sizeof result - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A partly received struct would mix measured and zero fields, so it is thrown away as a
    // whole.
    if (done != sizeof result)
        result = Result{};
    return result;
}

// --- The `ovelline bake` process ---------------------------------------

struct ProcessResult {
    int ok;
    int size, texture_size;
    long triangles;
    int islands;
    double whole, loading, preparation, rendering, reduction, writing, peak_mb;
    double buffer_fill; // a fresh render buffer and output image allocated and filled white
    double model_file_mb, texture_pixels_mb;
    int runs;
};

struct ModelFiles {
    std::string source, destination;
    double file_mb = 0.0;
};

// Writes the source (whole layout, textured) and destination (islands, no
// texture) as .obj with .mtl, and the painted PNG the source names.
ModelFiles write_model_files(const bench::MeshSpec &spec, int texture_size, const std::string &folder) {
    // The names carry the shape, the cell count and, for the source, the texture size. Cases that
    // differ only in output size find their files already there and reuse them.
    const std::string stem = folder + "/" + bench::shape_name(spec.shape) + "_" + std::to_string(spec.cells);
    ModelFiles files{stem + "_source.obj", stem + "_destination.obj"};
    const std::string png = "painted_" + std::to_string(texture_size) + ".png";
    if (!std::filesystem::exists(folder + "/" + png))
        bench::write_png(folder + "/" + png, bench::painted_texture(texture_size, false, 3));
    const std::string source_with_texture = stem + "_" + std::to_string(texture_size) + "_source.obj";
    files.source = source_with_texture;
    std::string error;
    if (!std::filesystem::exists(files.source)) {
        formats::ModelObject source;
        source.mesh = bench::make_mesh(spec, bench::UvLayout::uv_whole, 1);
        // Only the bare file name is stored, since the PNG lies in the same folder as the model.
        source.texture = png;
        if (!formats::save_model(files.source, source, error))
            std::fprintf(stderr, "%s\n", error.c_str());
    }
    if (!std::filesystem::exists(files.destination)) {
        formats::ModelObject destination;
        destination.mesh = bench::make_mesh(spec, bench::UvLayout::uv_islands, 2);
        if (!formats::save_model(files.destination, destination, error))
            std::fprintf(stderr, "%s\n", error.c_str());
    }
    // Counts the two .obj files only; the materials and the PNG are left out.
    files.file_mb =
        (std::filesystem::file_size(files.source) + std::filesystem::file_size(files.destination)) / 1048576.0;
    return files;
}

// One run of the command; the time of each of its messages on standard error
// (taken as the lines arrive) marks where a phase starts.
bool run_command_once(const std::vector<std::string> &arguments, double &whole, std::map<std::string, double> &starts,
                      double &peak_mb) {
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // Standard error becomes the pipe, and both original descriptors are closed so that the
        // command holds no other write end. The parent then sees the end of the stream once the
        // command has finished.
        dup2(channel[1], STDERR_FILENO);
        close(channel[0]);
        close(channel[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        // execv needs a null after the last argument. The pointers refer to the strings in
        // arguments, which stay alive until the call replaces the process.
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. Leaving at once stops a second copy of the benchmark from
        // running on, and the status makes the parent report the run as failed.
        _exit(127);
    }
    close(channel[1]);
    std::string line;
    char c;
    while (read(channel[0], &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        // The time is taken when the newline arrives, and the whole line is the key, so it must
        // equal the message text exactly to be found later.
        if (!starts.count(line))
            starts[line] = seconds_since(start);
        line.clear();
    }
    close(channel[0]);
    int status = 0;
    rusage usage{};
    // wait4 returns the resource usage of this one child, so earlier children do not affect the
    // peak. Linux gives ru_maxrss in kilobytes, hence the division by 1024.
    wait4(child, &status, 0, &usage);
    whole = seconds_since(start);
    peak_mb = usage.ru_maxrss / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProcessResult measure_process(const bench::MeshSpec &spec, int size, int texture_size, const Options &options,
                              const std::string &folder) {
    ProcessResult r{};
    r.size = size;
    r.triangles = bench::triangle_count(spec);
    r.islands = bench::island_count(spec, bench::UvLayout::uv_islands);
    r.texture_size = texture_size;
    // Going through double keeps the product out of int range trouble. A side of 1024 gives 3 MB
    // and one of 4096 gives 48 MB.
    r.texture_pixels_mb = texture_size * double(texture_size) * 3 / 1048576.0;
    // The files are written before the first run, so generating them is not part of any measured
    // time.
    const ModelFiles files = write_model_files(spec, texture_size, folder);
    r.model_file_mb = files.file_mb;
    const std::string size_text = std::to_string(size) + "x" + std::to_string(size);
    // The destination model has no texture to take a size from, so the output size is given
    // explicitly. Each run writes over the same output file.
    const std::vector<std::string> arguments{OVELLINE_COMMAND_PATH,   "bake",   files.source, files.destination, "-o",
                                             folder + "/process.tga", "--size", size_text};
    std::vector<double> whole, loading, preparation, rendering, reduction, writing, peak;
    int runs = 1;
    for (int run = 0; run < runs; ++run) {
        std::map<std::string, double> starts;
        double seconds = 0, peak_mb = 0;
        if (!run_command_once(arguments, seconds, starts, peak_mb) || !starts.count("Done"))
            return r;
        if (run == 0)
            runs = Repeats{options.runs}.for_case(seconds);
        whole.push_back(seconds);
        const double examining = starts["Examining geometry..."], render = starts["Rendering..."],
                     resample = starts["Resampling..."], done = starts["Done"];
        // The five parts join end to end. Messages at 0.3, 0.4, 0.9 and 1.0 s and an end at 1.05 s
        // give 0.3, 0.1, 0.5, 0.1 and 0.05 s, which add up to the whole. The medians taken later
        // need not add up exactly.
        loading.push_back(examining);
        preparation.push_back(render - examining);
        rendering.push_back(resample - render);
        reduction.push_back(done - resample); // with the Targa write and the reload
        writing.push_back(seconds - done);    // the command's own end
        peak.push_back(peak_mb);
    }
    // Before its first message the plug-in allocates and whitens the render
    // buffer and the output image; the same work timed here on its own
    // separates it from the loading of the files.
    const int factor = supersample_factor(size);
    // Render buffer plus output image at 3 bytes per pixel. A size of 1024 at a factor of 4 would
    // give 48 MB + 3 MB = 51 MB.
    const std::size_t buffer_bytes = std::size_t(size) * factor * size * factor * 3 + std::size_t(size) * size * 3;
    std::vector<double> fills;
    for (int run = 0; run < 3; ++run)
        fills.push_back(fresh_white_fill(buffer_bytes, false));
    r.buffer_fill = median(fills);
    r.whole = median(whole);
    r.loading = median(loading);
    r.preparation = median(preparation);
    r.rendering = median(rendering);
    r.reduction = median(reduction);
    r.writing = median(writing);
    // The largest peak of the runs, unlike the times, which are medians.
    r.peak_mb = *std::max_element(peak.begin(), peak.end());
    r.runs = runs;
    r.ok = 1;
    return r;
}

// --- Table ---------------------------------------------------------------

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
// Below 10 ms a second decimal is kept: 0.0042 s prints as 4.20 and 0.0123 s as 12.3.
std::string ms(double seconds) { return fixed(seconds * 1000.0, seconds < 0.01 ? 2 : 1); }
std::string ratio(double seconds, double floor) { return floor > 0 ? fixed(seconds / floor, 2) : "-"; }
// Millions of samples per second: 30 million in 0.1 s prints as 300. A time of 0 means the drawing
// was not measured and gives a dash.
std::string rate(double samples, double seconds) { return seconds > 0 ? fixed(samples / seconds / 1e6, 0) : "-"; }

std::vector<int> parse_ints(const std::string &text) {
    std::vector<int> values;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ','))
        values.push_back(std::atoi(item.c_str()));
    return values;
}

// An option that needs a value but stands last matches none of the value branches and ends in the
// usage text, as an unknown one does. A list given by the user replaces the defaults and does not
// add to them.
bool parse_options(int argc, char **argv, Options &options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool has_value = i + 1 < argc;
        if (argument == "--sizes" && has_value) {
            options.sizes = parse_ints(argv[++i]);
        } else if (argument == "--triangles" && has_value) {
            options.triangles.clear();
            for (int value : parse_ints(argv[++i]))
                options.triangles.push_back(value);
        } else if (argument == "--shapes" && has_value) {
            options.shapes.clear();
            std::stringstream stream(argv[++i]);
            std::string item;
            // Any name other than "grid" selects the sphere.
            while (std::getline(stream, item, ','))
                options.shapes.push_back(item == "grid" ? bench::MeshShape::grid : bench::MeshShape::sphere);
        } else if (argument == "--runs" && has_value) {
            options.runs = std::atoi(argv[++i]);
        } else if (argument == "--no-process") {
            options.process = false;
        } else if (argument == "--keep-files") {
            options.keep_files = true;
        } else if (argument == "--no-phases") {
            options.phases = false;
        } else {
            std::fprintf(stderr,
                         "usage: bake_bench [--sizes 512,...] [--triangles 2000,...] [--shapes grid,sphere] "
                         "[--runs N] [--no-process] [--no-phases] [--keep-files]\n");
            return false;
        }
    }
    return true;
}

void print_case_tables(const std::vector<std::pair<std::string, CaseResult>> &cases) {
    std::printf("\n### The whole command and its phases (ms; median of the runs)\n\n");
    std::printf(
        "| mesh | tris | out | N | runs | floor warm | floor fresh | alloc+fill | copies | snap | sort | "
        "bake surf | release | triang | passes | reduce | tga | whole |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const auto &[name, r] : cases) {
        // Failed cases get a row in this table only; the ratio table below passes over them.
        if (!r.ok) {
            std::printf("| %s | | %d | | failed |\n", name.c_str(), r.size);
            continue;
        }
        std::printf("| %s | %ld | %d | %d | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                    name.c_str(), r.triangles, r.size, r.factor, r.runs, ms(r.floor_warm).c_str(),
                    ms(r.floor_fresh).c_str(), ms(r.allocate_fill).c_str(), ms(r.copies).c_str(),
                    ms(r.snapping).c_str(), ms(r.sorting).c_str(), ms(r.bake_surfaces).c_str(),
                    ms(r.release_working).c_str(), ms(r.triangulation).c_str(), ms(r.passes).c_str(),
                    ms(r.reduction).c_str(), ms(r.targa).c_str(), ms(r.whole).c_str());
    }

    std::printf("\n### Ratios to the floor (warm: memset + read pass on pages in place), rates, memory\n\n");
    std::printf(
        "| mesh | tris | out | alloc+fill | prep (copies..release) | triang | passes | reduce | "
        "reduce / read pass | tga | whole | whole / fresh floor | Msamples/s copy | Msamples/s blend | "
        "whole: prep / render / reduce+write ms | peak extra MB | render+output+model MB |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|\n");
    for (const auto &[name, r] : cases) {
        if (!r.ok)
            continue;
        const double f = r.floor_warm;
        // A sum of five medians, not the median of the summed runs. It covers the work between the
        // host's lists and the finished bake surfaces.
        const double preparation = r.copies + r.snapping + r.sorting + r.bake_surfaces + r.release_working;
        std::printf(
            "| %s | %ld | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s / %s / %s | %s | %s |\n",
            name.c_str(), r.triangles, r.size, ratio(r.allocate_fill, f).c_str(), ratio(preparation, f).c_str(),
            ratio(r.triangulation, f).c_str(), ratio(r.passes, f).c_str(), ratio(r.reduction, f).c_str(),
            ratio(r.reduction, r.read_only).c_str(), ratio(r.targa, f).c_str(), ratio(r.whole, f).c_str(),
            ratio(r.whole, r.floor_fresh).c_str(), rate(r.samples, r.draw_copy).c_str(),
            rate(r.samples, r.draw_blend).c_str(), ms(r.whole_rendering - r.whole_examining).c_str(),
            ms(r.whole_resampling - r.whole_rendering).c_str(), ms(r.whole - r.whole_resampling).c_str(),
            fixed(r.peak_extra_mb, 0).c_str(), fixed(r.render_mb + r.output_mb + r.model_mb, 0).c_str());
    }
}

void print_process_table(const std::vector<std::pair<std::string, ProcessResult>> &cases) {
    std::printf("\n### The `ovelline bake` process (ms; median of the runs; phases from its messages)\n\n");
    std::printf(
        "Loading ends at the plug-in's first message, so it holds the plug-in's render buffer allocation "
        "and white fill; \"of it, files\" takes off that fill, timed on its own in the same run.\n\n");
    std::printf(
        "| mesh | tris | islands | texture | out | runs | whole | loading | of it, files | preparation | "
        "rendering | reduce+write+reload | exit | files share | peak MB | .obj files MB |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const auto &[name, r] : cases) {
        if (!r.ok) {
            std::printf("| %s | %ld | | | %d | failed |\n", name.c_str(), r.triangles, r.size);
            continue;
        }
        // The fill is timed apart from the command and can come out longer than the loading
        // itself, so the difference is held at 0. Loading of 0.30 s with a fill of 0.05 s leaves
        // 0.25 s, which is 25% of a whole of 1 s.
        const double files = std::max(0.0, r.loading - r.buffer_fill);
        std::printf("| %s | %ld | %d | %d | %d | %d | %s | %s | %s | %s | %s | %s | %s | %s%% | %s | %s |\n",
                    name.c_str(), r.triangles, r.islands, r.texture_size, r.size, r.runs, ms(r.whole).c_str(),
                    ms(r.loading).c_str(), ms(files).c_str(), ms(r.preparation).c_str(), ms(r.rendering).c_str(),
                    ms(r.reduction).c_str(), ms(r.writing).c_str(), fixed(100.0 * files / r.whole, 0).c_str(),
                    fixed(r.peak_mb, 0).c_str(), fixed(r.model_file_mb, 1).c_str());
    }
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!parse_options(argc, argv, options))
        return 2;
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder_template[] = "/tmp/ovelline_bench_XXXXXX";
    if (!mkdtemp(folder_template))
        return 1;
    const std::string folder = folder_template;
    std::printf("Ovelline bake benchmark: %ld online cores, one thread used; inputs and outputs in %s\n",
                sysconf(_SC_NPROCESSORS_ONLN), folder.c_str());

    std::vector<std::pair<std::string, CaseResult>> cases;
    for (bench::MeshShape shape : options.shapes)
        for (long triangles : options.triangles)
            for (int size : options.sizes) {
                const bench::MeshSpec spec = bench::mesh_spec(shape, triangles);
                // Capturing by reference is enough, because in_child runs the work on the child's
                // copy of memory before it returns.
                const CaseResult r = in_child<CaseResult>([&] { return measure_case(spec, size, options, folder); });
                // Progress goes to standard error so that standard output can be saved as plain
                // markdown.
                std::fprintf(stderr, "%s %ld at %d: whole %.1f ms\n", bench::shape_name(shape), triangles, size,
                             r.whole * 1000.0);
                cases.emplace_back(bench::shape_name(shape), r);
            }
    print_case_tables(cases);

    if (options.process) {
        std::vector<std::pair<std::string, ProcessResult>> processes;
        auto run = [&](const std::string &name, const bench::MeshSpec &spec, int size, int texture) {
            // Needs no in_child: each run of the command is already a process of its own, with its
            // own peak memory.
            const ProcessResult r = measure_process(spec, size, texture, options, folder);
            std::fprintf(stderr, "process %s %ld at %d: %.1f ms\n", name.c_str(), r.triangles, size, r.whole * 1000.0);
            processes.emplace_back(name, r);
        };
        // A head-sized model: about 15 700 triangles in some 450 charts, a
        // 1024 x 1024 source texture.
        const bench::MeshSpec head{bench::MeshShape::sphere, 36, 9};
        for (int size : {512, 1024})
            run("head-like sphere", head, size, 1024);
        for (bench::MeshShape shape : options.shapes)
            for (long triangles : options.triangles)
                for (int size : options.sizes)
                    run(bench::shape_name(shape), bench::mesh_spec(shape, triangles), size, source_texture_size(size));
        print_process_table(processes);
    }
    if (options.keep_files)
        std::fprintf(stderr, "inputs kept in %s\n", folder.c_str());
    else
        std::filesystem::remove_all(folder);
    return 0;
}
