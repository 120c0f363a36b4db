/*
 * Refuses, before anything is written, a command whose output or saved model would land on a file
 * it must keep. The checks run from the output file to the saved model and then to the .obj's
 * material file, and the first clash throws UsageError. Paths are compared through same_file, so
 * two spellings of one file still clash.
 */
#include "cli/output_paths.h"

#include "formats/model_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace cli {
namespace fs = std::filesystem;
namespace {

std::string lower_extension(const std::string &path) {
    std::string extension = fs::path(path).extension().string();
    // The cast to unsigned char matters because tolower is undefined for negative values, which
    // plain char can give for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

void refuse_if_input(const std::string &written, const std::string &role, const std::vector<std::string> &inputs) {
    for (const std::string &input : inputs)
        if (same_file(written, input))
            throw UsageError("the " + role + " " + written + " is an input file (" + input +
                             "); it would be overwritten");
}

} // namespace

// Two existing files are compared by identity, which sees through links. Otherwise the paths are
// resolved as far as they exist and normalised, so "/tmp/new/../a.tga" equals "/tmp/a.tga" before
// either is made. An error counts as different.
bool same_file(const std::string &a, const std::string &b) {
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error))
        return fs::equivalent(a, b, error);
    const fs::path canonical_a = fs::weakly_canonical(a, error);
    if (error)
        return false;
    const fs::path canonical_b = fs::weakly_canonical(b, error);
    return !error && canonical_a == canonical_b;
}

void check_output_paths(const BakeOptions &options, const std::vector<std::string> &inputs) {
    refuse_if_input(options.output, "output file", inputs);
    if (!options.save)
        return;
    const std::string &save = *options.save;
    const std::string extension = lower_extension(save);
    const bool gltf = extension == ".gltf" || extension == ".glb";
    if (extension != ".ac" && extension != ".obj" && !gltf)
        throw UsageError("--save " + save + ": the model must be an .ac, .obj, .gltf or .glb file");
    // The destination is the last object; only its type matters here, not that of the sources.
    if (gltf && lower_extension(options.objects.back().model) != ".gltf" &&
        lower_extension(options.objects.back().model) != ".glb")
        throw UsageError("--save " + save + ": a glTF model is saved from a glTF destination (" +
                         options.objects.back().model + " is not one)");
    refuse_if_input(save, "saved model", inputs);
    if (same_file(save, options.output))
        throw UsageError("--save " + save + " is the output file");
    if (extension == ".obj") {
        const std::string material = formats::obj_material_path(save);
        std::vector<std::string> guarded = inputs;
        // An .obj input brings a material file that inputs need not list, so its path is guarded
        // as well.
        for (const std::string &input : inputs)
            if (lower_extension(input) == ".obj")
                guarded.push_back(formats::obj_material_path(input));
        refuse_if_input(material, "saved material file", guarded);
        if (same_file(material, options.output))
            throw UsageError("--save " + save + " would write its material file over the output file");
    }
}

} // namespace cli
