/*
 * Manages the per-run scratch folder under the system temp folder and the signal handling that
 * removes it. The constructor installs the handlers once, sweeps stale folders from earlier runs,
 * creates its own folder with mkdtemp and records its path in one of a few fixed slots. On SIGINT,
 * SIGTERM or SIGHUP the handler empties and removes every folder still in a slot using raw system
 * calls, then lets the signal end the process. The destructor releases its slot before removing
 * the folder with std::filesystem.
 */
#include "ScratchFolder.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "UtilPaths.h"

namespace cli {

namespace {

constexpr const char* kPrefix = "vellumark-";

std::string hostName() {
    char host[256] = {};
    // Reading at most 255 bytes into a zeroed buffer keeps a terminating zero even when the name
    // is cut short.
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) return "localhost";
    std::string name(host);
    for (char& c : name)
        if (c == '/' || c == '-') c = '_';   // the dash separates the name's fields
    // The cut bounds the prefix length, which helps keep the whole pattern within a file name.
    return name.substr(0, 64);
}

// The live scratch folders, for the signal handler: fixed buffers, no allocation there.
constexpr int kSlots = 4;
// At most four folders get signal-time removal; a fifth gets slot -1 and is removed only by its
// destructor or a later stale sweep.
char g_paths[kSlots][PATH_MAX];
std::atomic<bool> g_used[kSlots];

// Removes a flat folder and its files with system calls only (safe inside a signal handler).
void removeFolderNow(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Mirrors the record layout that getdents64 returns; reclen is the full record size and
        // steps to the next record.
        struct Entry {
            std::uint64_t ino;
            std::int64_t off;
            unsigned short reclen;
            unsigned char type;
            char name[1];
        };
        alignas(8) char buffer[4096];
        // Entries removed while listing may hide others: list again until a pass removes none.
        for (int pass = 0; pass < 8; ++pass) {
            bool removed = false;
            ::lseek(fd, 0, SEEK_SET);
            while (true) {
                const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
                if (n <= 0) break;
                for (long at = 0; at < n;) {
                    const auto* e = reinterpret_cast<const Entry*>(buffer + at);
                    at += e->reclen;
                    if (std::strcmp(e->name, ".") == 0 || std::strcmp(e->name, "..") == 0) continue;
                    // Flag 0 removes files only; a subfolder fails here and then makes the final
                    // rmdir fail as well.
                    if (::unlinkat(fd, e->name, 0) == 0) removed = true;
                }
            }
            if (!removed) break;
        }
        ::close(fd);
    }
    ::rmdir(path);
}

void onExitSignal(int signal) {
    const int saved = errno;
    for (int k = 0; k < kSlots; ++k)
        if (g_used[k].exchange(false)) removeFolderNow(g_paths[k]);
    // Restores errno so the interrupted code sees it unchanged.
    errno = saved;
    // End as the signal would have ended the process.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
}

int registerFolder(const std::string& path) {
    // Refusing PATH_MAX or longer leaves room for the terminating zero copied below.
    if (path.size() >= PATH_MAX) return -1;
    for (int k = 0; k < kSlots; ++k) {
        bool expected = false;
        if (g_used[k].load()) continue;
        std::memcpy(g_paths[k], path.c_str(), path.size() + 1);
        // A slot taken between the load and here fails the exchange, and the loop tries the next
        // slot.
        if (g_used[k].compare_exchange_strong(expected, true)) return k;
    }
    return -1;
}

} // namespace

void InstallExitSignalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        ::signal(SIGPIPE, SIG_IGN);
        struct sigaction action {};
        action.sa_handler = onExitSignal;
        sigemptyset(&action.sa_mask);
        // Blocking all three while any handler runs keeps a second signal from interrupting a
        // removal halfway.
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction before {};
            // A signal the caller chose to ignore (nohup) stays ignored.
            if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
            ::sigaction(s, &action, nullptr);
        }
    });
}

// For "vellumark-box-1234-a1B2c3" on host "box": the rest is "1234-a1B2c3", the dash is at 4, six
// characters follow, and pid becomes 1234.
bool IsScratchFolderName(const std::string& name, long& pid) {
    // vellumark-HOST-PID-XXXXXX
    const std::string prefix = kPrefix + hostName() + "-";
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = name.substr(prefix.size());   // PID-XXXXXX
    const auto dash = rest.find('-');
    // At most 18 digits, so std::stol does not overflow where long has 64 bits.
    if (dash == std::string::npos || dash == 0 || dash > 18 || rest.size() - dash - 1 != 6) return false;
    const std::string pidText = rest.substr(0, dash);
    if (pidText.find_first_not_of("0123456789") != std::string::npos) return false;
    pid = std::stol(pidText);
    return true;
}

int RemoveStaleScratchFolders(const std::string& folder, int minAgeSeconds) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> stale;
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(dir)) {
        long pid = 0;
        if (!IsScratchFolderName(e->d_name, pid)) continue;
        const std::string path = (folder.back() == '/' ? folder : folder + "/") + e->d_name;
        struct stat st;
        // lstat does not follow a link, so only a real folder owned by this user is swept.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (now - st.st_mtime < minAgeSeconds) continue;
        // The run may still be at work (kill(pid, 0) succeeds or is not permitted).
        if (pid == static_cast<long>(::getpid()) || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        stale.push_back(path);
    }
    ::closedir(dir);
    int removed = 0;
    // Removal waits until the listing is closed so it does not disturb readdir.
    for (const std::string& path : stale) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        if (!ec) ++removed;
    }
    return removed;
}

ScratchDir::ScratchDir() {
    // Handlers go in before the folder exists, so no moment exists in which a signal leaves it
    // behind.
    InstallExitSignalHandlers();
    std::string base = vmutil::SystemTempFolder();
    if (base.empty()) base = "/tmp/";
    if (base.back() != '/') base += '/';
    RemoveStaleScratchFolders(base);
    std::string pattern = base + kPrefix + hostName() + "-" + std::to_string(::getpid()) + "-XXXXXX";
    // mkdtemp replaces XXXXXX and creates the folder with mode 0700.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder in " + base + " (" + std::strerror(errno) + ")");
    path_ = pattern;
    slot_ = registerFolder(path_);
}

ScratchDir::~ScratchDir() {
    // Freeing the slot first keeps the signal handler from walking a folder that remove_all is
    // already removing.
    if (slot_ >= 0) g_used[slot_].store(false);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace cli
