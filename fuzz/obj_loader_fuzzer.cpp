// The .obj/.mtl reader on arbitrary text. The input is the .obj text, then
// optionally a line "#MTL" and the text that every mtllib of the .obj reads.
#include "formats/model_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::string separator = "\n#MTL\n";
    const std::size_t split = input.find(separator);
    const std::string obj_text = input.substr(0, split);
    const std::string material_text =
        split == std::string::npos ? std::string() : input.substr(split + separator.size());

    std::vector<formats::ModelObject> objects;
    std::string error;
    if (!formats::parse_obj(obj_text, "/nonexistent/fuzz.obj", objects, error, &material_text) && error.empty())
        __builtin_trap(); // a refusal must say why
    return 0;
}
