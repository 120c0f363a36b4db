// Reaching an object's texture image: the alpha question and the pixel fetch.
#include "bake/bake.h"
#include "host/host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a one-face mesh. The first number of each corner picks a vertex and the other two repeat
// that vertex's x and y, so corner {2, 0, 1} goes with vertex 2 at (0, 1, 0).
host::Mesh triangle() {
    host::Mesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    host::Face face;
    face.corners = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}};
    mesh.faces.push_back(face);
    return mesh;
}

// Fills the picture with bytes that count up from 0 and wrap after 255. A size of 0 x 0 gives an
// image that exists but holds no pixels, which the "no pixel data" case relies on.
host::Image image(int width, int height, int depth) {
    host::Image picture;
    picture.width = width;
    picture.height = height;
    picture.depth = depth;
    picture.pixels.resize(size_t(width) * height * depth);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = (unsigned char)i;
    return picture;
}

TEST(TextureAccess, AlphaMeansFourBytesPerPixelAndIsNeverAnnounced) {
    host::reset();
    HostObject *untextured = host::add_object(triangle());
    HostObject *no_image = host::add_object(triangle());
    // No add_texture call in this test returned 777, so the object names a texture that has no
    // image behind it.
    host::set_object_texture(no_image, 777);
    EXPECT_FALSE(texture_has_alpha(nullptr));
    EXPECT_FALSE(texture_has_alpha(untextured));
    EXPECT_FALSE(texture_has_alpha(no_image));
    // Only four bytes a pixel count as alpha; a depth of 2 must answer no, just like 1 and 3.
    for (int depth = 1; depth <= 4; ++depth) {
        HostObject *object = host::add_object(triangle());
        host::set_object_texture(object, host::add_texture(image(4, 2, depth)));
        EXPECT_EQ(texture_has_alpha(object), depth == 4) << depth;
    }
    EXPECT_TRUE(host::events().empty());
}

TEST(TextureAccess, PixelsAreTheHostsOwnAndEachFailureSpeaksOnce) {
    host::reset();
    HostObject *textured = host::add_object(triangle());
    int id = host::add_texture(image(5, 3, 4));
    host::set_object_texture(textured, id);
    unsigned char *pixels = nullptr;
    int width = 0, height = 0, depth = 0;
    // The assertion stops the test here on failure, since the checks below need the outputs to be
    // filled in.
    ASSERT_EQ(get_texture_pixels(textured, &pixels, &width, &height, &depth), 0);
    EXPECT_EQ(pixels, host::texture_image(id)->pixels.data()); // in place, no copy
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(depth, 4);
    EXPECT_TRUE(host::events().empty());

    HostObject *untextured = host::add_object(triangle());
    HostObject *no_image = host::add_object(triangle());
    host::set_object_texture(no_image, 777);
    HostObject *no_pixels = host::add_object(triangle());
    host::set_object_texture(no_pixels, host::add_texture(image(0, 0, 3)));
    // Null object and missing texture share status -1, so only the message tells those two apart.
    struct Case {
        const char *what;
        HostObject *object;
        int status;
        const char *message;
    } cases[] = {
        {"null object", nullptr, -1, "You must specify a valid object."},
        {"no texture", untextured, -1, "The object specified does not have a texture applied."},
        {"no image", no_image, -2, "Could not get image from object."},
        {"no pixel data", no_pixels, -3, "Could not get image data."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starting each case with an empty log lets the comparison with a one-element list prove
        // that exactly one message was sent.
        host::clear_events();
        unsigned char sentinel = 0;
        unsigned char *out = &sentinel;
        int w = -7, h = -7, d = -7;
        EXPECT_EQ(get_texture_pixels(c.object, &out, &w, &h, &d), c.status);
        EXPECT_EQ(host::events(), (std::vector<host::Event>{{host::EventKind::message, c.message}}));
        if (c.status != -3) { // only the later failure may have stored an address
            EXPECT_EQ(out, &sentinel);
        }
        // The sizes must keep their -7 on every failure. For the 0 x 0 image of depth 3, storing
        // its sizes would give a sum of 3.
        EXPECT_EQ(w + h + d, -21);
    }
}

} // namespace
