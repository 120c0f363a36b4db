// The host's own Targa reader (what add_new_texture_reload decodes) on
// arbitrary bytes. A decoded image must hold exactly width x height x depth
// bytes.
#include "host/targa_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    host::Image image;
    std::string error;
    if (!host::decode_targa(data, size, image, error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    if (image.width <= 0 || image.height <= 0 || image.depth < 1 || image.depth > 4 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * image.depth)
        __builtin_trap();
    return 0;
}
