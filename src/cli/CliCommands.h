#pragma once
// The verbs of vellumark for one input file. RunCommand returns the exit status: 0 done,
// 1 the command failed (one line naming the file on `err`), 3 done but the reader had to repair
// the file (one line per repair on `err`; 0 with --warning-exit-0). Usage errors are thrown as
// UsageError. With --json, one JSON object on one line goes to `out` (see JsonResult).
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CliArgs.h"
#include "WatermarkSettings.h"

namespace cli {

// What one file came to; written as one JSON line with the keys input, output, pages,
// stamped_pages, bytes, repairs, error (and, for info, the description's own keys).
struct FileResult {
    std::string input;
    std::optional<std::string> output;     // the file or folder written; null for info
    std::optional<long long> pages;        // pages of the output (info: of the file)
    std::optional<long long> stampedPages; // pages that carry the watermarks; null for resave, info
    std::optional<long long> bytes;        // bytes written (info: the file's size)
    std::vector<std::string> repairs;      // what the reader repaired
    std::optional<std::string> error;      // null on success
    std::string extraJson;                 // further ",\"key\":value" members
};

std::string JsonResult(const FileResult& result);

// A file name as the one-line messages show it: control characters (a newline, a tab, ...)
// written as \n, \r, \t or \xHH, so a message stays on one line; anything else unchanged.
std::string NameForMessage(const std::string& name);

int RunCommand(const Arguments& args, std::ostream& out, std::ostream& err);

// True when the command renders pages or draws text (stamp, page, bmp, info --renderer): only
// those need the renderer, fonts and a GUI application. resave, info and merge read and write
// PDF files only.
bool NeedsRenderer(const Arguments& args);

// vellumark merge: joins the pages of every input into -o. Needs no GUI application. Returns 0;
// 3 when an input had to be repaired (one line per repair on err; 0 with --warning-exit-0); or 1
// with one line "vellumark: PATH: message" on err.
int RunMerge(const Arguments& args, std::ostream& err);

// Where the output of `input` goes when it is one of several files (or -o is not given):
// `folder` (empty: beside the input) + the input's base name + the suffix + the extension.
// bmp gives the folder for the pages. resave without --output-dir and --suffix writes in place.
std::string OutputNameFor(const Arguments& args, const std::string& input, const std::string& folder);

// One source stamped into several copies (one per recipient): the file is read, checked and
// opened once, and each copy is written from those bytes with marks of its own. Needs the
// renderer (a GUI application).
class StampSession {
public:
    // Resolves the watermark options of `args` (UsageError for bad ones) and opens `input`
    // (std::runtime_error naming the file when it cannot be used).
    StampSession(const Arguments& args, const std::string& input, std::ostream& err);
    ~StampSession();
    StampSession(const StampSession&) = delete;
    StampSession& operator=(const StampSession&) = delete;

    const watermark::WatermarkSettings& settings() const;   // as the options resolve them
    watermark::MarkMode mode() const;
    const std::string& sourceBytes() const;
    const std::vector<std::string>& repairs() const;        // what the reader repaired on opening

    // Writes one copy to `outputPath` with `settings` for its marks, on the pages the options
    // choose. The target is replaced only when the copy is whole. A failure is the result's
    // error; a progress callback that returns false stops the copy with output::CommandCancelled
    // (nothing written). With a `traceCode`, every picture of the marks large enough carries it;
    // a copy none of whose pictures can carry it is refused (the error states the minimum) and
    // not kept.
    FileResult Stamp(const watermark::WatermarkSettings& settings, const std::string& outputPath,
                     const std::function<bool(int q, int n)>& progress = {},
                     std::optional<std::uint64_t> traceCode = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace cli
