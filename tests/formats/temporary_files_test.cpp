// The list of temporary files an interrupt removes: every way a temporary
// file ends frees its place, a full list makes no unguarded file, and the
// interrupt's removal takes the noted files and nothing else.
#include "formats/file_writer.h"
#include "formats/temporary_files.h"

#include "tests/formats/scratch_folder.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Adds a folder listing to the scratch folder, so a test can compare exactly which files are left
// on disk, strays included.
class TemporaryFiles : public ScratchFolder {
protected:
    // The folder's entries, by name.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        // The directory iterator gives its entries in no promised order, so they are sorted before
        // a test compares them with a written-out list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(TemporaryFiles, NotingAndForgettingManyFilesInTurnNeverRunsOut) {
    const std::string target = path("out.png");
    struct Case {
        const char *name;
        // Makes a temporary file for target and ends it, as a writer does.
        std::function<bool(std::string &error)> make_and_end;
    };
    // Each case returns true when the whole life of one file went well and otherwise leaves the
    // reason in error. An OutputFile is local to its lambda, so its destructor has run before the
    // next pass begins.
    const Case cases[] = {
        {"renamed over the target",
         [&](std::string &error) {
             formats::OutputFile file(target);
             // The comma expression copies the file's reason into error and still yields false, so
             // the loop's assertion can print it.
             return file.made() ? file.commit(error) : (error = file.error(), false);
         }},
        {"placed over the target",
         [&](std::string &error) {
             formats::OutputFile file(target);
             return file.made() ? file.take_permissions(error) && file.place() : (error = file.error(), false);
         }},
        {"removed",
         [&](std::string &error) {
             const std::string temporary = formats::create_temporary_beside(target, "test", error);
             if (temporary.empty())
                 return false;
             // Forgetting frees only the place in the list. The file is still on disk, so
             // std::remove has to find it for the case to pass.
             formats::forget_temporary_file(temporary);
             return std::remove(temporary.c_str()) == 0;
         }},
        {"left uncommitted",
         [&](std::string &error) {
             // Nothing is committed or placed, so the destructor has to delete the file; the
             // folder check after the loop would show it otherwise.
             formats::OutputFile file(target);
             error = file.error();
             return file.made();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 1000; ++i) {
            std::string error;
            ASSERT_TRUE(c.make_and_end(error)) << "file " << i << ": " << error;
        }
        // The first two cases leave out.png behind and the other two never make it. fs::remove
        // accepts a missing file, so one call serves all four, and whatever is listed afterwards
        // is a stray temporary file.
        fs::remove(target);
        EXPECT_EQ(entries(), std::vector<std::string>{});
    }
    // And the list itself, without files.
    for (int i = 0; i < 100000; ++i) {
        // These names never exist on disk. The next test requires the list to fill before 100000
        // names, so a place lost on each pass would make noting fail within this loop.
        const std::string name = path("noted-" + std::to_string(i));
        ASSERT_TRUE(formats::note_temporary_file(name)) << "file " << i;
        formats::forget_temporary_file(name);
    }
}

TEST_F(TemporaryFiles, AFullListMakesNoTemporaryFileAnInterruptWouldLeave) {
    std::vector<std::string> noted;
    // The step runs after push_back, so the count of names held gives the next number: held-0,
    // held-1 and so on. The first refused name ends the loop and is not in noted.
    for (std::string name = path("held-0"); formats::note_temporary_file(name);
         name = path("held-" + std::to_string(noted.size())))
        noted.push_back(name);
    ASSERT_FALSE(noted.empty());
    ASSERT_LT(noted.size(), 100000u); // the list has an end: a signal handler cannot allocate

    std::string error;
    const std::string refused = formats::create_temporary_beside(path("out.png"), "test", error);
    EXPECT_EQ(refused, "");
    // The message names the target first, then the temporary name as far as it is predictable: a
    // dot, the target's file name, the label and a dash.
    const std::string start =
        path("out.png") + ": cannot write: cannot create a temporary file beside it (" + path(".out.png.test-");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(error.rfind(start, 0), 0u) << error;
    EXPECT_NE(error.find("): more than " + std::to_string(noted.size()) + " temporary files at once"),
              std::string::npos)
        << error;
    EXPECT_EQ(entries(), std::vector<std::string>{});

    // One place freed is one file made again.
    formats::forget_temporary_file(noted.back());
    noted.pop_back();
    // The error still holds the refusal from above; clearing it keeps that text out of a later
    // failure message.
    error.clear();
    const std::string made = formats::create_temporary_beside(path("out.png"), "test", error);
    EXPECT_FALSE(made.empty()) << error;
    EXPECT_EQ(entries().size(), 1u);
    // The list outlives this test, so every name still noted is given back, or later tests would
    // find it full.
    formats::forget_temporary_file(made);
    for (const std::string &name : noted)
        formats::forget_temporary_file(name);
}

TEST_F(TemporaryFiles, AnInterruptRemovesTheNotedFilesOnly) {
    write("out.png", "the finished output");
    write("other.png", "the user's own file");
    std::string error;
    std::vector<std::string> temporaries;
    for (const char *label : {"first", "third"})
        temporaries.push_back(formats::create_temporary_beside(path("out.png"), label, error));
    for (const std::string &temporary : temporaries)
        ASSERT_FALSE(temporary.empty()) << error;
    formats::OutputFile second(path("out.png"), "second");
    ASSERT_TRUE(second.made()) << second.error();
    // Puts the writer's file between the other two, so index 1 is the committed name and 0 and 2
    // are those still noted.
    temporaries.insert(temporaries.begin() + 1, second.path());
    std::FILE *file = std::fopen(second.path().c_str(), "wb");
    ASSERT_TRUE(file);
    std::fputs("the new output", file);
    // Closing flushes the buffered text, so the commit moves a complete file over the target.
    std::fclose(file);
    ASSERT_TRUE(second.commit(error)) << error;

    formats::remove_temporary_files_now();
    EXPECT_EQ(entries(), (std::vector<std::string>{"other.png", "out.png"}));
    EXPECT_EQ(read("out.png"), "the new output");
    EXPECT_EQ(read("other.png"), "the user's own file");
    // A file made again under a forgotten name is not removed.
    write(fs::path(temporaries[1]).filename().string(), "made again");
    formats::remove_temporary_files_now();
    EXPECT_EQ(read(fs::path(temporaries[1]).filename().string()), "made again");
    formats::forget_temporary_file(temporaries[0]);
    formats::forget_temporary_file(temporaries[2]);
}

} // namespace
