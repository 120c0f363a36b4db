// Writes the inputs of the Windows cases into a folder: small meshes of the
// benchmark generators in two UV layouts, as .obj (with .mtl) and .ac, and
// their painted textures as Targa files (3 and 4 bytes a pixel, sizes that
// are not powers of two). Built for the target and run under its emulator,
// so the files are written the way the Windows build writes files.
//
// Usage: ovelline_windows_fixtures FOLDER
#include "bench/mesh_generators.h"
#include "pipeline/targa_replacement.h"
#include "formats/model_file.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

struct Writer {
    std::string folder;

    // A painted texture of size x size, or its lower left width x height.
    void texture(const std::string &name, int size, bool alpha, unsigned seed, int width = 0, int height = 0) const {
        host::Image image = bench::painted_texture(size, alpha, seed);
        if (width > 0 && height > 0) {
            host::Image part{width, height, image.depth, {}};
            for (int y = 0; y < height; ++y) {
                const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * size * image.depth;
                part.pixels.insert(part.pixels.end(), row, row + width * image.depth);
            }
            image = part;
        }
        std::string error;
        if (!pipeline::write_targa(folder + "/" + name, image, error))
            throw std::runtime_error(error);
    }

    // A mesh in a layout, moved by offset (the plug-in centres both meshes),
    // written as model with texture named (none when empty).
    void model(const std::string &name, const bench::MeshSpec &spec, bench::UvLayout layout, unsigned seed,
               const std::string &texture, float offset) const {
        formats::ModelObject object;
        object.mesh = bench::make_mesh(spec, layout, seed);
        object.mesh.name = "grid";
        for (auto &vertex : object.mesh.vertices)
            for (float &coordinate : vertex)
                coordinate += offset;
        object.texture = texture;
        std::string error;
        if (!formats::save_model(folder + "/" + name, object, error))
            throw std::runtime_error(error);
    }
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: ovelline_windows_fixtures FOLDER\n";
        return 2;
    }
    try {
        // The folder, and one inside it for the bundled example's generator.
        std::filesystem::create_directories(std::filesystem::path(argv[1]) / "example");
        const Writer write{argv[1]};
        const bench::MeshSpec grid{bench::MeshShape::grid, 6, 2};
        write.texture("paint.tga", 32, false, 1);
        write.texture("paint_alpha_a.tga", 40, true, 2);
        write.texture("paint_alpha_b.tga", 24, true, 3);
        write.texture("own.tga", 64, false, 4, 48, 40); // the destination's own size: 48 x 40
        const bench::UvLayout whole = bench::UvLayout::uv_whole, islands = bench::UvLayout::uv_islands;
        write.model("source.obj", grid, whole, 11, "paint.tga", 0.0f);
        write.model("destination.obj", grid, islands, 12, "own.tga", 2.5f);
        write.model("source.ac", grid, whole, 13, "paint.tga", 0.0f);
        write.model("destination.ac", grid, islands, 14, "own.tga", -3.0f);
        write.model("first.obj", grid, whole, 15, "paint_alpha_a.tga", 0.0f);
        write.model("second.ac", grid, islands, 16, "paint_alpha_b.tga", 1.0f);
        write.model("third.obj", grid, whole, 17, "paint.tga", 0.0f);
        write.model("bare.obj", grid, islands, 18, "", 1.0f);
    } catch (const std::exception &error) {
        std::cerr << "ovelline_windows_fixtures: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
