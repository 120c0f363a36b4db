// --json and --report on a real bake: the summary's keys and values, the
// same JSON on standard output, the picture's size, and the paths refused.
#include "tests/cli/cli_test_support.h"

#include "finishing/report.h"

#include <nlohmann/json.hpp>

namespace cli_test {
namespace {

using Json = nlohmann::json;

const fs::path examples = fs::path(OVELLINE_SOURCE_DIR) / "examples";

class BakeSummaryTest : public TemporaryFolderTest {
protected:
    std::vector<std::string> example_bake(std::vector<std::string> extra) const {
        std::vector<std::string> arguments{"bake", (examples / "cube_layout_a.obj").string(),
                                           (examples / "cube_layout_b.obj").string(), "-o", "baked.tga"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }
};

TEST_F(BakeSummaryTest, JsonNamesInputsOutputsFacesPhasesAndMemory) {
    const CommandResult result = ovelline(example_bake({"--json", "summary.json", "--report", "report.png"}));
    ASSERT_EQ(result.status, 0) << result.err;
    const Json summary = Json::parse(read_text(path("summary.json")));

    EXPECT_EQ(summary["summary_version"], 1);
    const Json &source = summary["inputs"]["sources"].at(0);
    EXPECT_EQ(source["model"], (examples / "cube_layout_a.obj").string());
    EXPECT_EQ(source["object"], "cube");
    EXPECT_EQ(source["texture"], (examples / "cube_painted.png").string());
    EXPECT_EQ(source["texture_size"], (Json{{"width", 512}, {"height", 512}, {"bytes_per_pixel", 3}}));
    EXPECT_EQ(source["faces"], 24);
    EXPECT_EQ(source["faces_painted"]["paired"], 24);
    EXPECT_EQ(source["transform"]["identity"], true);
    const Json &destination = summary["inputs"]["destination"];
    EXPECT_EQ(destination["faces"], 24);
    EXPECT_TRUE(destination["texture"].is_null());

    const Json &outputs = summary["outputs"];
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0]["role"], "texture");
    EXPECT_EQ(outputs[0]["path"], "baked.tga");
    EXPECT_EQ(outputs[0]["file_bytes"], 18 + 512 * 512 * 3);
    EXPECT_EQ(outputs[0]["width"], 512);
    EXPECT_EQ(outputs[0]["height"], 512);
    EXPECT_EQ(outputs[0]["bytes_per_pixel"], 3);
    EXPECT_EQ(outputs[1]["role"], "report");
    EXPECT_EQ(outputs[1]["file_bytes"], fs::file_size(path("report.png")));

    EXPECT_EQ(summary["supersampling"], 8);
    EXPECT_EQ(summary["faces"],
              (Json{{"total", 24}, {"paired", 24}, {"transformed", 0}, {"closest_surface", 0}, {"unpainted", 0}}));

    std::vector<std::string> phase_names;
    double phase_sum = 0.0;
    for (const Json &phase : summary["phases"]) {
        phase_names.push_back(phase["name"]);
        EXPECT_GE(phase["seconds"].get<double>(), 0.0);
        phase_sum += phase["seconds"].get<double>();
    }
    EXPECT_EQ(phase_names,
              (std::vector<std::string>{"loading", "Examining geometry", "Rendering", "Resampling", "finishing"}));
    EXPECT_NEAR(summary["seconds"].get<double>(), phase_sum, 0.01);
    // The 4096 x 4096 x 3 render buffer alone is 48 MiB.
    EXPECT_GT(summary["peak_memory_bytes"].get<double>(), 48.0 * 1048576);

    const host::Image report = load_image(path("report.png"));
    const finishing::ReportLayout layout = finishing::report_layout(2, 6);
    EXPECT_EQ(report.width, layout.width);
    EXPECT_EQ(report.height, layout.height);
}

TEST_F(BakeSummaryTest, JsonDashGoesToStandardOutputAndMessagesStayOnStandardError) {
    const CommandResult result = ovelline(example_bake({"--json", "-"}));
    ASSERT_EQ(result.status, 0) << result.err;
    const Json summary = Json::parse(result.out);
    EXPECT_EQ(summary["faces"]["total"], 24);
    EXPECT_NE(result.err.find("Done"), std::string::npos);
}

TEST_F(BakeSummaryTest, PathsThatWouldOverwriteSomethingAreRefused) {
    struct Case {
        const char *name;
        std::vector<std::string> extra;
        const char *message;
    };
    const std::string input = (examples / "cube_layout_a.obj").string();
    const Case cases[] = {
        {"report not PNG", {"--report", "report.jpg"}, "the report is a .png file"},
        {"report over the output", {"--report", "baked.tga"}, "the report is a .png file"},
        {"report over the summary", {"--report", "same.png", "--json", "same.png"}, "would write over same.png"},
        {"summary over an input", {"--json", input}, "would write over"},
        {"summary over the output", {"--json", "baked.tga"}, "would write over baked.tga"},
        {"summary given twice", {"--json", "a.json", "--json", "b.json"}, "--json is given twice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult result = ovelline(example_bake(c.extra));
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(path("baked.tga")));
    }
}

} // namespace
} // namespace cli_test
