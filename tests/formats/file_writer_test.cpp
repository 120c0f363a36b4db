// The one writer every output goes through: each fault ends with a message
// naming the file and leaves every file as it was, devices are written in
// place, an interrupt leaves no temporary file, and a run of many outputs
// gives each one's place in the interrupt's list back. And the one Targa
// encoder, byte for byte.
#include "formats/file_writer.h"
#include "formats/png_writer.h"
#include "formats/targa_writer.h"
#include "formats/temporary_files.h"
#include "host/targa_reader.h"

#include "tests/formats/scratch_folder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tests run the writers on real files and judge them by what the folder holds before and
// after. snapshot() turns the tree into a map, differences() reduces two such maps to a line of
// text, and in_folder() puts the folder's path into the expected targets and messages. A fault
// must give an empty difference, which also rules out a temporary file left behind.
class FileWriter : public ScratchFolder {
protected:
    // Every entry under the folder (links not followed): a file as its
    // bytes and permissions, a link as where it points, a folder as such.
    std::map<std::string, std::string> snapshot() const {
        // The map sorts by name, which gives the text differences() builds from it a fixed order
        // whatever order the folder is listed in.
        std::map<std::string, std::string> entries;
        for (auto it = fs::recursive_directory_iterator(folder_); it != fs::recursive_directory_iterator(); ++it) {
            // Worked out from the text of the path alone. fs::relative would resolve links first
            // and list link.txt under the name of the file it points to.
            const std::string name = it->path().lexically_relative(folder_).generic_string();
            // The status of the link itself. With a followed status full.txt would count as a
            // device to read, and /dev/full never runs out of bytes.
            const fs::file_status status = it->symlink_status();
            if (fs::is_symlink(status))
                entries[name] = "link to " + fs::read_symlink(it->path()).string();
            else if (fs::is_directory(status))
                entries[name] = "folder";
            else
                entries[name] = read(name) + " mode " + std::to_string(static_cast<int>(status.permissions()));
            // Without the execute bit an ordinary user cannot look at a folder's entries, so such
            // a folder is listed but not entered. The readonly folder of the first test has read
            // and execute, so its file is still compared.
            if (fs::is_directory(status) && (status.permissions() & fs::perms::owner_exec) == fs::perms::none)
                it.disable_recursion_pending();
        }
        return entries;
    }
    // The entries of after that differ from before: " added X", " changed X", " removed X".
    static std::string differences(const std::map<std::string, std::string> &before,
                                   const std::map<std::string, std::string> &after) {
        std::string text;
        // Additions and changes come out mixed, in name order, and removals follow in a second
        // pass. Permissions are part of a file's entry, so a changed mode alone counts as a
        // change.
        for (const auto &[name, entry] : after) {
            const auto old = before.find(name);
            if (old == before.end())
                text += " added " + name;
            else if (old->second != entry)
                text += " changed " + name;
        }
        for (const auto &[name, entry] : before)
            if (!after.count(name))
                text += " removed " + name;
        return text;
    }
    // text with every "@" the folder's path.
    std::string in_folder(const std::string &text) const {
        std::string out;
        for (char c : text)
            out += c == '@' ? folder_.string() : std::string(1, c);
        return out;
    }
};

