/*
 * Wraps single POSIX or std::filesystem calls behind the virtual FileSystemOps, and gives the
 * program-level file and folder routines that use it. FileOps() returns the implementation a test
 * installed through SetFileOps or ScopedFileOps, or else a default instance; the choice is held in
 * one global pointer. The routines below reach the file system only through FileOps(). The delete
 * and folder routines trim their paths and call PumpMessages between steps. SetReadOnly,
 * DeleteFileRetry, RemoveFolder and MakeFolder judge success by checking the file system
 * afterwards, not by the return values of the operations they call, and raise UtilError on
 * request.
 */
#include "FileOps.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "InputSnapshot.h"
#include "UtilError.h"
#include "UtilPaths.h"
#include "UtilUnit.h"

namespace fs = std::filesystem;

namespace vmutil {

// ---- the real (POSIX) operations -------------------------------------------------------

bool FileSystemOps::exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symlink still counts as existing. An empty path
    // gives false without a system call.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool FileSystemOps::isDirectory(const std::string& path) {
    struct stat st;
    // stat follows links, so a symlink to a folder counts as a folder.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileSystemOps::copyFile(const std::string& from, const std::string& to, bool overwrite) {
    std::error_code ec;
    const auto opts = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
    // This is the overload that does not throw; both the true result and a clear error code are
    // required. Without overwrite, an existing destination makes the copy fail.
    return fs::copy_file(from, to, opts, ec) && !ec;
}

bool FileSystemOps::removeFile(const std::string& path) {
    // unlink fails on a folder, so this removes files and links only.
    return ::unlink(path.c_str()) == 0;
}

