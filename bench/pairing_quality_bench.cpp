// How well `ovelline bake` carries a texture from meshes that exporters
// changed: each variant of the source is baked with the plug-in's own sorted
// pairing (--pairing sorted, the bake before the matcher) and with the
// matcher (the default), and scored against the analytic ground truth (PSNR
// over the pixels any island touches). Not a timed test: run by hand.
//
//   pairing_quality_bench [--size 512] [--folder DIR] [--ovelline PATH]
//
// --ovelline runs another build of the command (an older one, to compare).
#include "bench/ground_truth.h"
#include "bench/mesh_generators.h"
#include "bench/mesh_variants.h"
#include "bench/png_writer.h"
#include "formats/image_file.h"
#include "formats/model_file.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#ifndef OVELLINE_COMMAND_PATH
#define OVELLINE_COMMAND_PATH "ovelline"
#endif

namespace {

using mesh_variants::Position;

// Gives a copy of the mesh with move applied to its positions; the mesh passed in is not altered,
// so one source can serve many variants.
host::Mesh moved(const host::Mesh &mesh, std::function<Position(const Position &)> move) {
    return mesh_variants::with_positions(mesh, std::move(move));
}

// Reports a failure and returns false, leaving it to main to end with status 1.
bool save(const std::string &path, const host::Mesh &mesh, const std::string &texture) {
    formats::ModelObject object;
    object.mesh = mesh;
    object.texture = texture;
    std::string error;
    if (formats::save_model(path, object, error))
        return true;
    std::fprintf(stderr, "pairing_quality_bench: %s\n", error.c_str());
    return false;
}

} // namespace

int main(int argc, char **argv) {
    int size = 512;
    std::string command = OVELLINE_COMMAND_PATH;
    std::string folder = (std::filesystem::temp_directory_path() / "ovelline-pairing-quality").string();
    // Options are read strictly in pairs of name and value. An unknown name is skipped together
    // with its value, and a single argument left at the end is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--size")
            size = std::atoi(argv[i + 1]);
        else if (option == "--folder")
            folder = argv[i + 1];
        else if (option == "--ovelline")
            command = argv[i + 1];
    }
    std::filesystem::create_directories(folder);

    // Both meshes come from the same generator with the same count and differ in the layout
    // argument. The source is what the variants below alter; the destination stays fixed.
    const host::Mesh source = mesh_variants::lopsided_grid(bench::UvLayout::uv_whole, 20000);
    const host::Mesh destination = mesh_variants::lopsided_grid(bench::UvLayout::uv_islands, 20000);
    // The inner lambda captures by as a copy, because it is called after the outer one has
    // returned.
    const auto scaled = [](float by) {
        return [by](const Position &p) { return Position{p[0] * by, p[1] * by, p[2] * by}; };
    };
    // The two helpers below change the mesh they are given, so each works on its own copy and
    // source stays intact for the other rows.
    host::Mesh edited = source, pulled = source;
    mesh_variants::move_inner_vertices(edited, 20);
    mesh_variants::pull_out_extreme_vertex(pulled);
    // The first entry is the baseline: the other rows show how much a change to the source costs
    // compared with it.
    const struct {
        const char *name;
        host::Mesh mesh;
    } variants[] = {
        {"unchanged", source},
        {"faces shuffled", mesh_variants::faces_shuffled(source, 3)},
        {"corner lists rotated", mesh_variants::corners_rotated(source, 1)},
        {"winding reversed", mesh_variants::winding_reversed(source)},
        {"quads against triangles", mesh_variants::cells_as_quads(source)},
        {"Y-up against Z-up", moved(source,
                                    [](const Position &p) {
                                        // A quarter turn about the x axis: (0, 1, 0) becomes (0,
                                        // 0, 1), so up along y turns into up along z. It is a pure
                                        // rotation and keeps the handedness.
                                        return Position{p[0], -p[2], p[1]};
                                    })},
        {"one axis mirrored", moved(source,
                                    [](const Position &p) {
                                        // Negating a single axis is a reflection, not a rotation,
                                        // so it flips the handedness of the mesh, unlike the row
                                        // above.
                                        return Position{p[0], -p[1], p[2]};
                                    })},
        {"scaled by 100", moved(source, scaled(100.0f))},
        {"scaled by 0.01", moved(source, scaled(0.01f))},
        {"scaled by 2.54", moved(source, scaled(2.54f))},
        {"all at once with a move", mesh_variants::all_at_once(source)},
        {"5 % of the vertices moved", edited},
        {"a vertex pulled past the box", pulled},
        {"an end cut off", mesh_variants::end_cut_off(source, 0.3f)},
    };

    // The bare file name goes into the model files, and the picture itself is written into the
    // folder where they lie.
    const std::string texture = "paint.png";
    bench::write_png(folder + "/" + texture, bench::source_texture(source, size));
    if (!save(folder + "/destination.obj", destination, ""))
        return 1;
    // Computed once, since every variant is baked onto the same destination and so has the same
    // ideal result.
    const bench::Ideal ideal = bench::ideal_bake(destination, size);
    std::printf(
        "lopsided grid, %zu triangles, %d^2 output and source texture; PSNR over %ld touched pixels\n\n",
        destination.faces.size(), size,
        bench::score(host::Image{size, size, 3, std::vector<unsigned char>(static_cast<std::size_t>(size) * size * 3)},
                     ideal)
            .touched);
    std::printf(
        "| source variant | before: --pairing sorted | after: matched | before, --best | after, --best |\n"
        "|---|---:|---:|---:|---:|\n");
    // Each row overwrites variant.obj, and each run overwrites baked.tga, so after the bench the
    // folder holds the files of the last row and run only.
    for (const auto &variant : variants) {
        if (!save(folder + "/variant.obj", variant.mesh, texture))
            return 1;
        double psnr[4];
        for (int run = 0; run < 4; ++run) {
            // The run number encodes the table's columns: 0 is sorted, 1 matched, 2 sorted with
            // --best and 3 matched with --best.
            const bool matched = run % 2 == 1, best = run >= 2;
            const std::string output = folder + "/baked.tga";
            std::vector<std::string> arguments{command,
                                               "bake",
                                               "-q",
                                               "--size",
                                               std::to_string(size) + "x" + std::to_string(size),
                                               folder + "/variant.obj",
                                               folder + "/destination.obj",
                                               "-o",
                                               output};
            // Position 2 lies just after the word bake. For run 2 the second insertion goes in
            // front of the first, which gives bake --best --pairing sorted -q and so on.
            if (!matched)
                arguments.insert(arguments.begin() + 2, {"--pairing", "sorted"});
            if (best)
                arguments.insert(arguments.begin() + 2, "--best");
            bench::run_command(arguments);
            host::Image baked;
            std::string error;
            if (!formats::load_image(output, baked, error)) {
                std::fprintf(stderr, "pairing_quality_bench: %s\n", error.c_str());
                return 1;
            }
            psnr[run] = bench::score(baked, ideal).psnr;
        }
        std::printf("| %s | %.2f | %.2f | %.2f | %.2f |\n", variant.name, psnr[0], psnr[1], psnr[2], psnr[3]);
        std::fflush(stdout);
    }
    return 0;
}
