#pragma once
// The cores of the PDF output commands: the watermarked PDF, the current page as a PDF, and
// the re-save tool. They take plain values, so the window and the command-line tool call the
// same code and produce the same files.
//
// Every command writes through the output-file helper: the result goes to a temporary file in
// the target's folder and replaces the target only when the whole command succeeded, so a
// failure never destroys an existing file (not even the source when it is also the target).
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "CommandCancelled.h"
#include "MarkMode.h"
#include "OverlayMarks.h"
#include "PatchPlacement.h"
#include "Resample.h"

namespace output {

// Texts the commands show.
inline constexpr const char* kSavedText = "保存完毕!";
inline constexpr const char* kResavedText = "格式化完毕!";
inline constexpr const char* kEngineOpenFailedText = "pdf文件打开失败!";
// The line after the file when the engine cannot open it because of a password.
inline constexpr const char* kPasswordProtectedText = "pdf文件有密码保护,无法打开!";
inline constexpr const char* kEngineCloseFailedText = "brevane关闭失败!";
inline constexpr const char* kProgressText = "正在处理,请稍等......";

// A command that could not be completed; what() is the text to show (it names the file).
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One page with its watermarks: the page's size in pixels, where each watermark lies on it (its
// unrotated rectangle, and the patches that carry it into the PDF: PatchRects, the rectangle cut
// to the page or bands along a rotated watermark, in page pixels), and the pictures of the
// patches.
struct ComposedPage {
    int width = 0;    // the page's size in pixels at `ppi`
    int height = 0;
    // The whole page with its watermarks, flattened; empty when only the patches were rendered.
    imaging::Bitmap flat;
    imaging::Rect imageRect;
    imaging::Rect textRect;
    int ppi = 0;   // the PPI the page was rendered at; 0: the command's (lower for a huge page)
    std::vector<imaging::Rect> imagePatches;
    std::vector<imaging::Rect> textPatches;
    // The picture of one patch rectangle: the rectangle's size, or a whole multiple of it (sharper
    // patches), drawn over the same place in the PDF. Unset: the pixels of `flat` inside it.
    std::function<imaging::Bitmap(const imaging::Rect&)> patchImage;
};

// Page `index` (0-based) rendered without annotations with the watermarks on it.
using PageComposer = std::function<ComposedPage(int index)>;
// Progress of a command: step q of n (q = 0 before the first page). Returns whether to go on:
// false stops the command at that point with CommandCancelled, and nothing is written.
using ProgressFn = std::function<bool(int q, int n)>;

// Asked before a document that carries digital signatures is written, with the names of its
// signed fields: writing any change makes those signatures invalid. False stops the command
// with SignedDocumentKept before anything is written; it may also throw its own error.
using SignatureConsent = std::function<bool(const std::vector<std::string>& signedFields)>;

// The command stopped because the consent was refused; the target is untouched.
class SignedDocumentKept : public OutputError {
public:
    SignedDocumentKept() : OutputError("signed document kept unchanged") {}
};

struct StampOptions {
    std::string sourcePath;       // the open document's file (named in messages; never read again)
    // The open document's bytes as they were read when it was opened: the command edits a copy
    // of these, so what it writes is the document the pages were rendered from, whatever
    // happened to the file since. Required.
    std::shared_ptr<const std::string> sourceBytes;
    std::string outputPath;
    int pageCount = 0;            // pages of the open document (the thumbnail strip)
    int currentPage = 0;          // 0-based: the page shown when the command started
    bool allPages = false;        // every page gets the watermarks (otherwise the current one only)
    bool imageOn = true;          // image watermark switched on
    bool textOn = true;           // text watermark switched on
    std::vector<int> keptPages;   // 1-based, ascending; pages not listed are deleted
    int ppi = 96;
    // How patch images are stored: 1 Flate-compressed (the default; identical pixels), 0 raw samples.
    int patchCompression = 1;
    std::string password;         // user password of an encrypted source (empty: none)
    // Patch and BurnIn: `compose` gives each page's patches. Overlay: `overlay` gives each page's
    // marks and nothing is rendered.
    watermark::MarkMode mode = watermark::MarkMode::Patch;
    PageComposer compose;
    OverlayComposer overlay;
    ProgressFn progress;
    SignatureConsent signatureConsent;   // empty: signed documents are written without asking
    // BurnIn: told once per document of each font whose glyphs could not be measured (its text
    // under the marks stays, clipped); the argument names the font.
    std::function<void(const std::string& font)> burnInNote;
    // Called once every page is stamped and before anything is written: an exception thrown
    // here refuses the output and leaves an existing file at the output path untouched.
    std::function<void()> beforeSave;
};

// The watermarked PDF: a copy of the source in which each page that gets the watermarks carries
// one image per switched-on watermark, and pages not kept are deleted. Throws OutputError or the
// output-file helper's OutputFileError (whose text is shown as it stands), or CommandCancelled
// when the progress callback stops it (the target untouched, no temporary file left). Returns
// what the engine repaired while reading and writing the source, one line each (objects are
// read as the writer reaches them, so damage found only then is listed too).
std::vector<std::string> SaveWatermarkedPdf(const StampOptions& options);

// The current page alone as a one-page PDF with its switched-on watermarks (allPages and
// keptPages are ignored). Returns the repairs as SaveWatermarkedPdf does.
std::vector<std::string> SaveCurrentPagePdf(const StampOptions& options);

// Reads `path` with the editing engine and writes it back in the engine's layout to
// `outputPath` (empty: over `path` itself), opening it with `password` when it is encrypted.
// The file is read once, whole, before anything else. The original stays as it was when
// anything fails. A file that may not be replaced in place is reported as a write failure of
// that file. Returns what the engine repaired while reading and writing the file, one line
// each (objects are read as the writer reaches them, so damage found then is listed too).
std::vector<std::string> ResavePdf(const std::string& path, const std::string& outputPath = {},
                                   const SignatureConsent& signatureConsent = {}, const std::string& password = {});
// The same for the bytes of `path` already read by the caller: the file is not read again
// (`path` names the source in messages and is the target when `outputPath` is empty).
std::vector<std::string> ResavePdfBytes(const std::string& bytes, const std::string& path,
                                        const std::string& outputPath = {},
                                        const SignatureConsent& signatureConsent = {},
                                        const std::string& password = {});

} // namespace output
