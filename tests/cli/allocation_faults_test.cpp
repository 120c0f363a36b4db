// Every allocation of a small bake made to fail in turn, through the
// command's own code (files, host, matcher, plug-in in bands on all cores,
// --padding, --save; not closest-surface painting, whose Embree does not
// survive an allocation failing inside it): allocation
// k = 1, 2, ... fails until a run no longer reaches k. Each run must succeed
// (the plug-in does without some blocks) or end with a message and status 1
// or 2; never crash or leak (the sanitizer build checks), never leave a
// temporary file, and leave an output only when the run succeeded or (with
// --padding and --save) a whole one.
#include "cli/bake_command.h"
#include "cli/command_line.h"
#include "cli/errors.h"
#include "host/allocation_limit.h"
#include "plugin/plugin_allocation.h"
#include "tests/cli/folder_snapshot.h"
#include "tests/cli/strip_scene.h"

#include <dlfcn.h>

#include <new>

namespace cli_test {
namespace {

// What main() makes of run_bake's outcomes.
int run_as_the_command(const std::vector<std::string> &arguments, std::ostream &err) {
    try {
        return cli::run_bake(cli::parse_bake_arguments(arguments), err, false);
    } catch (const cli::UsageError &error) {
        err << "ovelline: " << error.what() << '\n';
        return cli::exit_usage;
    } catch (const cli::InputError &error) {
        err << "ovelline: " << error.what() << '\n';
        return cli::exit_usage;
    } catch (const std::bad_alloc &) {
        err << "ovelline: out of memory\n";
        return cli::exit_bake_failed;
    } catch (const std::exception &error) {
        err << "ovelline: " << error.what() << '\n';
        return cli::exit_bake_failed;
    }
}

class AllocationFaultsTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        write_png(path("source.png"), source_texture());
        write_obj(path("source.obj"), source_strip(), "source.png");
        write_obj(path("destination.obj"), destination_strip());
        // In triangles, so that the matcher pairs it with the source's quads.
        write_obj(path("triangles.obj"), triangulated(destination_strip()));
        // Held open for the whole test, so that the command's own load of
        // the module finds this copy with the allocator in place.
        module = dlopen(OVELLINE_ALLOCATOR_HOOK_MODULE, RTLD_NOW);
        ASSERT_NE(module, nullptr) << dlerror();
        auto set_allocator = reinterpret_cast<void (*)(plugin_allocator)>(dlsym(module, "plugin_set_allocator"));
        ASSERT_NE(set_allocator, nullptr);
        set_allocator(host::limited_allocate);
    }
    void TearDown() override {
        // Left loaded: a leak report can then name the plug-in's frames.
        TemporaryFolderTest::TearDown();
    }
    void *module = nullptr;
};

TEST_F(AllocationFaultsTest, EachAllocationFailingInTurnEndsWithAMessage) {
    const struct {
        const char *name;
        std::vector<std::string> options;
        const char *destination;
        bool output_only_on_success; // false: a failure after the output was written keeps it
    } cases[] = {
        {"plain bake", {}, "destination.obj", true},
        {"faces the matcher pairs", {}, "triangles.obj", true},
        {"with --padding and --save",
         {"--padding", "2", "--save", path("saved.obj").string()},
         "destination.obj",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"-q", "--size", "16x16", "--plugin", OVELLINE_ALLOCATOR_HOOK_MODULE};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(),
                         {path("source.obj").string(), path(c.destination).string(), "-o", path("out.tga").string()});
        const auto before = snapshot(folder);
        std::size_t failed_runs = 0, survived_runs = 0;
        for (std::size_t k = 1;; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
            // Messages go to a file opened beforehand, whose writes need no allocation.
            const fs::path err_path = folder.string() + ".err";
            int status;
            std::size_t counted;
            {
                std::ofstream err(err_path);
                host::count_allocations(k);
                status = run_as_the_command(arguments, err);
                counted = host::allocations_counted();
                host::count_allocations(0);
            }
            const std::string message = read_text(err_path);
            fs::remove(err_path);
            const bool output = fs::exists(path("out.tga"));
            if (counted < k) { // allocation k never came: the whole run went through
                EXPECT_EQ(status, 0) << message;
                EXPECT_TRUE(output);
                break;
            }
            // The plug-in may do without a block (a smaller render buffer, a
            // corner dropped) and still succeed; otherwise the run says why.
            if (status == 0) {
                ++survived_runs;
                EXPECT_TRUE(output);
            } else {
                ++failed_runs;
                EXPECT_TRUE(status == 1 || status == 2) << status << ": " << message;
                EXPECT_NE(message.find("ovelline: "), std::string::npos) << message;
                if (c.output_only_on_success) {
                    EXPECT_FALSE(output);
                }
            }
            if (output) {
                EXPECT_EQ(load_image(path("out.tga")).pixels.size(), 16u * 16u * 3u);
            }
            // Nothing else: no temporary file, no half-written model.
            fs::remove(path("out.tga"));
            const std::string left = differences(before, snapshot(folder));
            EXPECT_TRUE(left.empty() || left == " added saved.mtl added saved.obj") << left;
            fs::remove(path("saved.obj"));
            fs::remove(path("saved.mtl"));
            if (HasFailure() || k > 200000)
                break;
        }
        std::cout << c.name << ": " << failed_runs + survived_runs << " allocations failed in turn, " << failed_runs
                  << " runs ended with a message, " << survived_runs << " still succeeded\n";
        fs::remove(path("out.tga"));
        fs::remove(path("saved.obj"));
        fs::remove(path("saved.mtl"));
    }
}

} // namespace
} // namespace cli_test
