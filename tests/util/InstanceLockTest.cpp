// The single-instance guard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "InstanceLock.h"
#include "TestSupport.h"
#include "UtilPaths.h"

using namespace vmutil;
namespace fs = std::filesystem;

namespace {
// Points XDG_RUNTIME_DIR elsewhere for one test.
class RuntimeDirGuard {
public:
    // Records whether XDG_RUNTIME_DIR was set and keeps its old value before overwriting it, so
    // the destructor can restore the exact earlier state; a null value unsets the variable, which
    // lets a test reach the fallback used when there is no runtime folder.
    explicit RuntimeDirGuard(const char* value) {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        had_ = old != nullptr;
        if (old) old_ = old;
        if (value) ::setenv("XDG_RUNTIME_DIR", value, 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }
    // Restoring matters because LockFilePath reads the variable, and a changed value would leak
    // into every later test in the same process.
    ~RuntimeDirGuard() {
        if (had_) ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }
private:
    bool had_ = false;
    std::string old_;
};
} // namespace

TEST(InstanceLock, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    // Relies on the test environment setting XDG_RUNTIME_DIR; the lock path is expected to be that
    // folder plus the bare name, with no user suffix.
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLock::LockFilePath("vadoriv_vellumark"), runtime + "/vadoriv_vellumark");
    InstanceLock first;
    EXPECT_EQ(first.state(), InstanceLock::State::Acquired);
    {
        InstanceLock second;
        EXPECT_EQ(second.state(), InstanceLock::State::AlreadyRunning);
        EXPECT_TRUE(second.alreadyRunning());
    }
    // The refused one must not have dropped the first one's lock.
    EXPECT_TRUE(InstanceLock().alreadyRunning());
    // release() gives up the lock while `first` is still in scope, so the third object can only
    // succeed because of that call.
    first.release();
    InstanceLock third;
    EXPECT_EQ(third.state(), InstanceLock::State::Acquired);
}

TEST(InstanceLock, ALockFileThatCannotBeOpenedMeansNoGuard) {
    const auto dir = testsupport::makeTempDir("lock");
    // Opening fails on a directory, and the lock then reports NoGuard, where alreadyRunning() is
    // false: the program runs unguarded instead of refusing to start, and a second object behaves
    // the same.
    fs::create_directory(dir / "vadoriv_vellumark");     // a folder in the lock file's place
    RuntimeDirGuard guard(dir.c_str());
    InstanceLock a;
    EXPECT_EQ(a.state(), InstanceLock::State::NoGuard);
    EXPECT_FALSE(a.alreadyRunning());
    InstanceLock b;
    EXPECT_FALSE(b.alreadyRunning());
}

TEST(InstanceLock, WithoutARuntimeFolderTheTempFolderHoldsAPerUserLock) {
    // With the variable unset, the lock goes in the system temp folder under the name plus "-" and
    // the real uid, e.g. uid 1000 gives "<temp>vadoriv_vellumark_test-1000", so users sharing that
    // folder get separate locks.
    RuntimeDirGuard guard(nullptr);
    const std::string path = InstanceLock::LockFilePath("vadoriv_vellumark_test");
    EXPECT_EQ(path, SystemTempFolder() + "vadoriv_vellumark_test-" + std::to_string(::getuid()));
    {
        InstanceLock a("vadoriv_vellumark_test");
        EXPECT_EQ(a.state(), InstanceLock::State::Acquired);
        EXPECT_TRUE(InstanceLock("vadoriv_vellumark_test").alreadyRunning());
    }
    // The lock file stays after both objects are gone, so the test deletes it itself.
    fs::remove(path);
}

TEST(InstanceLock, ASymlinkOrSomeoneElsesFileIsNotFollowed) {
    const auto dir = testsupport::makeTempDir("lock");
    // A dangling symlink sits at the lock path; the lock must not follow it, so the state is
    // NoGuard and the link's target "elsewhere" is never created.
    fs::create_symlink(dir / "elsewhere", dir / "vadoriv_vellumark");
    RuntimeDirGuard guard(dir.c_str());
    EXPECT_EQ(InstanceLock().state(), InstanceLock::State::NoGuard);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    // Only root can give a file to uid 12345; a regular lock file owned by another user is refused
    // with NoGuard as well.
    if (::geteuid() == 0) {
        fs::remove(dir / "vadoriv_vellumark");
        testsupport::writeFile(dir / "vadoriv_vellumark", "");
        ASSERT_EQ(::chown((dir / "vadoriv_vellumark").c_str(), 12345, 12345), 0);
        EXPECT_EQ(InstanceLock().state(), InstanceLock::State::NoGuard);
    }
}
