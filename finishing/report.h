// --report: one picture of a bake. The destination's layout drawn over the
// baked texture, its faces tinted by how they were painted, with triangle
// edges and island outlines; beside it each source's layout over the
// source's texture; below them a legend and the summary's figures.
#pragma once

#include "finishing/bake_summary.h"
#include "finishing/report_canvas.h"
#include "host/host.h"

#include <optional>
#include <string>
#include <vector>

namespace finishing {

struct ReportPanel {
    std::string title;
    const host::Mesh *mesh = nullptr;
    const host::Image *texture = nullptr; // none: a white square
    // Per face, how it was painted; empty: the faces are not tinted.
    std::vector<FacePainting> painting;
    // For a source: how its texture coordinates sample the texture (repeat
    // and offset). Its layout is then drawn where it samples, each face moved
    // by whole textures so that it starts inside the square; none: drawn
    // where its coordinates lie.
    std::optional<host::TextureTransform> sampling;
};

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the parts of the picture lie (rows top first).
struct ReportLayout {
    int width = 0, height = 0;
    int panel_side = 0;                       // every layout panel is a square of this side
    std::vector<Box> panels;                  // the layout squares, destination first
    Box legend_swatches[face_painting_kinds]; // in the order paired, transformed, closest, unpainted
    Box figures;                              // the summary's lines of text
};

// Panels side by side; every panel the same size whatever the textures'
// sizes (an 8192 x 8192 bake is scaled down, a small one scaled up), so
// that the picture reads the same at a glance.
ReportLayout report_layout(std::size_t panels, std::size_t figure_lines);

// The tint of each kind of painting, and the label the legend gives it.
Colour painting_colour(FacePainting painting);
const char *painting_label(FacePainting painting);

// The picture, rows top first.
Canvas draw_report(const std::vector<ReportPanel> &panels, const std::vector<std::string> &figures,
                   const FaceCounts &counts);

// The summary's figures as the report's lines of text.
std::vector<std::string> report_figures(const BakeSummary &summary);

} // namespace finishing
