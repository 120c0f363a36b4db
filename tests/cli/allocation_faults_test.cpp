// The allocation fault loop (tests/cli/allocation_fault_loop.h) on the
// command's code in this process, through a copy of the plug-in module that
// also exports its allocator hook. In the sanitizer build every run is also
// checked for leaks and memory faults.
#include "plugin/plugin_allocation.h"
#include "tests/cli/allocation_fault_loop.h"
#include "tests/cli/cli_test_support.h"

#include <dlfcn.h>

#include <chrono>
#include <iostream>

namespace cli_test {
namespace {

class AllocationFaultsTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        allocation_faults::write_scene(folder);
        // Held open for the whole test, so that the command's own load of
        // the module finds this copy with the allocator in place.
        module = dlopen(OVELLINE_ALLOCATOR_HOOK_MODULE, RTLD_NOW);
        ASSERT_NE(module, nullptr) << dlerror();
        auto set_allocator = reinterpret_cast<void (*)(plugin_allocator)>(dlsym(module, "plugin_set_allocator"));
        ASSERT_NE(set_allocator, nullptr);
        set_allocator(host::limited_allocate);
    }
    // The module stays loaded: a leak report can then name the plug-in's frames.
    void *module = nullptr;
};

TEST_F(AllocationFaultsTest, EachAllocationFailingInTurnEndsWithAMessage) {
    std::size_t plain_allocations = 0;
    for (const auto &c : allocation_faults::cases(folder)) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        const std::size_t first = c.after_the_plain_bake ? allocation_faults::first_after(plain_allocations) : 1;
        const auto outcome =
            allocation_faults::fail_each_allocation_in_turn(c, folder, OVELLINE_ALLOCATOR_HOOK_MODULE, first);
        if (plain_allocations == 0)
            plain_allocations = outcome.failed_runs + outcome.survived_runs;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(outcome.fault, "");
        // A loop that never failed anything would prove nothing.
        EXPECT_GT(outcome.failed_runs, 100u);
        std::cout << c.name << ": " << outcome.failed_runs + outcome.survived_runs << " allocations from number "
                  << first << (c.stride > 1 ? ", every " + std::to_string(c.stride) + "th," : std::string())
                  << " failed in turn, " << outcome.failed_runs << " runs ended with a message, "
                  << outcome.survived_runs << " still succeeded (" << seconds << " s)\n";
    }
}

} // namespace
} // namespace cli_test
