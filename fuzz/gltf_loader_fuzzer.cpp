// The glTF reader (.gltf JSON and .glb binary) on arbitrary bytes. The file is
// taken to sit in a folder that does not exist, so a relative buffer or image
// name cannot reach a real file.
#include "formats/model_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    std::vector<formats::ModelObject> objects;
    std::string error;
    if (!formats::parse_gltf(bytes, "/nonexistent/fuzz.gltf", objects, error) && error.empty())
        __builtin_trap(); // a refusal must say why
    for (const formats::ModelObject &object : objects)
        if (object.embedded_texture) {
            const host::Image &image = *object.embedded_texture;
            if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * image.depth)
                __builtin_trap();
        }
    return 0;
}
