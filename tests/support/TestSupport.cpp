/*
 * Shared test helpers: one private temporary root per process with numbered work folders beneath
 * it, whole-file reading and writing, corpus and test data paths taken from build-time macros,
 * shell commands run under a time limit with their combined output captured, the corpus
 * expectation table parsed into rows, and zero-filled data compressed with zlib. makeTempDir and
 * the corpus copy build on privateTempRoot, which TestMain removes when the binary ends.
 */
#include "TestSupport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace testsupport {

fs::path privateTempRoot() {
    // The root is made once, on first use, by mkdtemp; later calls return the same path.
    static const fs::path root = [] {
        std::string tmpl = (fs::temp_directory_path() / "vmtest-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        return fs::path(tmpl);
    }();
    return root;
}

fs::path corpusDir() { return fs::path(VM_CORPUS_DIR); }
fs::path corpusFile(const std::string& name) { return corpusDir() / name; }
fs::path testDataDir() { return fs::path(VM_TEST_DATA_DIR); }

fs::path makeTempDir(const std::string& hint) {
    static std::atomic<int> counter{0};
    // The atomic counter makes each folder name unique even for the same hint across threads:
    // "render-1", "render-2".
    fs::path dir = privateTempRoot() / "work" / (hint + "-" + std::to_string(++counter));
    fs::create_directories(dir);
    return dir;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + p.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path copyCorpusFile(const std::string& name) {
    const fs::path dest = makeTempDir("corpus") / name;
    fs::copy_file(corpusFile(name), dest, fs::copy_options::overwrite_existing);
    // Owner read and write are added so tests can change the copy even when the corpus file is
    // read-only.
    fs::permissions(dest, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    return dest;
}

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        // An embedded single quote closes the quoting, adds an escaped quote and reopens it: it's
        // becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

ToolResult runTool(const std::string& commandLine, int timeoutSeconds) {
    ToolResult r;
    // The command line is quoted once more for sh -c, run under timeout, and stderr is merged into
    // the captured output.
    const std::string full = "timeout " + std::to_string(timeoutSeconds) + " sh -c " +
                             shellQuote(commandLine) + " 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.output.append(buf.data(), n);
    const int status = ::pclose(pipe);
    // exitCode is set only when the shell exited normally; a process ended by a signal leaves the
    // default.
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    return r;
}

bool toolAvailable(const std::string& name) {
    return runTool("command -v " + shellQuote(name) + " >/dev/null", 10).exitCode == 0;
}

std::string CorpusRow::get(const std::string& column) const {
    // With no header, every column reads as empty; a column missing from the header throws, and a
    // row shorter than the header yields empty for its trailing columns.
    if (!header) return {};
    for (size_t i = 0; i < header->size(); ++i)
        if ((*header)[i] == column) return i < values.size() ? values[i] : std::string{};
    throw std::runtime_error("no column " + column + " in corpus-expect.tsv");
}

std::vector<CorpusRow> corpusExpectations() {
    // The header is static so the pointer stored in each row stays valid after return; each call
    // overwrites it with the table's first non-comment line.
    static std::vector<std::string> header;
    std::vector<CorpusRow> rows;
    std::istringstream in(readFile(testDataDir() / "corpus-expect.tsv"));
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream ls(line);
        while (std::getline(ls, cell, '\t')) cells.push_back(cell);
        if (first) { header = cells; first = false; continue; }
        CorpusRow row;
        row.values = std::move(cells);
        row.header = &header;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string zeroBomb(std::size_t size) {
    z_stream zs{};
    deflateInit(&zs, 9);
    std::string chunk(1 << 20, '\0'), out;
    char buf[1 << 16];
    // Feeds `size` zero bytes in chunks of at most 1 MiB, and asks for Z_FINISH only with the last
    // chunk; size 0 finishes at once with an empty input.
    for (std::size_t left = size;;) {
        const std::size_t n = std::min(left, chunk.size());
        left -= n;
        zs.next_in = reinterpret_cast<Bytef*>(chunk.data());
        zs.avail_in = static_cast<uInt>(n);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buf);
            zs.avail_out = sizeof buf;
            rc = deflate(&zs, flush);
            out.append(buf, sizeof buf - zs.avail_out);
        } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (left == 0) break;
    }
    deflateEnd(&zs);
    return out;
}

} // namespace testsupport
