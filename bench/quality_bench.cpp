// How close `ovelline bake` comes to the ideal bake, plain and with
// --texel-centers, --padding 16 and --best, on generated meshes whose source
// paint is a smooth function of the surface position, so that the ideal value
// of every destination pixel is known: the mean of the function over the part
// of the pixel that the islands cover. Beside ours, a general baker on the
// same files: Blender's Cycles, "selected to active", the diffuse colour pass,
// margin 16 (bench/peer_bakes/blender_bake.py). Prints PSNR over the pixels any island
// touches, the share of them grossly wrong (a channel off by more than 32 and
// more than 64 levels), and the wall time of each command (for Blender also
// the bake alone, as it measures it). For mip-mapping, the 2x- and 4x-reduced
// bakes are scored twice: against the ideal bake at that size (the islands'
// covered parts only) and against the ideal continued across the seams
// (bench/continued_ground_truth.h), which is what a renderer's footprint
// near a seam covers. Not a timed test: run by hand.
//
//   quality_bench [--sizes 512,1024] [--folder DIR] [--blender PATH|none] [--blender-samples N]
//                 [--blender-margin-type ADJACENT_FACES|EXTEND]
#include "bench/continued_ground_truth.h"
#include "bench/ground_truth.h"
#include "bench/mesh_generators.h"
#include "bench/png_writer.h"
#include "formats/image_file.h"
#include "formats/model_file.h"
#include "host/host.h"
#include "plugin/render_scale.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef OVELLINE_COMMAND_PATH
#define OVELLINE_COMMAND_PATH "ovelline"
#endif
#ifndef OVELLINE_EXAMPLES_DIR
#define OVELLINE_EXAMPLES_DIR "examples"
#endif
#ifndef OVELLINE_BLENDER_SCRIPT
#define OVELLINE_BLENDER_SCRIPT "bench/peer_bakes/blender_bake.py"
#endif

namespace {

using bench::Colour;
using bench::Ideal;
using bench::ideal_bake;
using bench::paint;
using bench::run_command;
using bench::score;
using bench::Score;
using bench::source_texture;
using bench::Vec3;

// The image box-filtered by factor on each side, as a mip-map level is made.
host::Image reduced(const host::Image &image, int factor) {
    host::Image out{image.width / factor, image.height / factor, 3, {}};
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int k = 0; k < 3; ++k) {
                double sum = 0;
                for (int sy = 0; sy < factor; ++sy)
                    for (int sx = 0; sx < factor; ++sx)
                        sum +=
                            image.pixels[(static_cast<std::size_t>(y * factor + sy) * image.width + x * factor + sx) *
                                             image.depth +
                                         k];
                out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 3 + k] =
                    static_cast<unsigned char>(std::lround(sum / (factor * factor)));
            }
    return out;
}

// PSNR of the bake's 2x- and 4x-reduced levels against the ideal bake at
// those sizes, over the pixels the islands touch there: what a mip-mapped
// texture shows at a distance, where the gutters are averaged in.
struct MipIdeals {
    Ideal half, quarter;
};

std::array<double, 2> mip_psnr(const host::Image &baked, const MipIdeals &ideals) {
    return {score(reduced(baked, 2), ideals.half).psnr, score(reduced(baked, 4), ideals.quarter).psnr};
}

// The same levels against the seam-continued truth reduced alike, over the
// pixels the islands touch at that level whose every full-size pixel the
// truth defines.
Ideal reduced_truth(const bench::ContinuedTruth &truth, int size, int factor, const Ideal &touched_at_level) {
    const int reduced_size = size / factor;
    const std::size_t count = static_cast<std::size_t>(reduced_size) * reduced_size;
    Ideal out{std::vector<Colour>(count, Colour{0, 0, 0}), std::vector<char>(count, 0), {}};
    for (int y = 0; y < reduced_size; ++y)
        for (int x = 0; x < reduced_size; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * reduced_size + x;
            bool defined = true;
            Colour sum{0, 0, 0};
            for (int sy = 0; sy < factor; ++sy)
                for (int sx = 0; sx < factor; ++sx) {
                    const std::size_t j = static_cast<std::size_t>(y * factor + sy) * size + x * factor + sx;
                    defined = defined && truth.defined[j];
                    for (int k = 0; k < 3; ++k)
                        sum[k] += truth.colour[j][k];
                }
            if (!defined || !touched_at_level.touched[i])
                continue;
            out.touched[i] = 1;
            for (int k = 0; k < 3; ++k)
                out.colour[i][k] = sum[k] / (factor * factor);
        }
    return out;
}

