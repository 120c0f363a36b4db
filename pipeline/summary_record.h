// Fills the bake's summary from what the command loaded and wrote.
#pragma once

#include "finishing/bake_summary.h"
#include "host/host.h"
#include "pipeline/input_loading.h"
#include "pipeline/pairing_step.h"

#include <string>
#include <vector>

namespace pipeline {

// The inputs, and how each source paints the destination's faces as the
// pairing handed them to the plug-in: every face paired when its own pairing
// is right (or asked for); otherwise the faces handed over from the source
// are paired, or paired after a transform when the source was turned or
// scaled to pair them, the faces that only other sources give are left
// unpainted by it, and the faces no source gives are painted by closest
// surface (closest_surface) or left unpainted.
// pose_mode: --pose as given ("auto" without it).
finishing::BakeSummary begin_summary(const std::vector<LoadedObject> &objects, const PairingPlan &pairing,
                                     bool closest_surface, const std::string &pose_mode = "auto");

// Adds a written file with its size on disk; for an image (role "texture",
// a Targa or PNG file) also its shape, read from the file's header.
void add_output(finishing::BakeSummary &summary, const std::string &role, const std::string &path,
                const std::string &channel = {});

// Width, height and bytes per pixel from the header of a Targa or PNG file;
// zero when it is neither or cannot be read.
finishing::ImageShape image_file_shape(const std::string &path);

} // namespace pipeline
