// A glTF model's images that no texture uses any more, taken out with the
// bytes they held, so that a saved model carries no dead picture.
#pragma once

#include "formats/gltf_library.h"

namespace formats {

// Every reference to a material's texture: the five texture slots and any
// "index" inside the material's extensions (a clearcoat's, a sheen's).
// Returns how many of them name texture.
std::size_t texture_uses(const tinygltf::Model &model, int texture);

// Removes each image that no texture names (as its source, or through an
// extension's "source": EXT_texture_webp), and each buffer view that only
// removed images named; every remaining index to an image or a buffer view is
// renumbered. A buffer that lost views is rewritten to hold only the bytes of
// the views left, each range at an offset of its old alignment (mod 4);
// buffers that lost none, and every other object, are as they were. A buffer
// an extension names by index (EXT_meshopt_compression reads offsets of its
// own into it) keeps all of its bytes. A buffer left with no bytes and no
// view is removed, and the buffer indices after it renumbered.
void remove_unused_images(tinygltf::Model &model);

} // namespace formats
