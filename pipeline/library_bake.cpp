// ovelline::bake(): a job of the library's API run as the command runs a
// bake, its images handed back in memory.
#include "ovelline/ovelline.h"

#include "pipeline/bake_options.h"
#include "pipeline/bake_run.h"
#include "pipeline/errors.h"
#include "pipeline/memory_meshes.h"
#include "pipeline/plugin_module.h"

#include <filesystem>
#include <new>
#include <random>
#include <sstream>
#include <streambuf>

// A toolchain without the standard thread library (mingw-w64's win32
// thread model) runs no threads of the standard library to take turns with.
#if !defined(__GLIBCXX__) || defined(_GLIBCXX_HAS_GTHREADS)
#include <mutex>
#define OVELLINE_BAKE_LOCK 1
#endif

#ifndef OVELLINE_VERSION
#define OVELLINE_VERSION "unknown"
#endif

namespace ovelline {
namespace {

namespace fs = std::filesystem;

#ifdef OVELLINE_BAKE_LOCK
// One scene per process: bakes take turns.
std::mutex &bake_turn() {
    // A static local is built on the first call, and the language makes that first construction
    // happen once even when several threads arrive together.
    static std::mutex turn;
    return turn;
}
#endif

// Each line the bake prints, handed on as it ends. Nothing here may fail
// the bake once its files are written: a line that cannot be kept for the
// result for want of memory is still handed on, and one that cannot grow
// is handed on in parts.
class LineSink : public std::streambuf {
public:
    // Keeps references only, so the result and the callbacks must outlive the sink. bake()
    // declares its result before the sink for this reason.
    LineSink(Result &result, const Callbacks &callbacks) : result_(result), callbacks_(callbacks) {}
    // The last unfinished line is still handed on here. An exception leaving a destructor would
    // end the process, so one thrown by the message callback is swallowed.
    ~LineSink() override {
        try {
            flush_line();
        } catch (...) {
        }
    }

    void flush_line() {
        // Makes repeated calls harmless, and means that blank lines are dropped.
        if (line_.empty())
            return;
        // The text is taken out before say() runs, so a callback that throws cannot cause the same
        // line to be sent again. A moved-from string has no specified content, hence the clear().
        std::string line = std::move(line_);
        line_.clear();
        say(line);
    }
    void say(const std::string &line) {
        try {
            // A warning is kept in both lists. The prefix has 19 characters and the cut is at 19 -
            // 9 = 10, so "ovelline: warning: no image" enters warnings as "warning: no image" and
            // messages unshortened.
            const std::string warning = "ovelline: warning: ";
            if (line.compare(0, warning.size(), warning) == 0)
                result_.warnings.push_back(line.substr(warning.size() - 9));
            result_.messages.push_back(line);
        } catch (const std::bad_alloc &) {
        }
        if (callbacks_.message)
            callbacks_.message(line);
    }

protected:
    // The sink sets up no buffer, so the stream delivers every character through this call.
    // Writing "ab\n" makes three calls, and the third hands on "ab" without its newline. Any
    // return value other than eof tells the stream that the write succeeded.
    int overflow(int c) override {
        if (c == traits_type::eof())
            return 0;
        if (c == '\n') {
            flush_line();
            return c;
        }
        try {
            line_ += static_cast<char>(c);
        } catch (const std::bad_alloc &) {
            // Hands on what has gathered so far, after which c begins the next part, so no
            // character is lost.
            flush_line();
            line_.assign(1, static_cast<char>(c)); // an empty string holds one character in place
        }
        return c;
    }

private:
    Result &result_;
    const Callbacks &callbacks_;
    std::string line_;
};

// The plug-in's run as progress and message lines; when quiet, its messages
// are held until a failed run asks for them.
class CallbackProgress : public pipeline::BakeProgress {
public:
    CallbackProgress(std::ostream &lines, const Callbacks &callbacks, bool quiet)
        : lines_(lines), callbacks_(callbacks), quiet_(quiet) {}

    void on_event(const host::Event &event) override {
        switch (event.kind) {
        case host::EventKind::message:
            if (quiet_)
                held_.push_back(event.text);
            else
                lines_ << event.text << '\n' << std::flush;
            break;
        case host::EventKind::status:
            // The phase is remembered because progress events carry only numbers; each later
            // report is labelled with the latest status text.
            phase_ = event.text;
            report(0.0);
            break;
        case host::EventKind::progress:
            // This event counts in percent: 25 is reported as 0.25.
            report(event.a / 100.0);
            break;
        case host::EventKind::progress_tick:
            // Here b is the position and a the total, so b = 3 with a = 12 gives 0.25. A total of
            // zero or less reports 0 and avoids the division.
            report(event.a > 0 ? static_cast<double>(event.b) / event.a : 0.0);
            break;
        default:
            break;
        }
    }
    // Reports go out as events arrive, so nothing is left to complete here. Held messages wait for
    // show_held_messages().
    void finish() override {}
    void show_held_messages() override {
        for (const std::string &text : held_)
            lines_ << text << '\n';
        lines_ << std::flush;
        // Emptied so that a second call does not repeat the messages.
        held_.clear();
    }

private:
    void report(double fraction) {
        if (callbacks_.progress)
            callbacks_.progress({phase_, fraction < 0.0 ? 0.0 : fraction > 1.0 ? 1.0 : fraction});
    }

