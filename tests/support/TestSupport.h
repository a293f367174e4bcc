#pragma once
// Helpers shared by the test suites: where the corpus and fixtures live, private
// temporary folders, reading and writing whole files, and running outside tools.
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

std::filesystem::path corpusDir();          // ../shared/corpus (read-only in CI)
std::filesystem::path corpusFile(const std::string& name);
std::filesystem::path testDataDir();        // tests/data

// A fresh folder under the binary's private temp root, removed at exit of the binary.
std::filesystem::path makeTempDir(const std::string& hint = "t");

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);

// Copy a corpus file into a fresh temp folder and return the copy's path.
std::filesystem::path copyCorpusFile(const std::string& name);

struct ToolResult {
    int exitCode = -1;        // -1: could not run; 124: timed out; otherwise the exit status
    std::string output;       // stdout and stderr together
};
// Run a command line through /bin/sh with a time limit (seconds).
ToolResult runTool(const std::string& commandLine, int timeoutSeconds = 60);
bool toolAvailable(const std::string& name);
std::string shellQuote(const std::string& s);

// Rows of tests/data/corpus-expect.tsv: header names -> values.
struct CorpusRow {
    std::vector<std::string> values;
    std::string get(const std::string& column) const;
    const std::vector<std::string>* header = nullptr;
};
std::vector<CorpusRow> corpusExpectations();

// zlib data that inflates to `size` zero bytes, made in 1 MiB steps (a decompression bomb).
std::string zeroBomb(std::size_t size);

// True in AddressSanitizer builds: their shadow memory needs far more address space than the
// memory-limit tests allow, and their allocator aborts instead of throwing when it runs out.
constexpr bool sanitizerBuild() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace testsupport
