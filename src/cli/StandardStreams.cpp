#include "StandardStreams.h"

#include <cstdio>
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

std::string ResolvePassword(const Arguments& a) {
    if (a.password) return *a.password;
    if (a.passwordFile) {
        std::string line;
        if (*a.passwordFile == "-") {
            std::getline(std::cin, line);
        } else {
            std::ifstream in(*a.passwordFile, std::ios::binary);
            if (!in) throw UsageError("--password-file: cannot read '" + *a.passwordFile + "'");
            std::getline(in, line);
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    if (const char* env = std::getenv("VELLUMARK_PASSWORD")) return env;
    return {};
}

} // namespace cli