    std::ostream &lines_;
    const Callbacks &callbacks_;
    bool quiet_;
    std::vector<std::string> held_;
    std::string phase_;
};

// A folder of the system's temporary ones for a bake whose images are kept
// in memory only: the plug-in writes its file there, and it goes with the bake.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        const fs::path base = fs::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path candidate = base / ("ovelline-" + std::to_string(random()) + std::to_string(attempt));
            std::error_code error;
            // create_directory() returns true only when it made the folder itself. A name already
            // in use therefore leads to another attempt, which matters because the destructor
            // deletes the folder with everything in it.
            if (fs::create_directory(candidate, error))
                path_ = candidate;
        }
        if (path_.empty())
            throw pipeline::InputError("cannot make a temporary folder in " + base.string());
    }
    ~ScratchFolder() {
        // The overload taking an error code is used so that a failed removal does not throw from
        // the destructor.
        std::error_code error;
        fs::remove_all(path_, error);
    }
    // A copy would delete the same folder a second time, possibly while the other owner still uses
    // it.
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Turns one object of the job into the form the command line gives. role, such as "source 2",
// serves for messages and as the name of a mesh that has none.
pipeline::ObjectArgument object_argument(const Object &object, const std::string &role) {
    pipeline::ObjectArgument argument;
    if (object.mesh) {
        if (!object.path.empty())
            throw pipeline::UsageError(role + ": give a path or a mesh, not both");
        if (object.texture)
            throw pipeline::UsageError(role + ": a mesh in memory brings its image itself, not a texture file");
        const std::string label = "mesh '" + (object.mesh->name.empty() ? role : object.mesh->name) + "'";
        // There is no file to name, so the label stands in for both the text and the model path.
        argument.text = argument.model = label;
        // The mesh is checked and copied here, so bad arrays are refused while the options are
        // still being built.
        argument.in_memory = std::make_shared<formats::ModelObject>(pipeline::memory_object(*object.mesh, label));
        return argument;
    }
    if (object.path.empty())
        throw pipeline::UsageError(role + ": neither a model file nor a mesh is given");
    argument.text = object.path;
    argument.model = object.path;
    // MODEL#NAME picks an object, unless the whole is itself a file.
    const auto hash = object.path.rfind('#');
    std::error_code error;
    // For "ship.ac#Hull" with no file of that whole name, the model becomes "ship.ac" and the name
    // "Hull". The last '#' divides, so earlier ones stay in the path. A failed existence check
    // counts as no such file.
    if (hash != std::string::npos && !fs::exists(object.path, error)) {
        argument.model = object.path.substr(0, hash);
        argument.name = object.path.substr(hash + 1);
    }
    argument.texture = object.texture;
    return argument;
}

// Both limits are allowed values. A thread count of 80 gives "threads 80 must be from 1 to 64".
void check_range(const char *what, long long value, long long low, long long high) {
    if (value < low || value > high)
        throw pipeline::UsageError(std::string(what) + " " + std::to_string(value) + " must be from " +
                                   std::to_string(low) + " to " + std::to_string(high));
}

pipeline::BakeOptions bake_options(const Job &job, const std::string &output) {
    pipeline::BakeOptions options;
    for (std::size_t i = 0; i < job.sources.size(); ++i)
        options.objects.push_back(object_argument(job.sources[i], "source " + std::to_string(i + 1)));
    // Must be tested before the destination is added, since the list is never empty afterwards.
    // The destination goes last because load_objects() takes the last object as the destination.
    if (options.objects.empty())
        throw pipeline::UsageError("a bake needs at least one source and one destination object");
    options.objects.push_back(object_argument(job.destination, "destination"));
    options.output = output;
    if (job.output.size) {
        check_range("size: the width", (*job.output.size)[0], 1, 65535);
        check_range("size: the height", (*job.output.size)[1], 1, 65535);
        options.size = pipeline::TextureSize{(*job.output.size)[0], (*job.output.size)[1]};
    }
    options.save = job.output.save;
    options.json = job.output.json;
    options.report = job.output.report;
    options.all_textures = job.output.all_textures;
    options.udim = job.output.udim;
    options.plugin = job.run.plugin.empty() ? std::optional<std::string>(pipeline::library_plugin_path())
                                            : std::optional<std::string>(job.run.plugin);
    options.texel_centers = job.prepare.texel_centers;
    if (job.finish.padding)
        check_range("padding", *job.finish.padding, 0, 65535);
    options.padding = job.finish.padding;
    options.padding_adjacent = job.finish.padding_adjacent;
    options.transparent_gutter = job.finish.transparent_gutter;
    options.normal_maps = job.finish.normal_maps;
    options.pairing = job.pairing.matched ? pipeline::PairingMode::matched : pipeline::PairingMode::sorted;
    options.pose_text = job.pairing.pose;
    options.pose = pipeline::parse_pose(job.pairing.pose);
    options.unmatched.mode =
        job.unmatched.closest_surface ? pipeline::UnmatchedMode::nearest : pipeline::UnmatchedMode::leave;
    check_range("unmatched samples", job.unmatched.samples, 1, 16);
    options.unmatched.samples = job.unmatched.samples;
    // The condition is written as a negated "in range" so that NaN, for which both comparisons are
    // false, is refused along with zero, negatives and infinity.
    if (job.unmatched.max_distance && !(*job.unmatched.max_distance > 0.0 && *job.unmatched.max_distance < 1e30))
        throw pipeline::UsageError("max_distance must be a positive number");
    options.unmatched.max_distance = job.unmatched.max_distance;
    if (job.unmatched.miss_color)
        options.unmatched.miss_colour = std::array<unsigned char, 3>{
            (*job.unmatched.miss_color)[0], (*job.unmatched.miss_color)[1], (*job.unmatched.miss_color)[2]};
    if (job.run.threads)
        check_range("threads", *job.run.threads, 1, 64);
    options.threads = job.run.threads;
    options.whole_buffer = job.run.whole_buffer;
    options.quiet = job.run.quiet;
    options.all_objects = job.output.all_objects;
    // The filter choice has three states: true when bilinear is asked for, no value when only best
    // is set, which leaves the choice to settle_options(), and false otherwise.
    pipeline::settle_options(options, job.best,
                             job.prepare.filter_bilinear ? std::optional<bool>(true)
                             : job.best                  ? std::optional<bool>()
                                                         : std::optional<bool>(false));
    // Runs last so that it judges the options as settled, not as first given.
    pipeline::check_option_combinations(options);
    return options;
}