bool FileSystemOps::renameFile(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FileSystemOps::isReadOnly(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    // A path that cannot be stat'ed reports false (not read-only); only the mode bits are
    // consulted.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool FileSystemOps::setReadOnly(const std::string& path, bool readOnly) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    // 07777 keeps the permission bits together with the setuid, setgid and sticky bits, and drops
    // the file-type bits.
    mode_t mode = st.st_mode & 07777;
    // Example: 0664 made read-only becomes 0444, and 0444 made writable becomes 0644. Only the
    // owner's write bit is ever added.
    mode = readOnly ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return ::chmod(path.c_str(), mode) == 0;
}

bool FileSystemOps::isWritable(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    const uid_t uid = ::geteuid();
    // For root, any write bit is enough.
    if (uid == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    // For the owner, only the user bit decides, whatever the group and other bits say.
    if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
    bool inGroup = st.st_gid == ::getegid();
    if (!inGroup) {
        // Calling getgroups with 0 returns the number of supplementary groups without filling
        // anything.
        const int n = ::getgroups(0, nullptr);
        if (n > 0) {
            std::vector<gid_t> groups(static_cast<std::size_t>(n));
            const int got = ::getgroups(n, groups.data());
            // got can be smaller than n if the group list shrank between the two calls.
            for (int i = 0; i < got && !inGroup; ++i) inGroup = groups[std::size_t(i)] == st.st_gid;
        }
    }
    if (inGroup) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

int FileSystemOps::openAnonymousFile(const std::string& folder) {
#ifdef O_TMPFILE
    // O_TMPFILE takes the folder, not a file name, and the file stays without a name until
    // linkAnonymousFile.
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
    (void)folder;
    // errno is set so callers see the same failure as when the kernel refuses O_TMPFILE.
    errno = EOPNOTSUPP;
    return -1;
#endif
}

bool FileSystemOps::linkAnonymousFile(int fd, const std::string& to) {
    // Through /proc (any user may link a file it opened this way); AT_EMPTY_PATH needs a
    // privilege and is the fallback for a system without /proc.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // AT_SYMLINK_FOLLOW makes linkat resolve the /proc entry to the open file itself instead of
    // linking the symlink.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // The name is taken; the fallback is not tried, so an existing entry is never replaced.
    if (errno == EEXIST) return false;
    // An empty path with AT_EMPTY_PATH links the descriptor's file itself.
    return ::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0;
}

int FileSystemOps::createNewFile(const std::string& path) {
    // O_CREAT with O_EXCL fails on any existing entry of this name, a symlink included.
    return ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool FileSystemOps::makeFolders(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // The error code is not consulted; success means the folder exists afterwards, including when
    // it already existed.
    return isDirectory(path);
}

bool FileSystemOps::removeTree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    // Success means nothing is left at the path, whatever error remove_all reported.
    return !exists(path);
}

namespace {
FileSystemOps g_defaultOps;
// Null means no implementation is installed, and FileOps() falls back to g_defaultOps.
FileSystemOps* g_ops = nullptr;

std::string ToSlashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}
} // namespace

FileSystemOps& FileOps() { return g_ops ? *g_ops : g_defaultOps; }
void SetFileOps(FileSystemOps* ops) { g_ops = ops; }

// The previous pointer is kept and restored by the destructor, so nested guards unwind in order.
ScopedFileOps::ScopedFileOps(FileSystemOps* ops) : previous_(g_ops) { g_ops = ops; }
ScopedFileOps::~ScopedFileOps() { g_ops = previous_; }

ReadInputResult FileSystemOps::readInputFile(const std::string& path, std::string& bytes) {
    switch (TakeInputSnapshot(path, bytes)) {
    case SnapshotResult::Ok: return ReadInputResult::riOk;
    case SnapshotResult::Missing: return ReadInputResult::riMissing;
    case SnapshotResult::Folder: return ReadInputResult::riFolder;
    case SnapshotResult::NotRegular: return ReadInputResult::riNotRegular;
    case SnapshotResult::Unreadable: return ReadInputResult::riUnreadable;
    case SnapshotResult::NotPdf: return ReadInputResult::riNotPdf;
    case SnapshotResult::Changing: return ReadInputResult::riChanging;
    }
    // Reached only for a value outside the listed cases.
    return ReadInputResult::riUnreadable;
}

// ---- the routines ------------------------------------------------------------------------

ReadInputResult ReadInputFile(const std::string& path, std::string& bytes) {
    return FileOps().readInputFile(path, bytes);
}

const char* ReadInputProblem(ReadInputResult result) {
    switch (result) {
    case ReadInputResult::riOk: return "";
    case ReadInputResult::riMissing: return "no such file";
    case ReadInputResult::riFolder: return "is a folder, not a PDF file";
    case ReadInputResult::riNotRegular: return "is not a regular file (a pipe, device or socket)";
    case ReadInputResult::riUnreadable: return "cannot be read (permission denied?)";
    case ReadInputResult::riNotPdf: return "is not a PDF file (no PDF header and no object in its first 4 MB)";
    case ReadInputResult::riChanging: return "changed while it was read (is it still being written?)";
    }
    return "";
}

bool PathExists(const std::string& path) {
    // An empty path is answered here without calling the implementation, so a test's
    // implementation never sees it.
    return !path.empty() && FileOps().exists(path);
}

bool SetReadOnly(const std::string& path, bool readOnly) {
    if (!PathExists(path)) return false;
    // The call's result is ignored; the outcome is judged by reading the state back.
    FileOps().setReadOnly(path, readOnly);
    return FileOps().isReadOnly(path) == readOnly;
}

bool DeleteFileRetry(const std::string& rawPath, bool raiseOnFailure, int attempts) {
    const std::string path = Trim(rawPath);
    // A path that is already gone, or empty after trimming, counts as deleted.
    if (path.empty() || !PathExists(path)) return true;
    // Fewer than one attempt is raised to one.
    if (attempts < 1) attempts = 1;
    for (int n = 1; n <= attempts; ++n) {
        PumpMessages();
        // The read-only state is cleared before each removal attempt.
        if (FileOps().isReadOnly(path)) SetReadOnly(path, false);
        PumpMessages();
        FileOps().removeFile(path);
        PumpMessages();
        if (!PathExists(path)) return true;
        // Waits happen only between tries: 3 attempts mean at most 2 pauses, 200 ms in all.
        if (n < attempts) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (raiseOnFailure) throw UtilError(MessageWithPath("文件删除失败", path));
    return false;
}

bool RemoveFolder(const std::string& rawPath, bool raiseOnFailure, bool /*showProgress*/) {
    // Backslashes become slashes, and a trailing slash is added before the folder test.
    std::string path = ToSlashes(Trim(rawPath));
    if (path.empty()) return true;
    if (path.back() != '/') path += '/';
    // With the trailing slash, stat succeeds as a folder only for a folder or a link to one. Any
    // other path returns true here without anything being removed.
    if (!FileOps().isDirectory(path)) return true;
    // Remove by the name without the trailing slash, so a symlink to a folder is removed as
    // a link and the folder it points to is left alone.
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    FileOps().removeTree(name);
    PumpMessages();
    // exists uses lstat, so a link left behind still counts as a failure.
    if (!FileOps().exists(name)) return true;
    if (raiseOnFailure) throw UtilError(MessageWithPath("路径删除失败!", path));
    return false;
}

bool MakeFolder(const std::string& rawPath, std::string& messageOut, bool replaceExisting, bool raiseOnFailure) {
    // The message is cleared first, so every success leaves it empty.
    messageOut.clear();
    const std::string path = Trim(rawPath);
    if (path.empty()) {
        messageOut = "目录为空!";
        if (raiseOnFailure) throw UtilError(messageOut);
        return false;
    }
    if (FileOps().isDirectory(path)) {
        // An existing folder with no request to replace it is a success with nothing changed.
        if (!replaceExisting) return true;
        // The folder is removed quietly; whether it went is checked on the next lines rather than
        // from this call.
        RemoveFolder(path, false, false);
        PumpMessages();
        if (FileOps().isDirectory(path)) {
            messageOut = "目录已存在,不能被覆盖!";
            if (raiseOnFailure) throw UtilError(MessageWithPath(messageOut, path));
            return false;
        }
    }
    // The result is ignored; the folder test that follows decides success.
    FileOps().makeFolders(path);
    PumpMessages();
    if (FileOps().isDirectory(path)) return true;
    messageOut = "目录不能被建立!";
    if (raiseOnFailure) throw UtilError(MessageWithPath(messageOut, path));
    return false;
}

} // namespace vmutil
