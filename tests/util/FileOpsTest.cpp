// File and folder routines, real file system where it shows the behaviour, the seam where a
// failure has to be forced (tests may run as root, where permission bits stop nothing).
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "FileOps.h"
#include "TestSupport.h"
#include "UtilError.h"

using namespace vmutil;
namespace fs = std::filesystem;

namespace {

// Deleting a file never succeeds (a file held open elsewhere); counts the attempts.
class LockedFileOps : public FileSystemOps {
public:
    // Public so the test can read how many attempts DeleteFileRetry made; it should equal the
    // retry count passed in.
    int removeCalls = 0;
    bool removeFile(const std::string&) override { ++removeCalls; return false; }
};

// Reports every tree removal as failed, which reaches the error paths of RemoveFolder and of
// MakeFolder when it replaces a folder.
class StubbornTreeOps : public FileSystemOps {
public:
    bool removeTree(const std::string&) override { return false; }
};

// Reports every folder creation as failed, so MakeFolder reaches its cannot-be-made branch on a
// fresh path.
class NoMkdirOps : public FileSystemOps {
public:
    bool makeFolders(const std::string&) override { return false; }
};

// Returns the UtilError text, or a marker when nothing was thrown. Any other exception type
// propagates and fails the test.
std::string Message(const std::function<void()>& f) {
    try {
        f();
    } catch (const UtilError& e) {
        return e.what();
    }
    return "<no error>";
}

} // namespace

TEST(FileOps, PathExistsAndReadOnly) {
    const auto dir = testsupport::makeTempDir("fo");
    const auto file = dir / "a.txt";
    testsupport::writeFile(file, "x");
    fs::create_symlink(dir / "missing", dir / "dangling");
    EXPECT_TRUE(PathExists(file.string()));
    EXPECT_TRUE(PathExists(dir.string()));
    // PathExists does not follow the dangling link to its missing target.
    EXPECT_TRUE(PathExists((dir / "dangling").string()));   // the entry itself exists
    EXPECT_FALSE(PathExists((dir / "nope").string()));
    EXPECT_FALSE(PathExists(""));

    // Each change is checked through both queries so they agree. A missing file makes SetReadOnly
    // return false rather than throw.
    EXPECT_TRUE(SetReadOnly(file.string(), true));
    EXPECT_TRUE(FileOps().isReadOnly(file.string()));
    EXPECT_FALSE(FileOps().isWritable(file.string()));        // even for root
    EXPECT_TRUE(SetReadOnly(file.string(), false));
    EXPECT_FALSE(FileOps().isReadOnly(file.string()));
    EXPECT_TRUE(FileOps().isWritable(file.string()));
    EXPECT_FALSE(SetReadOnly((dir / "nope").string(), true));
}

TEST(FileOps, SetReadOnlyKeepsOtherBits) {
    const auto dir = testsupport::makeTempDir("fo");
    const auto file = dir / "a.sh";
    testsupport::writeFile(file, "x");
    ::chmod(file.c_str(), 0754);
    ASSERT_TRUE(SetReadOnly(file.string(), true));
    struct stat st;
    ::stat(file.c_str(), &st);
    // Only the write bits are cleared: 0754 without owner write is 0554, so the execute and group
    // bits stay.
    EXPECT_EQ(st.st_mode & 07777, 0554u);
}

TEST(FileOps, DeleteFileRetry) {
    const auto dir = testsupport::makeTempDir("fo");
    const auto file = dir / "ro.txt";
    testsupport::writeFile(file, "x");
    ::chmod(file.c_str(), 0444);
    // A 0444 file is still removed. A missing file and a blank name both count as success.
    EXPECT_TRUE(DeleteFileRetry(file.string(), true, 3));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(DeleteFileRetry((dir / "never").string(), true, 3));
    EXPECT_TRUE(DeleteFileRetry("   ", true, 3));

    testsupport::writeFile(file, "x");
    LockedFileOps locked;
    ScopedFileOps guard(&locked);
    // With every removal failing, the call returns false after exactly three attempts. With the
    // second argument true the same failure throws, and the message shows the path trimmed of its
    // surrounding spaces.
    EXPECT_FALSE(DeleteFileRetry(file.string(), false, 3));
    EXPECT_EQ(locked.removeCalls, 3);
    EXPECT_EQ(Message([&] { DeleteFileRetry(" " + file.string() + " ", true, 3); }),
              "文件删除失败\r\n" + file.string());
    EXPECT_TRUE(fs::exists(file));
}