// The reason a bake failed, as the command said it last.
std::string failure_text(const Result &result) {
    const std::string prefix = "ovelline: ";
    // Searches backwards and skips warnings, which may follow the real reason. With "ovelline:
    // cannot read a.obj" and then a warning, the answer is "cannot read a.obj". A line without the
    // prefix is returned whole.
    for (auto line = result.messages.rbegin(); line != result.messages.rend(); ++line)
        if (line->compare(0, prefix.size() + 9, prefix + "warning: ") != 0)
            return line->compare(0, prefix.size(), prefix) == 0 ? line->substr(prefix.size()) : *line;
    return "nothing was baked";
}

} // namespace

Result bake(const Job &job, const Callbacks &callbacks) {
#ifdef OVELLINE_BAKE_LOCK
    // Held until the function returns, so callbacks run under it: a callback must not call bake()
    // on the same thread.
    std::lock_guard<std::mutex> turn(bake_turn());
#endif
    Result result;
    LineSink sink(result, callbacks);
    std::ostream lines(&sink);
    CallbackProgress progress(lines, callbacks, job.run.quiet);
    try {
        std::optional<ScratchFolder> scratch;
        if (job.output.path.empty()) {
            if (job.output.all_objects)
                throw pipeline::UsageError("all_objects writes its images: give the output path they are named after");
            // The folder belongs to the try block, so it is removed on leaving it, after the
            // images have been copied into the result.
            scratch.emplace();
        }
        const pipeline::BakeOptions options = bake_options(job, scratch ? scratch->file("bake.tga") : job.output.path);
        pipeline::BakeCapture capture;
        capture.write_outputs = !scratch;
        // With a scratch folder the result is the only place the images survive, so they are kept
        // even if the job did not ask for them.
        capture.keep_images = job.output.images_in_result || scratch;
        capture.keep_summary = capture.keep_images;
        const int status = pipeline::run_bake(options, lines, progress, nullptr, false, &capture);
        lines.flush();
        // LineSink has no sync() of its own, so flushing the stream does not release an unfinished
        // line. This call does, and failure_text() can then find it among the messages.
        sink.flush_line();
        // The cast relies on Status having the same numbers as the exit codes of run_bake().
        result.status = static_cast<Status>(status);
        if (status != pipeline::exit_success) {
            result.error = failure_text(result);
            return result;
        }
        for (pipeline::BakeCapture::Image &captured : capture.images)
            result.images.push_back(
                {captured.channel, captured.tile, captured.file, pipeline::public_image(captured.image)});
        result.summary_json = std::move(capture.summary_json);
    } catch (const pipeline::UsageError &error) {
        // Shares its status with unreadable input below; bad_options is what tells the two apart.
        result.status = Status::bad_input;
        result.bad_options = true;
        result.error = error.what();
    } catch (const pipeline::InputError &error) {
        result.status = Status::bad_input;
        result.error = error.what();
    } catch (const std::bad_alloc &) {
        result.status = Status::failed;
        result.error = "out of memory";
    } catch (const std::exception &error) {
        result.status = Status::failed;
        result.error = error.what();
    }
    sink.flush_line();
    if (!result.ok()) {
        // An exception may come after some images were added, so a failed result is emptied of
        // them.
        result.images.clear();
        // The error is sent as a closing line unless the last message already says exactly that.
        if (result.messages.empty() || result.messages.back() != "ovelline: " + result.error)
            sink.say("ovelline: " + result.error);
    }
    return result;
}

std::string version() { return OVELLINE_VERSION; }

} // namespace ovelline
