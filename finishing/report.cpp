/*
 * Lays out and paints the picture of a bake, and turns the bake's summary into the text lines
 * shown in it. Geometry comes first: the numbers of panels and text lines fix each box and the
 * canvas size, and drawing then only fills those boxes. A panel is built in layers whose order
 * matters: title, texture, light tints, triangle edges, island outlines, then the strong tints on
 * top. Texture coordinates reach pixels through one mapping per panel, and the canvas's clip box
 * is shared state that a panel sets while drawing its layout and lifts before it returns.
 */
#include "finishing/report.h"

#include "finishing/report_font.h"
#include "plugin/texture_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace finishing {
namespace {

// Sizes are in pixels of the finished picture; the scales multiply the font's glyph size. The
// legend's column is a fixed width, so the figures start at the same x whatever the length of its
// labels.
constexpr int margin = 24;
constexpr int panel_side = 1024;
constexpr int title_scale = 3;
constexpr int legend_scale = 3;
constexpr int figure_scale = 2;
constexpr int swatch = 28;
constexpr int legend_row = swatch + 14;
constexpr int figure_row = glyph_height * figure_scale + 10;
constexpr int legend_width = 760;

const Colour background{236, 236, 236};
const Colour ink{20, 20, 20};
const Colour wire{25, 25, 25};

// Triangle edges are drawn only when they are long enough on the panel to
// leave the texture visible between them; island outlines always are.
constexpr double min_wire_length = 6.0;

// Maps texture coordinates to canvas pixels for one panel. Canvas rows go down while v goes up, so
// v is turned over: in a box at y 100 with height 1024, v = 0 lands on 1124 and v = 1 on 100.
// Coordinates outside [0, 1] give points outside the box, which the clip box cuts off.
struct PanelFrame {
    Box box;
    Point at(float u, float v) const {
        return {box.x + static_cast<double>(u) * box.width, box.y + (1.0 - static_cast<double>(v)) * box.height};
    }
};

// An edge of a face in texture space, its ends in a fixed order, so that two
// faces that share the edge in the layout give the same key.
struct UvEdge {
    // Whole numbers rather than floats, so that equality is exact and agrees with the order used
    // for sorting; outline_edges needs equal edges to end up next to each other.
    std::int64_t a[2], b[2];
    bool operator<(const UvEdge &o) const {
        return std::lexicographical_compare(a, a + 2, o.a, o.a + 2) ||
               (std::equal(a, a + 2, o.a) && std::lexicographical_compare(b, b + 2, o.b, o.b + 2));
    }
    bool operator==(const UvEdge &o) const { return std::equal(a, a + 2, o.a) && std::equal(b, b + 2, o.b); }
};

// Steps of 2^-20 of the texture, for coordinates up to 2^40 textures away
// (past that a panel could not show the difference): well inside int64.
constexpr double quantum = 1 << 20;
constexpr double farthest = 1099511627776.0; // 2^40

// Clamping comes before the multiplication: 2^40 times 2^20 is 2^60, which fits in 63 bits, while
// an unclamped float could be far out of range for llround. A coordinate of 0.5 gives 524288. NaN
// passes through the clamp unchanged, so callers check finite_corners first.
std::int64_t quantised(float value) {
    return static_cast<std::int64_t>(
        std::llround(std::clamp(static_cast<double>(value), -farthest, farthest) * quantum));
}

bool finite_corners(const host::Face &face) {
    return std::all_of(face.corners.begin(), face.corners.end(),
                       [](const host::Corner &c) { return std::isfinite(c.tx) && std::isfinite(c.ty); });
}

// Neighbouring faces usually run along their common edge in opposite directions, so the smaller
// end is put first. The edge from (0.5, 0) to (0, 0) and its reverse both become a = {0, 0}, b =
// {524288, 0}.
UvEdge uv_edge(const host::Corner &p, const host::Corner &q) {
    UvEdge edge{{quantised(p.tx), quantised(p.ty)}, {quantised(q.tx), quantised(q.ty)}};
    if (std::lexicographical_compare(edge.b, edge.b + 2, edge.a, edge.a + 2))
        std::swap(edge.a, edge.b);
    return edge;
}

// The island outlines: edges no other face shares in the layout.
std::vector<UvEdge> outline_edges(const host::Mesh &mesh) {
    std::vector<UvEdge> edges;
    // A face with a coordinate that is not a number has no place to outline.
    for (const host::Face &face : mesh.faces)
        for (std::size_t i = 0; i < face.corners.size() && face.corners.size() >= 2 && finite_corners(face); ++i)
            edges.push_back(uv_edge(face.corners[i], face.corners[(i + 1) % face.corners.size()]));
    // Sorting brings equal edges together, so one pass over the runs is enough to count how often
    // each occurs.
    std::sort(edges.begin(), edges.end());
    std::vector<UvEdge> single;
    // i marks the start of a run of equal edges and j the first edge past it. A run of length one
    // belongs to a single face side and is an outline; longer runs are interior edges and are
    // dropped whole.
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && edges[j] == edges[i])
            ++j;
        if (j - i == 1)
            single.push_back(edges[i]);
        i = j;
    }
    return single;
}

