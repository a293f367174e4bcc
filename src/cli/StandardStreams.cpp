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

#include "UtilPaths.h"

namespace cli {

ScratchDir::ScratchDir() {
    std::string base = vmutil::SystemTempFolder();
    if (base.empty()) base = "/tmp";
    if (base.back() != '/') base += '/';
    std::string pattern = base + "vellumark-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder in " + base);
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void SaveStandardInput(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) throw std::runtime_error("standard input cannot be read");
        out.write(buffer, n);
    }
    out.close();
    if (!out) throw std::runtime_error("standard input cannot be saved to a temporary file");
}

void CopyToStandardOutput(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("the output cannot be read back");
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        std::streamsize n = in.gcount();
        const char* p = buffer;
        while (n > 0) {
            const ssize_t w = ::write(STDOUT_FILENO, p, static_cast<size_t>(n));
            if (w <= 0) throw std::runtime_error("standard output cannot be written");
            p += w;
            n -= w;
        }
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
        line.append(got.substr(0, end));
        if (end != std::string_view::npos || n == 0) break;
        if (line.size() > limit + 1) break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > limit) {
        line.clear();
        problem = "the first line is longer than " + std::to_string(limit) + " bytes, the limit for a password";
        return false;
    }
    return true;
}

std::string ResolvePassword(const Arguments& a) {
    if (a.password) return *a.password;
    if (a.passwordFile) {
        const std::string& name = *a.passwordFile;
        const bool fromStdin = name == "-";
        const int fd = fromStdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) throw UsageError("--password-file: cannot read '" + name + "' (" + std::strerror(errno) + ")");
        std::string line, problem;
        const bool ok = ReadFirstLine(fd, kPasswordLineLimit, line, problem);
        if (!fromStdin) ::close(fd);
        if (!ok) throw UsageError("--password-file: '" + name + "': " + problem);
        return line;
    }
    if (const char* env = std::getenv("VELLUMARK_PASSWORD")) return env;
    return {};
}

} // namespace cli
