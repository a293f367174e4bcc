// The output-file helper: all-or-nothing replacement, symlinks, modes, refusals.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FileOps.h"
#include "OutputFile.h"
#include "TestSupport.h"

using namespace vmutil;
namespace fs = std::filesystem;

namespace {

// Counts every entry, hidden ones included, so a count of 1 proves that no temporary file was left
// beside the target.
int EntriesIn(const fs::path& dir) {
    return int(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so results
// compare directly with octal modes such as 0640.
unsigned ModeOf(const fs::path& p) {
    struct stat st;
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Reports one chosen path as not writable and defers every other path to the real operations, so a
// refusal can be tested without changing any permission bits.
class DenyWriteOps : public FileSystemOps {
public:
    std::string denied;
    bool isWritable(const std::string& path) override {
        return path == denied ? false : FileSystemOps::isWritable(path);
    }
};

// Every rename reports failure without touching the disk, so the staged content can never reach
// the target.
class FailingRenameOps : public FileSystemOps {
public:
    bool renameFile(const std::string&, const std::string&) override { return false; }
};

// A type of its own lets EXPECT_THROW check that a writer's exception passes through unwrapped
// rather than becoming an OutputFileError.
struct WriterFailure : std::runtime_error {
    WriterFailure() : std::runtime_error("writer broke") {}
};

} // namespace

TEST(OutputFile, WritesANewFileWithTheUsualMode) {
    const auto dir = testsupport::makeTempDir("out");
    const auto target = dir / "new.pdf";
    // The 100000 filler bytes make sure the content is more than one small write before commit.
    WriteOutputFile(target.string(), [](std::ostream& os) { os << "%PDF-1.4\n" << std::string(100000, 'x'); });
    EXPECT_EQ(testsupport::readFile(target), "%PDF-1.4\n" + std::string(100000, 'x'));
    // The umask can only be read by setting it, so it is set to 022 and then put back at once;
    // with mask 022 the expected mode is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(ModeOf(target), 0666u & ~unsigned(mask));
    EXPECT_EQ(EntriesIn(dir), 1);
}

// The new content goes into a fresh file, yet the old file's 0640 is carried over instead of the
// umask default.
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
    // Without root the file keeps the test user's own ids, and the check still shows that the
    // replacement preserves them.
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
    // The exception comes after 50000 bytes are already written; it must leave WriteOutputFile as
    // the same WriterFailure, and the partial temporary file must be discarded.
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
    // An OutputFile destroyed without commit() discards what was written and never creates its
    // target.
    EXPECT_FALSE(fs::exists(dir / "never.pdf"));
    EXPECT_EQ(EntriesIn(dir), 1);
}

TEST(OutputFile, AFailedRenameKeepsTheOldFile) {
    const auto dir = testsupport::makeTempDir("out");
    const auto target = dir / "keep.pdf";
    testsupport::writeFile(target, "precious");
    FailingRenameOps ops;
    // While the guard lives, the file operations used by OutputFile go through `ops`; its
    // destructor puts the previous ones back.
    ScopedFileOps guard(&ops);
    try {
        WriteOutputFileBytes(target.string(), "new");
        ADD_FAILURE() << "no error";
    } catch (const OutputFileError& e) {
        // A failed rename is a write failure, not a refusal; the message is the write-failure
        // text, CRLF, then the target path.
        EXPECT_FALSE(e.refused());
        EXPECT_EQ(std::string(e.what()), std::string("输出文件写入失败!\r\n") + target.string());
    }
    EXPECT_EQ(testsupport::readFile(target), "precious");
    EXPECT_EQ(EntriesIn(dir), 1);
}

// A batch replaces nothing before publish(): dropped unpublished (a cancel, a failure) it
// leaves the folder as it was, also past the files it keeps anonymous (those after them get
// temporary names when staged); published, every target has its new contents.
TEST(OutputFileBatch, TargetsAreReplacedOnlyTogetherAtTheEnd) {
    const auto dir = testsupport::makeTempDir("batch");
    testsupport::writeFile(dir / "f0", "old 0");
    // Six files more than kOpenFiles, so part of the batch is staged under temporary names and the
    // entry counts also cover those.
    const int count = int(OutputFileBatch::kOpenFiles) + 6;
    auto writeAll = [&](OutputFileBatch& batch) {
        for (int k = 0; k < count; ++k)
            batch.write((dir / ("f" + std::to_string(k))).string(), [k](std::ostream& out) { out << "new " << k; });
    };
    {
        OutputFileBatch batch;
        writeAll(batch);
        EXPECT_EQ(batch.size(), std::size_t(count));
        // Writes alone replace nothing: f0 keeps its old content while the batch is open.
        EXPECT_EQ(testsupport::readFile(dir / "f0"), "old 0");
    }
    // Dropping the unpublished batch removed every staged file, named ones included, so only the
    // original f0 remains.
    EXPECT_EQ(EntriesIn(dir), 1);
    EXPECT_EQ(testsupport::readFile(dir / "f0"), "old 0");

    {
        OutputFileBatch batch;
        writeAll(batch);
        EXPECT_EQ(testsupport::readFile(dir / "f0"), "old 0");
        // publish() moves every staged file into place: afterwards the folder holds exactly
        // `count` files, with f0 replaced and the rest new.
        batch.publish();
    }
    EXPECT_EQ(EntriesIn(dir), count);
    for (int k = 0; k < count; ++k)
        EXPECT_EQ(testsupport::readFile(dir / ("f" + std::to_string(k))), "new " + std::to_string(k));

    // A writer failing on one file drops that file; the batch dropped afterwards leaves nothing.
    {
        OutputFileBatch batch;
        batch.write((dir / "g1").string(), [](std::ostream& out) { out << "g1"; });
        // The writer's exception leaves write() unchanged and g2 is not added, so only g1 is
        // counted.
        EXPECT_THROW(batch.write((dir / "g2").string(), [](std::ostream&) { throw WriterFailure(); }), WriterFailure);
        EXPECT_EQ(batch.size(), 1u);
    }
    // g1 was never published, so the folder still holds the `count` files from the publish above.
    EXPECT_EQ(EntriesIn(dir), count);
}

TEST(OutputFile, RefusesATargetThatMayNotBeReplaced) {
    const auto dir = testsupport::makeTempDir("out");
    const auto target = dir / "locked.pdf";
    testsupport::writeFile(target, "precious");

    // Each refusal must report refused() with the refusal text and leave both the target's content
    // and the folder's entry count untouched.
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
        // CanReplaceFile consults the same isWritable seam, so it agrees with the refusal that
        // follows.
        EXPECT_FALSE(CanReplaceFile(target.string()));
        expectRefused("seam");
    }
    // A read-only file is refused by its permission bits, also for root.
    ::chmod(target.c_str(), 0444);
    expectRefused("read-only file");
    ::chmod(target.c_str(), 0644);
    // So is a file in a folder nobody may write to.
    ::chmod(dir.c_str(), 0555);
    // A 0555 folder leaves no room to create or rename a file beside the target; the mode is put
    // back so that later steps and cleanup can write there.
    expectRefused("read-only folder");
    ::chmod(dir.c_str(), 0755);
    // A folder in the target's place is never replaced.
    fs::create_directory(dir / "sub");
    // Only the throw is checked here, not whether it counts as a refusal, and the directory must
    // still exist afterwards.
    EXPECT_THROW(WriteOutputFileBytes((dir / "sub").string(), "x"), OutputFileError);
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    // Nor a device: writing "to" /dev/null through a link must not replace the device node.
    fs::create_symlink("/dev/null", dir / "null.pdf");
    // The link is followed to a character device, which must be refused; the check afterwards
    // shows that /dev/null is still a character device and was not replaced by a regular file.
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
    // A relative link target is resolved against the link's own folder, here dir/real/file.pdf.
    fs::create_symlink("real/file.pdf", dir / "link.pdf");
    WriteOutputFileBytes((dir / "link.pdf").string(), "new");
    // The link itself stays a link; the file it names gets the new content, keeps its 0600 mode
    // and has no temporary file left beside it.
    EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
    EXPECT_EQ(testsupport::readFile(dir / "real/file.pdf"), "new");
    EXPECT_EQ(ModeOf(dir / "real/file.pdf"), 0600u);
    EXPECT_EQ(EntriesIn(dir / "real"), 1);

    // A dangling link: the file it names is created.
    fs::create_symlink("real/made.pdf", dir / "dangling.pdf");
    // Writing through a dangling link creates the file the link names, inside real/.
    WriteOutputFileBytes((dir / "dangling.pdf").string(), "made");
    EXPECT_EQ(testsupport::readFile(dir / "real/made.pdf"), "made");
}

// A missing parent folder is reported as a write failure, not a refusal.
TEST(OutputFile, AMissingFolderIsAWriteFailure) {
    const auto dir = testsupport::makeTempDir("out");
    try {
        WriteOutputFileBytes((dir / "no/such.pdf").string(), "x");
        ADD_FAILURE() << "no error";
    } catch (const OutputFileError& e) {
        EXPECT_FALSE(e.refused());
    }
}

// ---- temporary files: anonymous while written, named only for the rename ----------------

namespace {

// Anonymous creation fails with EOPNOTSUPP, as on a file system without support for it, which
// forces OutputFile onto a named temporary file.
class NoAnonymousFilesOps : public FileSystemOps {
public:
    int openAnonymousFile(const std::string&) override {
        errno = EOPNOTSUPP;
        return -1;
    }
};

// The id of a process that has ended.
long DeadPid() {
    // The child is reaped by waitpid before its pid is returned, so the pid no longer names any
    // process, not even a zombie.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

std::string HostName() {
    // The zeroed buffer and the one byte held back keep the name terminated even if gethostname
    // truncates it.
    char buf[256] = {};
    ::gethostname(buf, sizeof buf - 1);
    return buf;
}

void MakeOld(const fs::path& p) {
    // Both access and modification times move 120 seconds back, past the one-minute age the
    // stale-file check waits for; AT_SYMLINK_NOFOLLOW changes the entry itself.
    const timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Runs `body` in a child process and returns its exit status (-signal when a signal ended it).
int InChild(const std::function<int()>& body) {
    // Forking keeps resource limits, identity changes and fatal signals inside the child; _exit
    // skips exit handlers so the child does not run the parent's test teardown.
    const pid_t child = ::fork();
    if (child == 0) {
        // 99 is what the parent sees when the body throws instead of returning.
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A normal exit gives its code; a death by signal gives the negated signal number, e.g. signal
    // 25 yields -25.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

} // namespace

TEST(OutputFile, TheTemporaryFileIsNamedOnlyWhenItIsComplete) {
    // With anonymous files (the default here) nothing shows in the folder while writing; through
    // the seam the named fallback is taken: a file of the pattern, removed on failure.
    for (bool anonymous : {true, false}) {
        SCOPED_TRACE(anonymous ? "anonymous" : "named");
        NoAnonymousFilesOps noAnonymous;
        FailingRenameOps failingRename;
        std::unique_ptr<ScopedFileOps> guard;
        // The seam is installed only for the named round; the anonymous round uses the real
        // operations.
        if (!anonymous) guard = std::make_unique<ScopedFileOps>(&noAnonymous);
        const auto dir = testsupport::makeTempDir("tmp");
        const auto target = dir / "out.pdf";
        {
            OutputFile f(target.string());
            ASSERT_EQ(f.anonymous(), anonymous);
            f.stream() << std::string(300000, 'z');
            // While writing, an anonymous file shows no entry at all, and the named fallback shows
            // exactly one.
            ASSERT_EQ(EntriesIn(dir), anonymous ? 0 : 1);
            if (!anonymous) {
                long pid = 0;
                // IsOwnTempName must accept the name and extract this process's pid from it.
                EXPECT_TRUE(IsOwnTempName(fs::path(f.tempPath()).filename().string(), pid)) << f.tempPath();
                EXPECT_EQ(pid, long(::getpid()));
                // rfind with position 0 is a prefix test: the name must start with "." plus the
                // target's file name, ".vellumark-", the host and "-".
                EXPECT_EQ(fs::path(f.tempPath()).filename().string().rfind(".out.pdf.vellumark-" + HostName() + "-", 0), 0u);
            }
            f.commit();
        }
        EXPECT_EQ(testsupport::readFile(target), std::string(300000, 'z'));
        EXPECT_EQ(EntriesIn(dir), 1);
        // A failed writer and a failed rename leave the old file and nothing else.
        EXPECT_THROW(WriteOutputFile(target.string(), [](std::ostream& os) { os << "x"; throw WriterFailure(); }),
                     WriterFailure);
        EXPECT_EQ(EntriesIn(dir), 1);
        {
            struct NamedFailingRename : NoAnonymousFilesOps {
                bool renameFile(const std::string&, const std::string&) override { return false; }
            } namedFailingRename;
            // In each round the rename fails after the round's own kind of temporary file was
            // made, and that file must still be removed.
            ScopedFileOps failing(anonymous ? static_cast<FileSystemOps*>(&failingRename) : &namedFailingRename);
            EXPECT_THROW(WriteOutputFileBytes(target.string(), "new"), OutputFileError);
        }
        EXPECT_EQ(testsupport::readFile(target), std::string(300000, 'z'));
        EXPECT_EQ(EntriesIn(dir), 1);
    }
}

TEST(OutputFile, AnonymousTemporaryFileAsAnOrdinaryUser) {
    // Root passes checks an ordinary user fails, so the anonymous path runs once as "nobody".
    const passwd* nobody = ::getpwnam("nobody");
    // As root the body needs an unprivileged account to switch to; an ordinary user simply runs as
    // itself.
    if (::geteuid() == 0 && !nobody) GTEST_SKIP() << "no user 'nobody' to run as";
    // mkdtemp creates a private folder; under root it is handed to nobody below so that the child
    // can create files in it.
    std::string tmpl = (fs::temp_directory_path() / "vm-user-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    // Cleanup removes the folder even when an ASSERT returns from the test early.
    struct Cleanup {
        fs::path d;
        ~Cleanup() { std::error_code ec; fs::remove_all(d, ec); }
    } cleanup{dir};
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const fs::path target = dir / "user.pdf";
    const int status = InChild([&] {
        if (::geteuid() == 0) {
            // Groups go first and the uid last, because after setuid the process can no longer
            // change its groups or gid.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) return 10;
        }
        OutputFile f(target.string());
        if (!f.anonymous()) return 11;
        f.stream() << std::string(100000, 'u');
        // Zero entries mid-write means the anonymous file has no name until commit.
        if (EntriesIn(dir) != 0) return 12;
        f.commit();
        return 0;
    });
    ASSERT_EQ(status, 0) << "10: could not become nobody, 11: no anonymous file, 12: a name while writing";
    EXPECT_EQ(testsupport::readFile(target), std::string(100000, 'u'));
    EXPECT_EQ(EntriesIn(dir), 1);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // Under root, ownership by nobody proves that the child created the file with its dropped
    // identity.
    if (::geteuid() == 0) {
        EXPECT_EQ(st.st_uid, nobody->pw_uid);
    }
}

TEST(OutputFile, StaleTemporaryFilesOfEndedRunsAreRemovedByTheNextWrite) {
    const auto dir = testsupport::makeTempDir("stale");
    const std::string host = HostName();
    // One pid for a process that has ended and one for this running process, so a temporary file
    // is removed only when its writer is gone.
    const std::string dead = std::to_string(DeadPid());
    const std::string alive = std::to_string(::getpid());
    // `old` ages the file by two minutes; `removed` says whether the next write must delete it.
    // Only the first two entries are old, hidden, of the exact pattern, of this host and of an
    // ended process.
    struct Entry {
        std::string name;
        bool old;
        bool removed;
    } entries[] = {
        {".a.pdf.vellumark-" + host + "-" + dead + "-0.tmp", true, true},
        {".other name.pdf.vellumark-" + host + "-" + dead + "-7.tmp", true, true},
        {".a.pdf.vellumark-" + host + "-" + dead + "-1.tmp", false, false},   // younger than a minute
        {".a.pdf.vellumark-" + host + "-" + alive + "-0.tmp", true, false},   // its writer still runs
        {".a.pdf.vellumark-elsewhere-" + dead + "-0.tmp", true, false},       // another host's
        {".a.pdf.vellumark-" + host + "-x" + dead + "-0.tmp", true, false},   // not the pattern
        {".a.pdf.vellumark-" + host + "-" + dead + "-0.tmp.bak", true, false},
        {".a.pdf.AbC123", true, false},                                        // rsync's, never touched
        {"a.pdf.vellumark-" + host + "-" + dead + "-0.tmp", true, false},     // not hidden
    };
    for (const Entry& e : entries) {
        testsupport::writeFile(dir / e.name, "left over");
        if (e.old) MakeOld(dir / e.name);
    }
    // Only root can create a file owned by uid 12345; such a file must survive even though it
    // matches the pattern.
    if (::geteuid() == 0) {   // another user's file of the pattern stays
        const std::string foreign = ".b.pdf.vellumark-" + host + "-" + dead + "-0.tmp";
        testsupport::writeFile(dir / foreign, "theirs");
        ASSERT_EQ(::chown((dir / foreign).c_str(), 12345, 12345), 0);
        MakeOld(dir / foreign);
    }
    // Any write into the folder runs the cleanup of stale temporary files there.
    WriteOutputFileBytes((dir / "new.pdf").string(), "new");
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(dir / e.name), !e.removed) << e.name;
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::exists(dir / (".b.pdf.vellumark-" + host + "-" + dead + "-0.tmp")));
    }
}

TEST(OutputFile, AFileSizeLimitIsAnOrdinaryWriteFailure) {
    const auto dir = testsupport::makeTempDir("limit");
    const auto target = dir / "big.pdf";
    testsupport::writeFile(target, "precious");
    const int status = InChild([&] {
        // The 64 KiB soft and hard limit is far below the 1 MiB written; the child exits 0 only if
        // the excess ends in an OutputFileError with the write-failure text instead of a signal.
        const rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        try {
            WriteOutputFileBytes(target.string(), std::string(1 << 20, 'b'));
        } catch (const OutputFileError& e) {
            return std::string(e.what()) == "输出文件写入失败!\r\n" + target.string() ? 0 : 12;
        }
        // 11 means the write returned as if it had succeeded.
        return 11;
    });
    ASSERT_EQ(status, 0) << "a negative status is the signal that ended the writer; 11: no failure reported";
    // The parent confirms that the old content survived and that no temporary file is left.
    EXPECT_EQ(testsupport::readFile(target), "precious");
    EXPECT_EQ(EntriesIn(dir), 1);
}

// ---- why a write failed ---------------------------------------------------------------------

namespace {

// Every way to make the temporary file fails with one errno (a read-only or full file system).
class NoFileOps : public FileSystemOps {
public:
    // Both ways of creating the temporary file, anonymous and named, fail with the one errno given
    // here.
    explicit NoFileOps(int error) : error_(error) {}
    int openAnonymousFile(const std::string&) override { return fail(); }
    int createNewFile(const std::string&) override { return fail(); }

private:
    // errno is set before returning -1, as a failing system call would, because the failure reason
    // is taken from errno.
    int fail() {
        errno = error_;
        return -1;
    }
    int error_;
};

class RenameFailsOps : public FileSystemOps {
public:
    // EXDEV is what a rename across file systems reports, so its message becomes the recorded
    // reason.
    bool renameFile(const std::string&, const std::string&) override {
        errno = EXDEV;
        return false;
    }
};

} // namespace

TEST(OutputFile, AFailedWriteKnowsItsReason) {
    const auto dir = testsupport::makeTempDir("why");
    NoFileOps readOnly(EROFS), full(ENOSPC);
    RenameFailsOps rename;
    struct Case {
        const char* name;
        FileSystemOps* ops;       // nullptr: the real operations
        std::string target;
        const char* reason;
    };
    const Case cases[] = {
        {"read-only file system", &readOnly, (dir / "a.pdf").string(), "Read-only file system"},
        {"no space", &full, (dir / "a.pdf").string(), "No space left on device"},
        {"rename", &rename, (dir / "a.pdf").string(), "Invalid cross-device link"},
        {"missing folder", nullptr, (dir / "no/a.pdf").string(), "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null ops pointer leaves the real operations in place, so the missing-folder case fails
        // for real.
        ScopedFileOps seam(c.ops);
        try {
            WriteOutputFileBytes(c.target, "x");
            ADD_FAILURE() << "no error";
        } catch (const OutputFileError& e) {
            // The reason is never appended to what(); the message stays the write-failure text,
            // CRLF, then the path.
            EXPECT_EQ(std::string(e.what()), std::string(kOutputWriteFailedText) + "\r\n" + c.target)
                << "the text itself is unchanged";
            // OutputWriteProblem() holds the C library's message for the failing errno, e.g. EROFS
            // gives "Read-only file system".
            EXPECT_EQ(OutputWriteProblem(), c.reason);
        }
    }
    // A write that succeeds leaves no reason behind.
    WriteOutputFileBytes((dir / "b.pdf").string(), "x");
    // A successful write resets the reason to empty.
    EXPECT_EQ(OutputWriteProblem(), "");
}

TEST(OutputFile, AFileSizeLimitIsReportedAsFileTooLarge) {
    const auto dir = testsupport::makeTempDir("efbig");
    const int status = InChild([&] {
        const rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        try {
            WriteOutputFileBytes((dir / "big.pdf").string(), std::string(1 << 20, 'b'));
        } catch (const OutputFileError&) {
            // Past RLIMIT_FSIZE the reason recorded must be EFBIG's message, "File too large".
            return OutputWriteProblem() == "File too large" ? 0 : 12;
        }
        return 11;
    });
    EXPECT_EQ(status, 0) << "11: no failure reported; 12: another reason";
}
