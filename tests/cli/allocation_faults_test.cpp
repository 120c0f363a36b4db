// The allocation fault loop (tests/cli/allocation_fault_loop.h) on the
// command's code in this process, through a copy of the plug-in module that
// also exports its allocator hook. In the sanitizer build every run is also
// checked for leaks and memory faults.
#include "plugin/plugin_allocation.h"
#include "tests/cli/allocation_fault_loop.h"
#include "tests/cli/cli_test_support.h"

#include <dlfcn.h>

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
    for (const auto &c : allocation_faults::cases(folder)) {
        SCOPED_TRACE(c.name);
        const auto outcome = allocation_faults::fail_each_allocation_in_turn(c, folder, OVELLINE_ALLOCATOR_HOOK_MODULE);
        EXPECT_EQ(outcome.fault, "");
        // A loop that never failed anything would prove nothing.
        EXPECT_GT(outcome.failed_runs, 100u);
        std::cout << c.name << ": " << outcome.failed_runs + outcome.survived_runs
                  << " allocations failed in turn, " << outcome.failed_runs << " runs ended with a message, "
                  << outcome.survived_runs << " still succeeded\n";
    }
}

} // namespace
} // namespace cli_test
