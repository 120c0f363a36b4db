/*
 * Turns one bake onto a destination spread over unit tiles into separate bakes per tile, and works
 * out the file names that go with them. split_into_tiles sorts face indices by tile, udim_bakes
 * looks up their partners in each source, and cut builds the smaller meshes that the new bakes
 * share. Face indices refer to the uncut meshes until cut runs, so one index serves the
 * destination and the partner tables alike. udim_saved_textures undoes the numbering that
 * udim_bakes gave the outputs, so it needs the bakes after the split.
 */
#include "pipeline/udim_tiles.h"

#include "finishing/face_partners.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

namespace pipeline {
namespace {

// A corner a rounding error past a tile's edge still counts as on it.
constexpr double edge_tolerance = 1e-5;

// The vertex list is copied whole, including vertices no kept face uses: the faces' references
// into it stay valid, and the bounding box, and so the centre by which meshes are lined up, stays
// that of the uncut mesh. Faces come out in the order of the list, and an index listed twice gives
// two faces.
host::Mesh cut(const host::Mesh &mesh, const std::vector<std::size_t> &faces, double shift_u, double shift_v) {
    host::Mesh out;
    out.name = mesh.name;
    out.vertices = mesh.vertices;
    for (std::size_t f : faces) {
        host::Face face = mesh.faces[f];
        for (host::Corner &corner : face.corners) {
            corner.tx = static_cast<float>(corner.tx - shift_u);
            corner.ty = static_cast<float>(corner.ty - shift_v);
        }
        out.faces.push_back(std::move(face));
    }
    return out;
}

// Lists at most ten faces, counted from 1 for the reader: indices 0 and 4 give "1, 5".
std::string face_list(const std::vector<std::size_t> &faces) {
    std::string list;
    for (std::size_t i = 0; i < faces.size() && i < 10; ++i)
        list += (i ? ", " : "") + std::to_string(faces[i] + 1);
    return faces.size() > 10 ? list + ", ..." : list;
}

} // namespace

void check_udim_save(const std::optional<std::string> &save) {
    if (!save)
        return;
    std::string extension = std::filesystem::path(*save).extension().string();
    // Lower-casing lets ".OBJ" pass too. The cast to unsigned char is needed because tolower is
    // undefined for negative char values.
    for (char &c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".obj")
        throw UsageError("--save " + *save + " with --udim: only an .obj's .mtl names UDIM tiles (<UDIM>)");
}

std::vector<std::pair<std::string, std::string>> udim_saved_textures(const std::vector<TextureBake> &bakes) {
    std::vector<std::pair<std::string, std::string>> saved;
    for (const TextureBake &bake : bakes) {
        // The stem is taken twice to drop the extension and then the tile number: out.1001.png
        // gives out.1001, then out. A name without a number would lose its last dotted part
        // instead.
        const std::filesystem::path tile = bake.output;
        // out.1001.png -> out.<UDIM>.png
        const std::string pattern =
            tile_output((tile.parent_path() / tile.stem().stem()).string() + tile.extension().string(), "<UDIM>");
        bool known = false;
        for (const auto &entry : saved)
            known = known || entry.first == bake.channel;
        // The first bake of a channel sets its entry; those of further tiles would give the same
        // pattern again.
        if (!known)
            saved.emplace_back(bake.channel, pattern);
    }
    return saved;
}

// Splits at the last dot alone, so a.b.png with tile 1001 becomes a.b.1001.png. Without an
// extension the number simply ends the name.
std::string tile_output(const std::string &path, const std::string &tile) {
    const std::filesystem::path file(path);
    return (file.parent_path() / (file.stem().string() + "." + tile + file.extension().string())).string();
}

UdimSplit split_into_tiles(const host::Mesh &destination) {
    UdimSplit split;
    // Keyed by tile number, so the tiles come out in ascending order whatever order the faces
    // have.
    std::map<int, UdimSplit::Tile> tiles;
    for (std::size_t f = 0; f < destination.faces.size(); ++f) {
        const host::Face &face = destination.faces[f];
        // A face without corners would keep a mean of 0, 0 and count as part of tile 1001; it goes
        // into none of the lists.
        if (face.corners.empty())
            continue;
        double mean_u = 0, mean_v = 0;
        for (const host::Corner &corner : face.corners) {
            mean_u += corner.tx / static_cast<double>(face.corners.size());
            mean_v += corner.ty / static_cast<double>(face.corners.size());
        }
        const double tile_u = std::floor(mean_u), tile_v = std::floor(mean_v);
        // Written as a negated range so that a NaN mean, which fails every comparison, lands
        // outside as well. The test also has to precede the casts to int below, which are
        // undefined for NaN or huge values.
        if (!(tile_u >= 0 && tile_u <= 9 && tile_v >= 0 && tile_v <= 9)) {
            split.outside.push_back(f);
            continue;
        }
        // The mean picks the tile, then each corner must lie in it: with a mean u of 0.6, a corner
        // at 1.000005 still passes, one at 1.2 makes the face straddle.
        bool inside = true;
        for (const host::Corner &corner : face.corners)
            inside = inside && corner.tx >= tile_u - edge_tolerance && corner.tx <= tile_u + 1 + edge_tolerance &&
                     corner.ty >= tile_v - edge_tolerance && corner.ty <= tile_v + 1 + edge_tolerance;
        if (!inside) {
            split.straddling.push_back(f);
            continue;
        }
        // Column 2 of row 1 gives 1001 + 2 + 10 = 1013.
        const int number = 1001 + static_cast<int>(tile_u) + 10 * static_cast<int>(tile_v);
        tiles[number].number = number;
        tiles[number].faces.push_back(f);
    }
    for (auto &entry : tiles)
        split.tiles.push_back(std::move(entry.second));
    return split;
}

// objects and handed must run in parallel and hold at least the destination, which is last in
// both.
std::vector<TextureBake> udim_bakes(const std::vector<TextureBake> &bakes, const std::vector<LoadedObject> &objects,
                                    const std::vector<const host::Mesh *> &handed, std::ostream &err) {
    for (const TextureBake &bake : bakes)
        if (uses_own_coordinate_set(bake))
            throw UsageError("--udim: the " + bake.channel +
                             " texture uses a coordinate set of its own, which --udim does not split");
    const LoadedObject &destination = objects.back();
    const host::Mesh &mesh = *handed.back();
    const UdimSplit split = split_into_tiles(mesh);
    if (!split.straddling.empty())
        err << "ovelline: " << destination.argument.text << ": " << split.straddling.size()
            << " faces straddle two UDIM tiles and are left out (faces " << face_list(split.straddling) << ")\n";
    if (!split.outside.empty())
        err << "ovelline: " << destination.argument.text << ": " << split.outside.size()
            << " faces lie outside UDIM tiles 1001 to 1100 and are left out (faces " << face_list(split.outside)
            << ")\n";
    // Thrown after the two reports above, so the user has already read which faces were left out
    // and why.
    if (split.tiles.empty())
        throw UsageError("--udim: no face of " + destination.argument.text + " lies wholly in a UDIM tile");

    // Worked out once on the uncut meshes: partners[s][f] is the face of source s that pairs with
    // destination face f, negative when there is none.
    std::vector<std::vector<long>> partners;
    for (std::size_t i = 0; i + 1 < objects.size(); ++i)
        partners.push_back(finishing::face_partners(mesh, *handed[i]));

    std::vector<TextureBake> tiled;
    for (const UdimSplit::Tile &tile : split.tiles) {
        std::vector<std::size_t> kept, unpaired;
        std::vector<std::vector<std::size_t>> source_faces(partners.size());
        for (std::size_t f : tile.faces) {
            bool everywhere = true;
            for (const std::vector<long> &p : partners)
                everywhere = everywhere && p[f] >= 0;
            // All sources are asked before any list grows. Adding a face for some sources and not
            // for others would shift the later pairs in those lists.
            if (!everywhere) {
                unpaired.push_back(f);
                continue;
            }
            // kept and each source_faces list grow together, so face k of the cut destination
            // pairs with face k of each cut source.
            kept.push_back(f);
            for (std::size_t s = 0; s < partners.size(); ++s)
                source_faces[s].push_back(static_cast<std::size_t>(partners[s][f]));
        }
        if (!unpaired.empty())
            err << "ovelline: tile " << tile.number << ": " << unpaired.size()
                << " faces have no partner of the same shape in every source and are left out (faces "
                << face_list(unpaired) << ")\n";
        // A tile in which no face pairs yields no bakes, so the returned list can be shorter than
        // the tile list, or empty.
        if (kept.empty())
            continue;
        std::vector<std::shared_ptr<const host::Mesh>> meshes;
        // Sources are cut without a shift: their texture coordinates look up their own textures
        // and have nothing to do with the destination's tile.
        for (std::size_t s = 0; s < partners.size(); ++s)
            meshes.push_back(std::make_shared<host::Mesh>(cut(*handed[s], source_faces[s], 0, 0)));
        // Takes the number apart again: 1013 gives 12, hence a shift of 2 in u and 1 in v, which
        // brings a corner at 2.25, 1.5 to 0.25, 0.5.
        const int offset = tile.number - 1001;
        meshes.push_back(std::make_shared<host::Mesh>(cut(mesh, kept, offset % 10, offset / 10)));
        // The bakes of one tile share its meshes through the pointers; output and tile number are
        // set per bake.
        for (const TextureBake &bake : bakes) {
            TextureBake one = bake;
            one.output = tile_output(bake.output, std::to_string(tile.number));
            one.meshes = meshes;
            one.tile = tile.number;
            tiled.push_back(std::move(one));
        }
    }
    return tiled;
}

} // namespace pipeline
