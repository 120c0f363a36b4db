// The allocation fault loop (tests/cli/allocation_fault_loop.h) under a
// Windows loader. This program is the host: it is named ac3d.exe and exports
// the host operations, so the module's imports bind to it. It loads the test
// copy of the module, hands it the failing allocator, runs every case in a
// fresh folder, prints a line a case and exits 1 at the first fault.
//
// Usage: ac3d.exe MODULE FOLDER [CASE]   (CASE: only the case of that name)
#include "plugin/plugin_allocation.h"
#include "tests/cli/allocation_fault_loop.h"

#include <windows.h>

#include <exception>
#include <iostream>

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: ac3d.exe MODULE FOLDER [CASE]\n";
        return 2;
    }
    const std::string module_path = argv[1];
    const std::filesystem::path folder = argv[2];
    // Kept loaded, so that the command's own load of the module finds this
    // copy with the allocator in place.
    HMODULE module = LoadLibraryA(module_path.c_str());
    if (!module) {
        std::cerr << module_path << ": cannot be loaded (error " << GetLastError() << ")\n";
        return 1;
    }
    const auto set_allocator = reinterpret_cast<void (*)(plugin_allocator)>(
        reinterpret_cast<void *>(GetProcAddress(module, "plugin_set_allocator")));
    if (!set_allocator) {
        std::cerr << module_path << ": exports no plugin_set_allocator\n";
        return 1;
    }
    set_allocator(host::limited_allocate);
    try {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        allocation_faults::write_scene(folder);
        std::size_t plain_allocations = 0;
        for (const auto &c : allocation_faults::cases(folder)) {
            if (argc == 4 && c.name != argv[3])
                continue;
            const std::size_t first = c.after_the_plain_bake ? allocation_faults::first_after(plain_allocations) : 1;
            const auto outcome = allocation_faults::fail_each_allocation_in_turn(c, folder, module_path, first);
            if (plain_allocations == 0)
                plain_allocations = outcome.failed_runs + outcome.survived_runs;
            std::cout << c.name << ": " << outcome.failed_runs + outcome.survived_runs << " allocations from number "
                      << first << (c.stride > 1 ? ", every " + std::to_string(c.stride) + "th," : std::string())
                      << " failed in turn, " << outcome.failed_runs << " runs ended with a message, "
                      << outcome.survived_runs << " still succeeded" << std::endl;
            if (!outcome.fault.empty()) {
                std::cout << "FAULT  " << c.name << ": " << outcome.fault << std::endl;
                return 1;
            }
            // A loop that never failed anything would prove nothing.
            if (outcome.failed_runs < 100) {
                std::cout << "FAULT  " << c.name << ": only " << outcome.failed_runs << " runs failed" << std::endl;
                return 1;
            }
        }
    } catch (const std::exception &error) {
        std::cout << "FAULT  " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
