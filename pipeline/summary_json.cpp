/*
 * Turns a finished bake's summary into one JSON document and writes it to a file or a stream.
 * write_summary_json builds the whole text with summary_json before it touches the destination.
 * summary_json collects sources, outputs and phases as arrays, then joins them with the totals in
 * one object; object_json serves sources and destination alike. The ordered JSON type keeps keys
 * as they were inserted, so the order of the statements is the order in the output.
 */
#include "pipeline/summary_json.h"

#include "formats/file_support.h"

#include <nlohmann/json.hpp>

namespace pipeline {
namespace {

using Json = nlohmann::ordered_json;

Json counts_json(const finishing::FaceCounts &counts) {
    return Json{{"total", counts.total()},
                {"paired", counts.paired},
                {"transformed", counts.transformed},
                {"closest_surface", counts.closest_surface},
                {"unpainted", counts.unpainted}};
}

Json object_json(const finishing::ObjectSummary &object) {
    Json json{{"argument", object.argument}, {"model", object.model}, {"object", object.name}};
    // An object without a texture gets an explicit null, so the key is there either way.
    json["texture"] = object.texture.empty() ? Json() : Json(object.texture);
    // A width of 0 stands for an unknown shape, which becomes null rather than an object of zeros.
    if (object.texture_shape.width > 0)
        json["texture_size"] = Json{{"width", object.texture_shape.width},
                                    {"height", object.texture_shape.height},
                                    {"bytes_per_pixel", object.texture_shape.bytes_per_pixel}};
    else
        json["texture_size"] = Json();
    json["faces"] = object.faces;
    return json;
}

} // namespace

std::string summary_json(const finishing::BakeSummary &summary) {
    Json sources = Json::array();
    for (const finishing::SourceSummary &source : summary.sources) {
        Json json = object_json(source.object);
        // These counts cover this source alone; the "faces" at the top level come from
        // destination_painting, which takes the whole summary.
        json["faces_painted"] = counts_json(finishing::count_faces(source.destination_faces));
        json["transform"] = Json{{"description", source.transform}, {"identity", source.placement.identity()},
                                 {"axis", source.placement.axis},   {"sign", source.placement.sign},
                                 {"scale", source.placement.scale}, {"shift", source.placement.shift}};
        const finishing::PoseSummary &pose = source.pose;
        Json alternatives = Json::array();
        for (const auto &other : pose.alternatives)
            alternatives.push_back(Json{{"pose", other.pose}, {"mirror", other.mirror}});
        json["pose"] = Json{{"mode", pose.mode},
                            {"taken", pose.taken},
                            {"mirror", pose.mirror},
                            {"ambiguous", pose.ambiguous},
                            {"decided_by", pose.decided_by},
                            {"order_kept", pose.order_kept},
                            {"equally_good", pose.equally_good},
                            {"alternatives", alternatives}};
        // Added to the transform object built above, so it ends up as that object's last key
        // although pose is already in place. Null means that the placement is not rotated.
        json["transform"]["rotation"] = source.placement.rotated ? Json(source.placement.rotation) : Json(nullptr);
        sources.push_back(json);
    }
    Json outputs = Json::array();
    for (const finishing::OutputSummary &output : summary.outputs) {
        Json json{{"role", output.role}};
        // Left out when empty, not written as null like an absent texture; the same goes for the
        // shape and format keys below, so a reader has to test whether they exist.
        if (!output.channel.empty())
            json["channel"] = output.channel;
        json["path"] = output.path;
        json["file_bytes"] = output.file_bytes;
        if (output.image.width > 0) {
            json["width"] = output.image.width;
            json["height"] = output.image.height;
            json["bytes_per_pixel"] = output.image.bytes_per_pixel;
        }
        // add_output sets a quality just for JPEG textures, so a value above 0 is what marks the
        // format.
        if (output.jpeg_quality > 0) {
            json["format"] = "jpeg";
            json["quality"] = output.jpeg_quality;
        }
        outputs.push_back(json);
    }
    Json phases = Json::array();
    for (const finishing::PhaseTime &phase : summary.phases)
        phases.push_back(Json{{"name", phase.name}, {"seconds", phase.seconds}});

    // A peak of 0 bytes is written as null, so that it is not taken for a measurement.
    const Json json{
        {"summary_version", 1},
        {"inputs", Json{{"sources", sources}, {"destination", object_json(summary.destination)}}},
        {"outputs", outputs},
        {"supersampling", summary.supersampling},
        {"faces", counts_json(finishing::count_faces(finishing::destination_painting(summary)))},
        {"phases", phases},
        {"seconds", summary.seconds},
        {"peak_memory_bytes", summary.peak_memory_bytes == 0 ? Json() : Json(summary.peak_memory_bytes)},
    };
    return json.dump(2) + "\n";
}

bool write_summary_json(const std::string &destination, const finishing::BakeSummary &summary, std::ostream &out,
                        std::string &error) {
    const std::string text = summary_json(summary);
    // The text is flushed at once, so a reader at the other end of a pipe need not wait for the
    // program to end.
    if (destination == "-") {
        out << text << std::flush;
        return true;
    }
    // Through a temporary file renamed into place, a device written in place.
    return formats::write_whole_file(destination, text, error);
}

} // namespace pipeline
