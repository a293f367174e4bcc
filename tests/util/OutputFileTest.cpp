// The output-file helper: all-or-nothing replacement, symlinks, modes, refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "FileOps.h"
#include "OutputFile.h"
#include "TestSupport.h"

using namespace vmutil;
namespace fs = std::filesystem;

namespace {

int EntriesIn(const fs::path& dir) {
    return int(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

unsigned ModeOf(const fs::path& p) {
    struct stat st;
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

class DenyWriteOps : public FileSystemOps {
public:
    std::string denied;
    bool isWritable(const std::string& path) override {
        return path == denied ? false : FileSystemOps::isWritable(path);
    }
};

class FailingRenameOps : public FileSystemOps {
public:
    bool renameFile(const std::string&, const std::string&) override { return false; }
};

struct WriterFailure : std::runtime_error {
    WriterFailure() : std::runtime_error("writer broke") {}
};

} // namespace

TEST(OutputFile, WritesANewFileWithTheUsualMode) {
    const auto dir = testsupport::makeTempDir("out");
    const auto target = dir / "new.pdf";
    WriteOutputFile(target.string(), [](std::ostream& os) { os << "%PDF-1.4\n" << std::string(100000, 'x'); });
    EXPECT_EQ(testsupport::readFile(target), "%PDF-1.4\n" + std::string(100000, 'x'));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(ModeOf(target), 0666u & ~unsigned(mask));
    EXPECT_EQ(EntriesIn(dir), 1);
}

TEST(OutputFile, ReplacesAnExistingFileKeepingItsMode) {
    const auto dir = testsupport::makeTempDir("out");
    const auto target = dir / "old.bmp";
    testsupport::writeFile(target, "old contents");
    ::chmod(target.c_str(), 0640);
    WriteOutputFileBytes(target.string(), "new");
    EXPECT_EQ(testsupport::readFile(target), "new");
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(EntriesIn(dir), 1);
}

TEST(OutputFile, KeepsTheOwnerAndGroupWherePermitted) {
    const auto dir = testsupport::makeTempDir("out");
    const auto target = dir / "owned.pdf";
    testsupport::writeFile(target, "old");
    struct stat before;
    if (::geteuid() == 0) {   // only root may give files away
        ASSERT_EQ(::chown(target.c_str(), 12345, 23456), 0);
    }
    ::chmod(target.c_str(), 0664);
    ::stat(target.c_str(), &before);
    WriteOutputFileBytes(target.string(), "new");
    struct stat after;
    ::stat(target.c_str(), &after);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(testsupport::readFile(target), "new");
}

TEST(OutputFile, AWriterFailingMidwayLeavesTheOldFileAndNoTemporaryFile) {
    const auto dir = testsupport::makeTempDir("out");
    const auto target = dir / "keep.pdf";
    testsupport::writeFile(target, "precious");
    EXPECT_THROW(WriteOutputFile(target.string(),
                                 [](std::ostream& os) {
                                     os << std::string(50000, 'y');
                                     throw WriterFailure();
                                 }),
                 WriterFailure);
    EXPECT_EQ(testsupport::readFile(target), "precious");
    EXPECT_EQ(EntriesIn(dir), 1);

    // An object that is never committed leaves nothing either.
    { OutputFile f((dir / "never.pdf").string()); f.stream() << "half"; }
    EXPECT_FALSE(fs::exists(dir / "never.pdf"));
    EXPECT_EQ(EntriesIn(dir), 1);
}

TEST(OutputFile, AFailedRenameKeepsTheOldFile) {
    const auto dir = testsupport::makeTempDir("out");
    const auto target = dir / "keep.pdf";
    testsupport::writeFile(target, "precious");
    FailingRenameOps ops;
    ScopedFileOps guard(&ops);
    try {
        WriteOutputFileBytes(target.string(), "new");
        ADD_FAILURE() << "no error";
    } catch (const OutputFileError& e) {
        EXPECT_FALSE(e.refused());
        EXPECT_EQ(std::string(e.what()), std::string("输出文件写入失败!\r\n") + target.string());
    }
    EXPECT_EQ(testsupport::readFile(target), "precious");
    EXPECT_EQ(EntriesIn(dir), 1);
}

TEST(OutputFile, RefusesATargetThatMayNotBeReplaced) {
    const auto dir = testsupport::makeTempDir("out");
    const auto target = dir / "locked.pdf";
    testsupport::writeFile(target, "precious");

    auto expectRefused = [&](const char* what) {
        try {
            WriteOutputFileBytes(target.string(), "new");
            ADD_FAILURE() << what << ": not refused";
        } catch (const OutputFileError& e) {
            EXPECT_TRUE(e.refused()) << what;
            EXPECT_STREQ(e.what(), "输出文件已存在,不能被覆盖!") << what;
        }
        EXPECT_EQ(testsupport::readFile(target), "precious") << what;
        EXPECT_EQ(EntriesIn(dir), 1) << what;
    };

    {   // through the seam
        DenyWriteOps ops;
        ops.denied = target.string();
        ScopedFileOps guard(&ops);
        EXPECT_FALSE(CanReplaceFile(target.string()));
        expectRefused("seam");
    }
    // A read-only file is refused by its permission bits, also for root.
    ::chmod(target.c_str(), 0444);
    expectRefused("read-only file");
    ::chmod(target.c_str(), 0644);
    // So is a file in a folder nobody may write to.
    ::chmod(dir.c_str(), 0555);
    expectRefused("read-only folder");
    ::chmod(dir.c_str(), 0755);
    // A folder in the target's place is never replaced.
    fs::create_directory(dir / "sub");
    EXPECT_THROW(WriteOutputFileBytes((dir / "sub").string(), "x"), OutputFileError);
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    // Nor a device: writing "to" /dev/null through a link must not replace the device node.
    fs::create_symlink("/dev/null", dir / "null.pdf");
    EXPECT_THROW(WriteOutputFileBytes((dir / "null.pdf").string(), "x"), OutputFileError);
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(OutputFile, FollowsASymlinkToItsTarget) {
    const auto dir = testsupport::makeTempDir("out");
    fs::create_directory(dir / "real");
    testsupport::writeFile(dir / "real/file.pdf", "old");
    ::chmod((dir / "real/file.pdf").c_str(), 0600);
    fs::create_symlink("real/file.pdf", dir / "link.pdf");
    WriteOutputFileBytes((dir / "link.pdf").string(), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
    EXPECT_EQ(testsupport::readFile(dir / "real/file.pdf"), "new");
    EXPECT_EQ(ModeOf(dir / "real/file.pdf"), 0600u);
    EXPECT_EQ(EntriesIn(dir / "real"), 1);

    // A dangling link: the file it names is created.
    fs::create_symlink("real/made.pdf", dir / "dangling.pdf");
    WriteOutputFileBytes((dir / "dangling.pdf").string(), "made");
    EXPECT_EQ(testsupport::readFile(dir / "real/made.pdf"), "made");
}

TEST(OutputFile, AMissingFolderIsAWriteFailure) {
    const auto dir = testsupport::makeTempDir("out");
    try {
        WriteOutputFileBytes((dir / "no/such.pdf").string(), "x");
        ADD_FAILURE() << "no error";
    } catch (const OutputFileError& e) {
        EXPECT_FALSE(e.refused());
    }
}
