// ovelline_man_page FILE VERSION: writes the manual page (run by the build).
#include "cli/man_page.h"

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: ovelline_man_page FILE VERSION\n";
        return 2;
    }
    // The page is written beside its target and renamed at the end, so a failed write leaves an
    // existing page untouched.
    const std::string path = argv[1], temporary = path + ".part";
    {
        std::ofstream file(temporary, std::ios::binary);
        file << cli::man_page(cli::help_pages(), argv[2]);
        // Also catches a failed open, which leaves the stream in a failed state.
        if (!file.flush()) {
            std::cerr << "ovelline_man_page: " << temporary << ": cannot write\n";
            return 1;
        }
    }
    // The block above has closed the file by now.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::cerr << "ovelline_man_page: " << path << ": cannot replace\n";
        return 1;
    }
    return 0;
}
