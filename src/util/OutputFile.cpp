#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FileOps.h"
#include "UtilError.h"

namespace vmutil {

namespace {

std::string FolderOf(const std::string& path) {
    const auto p = path.find_last_of('/');
    if (p == std::string::npos) return "./";
    return path.substr(0, p + 1);
}

std::string NameOf(const std::string& path) {
    const auto p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// Follows a chain of symlinks to the file that is really written (which may not exist yet).
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> buf(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) return current;
        std::string next(buf.data(), std::size_t(n));
        if (next[0] != '/') next = FolderOf(current) + next;
        current = next;
    }
    return current;   // a loop: the write fails on it and reports so
}

std::string WriteFailed(const std::string& path) {
    return MessageWithPath(kOutputWriteFailedText, path);
}

// Why the latest output of this thread could not be written (an errno value; 0: no reason known).
thread_local int g_writeError = 0;

void NoteWriteError(int error) {
    if (error != 0) g_writeError = error;
}

// Writes to a descriptor through a buffer; remembers a failed write (a full disk, a file-size
// limit), after which nothing more is written.
class FdStreamBuf : public std::streambuf {
public:
    explicit FdStreamBuf(int fd) : fd_(fd) { setp(buf_, buf_ + sizeof buf_); }
    bool failed() const { return failed_; }

protected:
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n < static_cast<std::streamsize>(sizeof buf_)) return std::streambuf::xsputn(s, n);
        if (!Drain() || !WriteAll(s, static_cast<std::size_t>(n))) return 0;
        return n;
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Drain() {
        const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
        setp(buf_, buf_ + sizeof buf_);
        return WriteAll(buf_, n);
    }
    bool WriteAll(const char* p, std::size_t n) {
        while (n > 0 && !failed_) {
            const ssize_t w = ::write(fd_, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                NoteWriteError(w < 0 ? errno : ENOSPC);
                failed_ = true;
                break;
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return !failed_;
    }

    int fd_;
    bool failed_ = false;
    char buf_[1 << 16];
};

std::string HostName() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return "localhost";
    std::string host(buf);
    for (char& c : host)
        if (c == '/') c = '_';
    return host;
}

constexpr std::string_view kTempMarker = ".vellumark-";
constexpr std::string_view kTempSuffix = ".tmp";

// A file-size limit raises SIGXFSZ, whose default action kills the process and leaves the run's
// files behind; ignored, the write fails with EFBIG like any other failed write.
void IgnoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGXFSZ, SIG_IGN); });
}

mode_t CurrentUmask() {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
}

} // namespace

bool CanReplaceFile(const std::string& path) {
    const std::string target = FollowLinks(path);
    if (!FileOps().exists(target)) return true;
    // Only a regular file is ever replaced: never a folder, and never a device or pipe (as
    // root, renaming over /dev/null would replace the device node itself).
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
    if (FileOps().isDirectory(target)) return false;
    return FileOps().isWritable(target) && FileOps().isWritable(FolderOf(target));
}

bool IsOwnTempName(const std::string& name, long& pid) {
    // .NAME.vellumark-HOST-PID-N.tmp
    if (name.size() < 2 || name[0] != '.' || name.size() <= kTempSuffix.size() ||
        name.compare(name.size() - kTempSuffix.size(), kTempSuffix.size(), kTempSuffix) != 0)
        return false;
    const std::string stem = name.substr(0, name.size() - kTempSuffix.size());
    const auto marker = stem.rfind(kTempMarker);
    if (marker == std::string::npos || marker < 1) return false;
    const std::string rest = stem.substr(marker + kTempMarker.size());   // HOST-PID-N
    const auto dashN = rest.rfind('-');
    if (dashN == std::string::npos || dashN == 0) return false;
    const auto dashPid = rest.rfind('-', dashN - 1);
    if (dashPid == std::string::npos || dashPid == 0) return false;
    const std::string host = rest.substr(0, dashPid);
    const std::string pidText = rest.substr(dashPid + 1, dashN - dashPid - 1);
    const std::string nText = rest.substr(dashN + 1);
    auto digits = [](const std::string& t) {
        return !t.empty() && t.size() <= 18 && t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (host != HostName() || !digits(pidText) || !digits(nText)) return false;
    pid = std::stol(pidText);
    return pid > 0;
}

int RemoveStaleTempFiles(const std::string& folder, int minAgeSeconds) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> stale;
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        long pid = 0;
        if (!IsOwnTempName(name, pid)) continue;
        const std::string path = (folder.empty() ? std::string("./") : folder.back() == '/' ? folder : folder + "/") + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (now - st.st_mtime < minAgeSeconds) continue;
        // The writer may still be at work (kill(pid, 0) succeeds or is not permitted).
        if (pid == static_cast<long>(::getpid()) || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        stale.push_back(path);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& path : stale)
        if (FileOps().removeFile(path)) ++removed;
    return removed;
}