// Measured in canvas pixels, after the panel's mapping, because the question is how dense the
// wires would look. An edge shared by two faces counts twice. A mesh without corners gives 0,
// which is below min_wire_length, so no wires are drawn.
double mean_edge_length(const host::Mesh &mesh, const PanelFrame &frame) {
    double total = 0.0;
    std::size_t count = 0;
    for (const host::Face &face : mesh.faces) {
        for (std::size_t i = 0; i < face.corners.size(); ++i) {
            const Point p = frame.at(face.corners[i].tx, face.corners[i].ty);
            const host::Corner &next = face.corners[(i + 1) % face.corners.size()];
            const Point q = frame.at(next.tx, next.ty);
            total += std::hypot(q.x - p.x, q.y - p.y);
            ++count;
        }
    }
    return count ? total / count : 0.0;
}

// The layout where it samples the texture: every corner through the
// transform, each face then moved by whole textures so that the least of its
// coordinates lies in [0, 1).
host::Mesh as_sampled(host::Mesh mesh, const host::TextureTransform &transform) {
    // The mesh was taken by value, so the caller's layout stays as it was while the corners are
    // rewritten here.
    for (host::Face &face : mesh.faces) {
        float low_u = INFINITY, low_v = INFINITY;
        for (host::Corner &corner : face.corners) {
            corner.tx = repeat_and_offset(corner.tx, transform.repeat_x, transform.offset_x);
            corner.ty = repeat_and_offset(corner.ty, transform.repeat_y, transform.offset_y);
            // std::min keeps its first argument when the second is NaN, so a NaN corner does not
            // disturb the lowest value found so far.
            low_u = std::min(low_u, corner.tx);
            low_v = std::min(low_v, corner.ty);
        }
        // A face with u of 2.25, 2.75 and 3.1 shifts by 2 to 0.25, 0.75 and 1.1. All its corners
        // move by the same whole number, so its shape and the texels it samples stay the same.
        // With no finite lowest value, as for a face without corners, the shift is 0; subtracting
        // infinity would spoil the coordinates.
        const float shift_u = std::isfinite(low_u) ? std::floor(low_u) : 0.0f;
        const float shift_v = std::isfinite(low_v) ? std::floor(low_v) : 0.0f;
        for (host::Corner &corner : face.corners) {
            corner.tx -= shift_u;
            corner.ty -= shift_v;
        }
    }
    return mesh;
}

