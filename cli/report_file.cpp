/*
 * Encodes the canvas as a PNG in memory, writes it to a temporary file and renames that over the
 * target, so a failed write leaves an earlier report as it was.
 */
#include "cli/report_file.h"

#include "formats/png_writer.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace cli {

bool write_report_png(const std::string &path, const finishing::Canvas &canvas, std::string &error) {
    std::vector<unsigned char> png;
    if (!formats::encode_png(finishing::to_image(canvas), png, error)) {
        error = path + ": " + error;
        return false;
    }
    // Same folder as path, since rename cannot cross file systems; the process id keeps two
    // concurrent runs apart.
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