// The first object of a model file; exits when it cannot be read.
host::Mesh example_mesh(const std::string &path) {
    std::vector<formats::ModelObject> objects;
    std::string error;
    if (!formats::load_model(path, objects, error) || objects.empty()) {
        std::fprintf(stderr, "quality_bench: %s\n", error.empty() ? path.c_str() : error.c_str());
        std::exit(1);
    }
    return objects.front().mesh;
}

// Single quotes around text for /bin/sh.
std::string quoted(const std::string &text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct BlenderRun {
    double process_seconds = 0;
    double bake_seconds = -1; // as the script measured it; -1 when it printed none
};

// Runs bench/peer_bakes/blender_bake.py in a headless Blender; exits when it fails.
BlenderRun run_blender(const std::string &blender, const std::vector<std::string> &script_arguments) {
    std::string command = quoted(blender) + " -b --factory-startup --python " + quoted(OVELLINE_BLENDER_SCRIPT) + " --";
    for (const std::string &argument : script_arguments)
        command += " " + quoted(argument);
    command += " 2>&1";
    BlenderRun run;
    const auto start = std::chrono::steady_clock::now();
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        std::fprintf(stderr, "quality_bench: cannot run %s\n", blender.c_str());
        std::exit(1);
    }
    std::string output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = pclose(pipe);
    run.process_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t mark = output.find("blender_bake: bake ");
    if (status != 0 || mark == std::string::npos) {
        std::fprintf(stderr, "quality_bench: blender failed:\n%s\n", output.c_str());
        std::exit(1);
    }
    run.bake_seconds = std::atof(output.c_str() + mark + std::strlen("blender_bake: bake "));
    return run;
}