// Draws one panel into box, with its title above it. The canvas must have its whole area open on
// entry, since the title lies outside the box, and it is left that way on both return paths.
void draw_panel(Canvas &canvas, const ReportPanel &panel, const Box &box) {
    const PanelFrame frame{box};
    // Long titles keep their end, where the file name is.
    const std::size_t fits = static_cast<std::size_t>(std::max(4, box.width / ((glyph_width + 1) * title_scale)));
    // fits is at least 4, so fits - 3 cannot wrap below zero; the three characters given up make
    // room for the dots.
    const std::string title =
        character_count(panel.title) <= fits ? panel.title : "..." + last_characters(panel.title, fits - 3);
    draw_text(canvas, box.x, box.y - glyph_height * title_scale - 10, title, ink, title_scale);
    if (panel.texture)
        draw_texture(canvas, *panel.texture, box.x, box.y, box.width);
    else
        fill_box(canvas, box.x, box.y, box.width, box.height, {255, 255, 255});
    // Without a mesh the panel is just its title and square. The clip box has not been narrowed
    // yet, so there is nothing to lift here.
    if (!panel.mesh)
        return;
    // The copy is made only when the layout has to be moved; otherwise mesh refers straight to the
    // panel's own. sampled has to be a named local because mesh may refer to it until the end of
    // the function.
    const host::Mesh sampled = panel.sampling ? as_sampled(*panel.mesh, *panel.sampling) : host::Mesh{};
    const host::Mesh &mesh = panel.sampling ? sampled : *panel.mesh;
    // A layout beyond the texture's square stays in its own panel.
    canvas.clip_to(box.x, box.y, box.width, box.height);

    // A light tint where all went well, so that the bake itself still shows;
    // faces not paired exactly (closest surface, unpainted) last and strong,
    // over the edges of whatever lies beneath them in the layout, so that
    // none is hidden.
    const auto tint = [&](bool highlighted) {
        // Faces and painting entries are matched by index, and the loop stops at the shorter of
        // the two, so an empty painting list tints nothing.
        for (std::size_t f = 0; f < mesh.faces.size() && f < panel.painting.size(); ++f) {
            const FacePainting painting = panel.painting[f];
            const bool inexact = painting == FacePainting::unpainted || painting == FacePainting::closest_surface;
            // Each call handles one of the two groups, so over both calls a face is tinted once.
            if (inexact != highlighted)
                continue;
            const double opacity = painting == FacePainting::unpainted         ? 0.75
                                   : painting == FacePainting::closest_surface ? 0.6
                                   : painting == FacePainting::paired          ? 0.2
                                                                               : 0.4;
            const auto &corners = mesh.faces[f].corners;
            // Cuts the face into a fan around corner 0: five corners give the triangles 0-1-2,
            // 0-2-3 and 0-3-4. With fewer than three corners the loop does not run.
            for (std::size_t i = 1; i + 1 < corners.size(); ++i)
                fill_triangle(canvas, frame.at(corners[0].tx, corners[0].ty), frame.at(corners[i].tx, corners[i].ty),
                              frame.at(corners[i + 1].tx, corners[i + 1].ty), painting_colour(painting), opacity);
            if (highlighted)
                for (std::size_t i = 0; i < corners.size(); ++i) {
                    const host::Corner &next = corners[(i + 1) % corners.size()];
                    draw_line(canvas, frame.at(corners[i].tx, corners[i].ty), frame.at(next.tx, next.ty), ink, 0.9, 2);
                }
        }
    };
    tint(false);
    // One decision for the whole panel, taken from the mean, so that a layout does not show wires
    // in some places and none in others.
    if (mean_edge_length(mesh, frame) >= min_wire_length) {
        for (const host::Face &face : mesh.faces) {
            const auto &corners = face.corners;
            // The fan the host's triangulation starts from, and the polygon's own edges.
            for (std::size_t i = 0; i < corners.size(); ++i) {
                const host::Corner &next = corners[(i + 1) % corners.size()];
                draw_line(canvas, frame.at(corners[i].tx, corners[i].ty), frame.at(next.tx, next.ty), wire, 0.45, 1);
            }
            // Only the fan's inner diagonals: corners 1 and n - 1 are joined to corner 0 by the
            // polygon's own edges, drawn above. A quad gets the one diagonal 0-2, a triangle none.
            for (std::size_t i = 2; i + 1 < corners.size(); ++i)
                draw_line(canvas, frame.at(corners[0].tx, corners[0].ty), frame.at(corners[i].tx, corners[i].ty), wire,
                          0.3, 1);
        }
    }
    // Undoes quantised, so that an outline edge kept only as whole steps can go through the same
    // mapping as the corners: 524288 becomes 0.5 again.
    const auto at = [&frame](const std::int64_t(&q)[2]) {
        return frame.at(static_cast<float>(static_cast<double>(q[0]) / quantum),
                        static_cast<float>(static_cast<double>(q[1]) / quantum));
    };
    for (const UvEdge &edge : outline_edges(mesh))
        draw_line(canvas, at(edge.a), at(edge.b), ink, 0.9, 2);
    tint(true);
    // Needed before the next panel's title and the legend, which lie outside this box.
    canvas.clip_to_all();
}