// Each row writes "new bytes" to one path through write_file; a fault gives
// its message (all of it, or its start and end where the temporary file's
// random name is in between) and leaves the folder as it was.
TEST_F(FileWriter, EachFaultNamesTheFileAndLeavesEveryFileAsItWas) {
    write("kept.txt", "the user's file");
    // Mode 0640, which differs from the 0644 a new file gets under the common umask 022, so a
    // replacement that lost the old permissions would show.
    fs::permissions(path("kept.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write("pointed.txt", "the file the link points to");
    fs::create_symlink("pointed.txt", path("link.txt"));
    // Every write to Linux's /dev/full fails for lack of space, which gives a full disk without
    // filling one.
    fs::create_symlink("/dev/full", path("full.txt"));
    fs::create_symlink("/dev/null", path("null.txt"));
    write("a_file", "a file where a folder should be");
    fs::create_directory(path("folder"));
    write("readonly/kept.txt", "kept in a folder that takes no new files");
    // Mode 0500: the folder can still be listed and its file read, as snapshot() needs, but no
    // entry can be added, renamed or removed.
    fs::permissions(path("readonly"), fs::perms::owner_read | fs::perms::owner_exec);
    // Root writes into any folder: the permission row cannot hold then.
    const bool permissions_hold = geteuid() != 0;
    // to_string prints decimal, so 0640 becomes "416", the same form snapshot() gives the
    // permissions.
    const std::string mode_640 = " mode " + std::to_string(0640);
    // The mask can only be read by setting another, so it is put back at once. With a mask of 022
    // a new file is expected to have 0666 & ~022 = 0644, printed as 420.
    const mode_t mask = umask(0);
    umask(mask);
    const std::string new_mode = " mode " + std::to_string(0666 & ~mask);

    // With message_end empty, message is the whole expected error, otherwise only its start. The
    // after map names just the entries whose exact content matters; everything else is covered by
    // changes.
    struct Case {
        const char *name;
        std::string target;  // "@" is the folder
        std::string message; // empty: written
        std::string message_end;
        std::string changes; // as differences() names them
        std::map<std::string, std::string> after;
        bool needs_permissions = false;
    };
    // The rows through a link expect the link itself to survive, which a rename onto the link's
    // own name would break. /proc takes no new files even from root, so its row needs no
    // needs_permissions.
    const Case cases[] = {
        {"a new file", "@/new.txt", "", "", " added new.txt", {{"new.txt", "new bytes" + new_mode}}},
        {"an existing file keeps its permissions",
         "@/kept.txt",
         "",
         "",
         " changed kept.txt",
         {{"kept.txt", "new bytes" + mode_640}}},
        {"through a link the file it points to",
         "@/link.txt",
         "",
         "",
         " changed pointed.txt",
         {{"pointed.txt", "new bytes" + new_mode}, {"link.txt", "link to pointed.txt"}}},
        {"a device in place", "/dev/null", "", "", "", {}},
        {"a link to a device in place", "@/null.txt", "", "", "", {{"null.txt", "link to /dev/null"}}},
        {"missing folder",
         "@/no/such/out.txt",
         "@/no/such/out.txt: cannot write: the folder @/no/such does not exist",
         "",
         "",
         {}},
        {"a file where the folder should be",
         "@/a_file/out.txt",
         "@/a_file/out.txt: cannot write: @/a_file is not a folder",
         "",
         "",
         {}},
        {"target is a folder", "@/folder", "@/folder: cannot write: Is a directory", "", "", {}},
        {"full disk", "/dev/full", "/dev/full: cannot write: No space left on device", "", "", {}},
        {"full disk through a link",
         "@/full.txt",
         "@/full.txt: cannot write: No space left on device",
         "",
         "",
         {{"full.txt", "link to /dev/full"}}},
        {"unwritable folder",
         "@/readonly/kept.txt",
         "@/readonly/kept.txt: cannot write: cannot create a temporary file beside it (@/readonly/.kept.txt.partial-",
         ".txt): Permission denied",
         "",
         {},
         true},
        {"folder that refuses new files",
         "/proc/ovelline-writer.txt",
         "/proc/ovelline-writer.txt: cannot write: cannot create a temporary file beside it "
         "(/proc/.ovelline-writer.txt.partial-",
         ".txt): No such file or directory",
         "",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_permissions && !permissions_hold) {
            std::cout << "skipped '" << c.name << "': running as root, whom permissions do not stop\n";
            continue;
        }
        // Taken anew for each row, after the row before has been undone, so that a row's changes
        // are its own.
        const auto before = snapshot();
        std::string error;
        const bool written = formats::write_file(in_folder(c.target), std::string("new bytes"), error);
        const auto after = snapshot();
        if (c.message.empty()) {
            EXPECT_TRUE(written) << error;
        } else {
            EXPECT_FALSE(written);
            const std::string start = in_folder(c.message);
            // Without an expected end, npos takes the whole error and the match is exact.
            // Otherwise only as many characters as the start has are compared, because the random
            // part of the name follows.
            EXPECT_EQ(error.substr(0, c.message_end.empty() ? std::string::npos : start.size()), start);
            // Keeps start and end from overlapping: a shorter error could otherwise pass both
            // comparisons with its middle missing.
            EXPECT_GE(error.size(), start.size() + c.message_end.size()) << error;
            // The minimum stops the offset from wrapping below zero when the error is shorter than
            // the end. An empty end compares "" with "" and holds.
            EXPECT_EQ(error.substr(error.size() - std::min(error.size(), c.message_end.size())), c.message_end);
        }
        EXPECT_EQ(differences(before, after), c.changes);
        // An absent entry is compared as "missing", since at() would throw and end the test
        // instead of failing this one row.
        for (const auto &[name, entry] : c.after)
            EXPECT_EQ(after.count(name) ? after.at(name) : "missing", entry) << name;
        // Undoes what a successful row wrote, permissions included, so that the next row starts
        // from the same folder. Removing new.txt where no row made it is no error.
        write("kept.txt", "the user's file");
        fs::permissions(path("kept.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        write("pointed.txt", "the file the link points to");
        fs::remove(path("new.txt"));
    }
    // Until the write permission is back, an ordinary user could not delete the file inside this
    // folder.
    fs::permissions(path("readonly"), fs::perms::owner_all);
    // Written in place, never replaced by a file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Files that belong together: a fault at any one of them leaves all as they were.
TEST_F(FileWriter, FilesWrittenTogetherAreAllLeftAsTheyWereByAFaultAtAnyOne) {
    write("model.obj", "the user's model");
    write("model.mtl", "the user's materials");
    fs::create_directory(path("folder"));
    // The fault stands first, second or third in the list. Where sound targets come before it,
    // they show that no output may be replaced until the later ones are known to work; with
    // /dev/full that is known only once its bytes are written.
    const struct {
        const char *name;
        std::vector<std::string> targets;
        std::string message;
    } cases[] = {
        {"the first is a folder", {"@/folder", "@/model.obj"}, "@/folder: cannot write: Is a directory"},
        {"the second is a folder", {"@/model.mtl", "@/folder"}, "@/folder: cannot write: Is a directory"},
        {"the last is full",
         {"@/model.mtl", "@/model.obj", "/dev/full"},
         "/dev/full: cannot write: No space left on device"},
        {"the second's folder is missing",
         {"@/model.mtl", "@/no/model.obj"},
         "@/no/model.obj: cannot write: the folder @/no does not exist"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = snapshot();
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string &target : c.targets)
            files.emplace_back(in_folder(target), "new bytes");
        std::string error;
        EXPECT_FALSE(formats::write_files(files, error));
        EXPECT_EQ(error, in_folder(c.message));
        // The folder is read again here, after the failed call, so a temporary file made for one
        // of the sound targets would show as added.
        EXPECT_EQ(differences(before, snapshot()), "");
    }
    std::string error;
    // The same two targets with no faulty one among them: they can be written, so the refusals
    // above came from the third party in each list.
    ASSERT_TRUE(formats::write_files({{path("model.mtl"), "new mtl"}, {path("model.obj"), "new obj"}}, error)) << error;
    EXPECT_EQ(read("model.mtl"), "new mtl");
    EXPECT_EQ(read("model.obj"), "new obj");
}

// An interrupt while outputs are on their way: what the signal handler
// calls removes every temporary file, written or not, and nothing else.
// In a child of its own, as a run is: forty outputs, the first 37 written,
// the last three made and filled but not yet renamed.
TEST_F(FileWriter, AnInterruptLateInARunOfFortyOutputsLeavesNoTemporaryFile) {
    constexpr int outputs = 40, written = 37;
    // Only the last three outputs exist beforehand, out.1038.png to out.1040.png. Their old
    // content must survive, while the first 37 appear as new files.
    for (int i = written; i < outputs; ++i)
        write("out." + std::to_string(1001 + i) + ".png", "the user's tile " + std::to_string(i));
    const auto before = snapshot();
    // The child has its own copy of the memory and its own signal handlers, so neither its list of
    // temporary files nor its handler reaches the test process. It leaves by _exit on every path,
    // so it never runs on into the rest of the tests.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit runs no destructors, so the OutputFile objects in pending get no chance to tidy
        // up: whatever is removed is removed by the call before it. The status 128 + 2 = 130 tells
        // the parent that the handler got that far.
        std::signal(SIGINT, [](int) {
            formats::remove_temporary_files_now();
            _exit(128 + SIGINT);
        });
        std::vector<std::unique_ptr<formats::OutputFile>> pending;
        std::string error;
        for (int i = 0; i < outputs; ++i) {
            const std::string output = path("out." + std::to_string(1001 + i) + ".png");
            if (i < written) {
                if (!formats::write_file(output, "tile " + std::to_string(i), error))
                    _exit(1);
                continue;
            }
            // Kept in pending so that all three are still alive when the signal comes; a local
            // object would end with its turn of the loop. The pointers also let the vector grow
            // without moving the objects.
            pending.push_back(std::make_unique<formats::OutputFile>(output));
            if (!pending.back()->made())
                _exit(2);
            std::FILE *file = std::fopen(pending.back()->path().c_str(), "wb");
            if (!file || std::fputs("half a tile", file) < 0 || std::fclose(file) != 0)
                _exit(3);
        }
        // The handler does not return, so the exit with 4 below is reached only if it did not run.
        std::raise(SIGINT);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status means something only if the child ended by exiting; one killed by a signal
    // stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    std::string added;
    for (int i = 0; i < written; ++i) {
        const std::string name = "out." + std::to_string(1001 + i) + ".png";
        // All numbers from 1001 on have four digits, so counting upwards gives the name order in
        // which differences() lists the additions.
        added += " added " + name;
        EXPECT_EQ(read(name), "tile " + std::to_string(i));
    }
    // One comparison covers three things: the 37 outputs are there, the last three keep the user's
    // bytes, and no temporary name is left.
    EXPECT_EQ(differences(before, snapshot()), added);
}

// Outputs written one after another, as a run with many outputs writes them:
// each way of writing one gives back its place in the list of files an
// interrupt removes, so the hundredth output is guarded as the first was.
TEST_F(FileWriter, EveryOutputOfAManyOutputRunIsWrittenThroughTheList) {
    // Two pixels of three bytes, a form that both the PNG and the Targa encoder take.
    const host::Image image{2, 1, 3, {255, 0, 0, 0, 0, 255}};
    struct Case {
        const char *name;
        // Writes output i; false with error on failure.
        std::function<bool(const std::string &output, int i, std::string &error)> write;
    };
    const Case cases[] = {
        {"a PNG image",
         [&](const std::string &output, int, std::string &error) { return formats::write_png(output, image, error); }},
        {"a Targa image", [&](const std::string &output, int,
                              std::string &error) { return formats::write_targa(output, image, error); }},
        {"a file's bytes",
         [](const std::string &output, int i, std::string &error) {
             return formats::write_file(output, "file " + std::to_string(i), error);
         }},
        {"a file filled by name and committed",
         [](const std::string &output, int i, std::string &error) {
             formats::OutputFile file(output, "test", ".txt");
             if (!file.made()) {
                 error = file.error();
                 return false;
             }
             std::FILE *stream = std::fopen(file.path().c_str(), "wb");
             if (!stream)
                 return false;
             std::fputs(("file " + std::to_string(i)).c_str(), stream);
             // Closed before the commit, so that the buffered bytes are in the file by the time it
             // takes the output's name.
             std::fclose(stream);
             return file.commit(error);
         }},
        {"a temporary file renamed elsewhere",
         [](const std::string &output, int i, std::string &error) {
             // This way does its own rename instead of calling commit, so it has to say itself
             // when the temporary file is no longer one.
             formats::TemporaryFile temporary(output, "test", ".txt");
             if (!temporary.made()) {
                 error = temporary.error();
                 return false;
             }
             std::FILE *stream = std::fopen(temporary.path().c_str(), "wb");
             if (!stream)
                 return false;
             std::fputs(("file " + std::to_string(i)).c_str(), stream);
             std::fclose(stream);
             std::error_code failure;
             // The overload with an error code reports a failed rename as a value; the other would
             // throw past the error text the caller prints.
             fs::rename(temporary.path(), output, failure);
             if (failure) {
                 error = failure.message();
                 return false;
             }
             // Comes only after the rename has worked. On the failing return above, the object
             // still has its temporary file in its charge.
             temporary.release();
             return true;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All five ways run in one process, 500 outputs in all, so places that were not given back
        // would add up from one way to the next.
        for (int i = 0; i < 100; ++i) {
            const std::string output = path("out." + std::to_string(1001 + i) + ".png");
            std::string error;
            ASSERT_TRUE(c.write(output, i, error)) << "output " << i << ": " << error;
        }
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        // The hundred names, out.1001.png to out.1100.png, are all different, so a single leftover
        // makes the count 101. The check on the prefix then names it, since a temporary name
        // starts with a dot.
        EXPECT_EQ(names.size(), 100u); // the outputs, and no temporary file
        for (const std::string &name : names)
            EXPECT_EQ(name.rfind("out.", 0), 0u) << name;
        // Without emptying the folder, the next way would find a hundred outputs already there,
        // and the count would hold even if it wrote none.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
}

// A file that is never committed, and one whose folder vanished before its
// rename, leave the output as it was and no temporary file.
TEST_F(FileWriter, AnOutputFileNotCommittedLeavesTheOutputAsItWas) {
    write("out.tga", "the user's output");
    {
        // The inner block ends without a commit, so the destructor has run by the time the folder
        // is checked below.
        formats::OutputFile file(path("out.tga"), "baking", ".tga");
        ASSERT_TRUE(file.made()) << file.error();
        // The temporary file must lie in the output's own folder, so that a rename stays within
        // one file system. Its name carries the output's name and the given label behind a leading
        // dot.
        EXPECT_EQ(fs::path(file.path()).parent_path(), folder_);
        EXPECT_EQ(fs::path(file.path()).filename().string().rfind(".out.tga.baking-", 0), 0u) << file.path();
        std::FILE *stream = std::fopen(file.path().c_str(), "wb");
        ASSERT_TRUE(stream);
        std::fputs("half a bake", stream);
        std::fclose(stream);
    }
    EXPECT_EQ(read("out.tga"), "the user's output");
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder_))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.tga"});
}

// The one Targa encoder: header and pixels byte for byte, each refusal with
// its reason, and what it writes reads back as the same image.
TEST(TargaEncoder, EachImageGivesItsBytesOrItsReason) {
    using Bytes = std::vector<unsigned char>;
    // An 18-byte header: type 2 is uncompressed true colour, and each side is stored low byte
    // first. A width of 300 gives 300 & 0xFF = 44 in byte 12 and 300 >> 8 = 1 in byte 13.
    const auto header = [](int width, int height, int bits) {
        Bytes bytes(18, 0);
        bytes[2] = 2;
        bytes[12] = static_cast<unsigned char>(width & 0xFF);
        bytes[13] = static_cast<unsigned char>(width >> 8);
        bytes[14] = static_cast<unsigned char>(height & 0xFF);
        bytes[15] = static_cast<unsigned char>(height >> 8);
        bytes[16] = static_cast<unsigned char>(bits);
        return bytes;
    };
    // Takes its first argument by value and appends to that copy, so the header passed in can be a
    // temporary.
    const auto joined = [](Bytes a, const Bytes &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Each refused image has one fault only: the one 65536 wide holds all its 65536 * 3 bytes, so
    // just the side can be to blame, one past the 65535 that two bytes hold. The 2 x 2 image needs
    // 2 * 2 * 3 = 12 bytes and has 9.
    const struct {
        const char *name;
        host::Image image;
        Bytes expected;
        std::string error;
    } cases[] = {
        {"RGB pixels stored BGR, bottom row first as held",
         {2, 1, 3, {1, 2, 3, 4, 5, 6}},
         joined(header(2, 1, 24), {3, 2, 1, 6, 5, 4}),
         ""},
        {"RGBA keeps its alpha after BGR",
         {1, 2, 4, {10, 20, 30, 40, 50, 60, 70, 80}},
         joined(header(1, 2, 32), {30, 20, 10, 40, 70, 60, 50, 80}),
         ""},
        {"sides past 255 take both header bytes",
         {300, 1, 3, Bytes(900, 7)},
         joined(header(300, 1, 24), Bytes(900, 7)),
         ""},
        {"grey and alpha is refused", {1, 1, 2, {1, 2}}, {}, "a Targa file holds 3 or 4 bytes per pixel, not 2"},
        {"a side past 16 bits is refused",
         {65536, 1, 3, Bytes(65536 * 3, 0)},
         {},
         "an image of 65536 x 1 pixels does not fit a Targa file"},
        {"pixels short of the size are refused", {2, 2, 3, Bytes(9, 0)}, {}, "the image holds 9 bytes, not 12"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes targa;
        std::string error;
        const bool encoded = formats::encode_targa(c.image, targa, error);
        // Result and reason must agree: an image that is encoded leaves the error empty, and a
        // refused one sets it.
        EXPECT_EQ(encoded, c.error.empty());
        EXPECT_EQ(error, c.error);
        if (!encoded)
            continue;
        EXPECT_EQ(targa, c.expected);
        host::Image back;
        // Reading back has to undo the swap to BGR and keep the row order, so the pixels are
        // compared with the source image and not with the stored bytes.
        ASSERT_TRUE(host::decode_targa(targa.data(), targa.size(), back, error)) << error;
        EXPECT_EQ(back.width, c.image.width);
        EXPECT_EQ(back.height, c.image.height);
        EXPECT_EQ(back.depth, c.image.depth);
        EXPECT_EQ(back.pixels, c.image.pixels);
    }
}

TEST_F(FileWriter, AnImageTheEncodersRefuseWritesNothingAndNamesTheFile) {
    write("out.tga", "the user's output");
    write("out.png", "the user's output");
    // Two bytes per pixel, which both encoders refuse, so one image serves for both writers.
    const host::Image grey{1, 1, 2, {1, 2}};
    std::string error;
    EXPECT_FALSE(formats::write_targa(path("out.tga"), grey, error));
    // The reason is the one encode_targa gives by itself, with the output's path and a colon put
    // before it by the writer.
    EXPECT_EQ(error, path("out.tga") + ": a Targa file holds 3 or 4 bytes per pixel, not 2");
    EXPECT_FALSE(formats::write_png(path("out.png"), grey, error));
    EXPECT_EQ(error, path("out.png") + ": a PNG is written from 3 or 4 bytes per pixel, not 2");
    // Both outputs existed before the calls, so a writer that opened or emptied its target before
    // encoding would be caught here.
    EXPECT_EQ(read("out.tga"), "the user's output");
    EXPECT_EQ(read("out.png"), "the user's output");
}

} // namespace
