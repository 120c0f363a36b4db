// Closest-surface painting of faces without a partner, side by side with
// Blender's Cycles bake ("selected to active"), on a head-like model of our
// own whose source paint is a smooth function of the surface position:
//
// 1. A 50 % decimated copy with a new layout (no face pairs: the whole bake
//    is by closest surface): PSNR over the pixels the destination's islands
//    touch, against the ideal bake, and the whole process time of each tool.
// 2. The same mesh with 5 % of its vertices moved along the surface: the
//    faces that still pair must keep the plug-in's bytes, and the moved ones
//    score within 1 dB of the exact bake of the unchanged mesh.
//
// Not a timed test: run by hand (Blender must be installed for part 1).
//
//   nearest_bench [--size 1024] [--cells 64] [--runs 3] [--folder DIR]
//                 [--blender PATH] [--blender-samples N] [--blender-extrusion D]
//                 [--no-blender]
//
// Blender runs twice: at its defaults (cage extrusion 0), and with a cage
// extrusion of D (0.02 by default, 1 % of the head's height), which its
// "selected to active" bake needs wherever the destination lies inside the
// source.
#include "bench/ground_truth.h"
#include "bench/head_model.h"
#include "bench/png_writer.h"
#include "formats/image_file.h"
#include "formats/model_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifndef OVELLINE_COMMAND_PATH
// A build can define this macro to a full path. The bare default works because run_program starts
// programs with execvp, which looks up a name without a slash along PATH.
#define OVELLINE_COMMAND_PATH "ovelline"
#endif
#ifndef OVELLINE_BLENDER_SCRIPT
// The default is a relative path, so without a definition from the build the bench has to be
// started from the directory that holds bench/.
#define OVELLINE_BLENDER_SCRIPT "bench/peer_bakes/blender_bake.py"
#endif

namespace {

// Runs a program with its output to log; the wall time in seconds, or a
// negative value when it failed.
double run_program(const std::vector<std::string> &arguments, const std::string &log) {
    // Text still waiting in stdout's buffer would be copied into the child by fork, and the
    // child's freopen would flush that copy to the old stdout, so table rows could appear twice.
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // The first freopen empties the log, so it holds the latest run only; the second opens the
        // same file for appending so that it does not empty it again.
        if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr))
            _exit(127);
        // execvp wants a null-terminated array of mutable pointers. They point into arguments,
        // which stays alive until the program image is replaced.
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit leaves without running the exit handlers or
        // flushing the buffers copied from the parent, and the nonzero status makes the parent
        // return -1.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The clock covers fork, program start, file reading and writing and exit, so it is the cost
    // of the whole process and not of the bake alone.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// Runs the same command runs times in sequence. One failed run ends the whole bench, so callers
// may read the output file without checking the result; the log then belongs to the run that
// failed.
double median_time(const std::vector<std::string> &arguments, const std::string &log, int runs) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const double seconds = run_program(arguments, log);
        if (seconds < 0) {
            std::fprintf(stderr, "nearest_bench: %s failed; see %s\n", arguments[0].c_str(), log.c_str());
            std::exit(1);
        }
        times.push_back(seconds);
    }
    std::sort(times.begin(), times.end());
    // With an even count this takes the upper of the two middle times: for 4 runs, index 2 of the
    // sorted list. runs must be at least 1, or the list is empty; main clamps --runs for this
    // reason.
    return times[times.size() / 2];
}

// Ends the process when the file cannot be read, so a returned image always comes from a
// successful load.
host::Image load(const std::string &path) {
    host::Image image;
    std::string error;
    if (!formats::load_image(path, image, error)) {
        std::fprintf(stderr, "nearest_bench: %s\n", error.c_str());
        std::exit(1);
    }
    return image;
}

// The texture name is stored in the model as given. main passes the bare name paint.png for a
// picture it writes into the same folder as the model, and an empty name for the destinations.
void save(const std::string &path, const host::Mesh &mesh, const std::string &texture) {
    formats::ModelObject object;
    object.mesh = mesh;
    object.texture = texture;
    std::string error;
    if (!formats::save_model(path, object, error)) {
        std::fprintf(stderr, "nearest_bench: %s\n", error.c_str());
        std::exit(1);
    }
}

