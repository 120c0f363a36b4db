// Writes the picture of --report as a PNG file.
#pragma once

#include "finishing/report_canvas.h"

#include <string>

namespace pipeline {

// Through a temporary file beside path and a rename. False with error
// naming the file.
bool write_report_png(const std::string &path, const finishing::Canvas &canvas, std::string &error);

} // namespace pipeline
