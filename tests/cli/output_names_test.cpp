// The messages of the steps that work on the plug-in's temporary file name
// the output the user asked for instead, and nothing else.
#include "pipeline/plugin_output.h"
#include "finishing/temporary_file.h"
#include "tests/cli/cli_test_support.h"

namespace cli_test {
namespace {

class OutputNamesTest : public TemporaryFolderTest {};

// An output named relative to the working folder gives a plug-in file name
// that longer names beside it contain.
TEST_F(OutputNamesTest, OnlyThePluginFileItselfIsNamedAsTheOutput) {
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    const fs::path output = "out.png";
    const pipeline::PluginOutput target(output.string());
    ASSERT_TRUE(target.made()) << target.error();
    const std::string file = target.plugin_file();
    ASSERT_NE(file, output.string());
    // A file named after the plug-in's, beside it (what replacing it writes first).
    const finishing::TemporaryFile padded(fs::weakly_canonical(file).string(), "padded");
    ASSERT_TRUE(padded.made()) << padded.error();
    const struct {
        const char *name;
        std::string message, expected;
    } cases[] = {
        {"the file, then a colon", file + ": cannot write the file", output.string() + ": cannot write the file"},
        {"the file ending a sentence", "Could not write to file " + file + ".",
         "Could not write to file " + output.string() + "."},
        {"twice", file + " and " + file, output.string() + " and " + output.string()},
        {"a file named after it", padded.path() + ": cannot write the file", padded.path() + ": cannot write the file"},
        {"no file at all", "out of memory", "out of memory"},
    };
    ASSERT_NE(padded.path().find(file), std::string::npos) << padded.path();
    for (const auto &c : cases)
        EXPECT_EQ(pipeline::as_output_named(c.message), c.expected) << c.name;
    fs::current_path(before);
}

} // namespace
} // namespace cli_test
