#include "cli/report_file.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace cli {
namespace {

void append(void *context, void *data, int size) {
    auto *bytes = static_cast<std::vector<unsigned char> *>(context);
    bytes->insert(bytes->end(), static_cast<unsigned char *>(data), static_cast<unsigned char *>(data) + size);
}

} // namespace

bool write_report_png(const std::string &path, const finishing::Canvas &canvas, std::string &error) {
    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(append, &png, canvas.width, canvas.height, 3, canvas.pixels.data(), canvas.width * 3)) {
        error = path + ": cannot encode the report as PNG";
        return false;
    }
    const std::string temporary = path + ".part-" + std::to_string(getpid());
    {
        std::ofstream file(temporary, std::ios::binary);
        file.write(reinterpret_cast<const char *>(png.data()), static_cast<std::streamsize>(png.size()));
        if (!file.flush()) {
            std::remove(temporary.c_str());
            error = path + ": cannot write the report";
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = path + ": cannot write the report";
        return false;
    }
    return true;
}

} // namespace cli
