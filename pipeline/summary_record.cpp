/*
 * Gathers the facts of a bake into a BakeSummary. begin_summary comes first and records the
 * destination, then each source with its transform, its pose and how it paints every destination
 * face. add_output then appends one entry per written file and must run after that file is on
 * disk, since size and shape are read back from it. image_file_shape tells PNG, JPEG and Targa
 * apart by their first bytes and hands JPEGs to jpeg_file_shape, which has to search for the size.
 * Files that cannot be read give zeros, not errors.
 */
#include "pipeline/summary_record.h"

#include "finishing/output_conversion.h"
#include "formats/jpeg_writer.h"
#include "matching/match_report.h"
#include "matching/placement.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace pipeline {
namespace {

// A JPEG's size and components from its first frame header, read from file
// (opened at its start): the markers are walked segment by segment.
finishing::ImageShape jpeg_file_shape(std::ifstream &file) {
    // The caller's 32-byte read may have hit the end of a short file, and its failure state would
    // make the reads below fail too. Offset 2 is just past the two bytes FF D8 that open a JPEG.
    file.clear();
    file.seekg(2);
    // The bound ends the walk on a file that strings together endless small segments.
    for (int segments = 0; segments < 4096; ++segments) {
        unsigned char marker[4] = {};
        if (!file.read(reinterpret_cast<char *>(marker), 4) || marker[0] != 0xFF)
            return {};
        const int length = (marker[2] << 8) | marker[3];
        const unsigned char kind = marker[1];
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditions), which carry no size.
        const bool frame = kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
        if (frame) {
            unsigned char header[6] = {};
            // The length counts its own two bytes, so the six bytes wanted here need a length of
            // at least 8.
            if (length < 8 || !file.read(reinterpret_cast<char *>(header), 6))
                return {};
            // The six bytes are precision, height (two), width (two) and components, with the
            // height first. For 08 02 00 04 00 03 the result is width 1024, height 512 and 3 bytes
            // per pixel.
            return {(header[3] << 8) | header[4], (header[1] << 8) | header[2], header[5]};
        }
        if (length < 2)
            return {};
        // Two of the length's bytes are already read: a segment of length 16 has 14 left to skip.
        // A skip beyond the end of the file makes the next read fail, which ends the walk with an
        // empty shape.
        file.seekg(length - 2, std::ios::cur);
    }
    return {};
}

finishing::ObjectSummary object_summary(const LoadedObject &loaded) {
    finishing::ObjectSummary summary;
    summary.argument = loaded.argument.text;
    summary.model = loaded.argument.model;
    summary.name = loaded.object.mesh.name;
    summary.texture = loaded.texture_file;
    summary.texture_shape = loaded.texture_shape;
    summary.faces = loaded.object.mesh.faces.size();
    return summary;
}

finishing::PoseSummary pose_summary(const matching::MeshMatch &match, const std::string &mode) {
    using By = matching::PoseChoice::By;
    finishing::PoseSummary pose;
    pose.mode = mode;
    pose.taken = matching::pose_argument(match.placement);
    pose.mirror = matching::is_mirror(match.placement);
    // equally_good counts the other poses that fit as well, so a single one already makes the
    // choice ambiguous.
    pose.ambiguous = match.equally_good > 0;
    pose.decided_by = match.pose.by == By::order         ? "order"
                      : match.pose.by == By::fixed_order ? "fixed order"
                      : match.pose.by == By::request     ? "--pose"
                                                         : "pairing";
    pose.order_kept = match.pose.order;
    pose.equally_good = match.equally_good;
    for (const matching::Placement &other : match.pose.alternatives)
        pose.alternatives.push_back({matching::pose_argument(other), matching::is_mirror(other)});
    return pose;
}

} // namespace