TEST(FileOps, RemoveFolder) {
    const auto dir = testsupport::makeTempDir("fo");
    fs::create_directories(dir / "tree/sub/deeper");
    testsupport::writeFile(dir / "tree/a.txt", "a");
    testsupport::writeFile(dir / "tree/sub/deeper/b.txt", "b");
    ::chmod((dir / "tree/a.txt").c_str(), 0444);
    // Nested folders and a read-only file go together. A missing path and an empty one both
    // succeed.
    EXPECT_TRUE(RemoveFolder((dir / "tree").string(), true, false));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_TRUE(RemoveFolder((dir / "missing").string(), true, false));
    EXPECT_TRUE(RemoveFolder("", true, false));

    // A symlink to a folder goes as a link; the folder it points to stays whole.
    fs::create_directories(dir / "target");
    testsupport::writeFile(dir / "target/keep.txt", "k");
    fs::create_directory_symlink(dir / "target", dir / "link");
    // Even with a trailing slash, only the link is removed; symlink_status checks the link entry
    // itself, not its target.
    EXPECT_TRUE(RemoveFolder((dir / "link").string() + "/", true, false));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_TRUE(fs::exists(dir / "target/keep.txt"));

    StubbornTreeOps stubborn;
    ScopedFileOps guard(&stubborn);
    // The path in the thrown message gains a trailing slash, although it was passed without one.
    EXPECT_FALSE(RemoveFolder((dir / "target").string(), false, false));
    EXPECT_EQ(Message([&] { RemoveFolder((dir / "target").string(), true, false); }),
              "路径删除失败!\r\n" + (dir / "target").string() + "/");
}

TEST(FileOps, MakeFolder) {
    const auto dir = testsupport::makeTempDir("fo");
    std::string msg = "old";
    // Blank input fails and overwrites msg. Thrown, the same text carries no path after it.
    EXPECT_FALSE(MakeFolder("  ", msg, false, false));
    EXPECT_EQ(msg, "目录为空!");
    EXPECT_EQ(Message([&] { MakeFolder("", msg, false, true); }), "目录为空!");

    const auto nested = dir / "a/b/c";
    EXPECT_TRUE(MakeFolder(nested.string(), msg, false, true));
    // Success clears msg, which still held the text from the blank-path case.
    EXPECT_EQ(msg, "");
    EXPECT_TRUE(fs::is_directory(nested));

    testsupport::writeFile(nested / "keep.txt", "k");
    EXPECT_TRUE(MakeFolder(nested.string(), msg, false, true));
    EXPECT_TRUE(fs::exists(nested / "keep.txt"));
    // With the third argument true, an existing folder is emptied and made anew; false leaves its
    // content in place.
    EXPECT_TRUE(MakeFolder(nested.string(), msg, true, true));   // emptied and made anew
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_FALSE(fs::exists(nested / "keep.txt"));

    {
        StubbornTreeOps stubborn;
        ScopedFileOps guard(&stubborn);
        // The existing folder cannot be removed, so replacing it fails with the already-exists
        // text. Thrown, the message gains the path after CR LF.
        EXPECT_FALSE(MakeFolder(nested.string(), msg, true, false));
        EXPECT_EQ(msg, "目录已存在,不能被覆盖!");
        EXPECT_EQ(Message([&] { MakeFolder(nested.string(), msg, true, true); }),
                  "目录已存在,不能被覆盖!\r\n" + nested.string());
    }
    {
        NoMkdirOps noMkdir;
        ScopedFileOps guard(&noMkdir);
        const auto fresh = dir / "fresh";
        // The path does not exist yet, so it goes straight to makeFolders, which fails here.
        EXPECT_FALSE(MakeFolder(fresh.string(), msg, false, false));
        EXPECT_EQ(msg, "目录不能被建立!");
        EXPECT_EQ(Message([&] { MakeFolder(fresh.string(), msg, false, true); }),
                  "目录不能被建立!\r\n" + fresh.string());
    }
}

// Without overwrite an existing target is refused; with it the content is replaced. A missing
// source fails even with overwrite.
TEST(FileOps, CopyAndRenameThroughTheSeam) {
    const auto dir = testsupport::makeTempDir("fo");
    testsupport::writeFile(dir / "a", "data");
    EXPECT_TRUE(FileOps().copyFile((dir / "a").string(), (dir / "b").string(), false));
    EXPECT_FALSE(FileOps().copyFile((dir / "a").string(), (dir / "b").string(), false));
    testsupport::writeFile(dir / "a", "new");
    EXPECT_TRUE(FileOps().copyFile((dir / "a").string(), (dir / "b").string(), true));
    EXPECT_EQ(testsupport::readFile(dir / "b"), "new");
    EXPECT_TRUE(FileOps().renameFile((dir / "b").string(), (dir / "c").string()));
    EXPECT_EQ(testsupport::readFile(dir / "c"), "new");
    EXPECT_FALSE(FileOps().copyFile((dir / "missing").string(), (dir / "d").string(), true));
}
