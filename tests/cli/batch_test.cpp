// `ovelline batch`: every line baked in its own process, file names relative
// to the list's folder, a failing line named with its message while the
// others are still written, and the jobs planned from the cores.
#include "tests/cli/cli_test_support.h"
#include "tests/cli/folder_snapshot.h"

#include "cli/batch_command.h"
#include "cli/batch_list.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace cli_test {
namespace {

// Drives the built command as a child process in a temporary folder and judges it by exit status,
// standard error and the files it leaves. The process tests first fill jobs/, then write a list
// there and run the command from the folder above, so the names in a list resolve only if they are
// taken from the list's own folder. Expected statuses are 0 when every bake succeeds, 1 when some
// bake fails and 2 when the arguments or the list are refused. The last two tests start no
// process: they call the list parser and the job planner directly.
const fs::path examples = fs::path(OVELLINE_SOURCE_DIR) / "examples";

class BatchTest : public TemporaryFolderTest {
protected:
    // The example's files in folder/jobs/, where the list lives.
    void copy_example() {
        // Creates jobs/ as well as jobs/out. It has to come before the copies, since copy_file
        // throws when the target folder is absent.
        fs::create_directories(path("jobs/out"));
        for (const char *name : {"cube_layout_a.obj", "cube_layout_a.mtl", "cube_layout_b.obj", "cube_layout_b.mtl",
                                 "cube_painted.png", "cube_layout_a.ac", "cube_layout_b.ac"})
            fs::copy_file(examples / name, path("jobs") / name);
    }
};

TEST_F(BatchTest, OneFailingLineIsNamedAndTheOthersAreStillWritten) {
    copy_example();
    write_text(path("jobs/list.txt"),
               "# three bakes, the second of a missing file\n"
               "cube_layout_a.obj cube_layout_b.obj -o out/first.tga\n"
               "\n"
               "missing.obj cube_layout_b.obj -o out/second.tga\n"
               "bake cube_layout_a.ac 'cube_layout_b.ac' -o \"out/third one.tga\" -q\n");
    const CommandResult result = ovelline({"batch", "--jobs", "2", "jobs/list.txt"});
    EXPECT_EQ(result.status, 1) << result.err;

    // The .obj and the .ac bakes must both give these exact bytes. Comparing inside EXPECT_TRUE
    // keeps a failure from printing binary images.
    const std::string expected = read_text(examples / "cube_layout_b_baked.tga");
    EXPECT_TRUE(read_text(path("jobs/out/first.tga")) == expected);
    EXPECT_TRUE(read_text(path("jobs/out/third one.tga")) == expected);
    EXPECT_FALSE(fs::exists(path("jobs/out/second.tga")));

    // Cuts off everything before the summary, so the checks below cannot be met by progress lines
    // or by messages printed earlier. If the heading is absent, find gives npos and substr throws,
    // which fails the test.
    const std::string summary = result.err.substr(result.err.find("batch: 1 of 3 bakes failed:"));
    EXPECT_NE(summary.find("jobs/list.txt:4: missing.obj cube_layout_b.obj -o out/second.tga"), std::string::npos)
        << result.err;
    // This is the failing bake's own status, reported in the text; the batch itself ends with 1.
    EXPECT_NE(summary.find("exit status 2"), std::string::npos) << result.err;
    EXPECT_NE(summary.find("missing.obj"), std::string::npos) << result.err;
    // A line that succeeded must not be listed among the failures.
    EXPECT_EQ(summary.find("list.txt:2"), std::string::npos) << result.err;
    // Not a terminal: one progress line per finished bake, the last saying all three ended.
    EXPECT_NE(result.err.find("batch: 2 of 3 done, 1 failed"), std::string::npos) << result.err;
}

TEST_F(BatchTest, AllDoneEndsWithStatusZero) {
    copy_example();
    write_text(path("jobs/list.txt"),
               "cube_layout_a.obj cube_layout_b.obj -o out/a.tga\n"
               "cube_layout_a.obj cube_layout_b.obj -o out/b.tga --json out/b.json\n"
               // Keeps its own choice: --threads beside it would be refused.
               "cube_layout_a.obj cube_layout_b.obj -o out/c.tga --whole-buffer\n");
    const CommandResult result = ovelline({"batch", "jobs/list.txt"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(path("jobs/out/a.tga")));
    EXPECT_TRUE(fs::exists(path("jobs/out/b.json")));
    // --whole-buffer must not change the image, so the first line's output serves as the
    // reference.
    EXPECT_TRUE(read_text(path("jobs/out/c.tga")) == read_text(path("jobs/out/a.tga")));
    EXPECT_NE(result.err.find("batch: all 3 bakes done"), std::string::npos) << result.err;
}

// Splits at newlines without adding an empty last line: "a\nb\n" gives two lines, and empty text
// gives none, which is what the refused lists expect on standard output.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // Without a final newline, end is npos and the length is huge; substr stops at the end of
        // the text.
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// A list that is no regular file is refused, whatever it is (a folder read
// as an empty list once ended "all 0 bakes done", status 0); the --json -
// summaries of the lines come out on the batch's standard output, one line
// each, in list order whichever bake ends first (the first line's bake is
// the slowest), and are those the bakes give on their own.
TEST_F(BatchTest, EachListFaultEndsWithItsMessageStatusFilesLeftAndSummaries) {
    copy_example();
    // Opening a pipe that has no writer would block, so the command has to look at the file's type
    // before it opens the list.
    ASSERT_EQ(mkfifo(path("jobs/pipe.txt").c_str(), 0644), 0);
    // The expected message speaks of a character device, so the link must be followed. Read as a
    // list, /dev/null would be empty.
    fs::create_symlink("/dev/null", path("jobs/null.txt"));
    // Kept without "--json -" so that the same string serves both in the list and as the expected
    // entry in summarised.
    const std::string first = "cube_layout_a.obj cube_layout_b.obj -o out/first.tga --size 1024x1024 --padding 4";
    const std::string fourth = "cube_layout_a.ac cube_layout_b.ac -o out/fourth.tga";
    // Four lines but two summaries: the second asks for none and the third fails.
    write_text(path("jobs/list.txt"), first + " --json -\n" +
                                          "cube_layout_a.obj cube_layout_b.obj -o out/second.tga\n"
                                          "missing.obj cube_layout_b.obj -o out/third.tga --json -\n" +
                                          fourth + " --json - -q\n");
    struct Case {
        const char *fault;
        std::string list;
        int status;
        std::string message;
        std::string files_left;              // as differences() names them
        std::vector<std::string> summarised; // the bake line of each summary printed, in order
    };
    const Case cases[] = {
        {"a folder", "jobs", 2, "ovelline: jobs: is a folder, not a file (the list of bakes)\n", "", {}},
        {"a named pipe", "jobs/pipe.txt", 2, "ovelline: jobs/pipe.txt: is a named pipe, not a regular file", "", {}},
        {"a device", "jobs/null.txt", 2, "ovelline: jobs/null.txt: is a character device, not a regular file", "", {}},
        {"lines with --json -",
         "jobs/list.txt",
         1,
         "batch: 1 of 4 bakes failed:\n  jobs/list.txt:3:",
         " added jobs/out/first.tga added jobs/out/fourth.tga added jobs/out/second.tga",
         {first, fourth}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " as the list");
        // The command's captured output files are deleted before ovelline() returns, so they do
        // not show up as differences.
        const auto before = snapshot(folder);
        // Four jobs for four lines let the bakes overlap, which puts the order of the summaries to
        // the test.
        const CommandResult result = ovelline({"batch", "--jobs", "4", c.list});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(differences(before, snapshot(folder)), c.files_left);
        const std::vector<std::string> printed = lines_of(result.out);
        // Must stop the test on a mismatch, because the loop indexes summarised by the printed
        // lines.
        ASSERT_EQ(printed.size(), c.summarised.size()) << result.out;
        for (std::size_t i = 0; i < printed.size(); ++i) {
            SCOPED_TRACE(c.summarised[i]);
            // parse throws on malformed text, so summaries mixed together on one line fail here.
            const nlohmann::json summary = nlohmann::json::parse(printed[i]);
            // The same bake on its own, in the list's folder.
            std::vector<std::string> alone = {"bake", "-q", "--json", "-"};
            // The list parser splits the line into the arguments for the separate run, so quoting
            // rules stay the same in both.
            const std::vector<cli::BatchLine> words = cli::parse_batch_list(c.summarised[i]);
            alone.insert(alone.end(), words.at(0).arguments.begin(), words.at(0).arguments.end());
            const CommandResult own = run_ovelline(alone, path("jobs"));
            ASSERT_EQ(own.status, 0) << own.err;
            const nlohmann::json expected = nlohmann::json::parse(own.out);
            for (const char *key : {"summary_version", "inputs", "outputs", "supersampling", "faces"})
                EXPECT_EQ(summary[key], expected[key]) << key;
        }
        // Empties the output folder so that a later case would again see its files as added.
        fs::remove_all(path("jobs/out"));
        fs::create_directory(path("jobs/out"));
    }
}

TEST_F(BatchTest, UsageErrorsAndAnUnreadableListEndWithStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {{"batch"},
                                                         {"batch", "--jobs", "0", "list"},
                                                         {"batch", "--jobs", "many", "list"},
                                                         {"batch", "a", "b"},
                                                         {"batch", "no_such_list.txt"}};
    for (const auto &arguments : cases) {
        const CommandResult result = ovelline(arguments);
        // The last argument names the failing case in the message.
        EXPECT_EQ(result.status, 2) << arguments.back() << ": " << result.err;
        EXPECT_NE(result.err.find("ovelline: "), std::string::npos);
    }
}

TEST(BatchListTest, LinesSplitLikeShellWords) {
    // The blank and comment lines yield no entry but still count, so the entries carry numbers 2,
    // 3 and 5. The carriage return and the leading "bake" are dropped, and the unclosed quote
    // gives an entry with an error.
    const std::vector<cli::BatchLine> lines = cli::parse_batch_list(
        "  # comment\n"
        "a.obj b.obj -o out.tga\r\n"
        "bake 'my file.obj' \"b \\\"c\\\".obj\" x\\ y\n"
        "\t\n"
        "a.obj 'open\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].number, 2);
    EXPECT_EQ(lines[0].arguments, (std::vector<std::string>{"a.obj", "b.obj", "-o", "out.tga"}));
    EXPECT_EQ(lines[1].arguments, (std::vector<std::string>{"my file.obj", "b \"c\".obj", "x y"}));
    EXPECT_EQ(lines[2].number, 5);
    EXPECT_EQ(lines[2].error, "the quote ' is not closed");
}

TEST(BatchJobsTest, JobsFitTheCoresAndShareThemOut) {
    struct Case {
        const char *name;
        std::optional<int> jobs;
        int cores;
        int expected_jobs;
        int expected_threads;
    };
    // Threads are cores divided by jobs, rounded down but at least 1: 15 / 4 gives 3, and 15 / 20
    // gives 0, raised to 1. A requested job count is kept even above the core count.
    const Case cases[] = {
        {"by default a bake per core, on one thread each", std::nullopt, 15, 15, 1},
        {"four jobs share 15 cores: 3 threads each", 4, 15, 4, 3},
        {"one job: all the cores", 1, 15, 1, 15},
        {"more jobs than cores: one thread each", 20, 15, 20, 1},
        {"a machine that tells no core count", std::nullopt, 0, 1, 1},
    };
    for (const Case &c : cases) {
        const cli::JobPlan plan = cli::plan_jobs(c.jobs, c.cores);
        EXPECT_EQ(plan.jobs, c.expected_jobs) << c.name;
        EXPECT_EQ(plan.threads_per_bake, c.expected_threads) << c.name;
    }
}

} // namespace
} // namespace cli_test
