// Ovelline: carries a painted texture from one UV layout of a mesh to another.
//
// A bake job names its sources and its destination (model files, or meshes
// in memory with their images); bake() pairs their surfaces, runs the
// Ovelline plug-in on them as the modeller would, finishes the image and
// hands back every baked image in memory, the summary the command's --json
// prints and the warnings. Files are written only where the job names them.
//
// The plug-in works on one scene per process: bakes run one at a time
// (a second call waits for the first). Everything here is plain data; the
// one function that does work is bake().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovelline {

// 8-bit pixels, rows from the top of the picture down, channels interleaved:
// 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA. pixels holds width x height x
// channels bytes.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> pixels;
};

// One more texture of a mesh's material, for OutputOptions::all_textures.
// channel: "basecolor", "normal", "metallicroughness", "occlusion",
// "emissive" (glTF's names) or an .mtl channel ("diffuse", "specular", ...).
struct ChannelImage {
    std::string channel;
    Image image;
};

// A mesh in memory, in world space. Faces are polygons of face_sizes[f]
// corners (3 or more; face_sizes empty: every face a triangle), their
// corners' vertex indices one after another in indices, counter-clockwise
// seen from outside. Texture coordinates (u, v; v up, as the modeller holds
// them) are uvs[2 k], uvs[2 k + 1] for corner k, face after face, or, when
// uv_indices is given, uvs[2 uv_indices[k]] and the next one.
struct Mesh {
    std::string name;
    std::vector<float> positions; // x, y, z for each vertex
    std::vector<std::uint32_t> face_sizes;
    std::vector<std::uint32_t> indices;
    std::vector<float> uvs;
    std::vector<std::uint32_t> uv_indices;
    // The texture painted on it (a source's; a destination's sets the size
    // of the output unless OutputOptions::size does).
    std::optional<Image> image;
    // Further channels of its material; image is its base colour.
    std::vector<ChannelImage> textures;
};

// One object of a bake: a model file, with "#NAME" picking one of its
// objects as on the command line ("scene.glb#Body"), optionally with a
// texture image file standing in for the one its material names; or a mesh
// in memory (path empty).
struct Object {
    std::string path;
    std::optional<std::string> texture;
    std::optional<Mesh> mesh;
};

// How destination faces find their partners in the sources.
struct PairingOptions {
    // Exact pairing by the command's matcher (any corner order, split faces,
    // turned, mirrored or scaled copies); false: the plug-in's own sorted
    // pairing of the objects as they are.
    bool matched = true;
    // "auto", "as-loaded", or a turn such as "x,-z,y" or "x,z,-y*0.01".
    std::string pose = "auto";
};

// What is done to the sources before the plug-in's run.
struct PrepareOptions {
    // Samples at texel centres: each source texel is fetched whole.
    bool texel_centers = false;
    // Bilinear filtering of the sources where the destination magnifies them.
    bool filter_bilinear = false;
};

// Destination faces without an exact partner.
struct UnmatchedOptions {
    bool closest_surface = true; // painted from the closest source surface; false: left as they are
    int samples = 4;             // samples a side per pixel
    std::optional<double> max_distance;
    std::optional<std::array<std::uint8_t, 3>> miss_color;
};

// After the plug-in's run.
struct FinishOptions {
    std::optional<int> padding;    // gutter passes after border correction (0 to 65535)
    bool padding_adjacent = false; // gutters beside seams show the face across the seam first
    bool transparent_gutter = false;
    // Channels that hold tangent-space normal maps ("texture" for the one
    // texture of a bake without all_textures).
    std::vector<std::string> normal_maps;
};

// What is baked and where it goes.
struct OutputOptions {
    // The image file to write (.tga, .png); empty: nothing is written and
    // the images come back in memory only. Further channels and tiles are
    // named after it (out.png -> out_normal.png).
    std::string path;
    std::optional<std::array<int, 2>> size; // width, height of a blank destination texture
    bool all_textures = false;
    bool udim = false;
    std::optional<std::string> save;   // the destination model, saved with the baked textures
    std::optional<std::string> json;   // the summary as a file
    std::optional<std::string> report; // a picture of the bake (.png)
    // Every object name the source file and the destination file share,
    // baked one pair after the other, each output named after its object
    // (out.png -> out_Body.png); one source file, paths without "#NAME".
    // Its images are written, not handed back.
    bool all_objects = false;
    // False: the images are written to their files only, not also handed
    // back in memory, nor the summary (a program that only wants the files
    // saves the memory).
    bool images_in_result = true;
};

struct RunOptions {
    std::optional<int> threads; // 1 to 64; all cores when unset
    bool whole_buffer = false;  // the plug-in's single-buffer bake on one thread
    std::string plugin;         // the plug-in module; empty: the one installed with the library
    // Only warnings and what a failure needs are said: the plug-in's own
    // messages are held back, and said only when its run fails.
    bool quiet = false;
};

struct Job {
    std::vector<Object> sources;
    Object destination;
    // Sharp and filtered at once: texel centres, bilinear filtering where
    // magnified and 16 passes of padding unless finish.padding says otherwise.
    bool best = false;
    PairingOptions pairing;
    PrepareOptions prepare;
    UnmatchedOptions unmatched;
    FinishOptions finish;
    OutputOptions output;
    RunOptions run;
};

// What the bake is doing: the plug-in's phase ("Examining geometry",
// "Rendering", ...) and how far it is, from 0 to 1.
struct Progress {
    std::string phase;
    double fraction = 0.0;
};

struct Callbacks {
    std::function<void(const Progress &)> progress;
    // Every line the command would print on standard error, as it comes and
    // as the command prints it: its own lines start "ovelline: ", the
    // plug-in's are its own words.
    std::function<void(const std::string &)> message;
};

struct BakedImage {
    std::string channel; // empty for the one texture of a plain bake
    int tile = 0;        // the UDIM tile, 0 without --udim
    std::string path;    // the file written, empty when none
    Image image;
};

enum class Status {
    baked = 0,     // every image was baked (and written where asked)
    failed = 1,    // the bake ran and failed: nothing was baked, or a file could not be written
    bad_input = 2, // the job or its files cannot be used
};

struct Result {
    Status status = Status::baked;
    std::string error; // the reason, as the command says it (without "ovelline: "), when not baked
    // bad_input for the job's options rather than its files (the command
    // then points to its help).
    bool bad_options = false;
    std::vector<BakedImage> images;
    std::string summary_json;          // what --json writes
    std::vector<std::string> warnings; // "warning: ..." (said also when quiet): an ambiguous pose, a mirror image taken
    std::vector<std::string> messages; // every line as Callbacks::message gets it, warnings included

    bool ok() const { return status == Status::baked; }
};

// Runs the job and returns what it baked; never throws for a bad job or bad
// files (status and error say it), only std::bad_alloc where even the
// result cannot be made.
Result bake(const Job &job, const Callbacks &callbacks = {});

// The library's version, "MAJOR.MINOR.PATCH".
std::string version();

} // namespace ovelline
