// `ovelline batch`: every line baked in its own process, file names relative
// to the list's folder, a failing line named with its message while the
// others are still written, and the jobs planned from the cores.
#include "tests/cli/cli_test_support.h"

#include "cli/batch_command.h"
#include "cli/batch_list.h"

namespace cli_test {
namespace {

const fs::path examples = fs::path(OVELLINE_SOURCE_DIR) / "examples";

// The list lies in jobs/ while the command runs one folder above it. A bake that finds its files
// therefore shows that names are taken from the list's folder and not from the working directory.
class BatchTest : public TemporaryFolderTest {
protected:
    // The example's files in folder/jobs/, where the list lives.
    void copy_example() {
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

    const std::string expected = read_text(examples / "cube_layout_b_baked.tga");
    EXPECT_TRUE(read_text(path("jobs/out/first.tga")) == expected);
    EXPECT_TRUE(read_text(path("jobs/out/third one.tga")) == expected);
    EXPECT_FALSE(fs::exists(path("jobs/out/second.tga")));

    // Cut at the heading, so that progress lines printed before it cannot satisfy the checks
    // below.
    const std::string summary = result.err.substr(result.err.find("batch: 1 of 3 bakes failed:"));
    EXPECT_NE(summary.find("jobs/list.txt:4: missing.obj cube_layout_b.obj -o out/second.tga"), std::string::npos)
        << result.err;
    EXPECT_NE(summary.find("exit status 2"), std::string::npos) << result.err;
    EXPECT_NE(summary.find("missing.obj"), std::string::npos) << result.err;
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
    // c.tga comes from the line with --whole-buffer, and the option must not change a byte of the
    // result.
    EXPECT_TRUE(read_text(path("jobs/out/c.tga")) == read_text(path("jobs/out/a.tga")));
    EXPECT_NE(result.err.find("batch: all 3 bakes done"), std::string::npos) << result.err;
}

TEST_F(BatchTest, UsageErrorsAndAnUnreadableListEndWithStatusTwo) {
    // In turn: no list, zero jobs, a job count that is no number, two lists, a list that does not
    // exist. Status 2 means the batch could not start, unlike status 1 for a bake that failed.
    const std::vector<std::vector<std::string>> cases = {{"batch"},
                                                         {"batch", "--jobs", "0", "list"},
                                                         {"batch", "--jobs", "many", "list"},
                                                         {"batch", "a", "b"},
                                                         {"batch", "no_such_list.txt"}};
    for (const auto &arguments : cases) {
        const CommandResult result = ovelline(arguments);
        EXPECT_EQ(result.status, 2) << arguments.back() << ": " << result.err;
        EXPECT_NE(result.err.find("ovelline: "), std::string::npos);
    }
}

TEST(BatchListTest, LinesSplitLikeShellWords) {
    const std::vector<cli::BatchLine> lines = cli::parse_batch_list(
        "  # comment\n"
        "a.obj b.obj -o out.tga\r\n"
        "bake 'my file.obj' \"b \\\"c\\\".obj\" x\\ y\n"
        "\t\n"
        "a.obj 'open\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].number, 2);
    // The carriage return of a Windows line ending must not stick to out.tga.
    EXPECT_EQ(lines[0].arguments, (std::vector<std::string>{"a.obj", "b.obj", "-o", "out.tga"}));
    // The leading "bake" is dropped, escaped quotes stay in the word, and a backslash before a
    // space joins x and y into one argument.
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
    // Threads are cores divided by jobs, rounded down and at least 1: 15 / 4 gives 3, leaving
    // three cores over, and 15 / 20 gives 0, raised to 1. A core count of 0 means unknown and
    // counts as one.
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
