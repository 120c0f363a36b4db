// Every allocation of a small bake made to fail in turn, through the
// command's own code (files, host, matcher and its shift search, plug-in in
// bands on all cores, closest-surface painting, --padding, --save, --filter
// bilinear, --report): allocation k = 1, 2, ...
// fails until a run no longer reaches k. Each run must succeed (the plug-in
// does without some blocks) or end with a message and status 1 or 2, never
// leave a temporary file, and leave an output only when the run succeeded
// or, where a step after the plug-in's bake failed, that whole bake (the
// message then says so).
//
// One loop for both platforms: the Linux tests run it (their sanitizer build
// also catches leaks and crashes), and so does the Windows check under wine
// (without closest-surface painting, which that build leaves out). The
// program must link host/allocation_limit.cpp (and on Linux
// tests/cli/embree_uncounted.cpp), and the plug-in module it is given must
// already be loaded with host::limited_allocate as its allocator.
#pragma once

#include "bench/mesh_generators.h"
#include "bench/mesh_variants.h"
#include "cli/bake_job.h"
#include "cli/command_line.h"
#include "formats/image_file.h"
#include "formats/model_file.h"
#include "formats/png_writer.h"
#include "host/allocation_limit.h"
#include "pipeline/bake_run.h"
#include "pipeline/errors.h"
#include "tests/cli/folder_snapshot.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace allocation_faults {

namespace fs = std::filesystem;

// What main() does with a bake's arguments: parses them and runs the job
// through the library's API, its lines going to err.
inline int run_as_the_command(const std::vector<std::string> &arguments, std::ostream &err) {
    try {
        const cli::BakeOptions options = cli::parse_bake_arguments(arguments);
        const ovelline::Result result =
            ovelline::bake(cli::bake_job(options, options.plugin ? *options.plugin : std::string()),
                           {{}, [&err](const std::string &line) { err << line << '\n'; }});
        return static_cast<int>(result.status);
    } catch (const cli::UsageError &error) {
        err << "ovelline: " << error.what() << '\n';
        return cli::exit_usage;
    } catch (const std::bad_alloc &) {
        err << "ovelline: out of memory\n";
        return cli::exit_bake_failed;
    }
}

// The scene, written into folder: a small grid with its source in one chart
// (texture source.png), the destination in islands (destination.obj), and
// the destination again with its cells as quads, which only the matcher
// pairs with the source's triangles (quads.obj). Throws runtime_error.
inline void write_scene(const fs::path &folder) {
    const bench::MeshSpec grid{bench::MeshShape::grid, 3, 2};
    std::string error;
    if (!formats::write_png((folder / "source.png").string(), bench::painted_texture(16, false, 1), error))
        throw std::runtime_error(error);
    formats::ModelObject source;
    source.mesh = bench::make_mesh(grid, bench::UvLayout::uv_whole, 11);
    source.mesh.name = "grid";
    source.texture = "source.png";
    formats::ModelObject destination;
    destination.mesh = bench::make_mesh(grid, bench::UvLayout::uv_islands, 12);
    destination.mesh.name = "grid";
    formats::ModelObject quads = destination;
    quads.mesh = mesh_variants::cells_as_quads(destination.mesh);
    // One inner vertex moved: its faces have no exact partner and are
    // painted from the closest point of the source's surface.
    formats::ModelObject moved = destination;
    moved.mesh.vertices[5][0] += 0.01f;
    // The vertex of greatest x pulled out: the box changes, and the matcher
    // lines the meshes up by a shift.
    formats::ModelObject pulled = destination;
    mesh_variants::pull_out_extreme_vertex(pulled.mesh);
    if (!formats::save_model((folder / "source.obj").string(), source, error) ||
        !formats::save_model((folder / "moved.obj").string(), moved, error) ||
        !formats::save_model((folder / "pulled.obj").string(), pulled, error) ||
        !formats::save_model((folder / "destination.obj").string(), destination, error) ||
        !formats::save_model((folder / "quads.obj").string(), quads, error))
        throw std::runtime_error(error);
}

struct Case {
    std::string name;
    std::vector<std::string> options;
    std::string destination;
    bool output_only_on_success; // false: a failure after the plug-in's bake may keep that bake
    std::string extras_left;     // the other files a run may leave (as differences() names them)
    // Its own steps come after the whole plain bake, whose allocations the
    // first case fails in turn already: the loop starts near their end.
    bool after_the_plain_bake = false;
    // Every stride-th allocation from there: the report draws a picture of
    // 2 100 x 1 300 pixels in some 1 900 allocations, 50 ms a run, so each
    // of them would take minutes (13, prime, walks through its steps evenly).
    std::size_t stride = 1;
};

