// The picture of a bake: tints by painting where the faces lie, the textures
// untouched elsewhere, island outlines, the legend, and the same panel size
// whatever the texture's size.
#include "finishing/report.h"
#include "finishing/report_font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace finishing {
namespace {

// A quad of its own vertices covering [u0, u1] x [v0, v1] of the layout.
void add_quad(host::Mesh &mesh, float u0, float v0, float u1, float v1) {
    // Index the quad's first corner will get. Counting from it gives quads in one mesh vertices of
    // their own: the second quad uses 4 to 7.
    const int first = static_cast<int>(mesh.vertices.size());
    host::Face face;
    // Counter-clockwise with v upwards. Each pair serves as position (with z = 0) and as texture
    // coordinate, so a face has the same shape in space and in the layout.
    const float corners[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (int i = 0; i < 4; ++i) {
        mesh.vertices.push_back({corners[i][0], corners[i][1], 0.0f});
        face.corners.push_back({first + i, corners[i][0], corners[i][1], {}});
    }
    mesh.faces.push_back(face);
}

host::Image solid(int side, Colour colour) {
    host::Image image{side, side, 3, {}};
    for (int i = 0; i < side * side; ++i)
        image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
    return image;
}

// Owns the meshes and images that panels() points into, so a fixture has to outlive the panels
// made from it. A later change to a mesh or image is seen through those pointers.
struct Fixture {
    host::Mesh destination, source;
    host::Image baked = solid(64, {128, 128, 128});
    host::Image source_texture = solid(16, {200, 180, 40});
    Fixture() {
        add_quad(destination, 0.1f, 0.1f, 0.45f, 0.9f); // face 0: paired
        add_quad(destination, 0.55f, 0.1f, 0.9f, 0.9f); // face 1: left unpainted
        add_quad(source, 0.2f, 0.2f, 0.8f, 0.8f);
    }
    // Panel 0 is the destination over the bake and panel 1 the source over its texture; the tests
    // index the layout in that order. The painting list has one entry per destination face, in the
    // order the quads were added.
    std::vector<ReportPanel> panels() const {
        return {{"baked", &destination, &baked, {FacePainting::paired, FacePainting::unpainted}, std::nullopt},
                {"source", &source, &source_texture, {}, std::nullopt}};
    }
};

// The pixel of a panel over layout position (u, v).
Colour at_uv(const Canvas &canvas, const Box &panel, double u, double v) {
    // v grows upwards but canvas rows grow downwards, hence 1 - v: v 0.95 lands a twentieth of the
    // height below the panel's top. Truncation keeps u below 1 and v above 0 inside the panel,
    // while u = 1 or v = 0 would give the pixel just past its edge.
    return canvas.at(panel.x + static_cast<int>(u * panel.width), panel.y + static_cast<int>((1.0 - v) * panel.height));
}

TEST(ReportTest, FacesAreTintedByHowTheyWerePaintedAndTheTexturesShowElsewhere) {
    const Fixture fixture;
    const std::vector<std::string> figures{"output 64 x 64"};
    const Canvas canvas = draw_report(fixture.panels(), figures, {1, 0, 0, 1});
    // Has to be asked for with the same number of panels and figures as were drawn, or its boxes
    // would not describe this canvas. The size checks stop the test before pixels are read by a
    // layout that doesn't fit.
    const ReportLayout layout = report_layout(2, figures.size());
    ASSERT_EQ(canvas.width, layout.width);
    ASSERT_EQ(canvas.height, layout.height);
    const Box &baked = layout.panels[0], &source = layout.panels[1];

    struct Case {
        const char *name;
        const Box &panel;
        double u, v;
        bool (*expected)(Colour);
    };
    // Face 0 spans u 0.1 to 0.45 and face 1 u 0.55 to 0.9, so u 0.27 and 0.72 at v 0.5 fall near
    // their middles, away from the outlines. (0.5, 0.95) lies between the two and above both, and
    // u 0.1 is face 0's left edge itself. Tints are held to ranges, so their exact strength may
    // vary.
    const Case cases[] = {
        {"paired face: the grey bake with a light green tint", baked, 0.27, 0.5,
         [](Colour c) { return c[1] > c[0] + 20 && c[1] > c[2] + 15 && c[0] > 90; }},
        {"unpainted face: strongly red", baked, 0.72, 0.5,
         [](Colour c) { return c[0] > 180 && c[1] < 90 && c[2] < 90; }},
        {"outside every face: the baked texture as it is", baked, 0.5, 0.95,
         [](Colour c) {
             return c == Colour{128, 128, 128};
         }},
        {"island outline on the paired face's left side: dark", baked, 0.1, 0.5,
         [](Colour c) { return c[0] < 60 && c[1] < 60 && c[2] < 60; }},
        {"source face: the source texture, not tinted", source, 0.5, 0.4,
         [](Colour c) {
             // This point is inside the source's quad, so an exact match shows that an empty
             // painting list leaves a face untinted.
             return c == Colour{200, 180, 40};
         }},
        {"outside the source's face: the source texture too", source, 0.1, 0.1,
         [](Colour c) {
             return c == Colour{200, 180, 40};
         }},
    };
    for (const Case &c : cases) {
        const Colour colour = at_uv(canvas, c.panel, c.u, c.v);
        EXPECT_TRUE(c.expected(colour)) << c.name << ": " << int(colour[0]) << ' ' << int(colour[1]) << ' '
                                        << int(colour[2]);
    }
}

// A source is drawn where its coordinates sample its texture (through its
// repeat and offset, as --filter bilinear's border also sets them), and no
// layout draws past its own panel.
TEST(ReportTest, SourcesAreDrawnWhereTheySampleAndLayoutsStayInTheirPanels) {
    Fixture fixture;
    // The eight vertices of the two old quads stay in the mesh, so the new quad takes vertices 8
    // to 11.
    fixture.destination.faces.clear();
    add_quad(fixture.destination, 0.8f, 0.3f, 1.6f, 0.7f); // past the square's right edge
    std::vector<ReportPanel> panels = fixture.panels();
    panels[0].painting.clear();
    // The left edge's u 0.2 becomes 0.2 x 1 + 0.5 = 0.7, while v keeps its value because its
    // offset is 0.
    panels[1].sampling = host::TextureTransform{1.0f, 1.0f, 0.5f, 0.0f}; // the quad samples u 0.7 to 1.3
    const std::vector<std::string> figures{"output 64 x 64"};
    const Canvas canvas = draw_report(panels, figures, {});
    const ReportLayout layout = report_layout(2, figures.size());
    const Box &baked = layout.panels[0], &source = layout.panels[1];
    const auto dark = [](Colour c) { return c[0] < 60 && c[1] < 60 && c[2] < 60; };
    const Colour yellow{200, 180, 40}, grey{128, 128, 128};
    struct Case {
        const char *name;
        Colour colour;
        bool expect_dark;
        Colour otherwise;
    };
    // Where the destination quad's top edge would cross the gap, unclipped.
    const int gap_x = baked.x + baked.width + (source.x - baked.x - baked.width) / 2;
    // The quad's v1 is 0.7, turned into a row the way at_uv does it, so an outline running on past
    // the panel would cross this pixel.
    const int top_edge_y = baked.y + static_cast<int>((1.0 - 0.7) * baked.height);
    const Case cases[] = {
        {"source outline where it samples (u 0.7)", at_uv(canvas, source, 0.7, 0.5), true, {}},
        {"nothing where its coordinates lie (u 0.2)", at_uv(canvas, source, 0.2, 0.5), false, yellow},
        {"destination outline inside its panel (u 0.8)", at_uv(canvas, baked, 0.8, 0.5), true, {}},
        {"nothing of it between the panels", canvas.at(gap_x, top_edge_y), false, {236, 236, 236}},
        {"the bake elsewhere", at_uv(canvas, baked, 0.5, 0.5), false, grey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expect_dark)
            EXPECT_TRUE(dark(c.colour)) << int(c.colour[0]) << ' ' << int(c.colour[1]) << ' ' << int(c.colour[2]);
        else
            EXPECT_EQ(c.colour, c.otherwise) << int(c.colour[0]) << ' ' << int(c.colour[1]) << ' ' << int(c.colour[2]);
    }
}

// A layout far beyond its panel (out to u, v = 1e5 and 1e30) and corners
// that are not numbers: only what lies inside each panel is drawn, lines
// keep their direction up to the panel's edge, the faces with a corner that
// is not finite draw nothing, and the picture is made at once (unclipped,
// the lines were stepped pixel by pixel all the way out).
TEST(ReportTest, FarAndNonFiniteLayoutsDrawOnlyInsideTheirPanels) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    host::Mesh far;
    const auto add_triangle = [&far](std::array<float, 2> a, std::array<float, 2> b, std::array<float, 2> c) {
        host::Face face;
        for (const auto &uv : {a, b, c}) {
            face.corners.push_back({static_cast<int>(far.vertices.size()), uv[0], uv[1], {}});
            far.vertices.push_back({uv[0], uv[1], 0.0f});
        }
        far.faces.push_back(face);
    };
    // A sliver along the diagonal from (0.2, 0.2) out to (1e5, 1e5).
    add_triangle({0.2f, 0.2f}, {1e5f, 1e5f}, {1e5f, 1e5f + 1.0f});
    add_triangle({0.9f, 0.1f}, {1e30f, 0.1f}, {0.9f, -1e30f});
    add_triangle({0.5f, 0.5f}, {nan, 0.5f}, {0.6f, 0.6f});
    add_triangle({0.1f, 0.8f}, {inf, 0.8f}, {0.2f, -inf});
    Fixture fixture;
    std::vector<ReportPanel> panels = fixture.panels();
    panels[0].mesh = &far;
    panels[0].painting.assign(far.faces.size(), FacePainting::unpainted); // strongly tinted and outlined
    panels[1].mesh = &far;
    panels[1].sampling = host::TextureTransform{1e30f, 1e30f, 0.0f, 0.0f};
    const Canvas canvas = draw_report(panels, {"far"}, {0, 0, 0, far.faces.size()});
    const ReportLayout layout = report_layout(2, 1);
    const Box &baked = layout.panels[0];
    const auto dark = [](Colour c) { return c[0] < 60 && c[1] < 60 && c[2] < 60; };
    const Colour background{236, 236, 236}, grey{128, 128, 128};

    struct Case {
        const char *name;
        Colour colour;
        bool expect_dark;
        Colour otherwise;
    };
    const Case cases[] = {
        {"the diagonal's outline inside the panel (0.6, 0.6)", at_uv(canvas, baked, 0.6, 0.6), true, {}},
        {"the diagonal's outline near the panel's corner (0.97, 0.97)", at_uv(canvas, baked, 0.97, 0.97), true, {}},
        {"the edge out to u = 1e30 along v = 0.1 (0.95, 0.1)", at_uv(canvas, baked, 0.95, 0.1), true, {}},
        {"off the diagonal: the bake (0.3, 0.7)", at_uv(canvas, baked, 0.3, 0.7), false, grey},
        {"where only the face with NaN would be (0.55, 0.56)", at_uv(canvas, baked, 0.55, 0.56), false, grey},
        {"where only the face with infinities would be (0.15, 0.7)", at_uv(canvas, baked, 0.15, 0.7), false, grey},
        {"beyond the panel, where the diagonal goes on", canvas.at(baked.x + baked.width + 4, baked.y - 4), false,
         background},
        {"between the panels", canvas.at(baked.x + baked.width + 12, baked.y + baked.height / 2), false, background},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expect_dark)
            EXPECT_TRUE(dark(c.colour)) << int(c.colour[0]) << ' ' << int(c.colour[1]) << ' ' << int(c.colour[2]);
        else
            EXPECT_EQ(c.colour, c.otherwise) << int(c.colour[0]) << ' ' << int(c.colour[1]) << ' ' << int(c.colour[2]);
    }
    // Nothing below the panels but the legend and the figures' text.
    for (int x = 0; x < canvas.width; ++x)
        ASSERT_EQ(canvas.at(x, baked.y + baked.height + 4), background) << x;
}