std::string with_count(const char *label, std::size_t count) {
    return std::string(label) + ": " + std::to_string(count);
}

std::string size_text(const ImageShape &shape) {
    return std::to_string(shape.width) + "x" + std::to_string(shape.height) + ", " +
           std::to_string(shape.bytes_per_pixel) + " bytes per pixel";
}

// snprintf cuts text that is too long for the buffer and still ends it with a zero, so the
// conversion to a string stays within bounds.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

// Pure arithmetic, with no canvas involved. The space above the panels equals the title's height
// plus the gap draw_panel leaves, so titles start exactly at the margin.
ReportLayout report_layout(std::size_t panels, std::size_t figure_lines) {
    ReportLayout layout;
    layout.panel_side = panel_side;
    const int top = margin + glyph_height * title_scale + 10;
    // Panels are 1048 pixels apart: the first starts at x = 24, the second at 1072.
    for (std::size_t i = 0; i < panels; ++i)
        layout.panels.push_back({margin + static_cast<int>(i) * (panel_side + margin), top, panel_side, panel_side});
    const int below = top + panel_side + margin;
    for (int k = 0; k < face_painting_kinds; ++k)
        layout.legend_swatches[k] = {margin, below + k * legend_row, swatch, swatch};
    layout.figures = {margin + legend_width, below, 0, static_cast<int>(figure_lines) * figure_row};
    // Room for at least one panel, even with none to draw. Two panels give 24 + 2 * 1048 = 2120,
    // which leaves the figures, starting at x = 784, a width of 1312.
    layout.width = margin + static_cast<int>(std::max<std::size_t>(panels, 1)) * (panel_side + margin);
    layout.figures.width = layout.width - margin - layout.figures.x;
    // Legend and figures stand side by side, so the taller of the two sets the height.
    layout.height = below + std::max(face_painting_kinds * legend_row, layout.figures.height) + margin;
    return layout;
}

Colour painting_colour(FacePainting painting) {
    switch (painting) {
    case FacePainting::paired:
        return {30, 170, 60};
    case FacePainting::transformed:
        return {30, 100, 230};
    case FacePainting::closest_surface:
        return {240, 150, 0};
    case FacePainting::unpainted:
        break;
    }
    // Reached by unpainted, and by any value outside the enumeration, so each path returns a
    // colour.
    return {230, 20, 30};
}

const char *painting_label(FacePainting painting) {
    switch (painting) {
    case FacePainting::paired:
        return "paired";
    case FacePainting::transformed:
        return "paired after a transform";
    case FacePainting::closest_surface:
        return "closest surface";
    case FacePainting::unpainted:
        break;
    }
    return "unpainted";
}