finishing::BakeSummary begin_summary(const std::vector<LoadedObject> &objects, const PairingPlan &pairing,
                                     bool closest_surface, const std::string &pose_mode) {
    using finishing::FacePainting;
    finishing::BakeSummary summary;
    // The destination is the last object, so objects must not be empty; the loop below stops one
    // short of it.
    summary.destination = object_summary(objects.back());
    const std::size_t faces = summary.destination.faces;
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
        finishing::SourceSummary source;
        source.object = object_summary(objects[i]);
        // The starting state for a source without a match or without rebuilt meshes; the code
        // below overwrites it face by face where the pairing says otherwise.
        source.destination_faces.assign(faces, FacePainting::paired);
        // --pairing sorted: the objects as loaded, by the plug-in's own pairing.
        source.pose.taken = "as-loaded";
        source.pose.decided_by = "--pairing sorted";
        // Sources beyond the matches keep the values set above. For the others, pose_summary
        // replaces the whole pose, including the two texts just set.
        if (i < pairing.matches.size()) {
            const matching::Placement &placement = pairing.matches[i].placement;
            source.placement.axis = placement.axis;
            source.placement.sign = placement.sign;
            source.placement.scale = placement.scale;
            source.placement.shift = placement.shift;
            source.placement.rotated = placement.rotation.has_value();
            if (placement.rotation)
                source.placement.rotation = *placement.rotation;
            source.transform = matching::placement_text(placement);
            source.pose = pose_summary(pairing.matches[i], pose_mode);
            if (pairing.meshes) {
                // The same kind goes to each face this source hands over: one transform holds for
                // the whole source.
                const FacePainting handed = placement.transforms() ? FacePainting::transformed : FacePainting::paired;
                const FacePainting left = closest_surface ? FacePainting::closest_surface : FacePainting::unpainted;
                // A face that another source gives is not this one's to paint.
                const std::vector<std::uint8_t> &given = pairing.meshes->given[i];
                // Say source 1 alone gives face 7: source 0 records it as unpainted and source 1
                // as paired or transformed. A face that no source gives gets left from every
                // source. given[i] is read without a bound of its own, so it must reach as far as
                // handed.
                for (std::size_t f = 0; f < faces && f < pairing.meshes->handed.size(); ++f)
                    source.destination_faces[f] = given[f]                    ? handed
                                                  : pairing.meshes->handed[f] ? FacePainting::unpainted
                                                                              : left;
            }
        }
        summary.sources.push_back(std::move(source));
    }
    return summary;
}

void add_output(finishing::BakeSummary &summary, const std::string &role, const std::string &path,
                const std::string &channel) {
    finishing::OutputSummary output;
    output.role = role;
    output.channel = channel;
    output.path = path;
    // With an error code the size query does not throw; a file whose size cannot be read is
    // recorded with 0 bytes.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    output.file_bytes = error ? 0 : size;
    if (role == "texture") {
        output.image = image_file_shape(path);
        if (finishing::output_format(path) == "jpg")
            output.jpeg_quality = formats::jpeg_quality;
    }
    summary.outputs.push_back(output);
}

finishing::ImageShape image_file_shape(const std::string &path) {
    unsigned char header[32] = {};
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char *>(header), sizeof header);
    // A file shorter than the buffer sets the stream's failure state but still delivers its bytes,
    // so the count decides which formats can be tested, not the state.
    const std::streamsize got = file.gcount();
    // PNG stores numbers with the high byte first: 00 00 04 00 is 1024.
    const auto big_endian = [&header](int at) {
        return static_cast<int>((header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]);
    };
    static const unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The colour type at offset 25 is the last byte needed, hence 26. Width and height start at
    // 16, after the signature (8), the chunk length (4) and the chunk name (4).
    if (got >= 26 && std::equal(png_signature, png_signature + 8, header)) {
        // IHDR: width, height, bit depth, colour type (grey, -, RGB, palette, grey + alpha, -, RGBA).
        static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
        const int type = header[25];
        // The check keeps an undefined colour type from reading past the table. Depths below 8
        // bits count as one byte per channel; RGBA at 16 bits gives 4 * 2 = 8.
        const int count = type < 7 ? channels[type] : 0;
        return {big_endian(16), big_endian(20), count * std::max(1, header[24] / 8)};
    }
    if (got >= 4 && header[0] == 0xFF && header[1] == 0xD8)
        return jpeg_file_shape(file);
    // Targa has no signature at its start, so it is tried last, by its image type: 2 and 3 are
    // plain colour and grey, 10 and 11 the run-length forms. Its numbers have the low byte first:
    // 00 02 is 512.
    if (got >= 18 && (header[2] == 2 || header[2] == 3 || header[2] == 10 || header[2] == 11))
        return {header[12] | (header[13] << 8), header[14] | (header[15] << 8), header[16] / 8};
    return {};
}

} // namespace pipeline
