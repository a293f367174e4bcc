#include "OutputFile.h"

#include <cerrno>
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

OutputFile::OutputFile(const std::string& path) : requested_(path) {
    if (path.empty()) throw OutputFileError(WriteFailed(path), false);
    target_ = FollowLinks(path);
    if (!CanReplaceFile(target_)) throw OutputFileError(kOutputExistsText, true);
    const std::string folder = FolderOf(target_);
    if (!FileOps().isDirectory(folder) || !FileOps().isWritable(folder))
        throw OutputFileError(WriteFailed(requested_), false);
    std::string pattern = folder + "." + NameOf(target_) + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) throw OutputFileError(WriteFailed(requested_), false);
    ::close(fd);
    temp_ = buf.data();
    out_.open(temp_, std::ios::binary | std::ios::trunc);
    if (!out_) {
        ::unlink(temp_.c_str());
        temp_.clear();
        throw OutputFileError(WriteFailed(requested_), false);
    }
}

OutputFile::~OutputFile() { abort(); }

std::ostream& OutputFile::stream() { return out_; }

void OutputFile::abort() {
    if (done_) return;
    done_ = true;
    if (out_.is_open()) out_.close();
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void OutputFile::commit() {
    if (done_) throw OutputFileError(WriteFailed(requested_), false);
    out_.flush();
    const bool streamOk = bool(out_);
    out_.close();
    bool ok = streamOk && !out_.fail();
    if (ok) {
        const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
    }
    if (ok) {
        struct stat old;
        if (::stat(target_.c_str(), &old) == 0) {
            ::chmod(temp_.c_str(), old.st_mode & 07777);
            struct stat now;
            if (::stat(temp_.c_str(), &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
                // Only root may give the file away; a user may still set a group it belongs to.
                if (::chown(temp_.c_str(), old.st_uid, old.st_gid) != 0)
                    (void)!::chown(temp_.c_str(), (uid_t)-1, old.st_gid);
                ::chmod(temp_.c_str(), old.st_mode & 07777);   // chown may clear set-id bits
            }
        } else {
            ::chmod(temp_.c_str(), 0666 & ~CurrentUmask());
        }
        ok = FileOps().renameFile(temp_, target_);
    }
    if (!ok) {
        abort();
        throw OutputFileError(WriteFailed(requested_), false);
    }
    done_ = true;
    // Make the rename itself durable.
    const int dfd = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void WriteOutputFile(const std::string& path, const std::function<void(std::ostream&)>& writer) {
    OutputFile file(path);
    try {
        writer(file.stream());
    } catch (...) {
        file.abort();
        throw;
    }
    file.commit();
}

void WriteOutputFileBytes(const std::string& path, std::string_view bytes) {
    WriteOutputFile(path, [&](std::ostream& os) { os.write(bytes.data(), std::streamsize(bytes.size())); });
}

} // namespace vmutil
