// The .ac reader on arbitrary text: it must only ever answer with objects or
// an error, never crash, read out of bounds or run away with memory.
#include "formats/model_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<formats::ModelObject> objects;
    std::string error;
    if (!formats::parse_ac(text, "/nonexistent/fuzz.ac", objects, error) && error.empty())
        __builtin_trap(); // a refusal must say why
    return 0;
}
