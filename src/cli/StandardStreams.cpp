/*
 * Moves data between the standard streams and files, and reads the password from its sources.
 * Standard input is copied into a file after its first bytes pass a PDF-start check, and a
 * finished output file is copied back to standard output. Writes through an ostream remember the
 * errno of the first failure, which FlushStandardOutput later reports. ResolvePassword picks one
 * source in a fixed order, and its file source goes through ReadFirstLine's bounded read.
 */
#include "StandardStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

#include "InputSnapshot.h"
#include "UtilPaths.h"

namespace cli {

namespace {

std::string reason(int error) { return std::string(" (") + std::strerror(error) + ")"; }

// Writes all of the bytes; false (errno set) on a write error.
bool writeAll(int fd, const char* p, std::size_t n) {
    // A short write is continued from where it stopped; a write returning zero counts as a
    // failure, so the loop cannot spin.
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace

void SaveStandardInput(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("standard input cannot be saved to a temporary file" + reason(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The first megabytes are looked at before the rest is taken: a stream that shows no PDF
    // header and no object there is refused instead of being copied to its end.
    std::string head;
    bool checked = false;
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("standard input cannot be read" + reason(errno));
        if (!checked) {
            // Only the bytes that still fit in the window are kept, so head never grows beyond
            // kPdfStartWindow.
            head.append(buffer, std::min(static_cast<std::size_t>(n), vmutil::kPdfStartWindow - head.size()));
            if (head.size() == vmutil::kPdfStartWindow) {
                checked = true;
                if (!vmutil::ShowsPdfStart(head))
                    throw std::runtime_error("standard input is not a PDF file (no PDF header and no object in its first 4 MB)");
                // Once checked, the head copy is released, and later chunks are only written.
                head = std::string();
            }
        }
        if (!writeAll(fd, buffer, static_cast<std::size_t>(n)))
            throw std::runtime_error("standard input cannot be saved to a temporary file" + reason(errno));
    }
}

void CopyToStandardOutput(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("the output cannot be read back" + reason(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("the output cannot be read back" + reason(errno));
        if (!writeAll(STDOUT_FILENO, buffer, static_cast<std::size_t>(n)))
            throw std::runtime_error("standard output cannot be written" + reason(errno));
    }
}

bool ReadFirstLine(int fd, std::size_t limit, std::string& line, std::string& problem) {
    line.clear();
    problem.clear();
    char buffer[512];
    while (true) {
        // Never more than one byte past the limit: that byte alone shows the line is too long.
        const std::size_t want = std::min(sizeof buffer, limit + 2 - line.size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = std::strerror(errno);
            return false;
        }
        const std::string_view got(buffer, static_cast<std::size_t>(n));
        const std::size_t end = got.find('\n');
        // Bytes after the newline in the same read are dropped.
        line.append(got.substr(0, end));
        if (end != std::string_view::npos || n == 0) break;
        if (line.size() > limit + 1) break;
    }
    // A CR LF ending loses its CR too, so the CR is not counted against the limit.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > limit) {
        line.clear();
        problem = "the first line is longer than " + std::to_string(limit) + " bytes, the limit for a password";
        return false;
    }
    return true;
}

namespace {
int g_outputError = 0;   // errno of the first failed write to standard output
}

void WriteStandardOutput(std::ostream& out, std::string_view text) {
    if (!out) return;
    // Clearing errno first keeps an old value from being recorded as the reason when the stream
    // fails without setting it.
    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    // Once the stream has failed, later calls return early, so the first failure's reason is kept.
    if (!out && g_outputError == 0) g_outputError = errno;
}

bool FlushStandardOutput(std::ostream& out, std::ostream& err) {
    // An empty write acts as a plain flush and records any error that flushing raises.
    WriteStandardOutput(out, {});
    if (out) return true;
    const int error = g_outputError;
    err << "vellumark: standard output cannot be written" << (error ? reason(error) : std::string()) << "\n";
    return false;
}

std::string ResolvePassword(const Arguments& a) {
    if (a.password) return *a.password;
    if (a.passwordFile) {
        const std::string& name = *a.passwordFile;
        const bool fromStdin = name == "-";
        // O_NOCTTY keeps a terminal named as the file from becoming the controlling terminal.
        const int fd = fromStdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) throw UsageError("--password-file: cannot read '" + name + "' (" + std::strerror(errno) + ")");
        std::string line, problem;
        const bool ok = ReadFirstLine(fd, kPasswordLineLimit, line, problem);
        // Standard input is left open, since the process did not open it.
        if (!fromStdin) ::close(fd);
        if (!ok) throw UsageError("--password-file: '" + name + "': " + problem);
        return line;
    }
    if (const char* env = std::getenv("VELLUMARK_PASSWORD")) return env;
    return {};
}

} // namespace cli