// 5 % of the mesh's distinct positions moved along the surface by a third of
// a cell, away from the bounding box's faces so that its centre stays.
// Returns the vertices moved.
std::set<int> move_along_surface(host::Mesh &mesh, int cells, unsigned seed) {
    // The box starts from the first vertex, so the mesh must have at least one.
    std::array<float, 3> low = mesh.vertices.front(), high = low;
    for (const auto &v : mesh.vertices)
        for (int a = 0; a < 3; ++a)
            low[a] = std::min(low[a], v[a]), high[a] = std::max(high[a], v[a]);
    // Vertices that share a position are reduced to one entry, so a point split between several
    // vertices counts once towards the 5 %. Sorting before the shuffle also makes the choice
    // depend on the set of positions and the seed, not on the order of the vertices.
    std::vector<std::array<float, 3>> positions(mesh.vertices.begin(), mesh.vertices.end());
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::mt19937 random(seed);
    std::shuffle(positions.begin(), positions.end(), random);
    // For 64 cells the step is 0.33 * 2 / 64, about 0.0103, measured on the unit sphere of
    // directions. The axes undo the head's different extents, so that a position can be turned
    // back into a direction further down.
    const double step = 0.33 * 2.0 / cells, axes[3] = {0.78, 1.0, 0.88};
    std::set<std::array<float, 3>> chosen;
    for (const auto &p : positions) {
        // The limit is a whole-number division: 1000 distinct positions give 50. Fewer are chosen
        // when too few of them lie at least 0.1 away from the box's faces.
        if (chosen.size() >= positions.size() / 20)
            break;
        bool near_box = false;
        for (int a = 0; a < 3; ++a)
            near_box = near_box || p[a] - low[a] < 0.1 || high[a] - p[a] < 0.1;
        if (!near_box)
            chosen.insert(p);
    }
    std::set<int> moved;
    std::uniform_real_distribution<double> angle(0, 2 * 3.14159265358979);
    // The loop goes over vertices and not over chosen positions, so each vertex at a chosen
    // position is moved and its index recorded. Those indices are what main compares with the
    // faces' corners.
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const auto p = mesh.vertices[i];
        if (!chosen.count(p))
            continue;
        // The direction the head's point came from, turned a little.
        std::mt19937 own(static_cast<unsigned>(std::hash<float>()(p[0]) ^ std::hash<float>()(p[1] * 3.0f)));
        // The generator above is seeded from the position alone, so vertices at the same position
        // get the same angle and land on the same new point. One generator shared by the loop
        // would pull them apart and open cracks along the seams.
        std::array<double, 3> d{p[0] / axes[0], p[1] / axes[1], p[2] / axes[2]};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (double &c : d)
            c /= length;
        // The helper axis must not be nearly parallel to d, or the cross product below would
        // shrink towards zero. With d[0] at 0.95 the y axis is taken, and with d[0] at 0.5 the x
        // axis.
        const std::array<double, 3> helper =
            std::fabs(d[0]) < 0.9 ? std::array<double, 3>{1, 0, 0} : std::array<double, 3>{0, 1, 0};
        std::array<double, 3> t{d[1] * helper[2] - d[2] * helper[1], d[2] * helper[0] - d[0] * helper[2],
                                d[0] * helper[1] - d[1] * helper[0]};
        const double t_length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        // d has length 1 and is perpendicular to t, so s is as long as t. That is why t_length
        // normalises both of them below.
        const std::array<double, 3> s{d[1] * t[2] - d[2] * t[1], d[2] * t[0] - d[0] * t[2], d[0] * t[1] - d[1] * t[0]};
        const double a = angle(own);
        std::array<double, 3> turned;
        // Adds an offset of length step, perpendicular to d, at angle a between the two tangents.
        // This lengthens the vector slightly, so it is normalised again before head_point maps it
        // back to the head.
        for (int k = 0; k < 3; ++k)
            turned[k] = d[k] + step * (std::cos(a) * t[k] / t_length + std::sin(a) * s[k] / t_length);
        const double turned_length = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2]);
        for (double &c : turned)
            c /= turned_length;
        const auto q = bench::head_point(turned);
        mesh.vertices[i] = {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])};
        moved.insert(static_cast<int>(i));
    }
    return moved;
}

