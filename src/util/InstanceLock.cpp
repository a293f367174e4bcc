#include "InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "UtilPaths.h"

namespace vmutil {

std::string InstanceLock::LockFilePath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && *runtime == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string dir = runtime;
        if (dir.back() != '/') dir += '/';
        return dir + name;
    }
    return SystemTempFolder() + name + "-" + std::to_string(::getuid());
}

InstanceLock::InstanceLock(const std::string& name) {
    const std::string path = LockFilePath(name);
    // O_NOFOLLOW: in a shared temporary folder a planted symlink must not redirect the lock.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        state_ = State::NoGuard;
        return;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        // Someone else's file: it could be held to keep us from starting; run unguarded.
        ::close(fd_);
        fd_ = -1;
        state_ = State::NoGuard;
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Acquired;
        return;
    }
    state_ = (errno == EWOULDBLOCK) ? State::AlreadyRunning : State::NoGuard;
    ::close(fd_);
    fd_ = -1;
}

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace vmutil
