#pragma once
// The single-instance guard: an exclusive flock on a file named "vadoriv_vellumark" in
// $XDG_RUNTIME_DIR (else the temporary folder, with the user id in the name). The lock lasts
// while the object lives (and ends with the process in any case). A lock file that cannot be
// opened means no guard, never "already running".
#include <string>

namespace vmutil {

class InstanceLock {
public:
    enum class State { Acquired, AlreadyRunning, NoGuard };
    explicit InstanceLock(const std::string& name = "vadoriv_vellumark");
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }
    bool alreadyRunning() const { return state_ == State::AlreadyRunning; }
    void release();
    // Where the lock file for `name` lives.
    static std::string LockFilePath(const std::string& name);
private:
    int fd_ = -1;
    State state_ = State::NoGuard;
};

} // namespace vmutil