// Per pixel: 1 where one of the mesh's faces with a nonzero entry in faces,
// grown by grow pixels, touches it.
std::vector<char> touched_by(const host::Mesh &mesh, const std::vector<char> &faces, int size, int grow) {
    // Only the face list is cut down. The vertices stay as they are, so the corner indices of the
    // kept faces remain valid.
    host::Mesh part = mesh;
    part.faces.clear();
    for (std::size_t f = 0; f < mesh.faces.size(); ++f)
        if (faces[f])
            part.faces.push_back(mesh.faces[f]);
    std::vector<char> touched = bench::ideal_bake(part, size).touched;
    for (int pass = 0; pass < grow; ++pass) {
        // Each pass reads touched and writes grown. Writing into the array being read would let a
        // pixel spread across the picture in a single pass. One lone pixel becomes 3 x 3 after one
        // pass and 5 x 5 after two.
        std::vector<char> grown = touched;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (touched[std::size_t(y) * size + x])
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = x + dx, ny = y + dy;
                            // Neighbours outside the picture are dropped, so growth stops at the
                            // edges and does not wrap to the other side.
                            if (nx >= 0 && ny >= 0 && nx < size && ny < size)
                                grown[std::size_t(ny) * size + nx] = 1;
                        }
        touched.swap(grown);
    }
    return touched;
}

} // namespace

