// package_user SOURCE DESTINATION OUTPUT: bakes through the installed
// library, writing OUTPUT, and says what it got back in memory.
#include <ovelline/ovelline.h>

#include <iostream>

int main(int argc, char **argv) {
    if (argc != 4)
        return 2;
    ovelline::Job job;
    job.sources.push_back({argv[1], std::nullopt, std::nullopt});
    job.destination.path = argv[2];
    job.output.path = argv[3];
    const ovelline::Result result = ovelline::bake(job);
    if (!result.ok()) {
        std::cerr << result.error << '\n';
        return static_cast<int>(result.status);
    }
    const ovelline::Image &image = result.images.at(0).image;
    std::cout << ovelline::version() << ' ' << image.width << 'x' << image.height << 'x' << image.channels << '\n';
    return 0;
}
