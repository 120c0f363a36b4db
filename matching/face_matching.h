// Pairs destination faces with source faces whose snapped corners are the
// same points: a whole face in any rotation and direction, a triangle inside
// a source polygon, a polygon covered exactly by source triangles, or a
// polygon that the two meshes cut into triangles along other diagonals.
#pragma once

#include "matching/source_faces.h"

#include <cstdint>
#include <vector>

namespace matching {

// A part of a destination face and the source face it lies on: corner k of
// the part is destination corner destination_corners[first + k] of the face
// and source corner source_corners[first + k] of source face
// source_face_of_corner(matches, part, k): source_face, but for a
// destination triangle of a polygon that the source cut along other
// diagonals, whose corners may lie on several of the source's triangles.
struct MatchedPart {
    std::uint32_t destination_face;
    std::uint32_t source_face;
    std::uint32_t first;
    std::uint32_t corners;
};

struct FaceMatches {
    std::vector<MatchedPart> parts; // by destination face, then part
    std::vector<std::uint32_t> destination_corners, source_corners;
    // The source face of each corner, kept only once a part has corners on
    // several source faces (empty: every corner is on its part's).
    std::vector<std::uint32_t> source_corner_faces;
    std::vector<std::uint8_t> paired; // per destination face
    std::size_t paired_faces = 0;
    // Every destination face paired whole, with its corners in the source
    // face's order from the same first corner.
    bool all_in_source_order = false;
};

inline std::uint32_t source_face_of_corner(const FaceMatches &matches, const MatchedPart &part, std::uint32_t k) {
    return matches.source_corner_faces.empty() ? part.source_face : matches.source_corner_faces[part.first + k];
}

// Pairs every destination face whose corners reach the source positions
// destination_positions (one per destination vertex, or no_position).
// Duplicate faces pair in file order; each source face is used once, but a
// source polygon may hold several destination triangles. Last, destination
// triangles left over that make up a polygon (of up to 16 corners) which
// as many unused source triangles make up along other diagonals pair with
// those, each destination triangle taking the source's texture coordinates
// at its corners, when the source gives each corner one pair of them (the
// polygon lies in one of its charts). The whole faces are looked for on
// threads threads (0: every core); the matches do not depend on it.
FaceMatches match_faces(const host::Mesh &destination, const std::vector<std::uint32_t> &destination_positions,
                        const SourceFaces &source, unsigned threads = 0);

// How many of the given destination faces would pair (no face is used up:
// a quick score of a placement). positions gives the position of the
// destination vertices the faces use.
std::size_t count_pairable(const host::Mesh &destination, const std::vector<std::uint32_t> &faces,
                           const std::vector<std::uint32_t> &destination_positions, const SourceFaces &source);

} // namespace matching
