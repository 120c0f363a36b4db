// Whether two paths are one file: by the file system's own identity for
// files that exist, by the path links lead to for files not made yet.
#include "formats/file_identity.h"
#include "tests/formats/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The tests lay out files and links in the scratch folder, turn paths into FileIdentity values
// with file_identity, and then compare those values in pairs or read their flags. Pairs go through
// same_file and, in the table of cases, through identity_key as well, so the two ways of comparing
// are held to one answer.
class FileIdentityTest : public ScratchFolder {};

TEST_F(FileIdentityTest, PathsAreOneFileExactlyWhenTheFileSystemSaysSo) {
    write("texture.png", "pixels");
    write("other.png", "pixels"); // same bytes, another file
    write("folder/inner.png", "inner");
    fs::create_hard_link(path("texture.png"), path("hard.png"));
    fs::create_symlink("texture.png", path("link.png"));
    fs::create_symlink("link.png", path("link_to_link.png"));
    fs::create_symlink("later.png", path("to_later.png"));       // to a file not made yet
    fs::create_symlink("to_later.png", path("to_to_later.png")); // and a link to that link
    fs::create_directory_symlink("folder", path("linked_folder"));
    // create_symlink does not need its target to exist, so loop_a can be made before loop_b.
    // Neither ever reaches a file, so following them has to stop by itself.
    fs::create_symlink("loop_b", path("loop_a"));
    fs::create_symlink("loop_a", path("loop_b"));

    struct Case {
        const char *name;
        std::string a, b;
        bool same;
    };
    // new.png, newer.png and later.png are never created: the rows that use them depend on it, and
    // writing one of them above would turn them into cases of existing files.
    const Case cases[] = {
        {"one path", path("texture.png"), path("texture.png"), true},
        {"another spelling", path("texture.png"), path("folder/../texture.png"), true},
        {"a hard link", path("texture.png"), path("hard.png"), true},
        {"a symbolic link", path("link.png"), path("texture.png"), true},
        {"a link to a link", path("link_to_link.png"), path("hard.png"), true},
        {"through a linked folder", path("linked_folder/inner.png"), path("folder/inner.png"), true},
        {"a file of the same bytes", path("texture.png"), path("other.png"), false},
        {"two files not made yet, one path", path("new.png"), path("folder/../new.png"), true},
        {"a file not made yet through a linked folder", path("linked_folder/new.png"), path("folder/new.png"), true},
        {"a link to a file not made yet", path("to_later.png"), path("later.png"), true},
        {"a link to such a link", path("to_to_later.png"), path("later.png"), true},
        {"two files not made yet", path("new.png"), path("newer.png"), false},
        {"a file and one not made yet", path("texture.png"), path("new.png"), false},
        // Followed only so far: a loop of links ends, as a file not made.
        {"a loop of links", path("loop_a"), path("texture.png"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const formats::FileIdentity a = formats::file_identity(c.a), b = formats::file_identity(c.b);
        EXPECT_EQ(formats::same_file(a, b), c.same) << a.resolved << " | " << b.resolved;
        // Equal keys must mean one file in every row: the hard link has texture.png's key under
        // another name, while other.png has a different one despite its equal bytes.
        EXPECT_EQ(formats::identity_key(a) == formats::identity_key(b), c.same);
    }
}

TEST_F(FileIdentityTest, RelativePathsAreTakenFromTheWorkingFolder) {
    write("texture.png", "pixels");
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process, so it is put back before anything is
    // checked. The identities taken inside it must still match the absolute paths afterwards, and
    // sub, which does not exist, must cancel out against the ".." behind it.
    fs::current_path(folder_);
    const formats::FileIdentity relative = formats::file_identity("texture.png");
    const formats::FileIdentity missing = formats::file_identity("./sub/../new.png");
    fs::current_path(before);
    EXPECT_TRUE(relative.exists);
    EXPECT_TRUE(relative.regular);
    EXPECT_TRUE(formats::same_file(relative, formats::file_identity(path("texture.png"))));
    EXPECT_FALSE(missing.exists);
    EXPECT_TRUE(formats::same_file(missing, formats::file_identity(path("new.png"))));
}

TEST_F(FileIdentityTest, KindsAreTold) {
    // /dev/null exists but is neither a regular file nor a folder, so one flag cannot be worked
    // out from the other two.
    const struct {
        std::string path;
        bool exists, regular, folder;
    } cases[] = {
        {write("file.txt", "x"), true, true, false},
        {folder_.string(), true, false, true},
        {"/dev/null", true, false, false},
        {path("missing"), false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const formats::FileIdentity identity = formats::file_identity(c.path);
        EXPECT_EQ(identity.exists, c.exists);
        EXPECT_EQ(identity.regular, c.regular);
        EXPECT_EQ(identity.folder, c.folder);
    }
}

} // namespace
