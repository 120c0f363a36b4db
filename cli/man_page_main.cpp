// ovelline_man_page FILE VERSION: writes the manual page (run by the build).
#include "cli/man_page.h"
#include "formats/file_writer.h"

#include <iostream>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: ovelline_man_page FILE VERSION\n";
        return 2;
    }
    std::string error;
    if (!formats::write_file(argv[1], cli::man_page(cli::help_pages(), argv[2]), error)) {
        std::cerr << "ovelline_man_page: " << error << '\n';
        return 1;
    }
    return 0;
}