Canvas draw_report(const std::vector<ReportPanel> &panels, const std::vector<std::string> &figures,
                   const FaceCounts &counts) {
    // The layout is made from the same counts that are drawn, so index i is valid in both the
    // panels and their boxes.
    const ReportLayout layout = report_layout(panels.size(), figures.size());
    Canvas canvas(layout.width, layout.height, background);
    for (std::size_t i = 0; i < panels.size(); ++i)
        draw_panel(canvas, panels[i], layout.panels[i]);

    // kinds and count_of run in parallel and must keep the order of the layout's swatches;
    // changing one alone would put a count beside the wrong label.
    const FacePainting kinds[face_painting_kinds] = {FacePainting::paired, FacePainting::transformed,
                                                     FacePainting::closest_surface, FacePainting::unpainted};
    const std::size_t count_of[face_painting_kinds] = {counts.paired, counts.transformed, counts.closest_surface,
                                                       counts.unpainted};
    for (int k = 0; k < face_painting_kinds; ++k) {
        const Box &box = layout.legend_swatches[k];
        // The dark box reaches two pixels beyond the swatch on each side, and the colour painted
        // over it leaves that rim as a frame.
        fill_box(canvas, box.x - 2, box.y - 2, box.width + 4, box.height + 4, ink);
        fill_box(canvas, box.x, box.y, box.width, box.height, painting_colour(kinds[k]));
        draw_text(canvas, box.x + box.width + 14, box.y + (swatch - glyph_height * legend_scale) / 2,
                  with_count(painting_label(kinds[k]), count_of[k]), ink, legend_scale);
    }
    for (std::size_t i = 0; i < figures.size(); ++i)
        draw_text(canvas, layout.figures.x, layout.figures.y + static_cast<int>(i) * figure_row, figures[i], ink,
                  figure_scale);
    return canvas;
}

// Builds the lines in reading order: outputs, supersampling, destination, each source with its
// indented notes, then times and memory. draw_report gives each line one row, so every extra note
// adds to the space the figures take.
std::vector<std::string> report_figures(const BakeSummary &summary) {
    std::vector<std::string> lines;
    for (const OutputSummary &output : summary.outputs)
        if (output.role == "texture")
            lines.push_back("output " + output.path + ": " + size_text(output.image));
    lines.push_back("supersampling " + std::to_string(summary.supersampling) + "x" +
                    std::to_string(summary.supersampling));
    const FaceCounts counts = count_faces(destination_painting(summary));
    lines.push_back("destination " + summary.destination.argument + ": " + std::to_string(counts.total()) + " faces");
    for (std::size_t i = 0; i < summary.sources.size(); ++i) {
        const SourceSummary &source = summary.sources[i];
        std::string line = "source " + std::to_string(i + 1) + " " + source.object.argument + ": " +
                           std::to_string(source.object.faces) + " faces";
        // A width of 0 means there is no texture size to report, and that part of the line is left
        // out.
        if (source.object.texture_shape.width > 0)
            line += ", texture " + size_text(source.object.texture_shape);
        lines.push_back(line);
        if (!source.transform.empty())
            lines.push_back("  " + source.transform);
        if (source.pose.ambiguous)
            lines.push_back("  AMBIGUOUS POSE: " + std::to_string(source.pose.equally_good) +
                            " others pair as well; --pose chooses");
        if (source.pose.mirror)
            lines.push_back("  MIRRORED: paired as the source's mirror image");
    }
    std::string phases;
    // The separator goes before each phase but the first, giving for example "a 0.12, b 1.50".
    for (const PhaseTime &phase : summary.phases)
        phases += (phases.empty() ? "" : ", ") + phase.name + " " + fixed(phase.seconds, 2);
    lines.push_back("seconds: " + phases);
    std::string total = "total " + fixed(summary.seconds, 2) + " s";
    // Bytes are shown in units of 2^20, so 3145728 reads as 3.0 MiB; a figure of 0 is left out.
    if (summary.peak_memory_bytes > 0)
        total += ", peak memory " + fixed(summary.peak_memory_bytes / 1048576.0, 1) + " MiB";
    lines.push_back(total);
    return lines;
}

} // namespace finishing