std::vector<int> parse_sizes(const std::string &text) {
    std::vector<int> sizes;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        sizes.push_back(std::atoi(text.substr(start, comma - start).c_str()));
        start = comma + 1;
    }
    return sizes;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<int> sizes{512, 1024};
    std::string folder = (std::filesystem::temp_directory_path() / "ovelline-quality").string();
    std::string blender = "blender", blender_samples = "16", blender_margin_type = "ADJACENT_FACES";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--sizes")
            sizes = parse_sizes(argv[i + 1]);
        else if (option == "--folder")
            folder = argv[i + 1];
        else if (option == "--blender")
            blender = argv[i + 1];
        else if (option == "--blender-samples")
            blender_samples = argv[i + 1];
        else if (option == "--blender-margin-type")
            blender_margin_type = argv[i + 1];
    }
    std::filesystem::create_directories(folder);

    struct Model {
        const char *name;
        const char *stem;
        bench::MeshSpec spec;
        // The bundled example's two layouts, in place of generated ones.
        const char *source_file = nullptr, *destination_file = nullptr;
    };
    const Model models[] = {
        {"cube (the example), 6 islands",
         "cube",
         {},
         OVELLINE_EXAMPLES_DIR "/cube_layout_a.obj",
         OVELLINE_EXAMPLES_DIR "/cube_layout_b.obj"},
        {"grid, 49 islands", "grid", {bench::MeshShape::grid, 49, 7}},
        {"sphere, 216 islands", "sphere", {bench::MeshShape::sphere, 18, 6}},
    };
    struct Variant {
        const char *name;
        std::vector<std::string> options;
        // Baked onto a copy of the destination moved half a render sample
        // forward, which --texel-centers moves back: the bake as it was
        // before the destination's samples were centred too.
        bool destination_uncentred = false;
    };
    const Variant variants[] = {
        {"plain", {}},
        {"--texel-centers", {"--texel-centers"}},
        {"--padding 16", {"--padding", "16"}},
        {"--best, destination samples not centred", {"--best"}, true},
        {"--best --filter nearest", {"--best", "--filter", "nearest"}},
        {"--best", {"--best"}},
        {"--best --padding-mode adjacent", {"--best", "--padding-mode", "adjacent"}},
    };

    std::printf(
        "| model | size | touched pixels | baker, option | PSNR (dB) | interior PSNR | off > 32 | off > 64 | "
        "PSNR at 1/2 | PSNR at 1/4 | seam-continued 1/2 | 1/4 | time (s) |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Model &model : models) {
        const host::Mesh source_mesh = model.source_file ? example_mesh(model.source_file)
                                                         : bench::make_mesh(model.spec, bench::UvLayout::uv_whole, 1);
        const host::Mesh destination_mesh = model.destination_file
                                                ? example_mesh(model.destination_file)
                                                : bench::make_mesh(model.spec, bench::UvLayout::uv_islands, 2);
        for (int size : sizes) {
            // The source texture has the destination's size: the same detail
            // baked into a new layout.
            const std::string stem = folder + "/" + model.stem + "_" + std::to_string(size);
            const std::string png = std::filesystem::path(stem).filename().string() + ".png";
            bench::write_png(folder + "/" + png, source_texture(source_mesh, size));
            formats::ModelObject source;
            source.mesh = source_mesh;
            source.texture = png;
            formats::ModelObject destination;
            destination.mesh = destination_mesh;
            std::string error;
            formats::ModelObject moved_forward = destination;
            const double half_sample = 0.5 / (supersample_factor(size) * size);
            for (host::Face &face : moved_forward.mesh.faces)
                for (host::Corner &corner : face.corners) {
                    corner.tx = static_cast<float>(corner.tx + half_sample);
                    corner.ty = static_cast<float>(corner.ty + half_sample);
                }
            if (!formats::save_model(stem + "_source.obj", source, error) ||
                !formats::save_model(stem + "_destination.obj", destination, error) ||
                !formats::save_model(stem + "_destination_forward.obj", moved_forward, error)) {
                std::fprintf(stderr, "quality_bench: %s\n", error.c_str());
                return 1;
            }
            const Ideal ideal = ideal_bake(destination_mesh, size);
            const MipIdeals mip_ideals{ideal_bake(destination_mesh, size / 2), ideal_bake(destination_mesh, size / 4)};
            const bench::ContinuedTruth continued =
                bench::continued_truth(destination_mesh, size, ideal.colour, ideal.touched, paint, 16);
            const MipIdeals continued_ideals{reduced_truth(continued, size, 2, mip_ideals.half),
                                             reduced_truth(continued, size, 4, mip_ideals.quarter)};
            for (const Variant &variant : variants) {
                const std::string output = stem + "_baked.tga";
                const std::string destination_file =
                    stem + (variant.destination_uncentred ? "_destination_forward.obj" : "_destination.obj");
                std::vector<std::string> arguments{OVELLINE_COMMAND_PATH,
                                                   "bake",
                                                   "-q",
                                                   stem + "_source.obj",
                                                   destination_file,
                                                   "--size",
                                                   std::to_string(size) + "x" + std::to_string(size),
                                                   "-o",
                                                   output};
                arguments.insert(arguments.end(), variant.options.begin(), variant.options.end());
                const double seconds = run_command(arguments);
                host::Image baked;
                if (!formats::load_image(output, baked, error)) {
                    std::fprintf(stderr, "quality_bench: %s\n", error.c_str());
                    return 1;
                }
                const Score s = score(baked, ideal);
                const std::array<double, 2> mip = mip_psnr(baked, mip_ideals);
                const std::array<double, 2> seam = mip_psnr(baked, continued_ideals);
                std::printf(
                    "| %s | %d | %ld | %s | %.2f | %.2f | %.3f %% | %.3f %% | %.2f | %.2f | %.2f | %.2f | %.2f |\n",
                    model.name, size, s.touched, variant.name, s.psnr, s.interior_psnr, s.gross_percent,
                    s.very_gross_percent, mip[0], mip[1], seam[0], seam[1], seconds);
                std::fflush(stdout);
            }
            if (blender != "none") {
                const std::string output = stem + "_blender.png";
                const BlenderRun run =
                    run_blender(blender, {stem + "_source.obj", stem + "_destination.obj", std::to_string(size), "16",
                                          output, "--texture", folder + "/" + png, "--samples", blender_samples,
                                          "--margin-type", blender_margin_type, "--extrusion", "0.01"});
                host::Image baked;
                if (!formats::load_image(output, baked, error)) {
                    std::fprintf(stderr, "quality_bench: %s\n", error.c_str());
                    return 1;
                }
                const Score s = score(baked, ideal);
                const std::array<double, 2> mip = mip_psnr(baked, mip_ideals);
                const std::array<double, 2> seam = mip_psnr(baked, continued_ideals);
                std::printf(
                    "| %s | %d | %ld | blender, margin 16 (%s) | %.2f | %.2f | %.3f %% | %.3f %% | %.2f | %.2f | "
                    "%.2f | %.2f | %.2f (bake %.2f) |\n",
                    model.name, size, s.touched, blender_margin_type.c_str(), s.psnr, s.interior_psnr, s.gross_percent,
                    s.very_gross_percent, mip[0], mip[1], seam[0], seam[1], run.process_seconds, run.bake_seconds);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