OutputFile::OutputFile(const std::string& path) : requested_(path) {
    IgnoreFileSizeSignal();
    g_writeError = 0;
    if (path.empty()) throw OutputFileError(WriteFailed(path), false);
    target_ = FollowLinks(path);
    if (!CanReplaceFile(target_)) throw OutputFileError(kOutputExistsText, true);
    const std::string folder = FolderOf(target_);
    if (!FileOps().isDirectory(folder) || !FileOps().isWritable(folder)) {
        NoteWriteError(FileOps().isDirectory(folder) ? EACCES : ENOENT);
        throw OutputFileError(WriteFailed(requested_), false);
    }
    RemoveStaleTempFiles(folder);
    fd_ = FileOps().openAnonymousFile(folder);
    anonymous_ = fd_ >= 0;
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
        temp_ = NewTempName();
        fd_ = FileOps().createNewFile(temp_);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        NoteWriteError(errno);
        temp_.clear();
        throw OutputFileError(WriteFailed(requested_), false);
    }
    buf_ = std::make_unique<FdStreamBuf>(fd_);
    out_.rdbuf(buf_.get());
}

std::string OutputFile::NewTempName() {
    static unsigned long counter = 0;
    // The target's name, cut (at a character boundary) so the whole name stays within the
    // 255 bytes a folder entry may have.
    std::string name = NameOf(target_);
    if (name.size() > 160) {
        std::size_t cut = 160;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return FolderOf(target_) + "." + name + std::string(kTempMarker) + HostName().substr(0, 64) + "-" +
           std::to_string(::getpid()) + "-" + std::to_string(counter++) + std::string(kTempSuffix);
}

OutputFile::~OutputFile() { abort(); }

std::ostream& OutputFile::stream() { return out_; }

void OutputFile::abort() {
    if (done_) return;
    done_ = true;
    out_.rdbuf(nullptr);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) FileOps().removeFile(temp_);
}

void OutputFile::Fail() {
    const int error = errno;
    abort();
    if (g_writeError == 0) NoteWriteError(error);   // a failed write has noted its own reason
    throw OutputFileError(WriteFailed(requested_), false);
}

std::string OutputWriteProblem() { return g_writeError ? std::strerror(g_writeError) : std::string(); }

// Gives an anonymous temporary file its name (linking never replaces an existing name).
bool OutputFile::LinkTemp() {
    if (!anonymous_) return true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = NewTempName();
        if (FileOps().linkAnonymousFile(fd_, temp_)) {
            anonymous_ = false;
            return true;
        }
        if (errno != EEXIST) break;
    }
    temp_.clear();
    return false;
}

void OutputFile::stage(bool durable, bool keepOpen) {
    if (done_ || staged_) throw OutputFileError(WriteFailed(requested_), false);
    const bool streamOk = bool(out_) && out_.flush() && !static_cast<FdStreamBuf*>(buf_.get())->failed();
    if (!streamOk || (durable && ::fsync(fd_) != 0)) Fail();
    // Mode and owner are set through the descriptor, before the file has its final name.
    struct stat old;
    if (::stat(target_.c_str(), &old) == 0) {
        ::fchmod(fd_, old.st_mode & 07777);
        struct stat now;
        if (::fstat(fd_, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
            // Only root may give the file away; a user may still set a group it belongs to.
            if (::fchown(fd_, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd_, (uid_t)-1, old.st_gid);
            ::fchmod(fd_, old.st_mode & 07777);   // chown may clear set-id bits
        }
    } else {
        ::fchmod(fd_, 0666 & ~CurrentUmask());
    }
    staged_ = true;
    if (keepOpen) return;
    if (!LinkTemp()) Fail();
    out_.rdbuf(nullptr);
    ::close(fd_);
    fd_ = -1;
}

void OutputFile::publish(bool durable) {
    if (done_ || !staged_) throw OutputFileError(WriteFailed(requested_), false);
    if (fd_ >= 0 && !LinkTemp()) Fail();
    if (!FileOps().renameFile(temp_, target_)) Fail();
    temp_.clear();
    abort();   // closes the descriptor; nothing is left to remove
    if (!durable) return;
    // Make the rename itself durable.
    const int dfd = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void OutputFile::commit(bool durable) {
    stage(durable, true);
    publish(durable);
}

OutputFileBatch::~OutputFileBatch() = default;   // each unpublished file aborts itself

void OutputFileBatch::write(const std::string& path, const std::function<void(std::ostream&)>& writer) {
    auto file = std::make_unique<OutputFile>(path);
    try {
        writer(file->stream());
    } catch (...) {
        file->abort();
        throw;
    }
    file->stage(false, files_.size() < kOpenFiles);
    files_.push_back(std::move(file));
}

void OutputFileBatch::publish() {
    std::vector<std::string> folders;
    for (const std::unique_ptr<OutputFile>& file : files_) {
        file->publish(false);
        const std::string folder = FolderOf(file->targetPath());
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    files_.clear();
    for (const std::string& folder : folders) SyncFolder(folder);
}

namespace {
void WriteThrough(const std::string& path, const std::function<void(std::ostream&)>& writer, bool durable) {
    OutputFile file(path);
    try {
        writer(file.stream());
    } catch (...) {
        file.abort();
        throw;
    }
    file.commit(durable);
}
} // namespace

void WriteOutputFile(const std::string& path, const std::function<void(std::ostream&)>& writer) {
    WriteThrough(path, writer, true);
}

void WriteOutputFileUnsynced(const std::string& path, const std::function<void(std::ostream&)>& writer) {
    WriteThrough(path, writer, false);
}

void SyncFolder(const std::string& folder) {
    const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::syncfs(dfd);
    ::fsync(dfd);
    ::close(dfd);
}

void WriteOutputFileBytes(const std::string& path, std::string_view bytes) {
    WriteOutputFile(path, [&](std::ostream& os) { os.write(bytes.data(), std::streamsize(bytes.size())); });
}

} // namespace vmutil