// Text is drawn as written: each small letter and each character a path
// holds has a glyph of its own, distinct from the capital and from the box
// of an unknown character; a character of several UTF-8 bytes is one box.
TEST(ReportTest, TextKeepsItsLetterCaseAndEveryCharacterOfAPath) {
    const auto drawn = [](const std::string &text) {
        Canvas canvas(40, 12, {255, 255, 255});
        draw_text(canvas, 1, 1, text, {0, 0, 0}, 1);
        return canvas.pixels;
    };
    const auto box = drawn("\x01");
    const std::string lower = "abcdefghijklmnopqrstuvwxyz";
    for (char c : lower + "0123456789._-/\\~[]!&$@()#%+=,;:'") {
        SCOPED_TRACE(std::string(1, c));
        EXPECT_NE(drawn(std::string(1, c)), box);
        if (c >= 'a' && c <= 'z') {
            EXPECT_NE(drawn(std::string(1, c)), drawn(std::string(1, static_cast<char>(c - 'a' + 'A'))));
        }
    }
    for (std::size_t i = 0; i < lower.size(); ++i)
        for (std::size_t j = i + 1; j < lower.size(); ++j)
            EXPECT_NE(drawn(lower.substr(i, 1)), drawn(lower.substr(j, 1))) << lower[i] << ' ' << lower[j];
    // "t\xc3\xaate": t, one box, t, e.
    EXPECT_EQ(drawn("t\xc3\xaate"), drawn("t\x01te"));
    EXPECT_EQ(text_width("t\xc3\xaate", 2), text_width("tete", 2));
    EXPECT_EQ(character_count("t\xc3\xaate.png"), 8u);
    EXPECT_EQ(last_characters("t\xc3\xaate.png", 7), "\xc3\xaate.png");
}

