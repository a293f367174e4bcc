// The whole merge of two inputs on arbitrary bytes, as the window and the command line run it:
// both files read, the signature scan, the encryption check, the merge engine's load and, for
// what it cannot read, the fallback through the editing engine's repair and in-memory copy,
// every page imported, the result written through the output-file helper.
//
// The data holds the two files separated by a line "--8<--"; without one, the data is the first
// file and a small plain PDF the second. The files are handed to the merge through the
// file-operation seam (no file is read from disk); the output goes to a private folder in
// memory-backed /dev/shm where there is one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "Clock.h"
#include "FileOps.h"
#include "MergePdf.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;   // bigger inputs teach nothing the small ones do not
constexpr std::string_view kSeparator = "\n--8<--\n";

constexpr std::string_view kPlainPdf =
    "%PDF-1.4\n"
    "1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
    "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
    "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R>> endobj\n"
    "4 0 obj <</Length 8>> stream\n0 0 m S\nendstream endobj\n"
    "trailer <</Root 1 0 R/Size 5>>\n%%EOF\n";

// Serves the two inputs by name; everything else goes to the real file system.
class FuzzInputs : public vmutil::FileSystemOps {
public:
    std::string_view first, second;
    vmutil::ReadInputResult readInputFile(const std::string& path, std::string& bytes) override {
        const std::string_view data = path == "a.pdf" ? first : second;
        bytes.assign(data.data(), data.size());
        return vmutil::ReadInputResult::riOk;
    }
};

// The folder the merged files go to, removed when the run ends.
std::string OutputFolder() {
    static std::string folder = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/fuzz-merge-XXXXXX");
    if (!::mkdtemp(folder.data())) std::abort();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    static const std::string output = OutputFolder() + "/merged.pdf";
    static FuzzInputs inputs;
    static vmutil::ScopedFileOps seam(&inputs);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = bytes.find(kSeparator);
    inputs.first = bytes.substr(0, split);
    inputs.second = split == std::string_view::npos ? kPlainPdf : bytes.substr(split + kSeparator.size());
    // A fixed clock and random sequence: every run of an input is the same run, and no time
    // zone is looked up for the dates written.
    pdfedit::engine_clock::fix(pdfedit::LocalTime{2024, 5, 6, 7, 8, 9, 0}, 1);
    try {
        // Signed inputs merge (the consent says yes), so the scan runs and the merge goes on.
        merge::MergePdfFiles({"a.pdf", "b.pdf"}, output, {}, [](const std::vector<merge::SignedInput>&) { return true; });
    } catch (const merge::MergeError&) {
        // Every refusal the merge knows (encrypted, unreadable, no pages, write failure).
    }
    return 0;
}
