// The command's closest-surface step (--unmatched nearest): after the
// plug-in's bake, paints the destination faces it was not handed; when no
// face pairs at all, bakes the whole destination this way without the
// plug-in.
#pragma once

#include "host/host.h"
#include "pipeline/bake_options.h"
#include "pipeline/input_loading.h"
#include "pipeline/pairing_step.h"
#include "pipeline/unmatched_painting.h"

#include <ostream>
#include <vector>

namespace pipeline {

// Whether faces without a partner are painted by closest surface: asked for
// (the default) with --pairing matched, and available in this build.
bool closest_surface_applies(const BakeOptions &options);

// Says on err that closest-surface painting was asked for but this build
// has none, when faces are left without a partner.
void note_closest_surface_unavailable(const BakeOptions &options, bool faces_left, std::ostream &err);

// Per source of the scene (selection holds the sources, then the
// destination): its own mesh as loaded, its texture and transform as the
// plug-in reads them, the placement the matcher found, and the destination
// faces the plug-in was not handed.
std::vector<UnmatchedSource> unmatched_sources(const std::vector<LoadedObject> &objects,
                                               const std::vector<HostObject *> &selection, const PairingPlan &pairing);

// The whole bake by closest surface, for destinations of which no face
// pairs: an output of the size, bytes per pixel and white ground that the
// plug-in would give it, every destination face painted, --padding applied,
// written to the output in one rename. Returns an exit status; on failure no
// file is written.
int bake_wholly_by_closest_surface(const BakeOptions &options, const std::vector<LoadedObject> &objects,
                                   const std::vector<HostObject *> &selection,
                                   const std::vector<UnmatchedSource> &sources, std::ostream &err);

// After the plug-in wrote its file (options.output): paints the faces it was
// not handed into baked (that file's image) and replaces the file with it. On
// failure the file is removed (the meshes are not versions of one surface)
// or, when painting or replacing fails, left as the plug-in wrote it, which
// the message says of output_name (the name the user gave); returns the exit
// status.
int paint_after_plugin(const BakeOptions &options, const std::string &output_name,
                       const std::vector<LoadedObject> &objects, const std::vector<UnmatchedSource> &sources,
                       host::Image &baked, UnmatchedPainting &painting, std::ostream &err);

} // namespace pipeline
