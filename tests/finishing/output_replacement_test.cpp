// Outputs replaced one after another, as a run with many outputs does: each
// writer gives back its place in the list of files an interrupt removes, so
// the hundredth output is guarded as the first was.
#include "finishing/output_conversion.h"
#include "finishing/temporary_file.h"
#include "formats/file_support.h"
#include "tests/formats/scratch_folder.h"

#include <algorithm>
#include <functional>
#include <system_error>
#include <vector>

namespace finishing {
namespace {

namespace fs = std::filesystem;

class OutputReplacement : public ScratchFolder {};

TEST_F(OutputReplacement, EveryOutputOfAManyOutputRunIsWrittenThroughTheList) {
    const host::Image image{2, 1, 3, {255, 0, 0, 0, 0, 255}};
    struct Case {
        const char *name;
        // Writes output i; false with error on failure.
        std::function<bool(const std::string &output, int i, std::string &error)> write;
    };
    const Case cases[] = {
        {"a PNG image",
         [&](const std::string &output, int, std::string &error) { return replace_with_png(output, image, error); }},
        {"a file's bytes", [](const std::string &output, int i,
                              std::string &error) { return replace_file(output, "file " + std::to_string(i), error); }},
        {"a temporary file renamed elsewhere",
         [](const std::string &output, int i, std::string &error) {
             TemporaryFile temporary(output, "test", ".txt");
             if (!temporary.made()) {
                 error = temporary.error();
                 return false;
             }
             if (!formats::write_whole_file(temporary.path(), "file " + std::to_string(i), error))
                 return false;
             std::error_code failure;
             fs::rename(temporary.path(), output, failure);
             if (failure) {
                 error = failure.message();
                 return false;
             }
             temporary.release();
             return true;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 100; ++i) {
            const std::string output = path("out." + std::to_string(1001 + i) + ".png");
            std::string error;
            ASSERT_TRUE(c.write(output, i, error)) << "output " << i << ": " << error;
        }
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names.size(), 100u); // the outputs, and no temporary file
        for (const std::string &name : names)
            EXPECT_EQ(name.rfind("out.", 0), 0u) << name;
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
}

} // namespace
} // namespace finishing