TEST(ReportTest, LegendShowsEachKindsColourWithALabel) {
    const Fixture fixture;
    const Canvas canvas = draw_report(fixture.panels(), {}, {1, 0, 0, 1});
    const ReportLayout layout = report_layout(2, 0);
    // The order has to match legend_swatches, since kinds[k] is compared with swatch k.
    const FacePainting kinds[] = {FacePainting::paired, FacePainting::transformed, FacePainting::closest_surface,
                                  FacePainting::unpainted};
    for (int k = 0; k < face_painting_kinds; ++k) {
        const Box &swatch = layout.legend_swatches[k];
        EXPECT_EQ(canvas.at(swatch.x + swatch.width / 2, swatch.y + swatch.height / 2), painting_colour(kinds[k]))
            << painting_label(kinds[k]);
        // The label: dark text to the right of the swatch, on its rows.
        int ink = 0;
        // Counts pixels whose red is under 60, starting 4 pixels past the swatch so that its own
        // colour adds nothing to the count.
        for (int y = swatch.y; y < swatch.y + swatch.height; ++y)
            for (int x = swatch.x + swatch.width + 4; x < swatch.x + swatch.width + 400; ++x)
                ink += canvas.at(x, y)[0] < 60;
        EXPECT_GT(ink, 100) << painting_label(kinds[k]);
    }
    // Distinct at a glance.
    for (int a = 0; a < face_painting_kinds; ++a)
        for (int b = a + 1; b < face_painting_kinds; ++b)
            EXPECT_NE(painting_colour(kinds[a]), painting_colour(kinds[b]));
}

