#include "pipeline/report_file.h"

#include "formats/file_support.h"
#include "formats/png_writer.h"

#include <string>
#include <vector>

namespace pipeline {

bool write_report_png(const std::string &path, const finishing::Canvas &canvas, std::string &error) {
    std::vector<unsigned char> png;
    if (!formats::encode_png(finishing::to_image(canvas), png, error)) {
        error = path + ": " + error;
        return false;
    }
    // Through a temporary file renamed into place, a device written in place.
    return formats::write_whole_file(path, std::string(png.begin(), png.end()), error);
}

} // namespace pipeline
