#include "InputSnapshot.h"

#include <cctype>
#include <cerrno>
#include <new>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vmutil {

namespace {

bool isWhite(unsigned char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isDelimiter(unsigned char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != 0; }

// Steps back over white space from `at` (exclusive); returns the new position.
std::size_t backOverWhite(std::string_view s, std::size_t at) {
    while (at > 0 && isWhite(static_cast<unsigned char>(s[at - 1]))) --at;
    return at;
}
std::size_t backOverDigits(std::string_view s, std::size_t at) {
    while (at > 0 && isDigit(static_cast<unsigned char>(s[at - 1]))) --at;
    return at;
}

// "digits white digits white obj", the word "obj" ending at a delimiter, white space or the end.
bool objectHeaderAt(std::string_view s, std::size_t obj) {
    const std::size_t after = obj + 3;
    if (after < s.size()) {
        const auto c = static_cast<unsigned char>(s[after]);
        if (!isWhite(c) && !isDelimiter(c)) return false;
    }
    std::size_t at = backOverWhite(s, obj);
    if (at == obj) return false;
    std::size_t digits = backOverDigits(s, at);
    if (digits == at) return false;
    at = backOverWhite(s, digits);
    if (at == digits) return false;
    digits = backOverDigits(s, at);
    if (digits == at) return false;
    return digits == 0 || !std::isalnum(static_cast<unsigned char>(s[digits - 1]));
}

// Reads `size` bytes from offset 0 into out (fewer when the file is shorter now). False on a
// read error (errno set).
bool readPrefix(int fd, std::size_t size, std::string& out) {
    out.resize(size);
    std::size_t have = 0;
    while (have < size) {
        const ssize_t n = ::pread(fd, out.data() + have, size - have, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;   // truncated meanwhile: the check afterwards sees it
        have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

bool ShowsPdfStart(std::string_view head) {
    if (head.find("%PDF-") != std::string_view::npos) return true;
    for (std::size_t at = head.find("obj"); at != std::string_view::npos; at = head.find("obj", at + 1))
        if (objectHeaderAt(head, at)) return true;
    return false;
}

SnapshotResult TakeInputSnapshot(const std::string& path, std::string& bytes) {
    bytes.clear();
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return errno == EACCES ? SnapshotResult::Unreadable : SnapshotResult::Missing;
    if (S_ISDIR(st.st_mode)) return SnapshotResult::Folder;
    if (!S_ISREG(st.st_mode)) return SnapshotResult::NotRegular;
    // O_NONBLOCK: should the name be swapped for a FIFO after the stat, opening it does not wait
    // for a writer; the fstat below then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? SnapshotResult::Missing : SnapshotResult::Unreadable;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0) return SnapshotResult::Unreadable;
    if (S_ISDIR(st.st_mode)) return SnapshotResult::Folder;
    if (!S_ISREG(st.st_mode)) return SnapshotResult::NotRegular;

    if (static_cast<std::size_t>(st.st_size) > kPdfStartWindow) {
        std::string head;
        if (!readPrefix(fd, kPdfStartWindow, head)) return SnapshotResult::Unreadable;
        if (!ShowsPdfStart(head)) return SnapshotResult::NotPdf;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (!readPrefix(fd, static_cast<std::size_t>(st.st_size), bytes)) {
                bytes.clear();
                return SnapshotResult::Unreadable;
            }
        } catch (const std::bad_alloc&) {
            bytes.clear();
            return SnapshotResult::Unreadable;
        }
        struct stat after;
        if (::fstat(fd, &after) != 0) {
            bytes.clear();
            return SnapshotResult::Unreadable;
        }
        if (sameFile(st, after) && bytes.size() == static_cast<std::size_t>(st.st_size)) return SnapshotResult::Ok;
        st = after;   // changed while it was read: once more, at its new size
    }
    bytes.clear();
    return SnapshotResult::Changing;
}

} // namespace vmutil