TEST(ReportTest, LargeTexturesAreScaledDownToTheSamePanelByAveraging) {
    Fixture fixture;
    // A one-texel checker of black and white at 2048 x 2048: every panel
    // pixel covers 2 x 2 texels, so it shows their mean.
    host::Image checker{2048, 2048, 3, std::vector<unsigned char>(2048u * 2048u * 3u)};
    // Texels with x + y odd are white, the others black, so any 2 x 2 block has two of each and a
    // mean of 127.5, expected below as 128. Picking one texel instead of averaging would give 0 or
    // 255.
    for (int y = 0; y < 2048; ++y)
        for (int x = 0; x < 2048; ++x)
            for (int c = 0; c < 3; ++c)
                checker.pixels[(static_cast<std::size_t>(y) * 2048 + x) * 3 + c] = (x + y) % 2 ? 255 : 0;
    fixture.baked = checker;
    const Canvas large = draw_report(fixture.panels(), {}, {1, 0, 0, 1});
    // The temporary Fixture lives until the end of this full expression, so the pointers in its
    // panels stay valid while draw_report runs.
    const Canvas small = draw_report(Fixture().panels(), {}, {1, 0, 0, 1});
    EXPECT_EQ(large.width, small.width);
    EXPECT_EQ(large.height, small.height);
    const ReportLayout layout = report_layout(2, 0);
    EXPECT_EQ(at_uv(large, layout.panels[0], 0.5, 0.95), (Colour{128, 128, 128}));
}

TEST(ReportTest, FiguresNameTheOutputFacesAndTimes) {
    BakeSummary summary;
    summary.destination.argument = "b.obj";
    summary.destination.faces = 2;
    SourceSummary source;
    source.object.argument = "a.obj";
    source.object.faces = 1;
    source.destination_faces = {FacePainting::paired, FacePainting::unpainted};
    source.transform = "after turning it (x, z, -y)";
    summary.sources.push_back(source);
    summary.outputs.push_back({"texture", "", "out.tga", 12306, {64, 64, 3}});
    summary.supersampling = 8;
    summary.phases = {{"loading", 0.25}, {"Rendering", 1.5}};
    summary.seconds = 1.75;
    summary.peak_memory_bytes = 3 * 1048576;
    const std::vector<std::string> expected{
        "output out.tga: 64x64, 3 bytes per pixel",
        "supersampling 8x8",
        "destination b.obj: 2 faces",
        "source 1 a.obj: 1 faces",
        "  after turning it (x, z, -y)",
        "seconds: loading 0.25, Rendering 1.50",
        "total 1.75 s, peak memory 3.0 MiB",
    };
    EXPECT_EQ(report_figures(summary), expected);

    // An ambiguous pose and a mirror image are in the figures too.
    summary.sources[0].transform = "after mirroring it (-x, y, z)";
    summary.sources[0].pose.mirror = true;
    summary.sources[0].pose.ambiguous = true;
    summary.sources[0].pose.equally_good = 3;
    const std::vector<std::string> figures = report_figures(summary);
    const std::vector<std::string> source_lines(figures.begin() + 3, figures.begin() + 7);
    const std::vector<std::string> expected_source_lines{
        "source 1 a.obj: 1 faces",
        "  after mirroring it (-x, y, z)",
        "  AMBIGUOUS POSE: 3 others pair as well; --pose chooses",
        "  MIRRORED: paired as the source's mirror image",
    };
    EXPECT_EQ(source_lines, expected_source_lines);
}

} // namespace
} // namespace finishing