int main(int argc, char **argv) {
    int size = 1024, cells = 64, runs = 3, blender_samples = 0;
    double blender_extrusion = 0.02;
    bool with_blender = true;
    std::string folder = (std::filesystem::temp_directory_path() / "ovelline-nearest").string();
    std::string blender = "blender";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // An option at the very end gets an empty value, which atoi and atof read as 0. Each
        // option that takes a value skips it with ++i, and unknown arguments are passed over.
        const char *value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--no-blender")
            with_blender = false;
        else if (option == "--size")
            size = std::atoi(value), ++i;
        else if (option == "--cells")
            cells = std::atoi(value), ++i;
        else if (option == "--runs")
            runs = std::max(1, std::atoi(value)), ++i;
        else if (option == "--folder")
            folder = value, ++i;
        else if (option == "--blender")
            blender = value, ++i;
        else if (option == "--blender-samples")
            blender_samples = std::atoi(value), ++i;
        else if (option == "--blender-extrusion")
            blender_extrusion = std::atof(value), ++i;
    }
    std::filesystem::create_directories(folder);
    const std::string at = folder + "/";
    const std::string size_text = std::to_string(size) + "x" + std::to_string(size);

    // source.obj and its paint are used by both parts, so they must be written before either of
    // them bakes.
    const host::Mesh source = bench::head_mesh(cells, bench::HeadLayout::atlas);
    const host::Mesh decimated = bench::head_mesh(cells, bench::HeadLayout::islands, 2, 8, 11);
    bench::write_png(at + "paint.png", bench::source_texture(source, size));
    save(at + "source.obj", source, "paint.png");
    save(at + "decimated.obj", decimated, "");
    std::printf("source: %zu triangles, texture %d x %d; decimated copy: %zu triangles, a new layout; output %d x %d\n",
                source.faces.size(), size, size, decimated.faces.size(), size, size);

    // Part 1: the decimated copy.
    const bench::Ideal ideal = bench::ideal_bake(decimated, size);
    std::printf(
        "touched pixels: %ld\n\n",
        bench::score(host::Image{size, size, 3, std::vector<unsigned char>(std::size_t(size) * size * 3, 0)}, ideal)
            .touched);
    std::printf(
        "| tool | settings | PSNR over touched pixels (dB) | inside the islands / on their borders (dB) | "
        "whole process (s, median of %d) |\n",
        runs);
    std::printf("|---|---|---|---|---|\n");
    // inside and border split the scored pixels by coverage, so that errors along island edges can
    // be told apart from errors in the sampling of the surface.
    auto inside = [&ideal](std::size_t i) { return ideal.covered[i] == 64; };
    auto border = [&ideal](std::size_t i) { return ideal.covered[i] < 64; };
    struct Variant {
        const char *name;
        std::vector<std::string> options;
    };
    double ovelline_time = 0;
    for (const Variant &variant : {Variant{"--texel-centers", {"--texel-centers"}}, Variant{"--best", {"--best"}},
                                   Variant{"--best --unmatched-samples 8", {"--best", "--unmatched-samples", "8"}}}) {
        std::vector<std::string> arguments{
            OVELLINE_COMMAND_PATH, "bake", "-q", "--size", size_text, at + "source.obj", at + "decimated.obj", "-o",
            at + "ovelline.tga"};
        arguments.insert(arguments.end(), variant.options.begin(), variant.options.end());
        const double seconds = median_time(arguments, at + "ovelline.log", runs);
        const host::Image baked = load(at + "ovelline.tga");
        const bench::Score score = bench::score(baked, ideal);
        std::printf("| ovelline | %s | %.2f | %.2f / %.2f | %.2f |\n", variant.name, score.psnr,
                    bench::score(baked, ideal, inside).psnr, bench::score(baked, ideal, border).psnr, seconds);
        std::fflush(stdout);
        // Keeps the slower of the two variants with a single option. The --unmatched-samples
        // variant has three entries in options and so stays out of the time ratio printed at the
        // end.
        if (variant.options.size() == 1 && seconds > ovelline_time)
            ovelline_time = seconds;
    }
    if (with_blender) {
        double defaults_time = 0;
        // The extrusion of 0 is always among the runs, so defaults_time is set before it is used
        // as a divisor.
        for (const double extrusion : {0.0, blender_extrusion}) {
            std::vector<std::string> arguments{blender,
                                               "-b",
                                               "--factory-startup",
                                               "--python",
                                               OVELLINE_BLENDER_SCRIPT,
                                               "--",
                                               at + "source.obj",
                                               at + "decimated.obj",
                                               std::to_string(size),
                                               "16",
                                               at + "blender.png",
                                               "--extrusion",
                                               std::to_string(extrusion)};
            if (blender_samples > 0)
                arguments.insert(arguments.end(), {"--samples", std::to_string(blender_samples)});
            const double seconds = median_time(arguments, at + "blender.log", runs);
            const host::Image baked = load(at + "blender.png");
            const bench::Score score = bench::score(baked, ideal);
            // to_string writes six decimals, so an extrusion of 0.02 becomes 0.020000 and is cut
            // to 0.020 for the table.
            const std::string settings =
                "diffuse colour, selected to active, margin 16, " +
                (blender_samples > 0 ? std::to_string(blender_samples) + " samples, " : std::string()) +
                (extrusion > 0 ? "cage extrusion " + std::to_string(extrusion).substr(0, 5)
                               : std::string("the rest at its defaults"));
            std::printf("| blender (Cycles) | %s | %.2f | %.2f / %.2f | %.2f |\n", settings.c_str(), score.psnr,
                        bench::score(baked, ideal, inside).psnr, bench::score(baked, ideal, border).psnr, seconds);
            std::fflush(stdout);
            if (extrusion == 0)
                defaults_time = seconds;
        }
        // A value below 1 means that even the slower of the two ovelline settings took less time
        // than Blender.
        std::printf("\nslower of ovelline --texel-centers and --best / blender at its defaults: %.3f\n",
                    ovelline_time / defaults_time);
    }

    // Part 2: 5 % of the vertices moved along the surface.
    const host::Mesh unchanged = bench::head_mesh(cells, bench::HeadLayout::islands, 1, 8, 11);
    // A copy in which only vertex positions change. Faces, corners and layout stay equal to the
    // unchanged mesh, so a pixel index means the same place on the islands in both bakes.
    host::Mesh edited = unchanged;
    const std::set<int> moved = move_along_surface(edited, cells, 5);
    save(at + "unchanged.obj", unchanged, "");
    save(at + "edited.obj", edited, "");
    std::vector<char> unmatched(edited.faces.size(), 0);
    std::size_t unmatched_faces = 0;
    for (std::size_t f = 0; f < edited.faces.size(); ++f) {
        // One moved corner is enough to count the face as unmatched: a face on vertices 4, 9 and
        // 12 is marked when only 9 was moved.
        for (const host::Corner &c : edited.faces[f].corners)
            unmatched[f] = unmatched[f] || moved.count(c.vertex);
        unmatched_faces += unmatched[f];
    }
    // Part 2 needs the pictures and not the times, so each command runs once and its callers drop
    // the seconds. median_time still ends the bench if a bake fails. Each output has a log of its
    // own, such as edited.tga.log.
    auto bake = [&](const std::string &destination, const std::string &output, std::vector<std::string> options) {
        std::vector<std::string> arguments{OVELLINE_COMMAND_PATH, "bake",           "--size", size_text,
                                           at + "source.obj",     at + destination, "-o",     at + output};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return median_time(arguments, at + output + ".log", 1);
    };
    // Pixels out of reach of the moved faces (their grown margin, a pixel
    // and a half, and the plug-in's half-pixel growth of their neighbours).
    const std::vector<char> near_moved = touched_by(edited, unmatched, size, 2);
    // No growth here: this mask selects the pixels to be scored on the moved faces themselves,
    // whereas near_moved serves to exclude pixels.
    const std::vector<char> on_moved = touched_by(edited, unmatched, size, 0);
    // Two ideals are needed because the paint depends on the surface position: a moved vertex
    // changes the right colour of its pixels. Each bake is scored against the ideal of the mesh it
    // was baked onto.
    const bench::Ideal ideal_unchanged = bench::ideal_bake(unchanged, size);
    const bench::Ideal ideal_edited = bench::ideal_bake(edited, size);
    auto on_moved_only = [&](std::size_t i) { return on_moved[i] != 0; };
    std::printf(
        "\n5 %% of the vertices moved along the surface: %zu of %zu vertices, %zu of %zu faces without a "
        "partner\n\n",
        moved.size(), edited.vertices.size(), unmatched_faces, edited.faces.size());
    std::printf(
        "| settings | pixels of the paired faces clear of the moved ones | of them differing from the plug-in's bake "
        "(--unmatched leave) / from the unchanged mesh's | PSNR on the moved faces' pixels: closest surface "
        "/ exact bake of the unchanged mesh (dB) | difference (dB) | PSNR over all touched pixels: edited / "
        "unchanged (dB) |\n|---|---|---|---|---|---|\n");
    for (const Variant &variant : {Variant{"--texel-centers", {"--texel-centers"}}, Variant{"--best", {"--best"}}}) {
        std::vector<std::string> leave = variant.options;
        leave.insert(leave.end(), {"--unmatched", "leave"});
        // Three bakes per setting: the exact reference on the unchanged mesh, the edited mesh with
        // its unmatched faces painted by closest surface, and the edited mesh with those faces
        // left alone.
        bake("unchanged.obj", "unchanged.tga", variant.options);
        bake("edited.obj", "edited.tga", variant.options);
        bake("edited.obj", "edited_leave.tga", leave);
        const host::Image exact = load(at + "unchanged.tga"), painted = load(at + "edited.tga"),
                          left = load(at + "edited_leave.tga");
        std::size_t paired_pixels = 0, differing_from_plugin = 0, differing_from_unchanged = 0;
        // Pixels of the paired faces: the gutters take --padding's fill, which
        // reaches from the moved faces too.
        for (std::size_t i = 0; i < near_moved.size(); ++i) {
            if (near_moved[i] || !ideal_edited.touched[i])
                continue;
            ++paired_pixels;
            // Any difference in the three bytes counts the pixel once. The index i * 3 relies on
            // loaded pictures of size x size pixels with three channels.
            differing_from_plugin +=
                !std::equal(&painted.pixels[i * 3], &painted.pixels[i * 3] + 3, &left.pixels[i * 3]);
            differing_from_unchanged +=
                !std::equal(&painted.pixels[i * 3], &painted.pixels[i * 3] + 3, &exact.pixels[i * 3]);
        }
        // Both scores use the same pixel mask, so their difference in the table is what
        // closest-surface painting loses against exact pairing; a positive number means a loss.
        const bench::Score moved_by_surface = bench::score(painted, ideal_edited, on_moved_only);
        const bench::Score moved_exact = bench::score(exact, ideal_unchanged, on_moved_only);
        std::printf("| %s | %zu | %zu / %zu | %.2f / %.2f (%ld pixels) | %.2f | %.2f / %.2f |\n", variant.name,
                    paired_pixels, differing_from_plugin, differing_from_unchanged, moved_by_surface.psnr,
                    moved_exact.psnr, moved_by_surface.touched, moved_exact.psnr - moved_by_surface.psnr,
                    bench::score(painted, ideal_edited).psnr, bench::score(exact, ideal_unchanged).psnr);
        std::fflush(stdout);
    }
    return 0;
}