// Where a case after the plain bake starts, given the number of allocations
// of a whole plain bake: a margin before it, for the few the case's own
// options add while they are read.
inline std::size_t first_after(std::size_t plain_allocations) {
    return plain_allocations > 64 ? plain_allocations - 64 : 1;
}

inline std::vector<Case> cases(const fs::path &folder) {
    return {
        {"plain bake", {}, "destination.obj", true, ""},
        {"faces the matcher pairs", {}, "quads.obj", true, ""},
        // A failure in the painting keeps the plug-in's bake, and says so.
        {"faces painted from the closest surface", {}, "moved.obj", false, ""},
        {"with --padding and --save",
         {"--padding", "2", "--save", (folder / "saved.obj").string()},
         "destination.obj",
         false,
         " added saved.mtl added saved.obj"},
        {"a changed box, with --filter bilinear", {"--filter", "bilinear"}, "pulled.obj", false, ""},
        {"with --report",
         {"--report", (folder / "report.png").string()},
         "destination.obj",
         false,
         " added report.png",
         true,
         13},
    };
}

struct Outcome {
    std::size_t failed_runs = 0;   // ended with a message
    std::size_t survived_runs = 0; // succeeded all the same
    std::string fault;             // the first run that broke a rule, empty when none did
};

// Runs the case with the plug-in module at plugin, allocation k = first,
// first + 1, ... failing, in the folder write_scene wrote. Stops at the first
// fault.
inline Outcome fail_each_allocation_in_turn(const Case &c, const fs::path &folder, const std::string &plugin,
                                            std::size_t first = 1) {
    const fs::path output = folder / "out.tga", saved = folder / "saved.obj", saved_mtl = folder / "saved.mtl",
                   report = folder / "report.png";
    std::vector<std::string> arguments = {"-q", "--size", "16x16", "--plugin", plugin};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(),
                     {(folder / "source.obj").string(), (folder / c.destination).string(), "-o", output.string()});
    const auto clean_up = [&] {
        fs::remove(output);
        fs::remove(saved);
        fs::remove(saved_mtl);
        fs::remove(report);
    };
    clean_up();
    const auto before = cli_test::snapshot(folder);
    // Messages go to a file opened beforehand, whose writes need no allocation.
    const fs::path err_path = folder.string() + ".err";
    Outcome outcome;
    for (std::size_t k = first; k <= 200000; k += c.stride) {
        int status;
        std::size_t counted;
        {
            std::ofstream err(err_path);
            host::count_allocations(k);
            status = run_as_the_command(arguments, err);
            counted = host::allocations_counted();
            host::count_allocations(0);
        }
        const std::string message = cli_test::read_text(err_path);
        fs::remove(err_path);
        const bool has_output = fs::exists(output);
        std::string fault;
        if (counted < k) { // allocation k never came: the whole run went through
            if (status != 0 || !has_output)
                fault = "no allocation failed, yet status " + std::to_string(status) +
                        (has_output ? "" : " and no output") + ": " + message;
        } else if (status == 0) {
            ++outcome.survived_runs; // the plug-in did without a block
            if (!has_output)
                fault = "succeeded without an output";
        } else {
            ++outcome.failed_runs;
            if (status != 1 && status != 2)
                fault = "status " + std::to_string(status) + ": " + message;
            else if (message.find("ovelline: ") == std::string::npos)
                fault = "status " + std::to_string(status) + " without a message: '" + message + "'";
            else if (message.find((folder / ".").string()) != std::string::npos)
                fault = "the message names a temporary file: " + message;
            else if (c.output_only_on_success && has_output)
                fault = "failed but left an output: " + message;
        }
        if (fault.empty() && has_output) {
            host::Image image;
            std::string error;
            if (!formats::load_image(output.string(), image, error) || image.pixels.size() != 16u * 16u * 3u)
                fault = "the output is not a whole 16 x 16 image: " + error;
        }
        // A file still open (a handle the run left behind) cannot be removed
        // on Windows: it stays, waiting to be deleted.
        std::error_code removal;
        fs::remove(output, removal);
        if (fault.empty() && (removal || fs::exists(output)))
            fault = "the output cannot be removed, a handle to it is still open: " + removal.message();
        // Nothing else: no temporary file, no half-written model.
        const std::string left = cli_test::differences(before, cli_test::snapshot(folder));
        if (fault.empty() && !left.empty() && left != c.extras_left)
            fault = "files left:" + left;
        clean_up();
        if (!fault.empty()) {
            outcome.fault = "allocation " + std::to_string(k) + " failing: " + fault;
            return outcome;
        }
        if (counted < k)
            return outcome;
    }
    outcome.fault = "still failing after 200000 allocations";
    return outcome;
}

} // namespace allocation_faults
