// What one bake did, as a plain record: filled by the command as it loads,
// pairs and paints, and read by the JSON summary (--json) and the picture of
// the bake (--report).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace finishing {

// How a destination face got its colour. Ordered from worst to best, so that
// a face several sources paint keeps the best of them.
enum class FacePainting : std::uint8_t {
    unpainted,       // no source reached it: the plug-in's white background
    closest_surface, // painted from the nearest point of a source's surface
    transformed,     // paired exactly, after carrying the source by a transform
    paired,          // paired exactly with a face of the source as it stands
};
constexpr int face_painting_kinds = 4;

// The stable name of a kind, as the JSON summary writes it.
const char *painting_name(FacePainting painting);

struct FaceCounts {
    std::size_t paired = 0, transformed = 0, closest_surface = 0, unpainted = 0;
    std::size_t total() const { return paired + transformed + closest_surface + unpainted; }
};
FaceCounts count_faces(const std::vector<FacePainting> &faces);

struct ImageShape {
    int width = 0, height = 0, bytes_per_pixel = 0;
};

// One object of the bake as the command line named it.
struct ObjectSummary {
    std::string argument; // MODEL or MODEL#NAME as given
    std::string model;
    std::string name;         // the object's name inside the model
    std::string texture;      // the image file; empty when none (or embedded)
    ImageShape texture_shape; // zero when the object has no texture
    std::size_t faces = 0;
};

// How the source was carried into the destination's frame: centred on the
// bounding-box centres, then source[i] = scale * sign[i] * destination[axis[i]],
// or, turned by other than quarter turns,
// source[i] = scale * sum_j rotation[i][j] * destination[j].
struct Placement {
    std::array<int, 3> axis{0, 1, 2};
    std::array<int, 3> sign{1, 1, 1};
    double scale = 1.0;
    std::array<double, 3> shift{}; // what lines the meshes up when their boxes differ
    bool rotated = false;          // rotation holds the turn (a mirror when its determinant is negative)
    std::array<std::array<double, 3>, 3> rotation{};
    bool identity() const {
        return axis == std::array<int, 3>{0, 1, 2} && sign == std::array<int, 3>{1, 1, 1} && scale == 1.0 &&
               shift == std::array<double, 3>{} && !rotated;
    }
};

// How the pose was chosen, and what else would have paired as well.
struct PoseSummary {
    std::string mode = "auto";    // as --pose gave it: "auto", "as-loaded" or the turn
    std::string taken;            // as --pose would give it: "as-loaded", "x,z,-y*0.01"
    bool mirror = false;          // the destination is paired as the source's mirror image
    bool ambiguous = false;       // others paired as well and nothing told them apart
    std::string decided_by;       // "pairing", "order", "fixed order" or "--pose"
    double order_kept = 0.0;      // the order the pose kept, 0 to 1 (0 when not measured)
    std::size_t equally_good = 0; // poses (or shifts) that paired as well
    struct Alternative {
        std::string pose; // as --pose would give it
        bool mirror = false;
    };
    std::vector<Alternative> alternatives;
};

struct SourceSummary {
    ObjectSummary object;
    Placement placement;
    PoseSummary pose;
    std::string transform; // the placement in words; empty for none
    // Per destination face, how this source painted it.
    std::vector<FacePainting> destination_faces;
};

struct OutputSummary {
    std::string role;    // "texture", "model", "material", "report"
    std::string channel; // a texture's channel ("normal", ...); empty for the plain bake's one
    std::string path;
    std::uintmax_t file_bytes = 0;
    ImageShape image;     // zero for files that are not images
    int jpeg_quality = 0; // a JPEG texture's quality; 0 for every other file
};

struct PhaseTime {
    std::string name; // "loading", "matching", then the plug-in's phases, "finishing"
    double seconds = 0.0;
};

struct BakeSummary {
    std::vector<SourceSummary> sources;
    ObjectSummary destination;
    std::vector<OutputSummary> outputs;
    int supersampling = 0; // N: N x N render samples per output pixel
    std::vector<PhaseTime> phases;
    double seconds = 0.0;
    std::uint64_t peak_memory_bytes = 0; // 0 when the system does not say
};

// Per destination face, the best painting of any source (unpainted when there
// are no sources).
std::vector<FacePainting> destination_painting(const BakeSummary &summary);

// The supersampling factor the plug-in chooses for an output width (before
// any step down when the render buffer cannot be allocated).
int supersampling_for_width(int width);

} // namespace finishing
