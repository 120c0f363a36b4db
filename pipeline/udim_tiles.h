// --udim: a destination whose texture coordinates spread over several unit
// tiles (tile 1001 + u + 10 v, u from 0 to 9) is baked tile by tile, each
// tile's faces moved into the unit square, with their partners in every
// source.
#pragma once

#include "pipeline/texture_bakes.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pipeline {

// Throws UsageError unless save (when given) is an .obj, whose .mtl names
// the tiles as one map "NAME.<UDIM>.EXT".
void check_udim_save(const std::optional<std::string> &save);

// The files --save names for bakes: one per channel, tiles as "<UDIM>".
std::vector<std::pair<std::string, std::string>> udim_saved_textures(const std::vector<TextureBake> &bakes);

// path with the tile's number (or "<UDIM>") before its extension: out.png -> out.1001.png.
std::string tile_output(const std::string &path, const std::string &tile);

struct UdimSplit {
    struct Tile {
        int number = 0;
        std::vector<std::size_t> faces; // destination faces, in order
    };
    std::vector<Tile> tiles;             // by number
    std::vector<std::size_t> straddling; // faces with corners in more than one tile
    std::vector<std::size_t> outside;    // faces beyond tiles 1001 to 1100 (u below 0 or from 10, v below 0)
};

// The tile of a face is the one holding its corners' mean; it straddles when
// a corner lies outside that tile (its edges count as inside).
UdimSplit split_into_tiles(const host::Mesh &destination);

// Each bake once per tile: the destination cut to the tile's faces moved
// into the unit square, each source cut to their partners in the same order
// (faces without a partner in every source are left out and reported), the
// output named with the tile's number. Faces that straddle tiles or lie
// outside them are reported on err. Throws UsageError for a channel with a
// coordinate set of its own, or when no tile holds a face.
// handed: the meshes the plug-in is handed for objects (sources, then the
// destination), which the matcher may have cut to their matched parts.
std::vector<TextureBake> udim_bakes(const std::vector<TextureBake> &bakes, const std::vector<LoadedObject> &objects,
                                    const std::vector<const host::Mesh *> &handed, std::ostream &err);

} // namespace pipeline
