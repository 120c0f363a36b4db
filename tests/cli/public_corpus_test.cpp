// Debian's public model corpus (assimp-testmodels) as a user would try it:
// every .ac, .obj, .gltf and .glb in it through the loaders, and each object
// that comes with a texture baked onto itself. No run may crash or hang, a
// refusal must say why naming the file, and a run that succeeds writes a
// whole image.
#include "formats/model_file.h"
#include "tests/cli/cli_test_support.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

namespace cli_test {
namespace {

const fs::path corpus = "/usr/share/assimp/models";
constexpr int seconds_per_run = 120;

struct TimedResult {
    CommandResult result;
    bool timed_out = false;
    int signal = 0;
};

// run_program with a time limit: the child is killed when it runs longer.
TimedResult run_with_limit(const std::vector<std::string> &arguments, const fs::path &folder) {
    const fs::path out_path = folder / ".stdout", err_path = folder / ".stderr";
    const pid_t child = start_program(OVELLINE_EXECUTABLE, arguments, folder);
    TimedResult timed;
    int wait_status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_per_run);
    while (waitpid(child, &wait_status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &wait_status, 0);
            timed.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    timed.result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    timed.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    timed.result.err = read_text(err_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return timed;
}

std::vector<fs::path> corpus_models() {
    std::vector<fs::path> models;
    for (const auto &entry : fs::recursive_directory_iterator(corpus)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (entry.is_regular_file() &&
            (extension == ".ac" || extension == ".obj" || extension == ".gltf" || extension == ".glb"))
            models.push_back(entry.path());
    }
    std::sort(models.begin(), models.end());
    return models;
}

class PublicCorpusTest : public TemporaryFolderTest {};

TEST_F(PublicCorpusTest, EveryModelLoadsOrIsRefusedClearlyAndTexturedObjectsBakeOntoThemselves) {
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "assimp-testmodels is not installed (apt-get install assimp-testmodels); " << corpus
                     << " is missing";
    const std::vector<fs::path> models = corpus_models();
    ASSERT_GT(models.size(), 50u) << "the corpus holds fewer models than the package ships";

    int baked = 0, refused = 0, loaded = 0;
    for (const fs::path &model : models) {
        SCOPED_TRACE(model.string());
        // Which objects the file holds, and which come with a texture.
        std::vector<formats::ModelObject> objects;
        std::string error;
        std::vector<std::string> arguments;
        if (formats::load_model(model.string(), objects, error)) {
            ++loaded;
            for (const formats::ModelObject &object : objects)
                if (!object.texture.empty() || object.embedded_texture)
                    arguments.push_back(objects.size() > 1 ? model.string() + "#" + object.mesh.name : model.string());
        } else {
            EXPECT_NE(error.find(model.string()), std::string::npos) << error;
        }
        // The command on the file as it is, named or not, whatever it holds.
        if (arguments.empty())
            arguments.push_back(model.string());
        for (const std::string &argument : arguments) {
            SCOPED_TRACE(argument);
            const TimedResult run =
                run_with_limit({"bake", "-q", "--size", "32x32", argument, argument, "-o", "out.tga"}, folder);
            ASSERT_FALSE(run.timed_out) << "no end after " << seconds_per_run << " s";
            ASSERT_EQ(run.signal, 0) << run.result.err;
            if (run.result.status == 0) {
                ++baked;
                const host::Image image = load_image(path("out.tga"));
                EXPECT_EQ(image.width, 32);
                EXPECT_EQ(image.height, 32);
            } else {
                ++refused;
                EXPECT_TRUE(run.result.status == 1 || run.result.status == 2) << run.result.err;
                EXPECT_NE(run.result.err.find(model.filename().string()), std::string::npos)
                    << "the message does not name the file: " << run.result.err;
                EXPECT_FALSE(fs::exists(path("out.tga")));
            }
            fs::remove(path("out.tga"));
        }
    }
    std::cout << models.size() << " models, " << loaded << " loaded; " << baked << " bakes onto themselves, " << refused
              << " refused with a message\n";
}

} // namespace
} // namespace cli_test
