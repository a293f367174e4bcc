#include "PdfOutput.h"

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "Brevane.h"
#include "BmpFile.h"
#include "FileOps.h"
#include "OutputFile.h"
#include "PdfDocument.h"
#include "Clock.h"
#include "DocumentCheck.h"
#include "DocumentWriter.h"
#include "ImageXObject.h"
#include "Painter.h"
#include "OverlayStamper.h"
#include "BurnInStamper.h"
#include "PageSource.h"
#include "InfoDict.h"
#include "PageView.h"
#include "SignatureFields.h"
#include "UtilPaths.h"

namespace output {

namespace {

const std::string kCrLf = "\r\n";

std::string withPath(const char* text, const std::string& path) { return std::string(text) + kCrLf + path; }

// Nothing can be written into a folder the user may not write to: say so about the target.
void refuseUnwritableFolder(const std::string& target) {
    const std::string folder = vmutil::FileFolder(target);
    if (!vmutil::FileOps().isWritable(folder.empty() ? "." : folder))
        throw vmutil::OutputFileError(withPath(vmutil::kOutputWriteFailedText, target), false);
}

// Drops the engine's own blank document and opens `bytes` in it; `shownName` is the file named
// in a failure message, followed by the cause when it is a password.
void OpenPdfInEngine(pdfedit::TBrevane& engine, const std::string& bytes, const std::string& shownName,
                     const std::string& password) {
    if (engine.SelectedDocument() != 0 && engine.CloseDocument(engine.SelectedDocument()) == 0)
        throw OutputError(kEngineCloseFailedText);
    std::istringstream in(bytes);
    if (engine.OpenFromStream(in, password) != 0) {
        // An unsound page tree (a cycle, a shared node, a /Count that does not add up) is
        // written as a flat tree of the pages found, as the window shows them.
        pdfedit::RepairPageTree(engine.Document());
        return;
    }
    if (engine.LastErrorCode() == pdfedit::TBrevane::kErrorPassword)
        throw OutputError(withPath(kEngineOpenFailedText, shownName) + kCrLf + kPasswordProtectedText);
    throw OutputError(withPath(kEngineOpenFailedText, shownName));
}

PageGeometry selectedPageGeometry(pdfedit::TBrevane& engine) {
    pdfedit::TPageGeometry g;
    engine.SelectedPageGeometry(g);
    PageGeometry out;
    out.mediaBox = {g.mediaBox[0], g.mediaBox[1], g.mediaBox[2], g.mediaBox[3]};
    out.visibleBox = {g.cropBox[0], g.cropBox[1], g.cropBox[2], g.cropBox[3]};
    out.quarterTurns = g.quarterTurns;
    return out;
}

// Draws the patch under `rect` (a rectangle on the page) over the page selected in the engine,
// where it lies on the rendered page. Parts of a watermark outside the page are not visible in
// the PDF either, so the rectangle is first cut to the page. Adds where the patch lies in the
// page's user space to `drawn`.
void StampPatch(pdfedit::TBrevane& engine, const ComposedPage& page, const imaging::Rect& rect, int ppi,
                const PageGeometry& geometry, const std::string& outputPath, std::vector<UserRect>& drawn) {
    const imaging::Rect cut = imaging::ClipToPage(rect, page.width, page.height);
    if (cut.empty()) return;
    const imaging::Bitmap picture = page.patchImage ? page.patchImage(cut) : imaging::WatermarkPatch(page.flat, cut);
    const imaging::Bitmap patch = TurnPatchForPage(picture, geometry.quarterTurns);
    const std::vector<std::uint8_t> bmp = imaging::writeBmp(patch);
    const int image = engine.AddImageStream(std::string(bmp.begin(), bmp.end()), 0);
    if (image == 0 || engine.SelectImage(image) == 0)
        throw OutputError(withPath("水印图像写入pdf失败!", outputPath));
    const UserRect at = MapPixelRect(cut, ppi, geometry);
    if (engine.DrawSelectedImage(at.x, at.top(), at.width, at.height) == 0)
        throw OutputError(withPath("水印图像写入pdf失败!", outputPath));
    drawn.push_back(at);
}

// Stamps the patches of page `index` on the selected page; returns where they lie in its user space.
std::vector<UserRect> stampSelectedPage(pdfedit::TBrevane& engine, const StampOptions& o, int index) {
    const ComposedPage page = o.compose(index);
    const PageGeometry geometry = selectedPageGeometry(engine);
    const int ppi = page.ppi > 0 ? page.ppi : o.ppi;
    // The image patches first: where the two overlap the text patches lie on top, and they
    // already hold the image watermark, composited into the same page.
    std::vector<UserRect> drawn;
    if (o.imageOn)
        for (const imaging::Rect& r : page.imagePatches) StampPatch(engine, page, r, ppi, geometry, o.outputPath, drawn);
    if (o.textOn)
        for (const imaging::Rect& r : page.textPatches) StampPatch(engine, page, r, ppi, geometry, o.outputPath, drawn);
    return drawn;
}

void selectOrFail(pdfedit::TBrevane& engine, int pageNumber, const std::string& source) {
    if (engine.SelectPage(pageNumber) == 0)
        throw OutputError("第" + std::to_string(pageNumber) + "页无法在pdf文件中选中!" + kCrLf + source);
}

// What the engine's SaveDocumentToFile does, into the stream of the output-file helper:
// the modification date is set, then the whole document is written.
int SaveDocumentToStream(pdfedit::TBrevane& engine, std::ostream& out) {
    try {
        pdfedit::TPDFDocument& doc = engine.Document();
        pdfedit::SetInfoEntry(doc, "ModDate", pdfedit::pdfDateNow());
        return pdfedit::SaveToStream(doc, out).ok ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void saveEngineDocument(pdfedit::TBrevane& engine, const std::string& outputPath) {
    vmutil::WriteOutputFile(outputPath, [&](std::ostream& out) {
        if (SaveDocumentToStream(engine, out) == 0 || !out)
            throw vmutil::OutputFileError(withPath(vmutil::kOutputWriteFailedText, outputPath), false);
    });
}

// Asks the consent when the opened document is signed; a refusal stops the command.
void checkSignatures(pdfedit::TBrevane& engine, const SignatureConsent& consent) {
    if (!consent) return;
    const std::vector<std::string> fields = pdfedit::SignedSignatureFields(engine.Document());
    if (!fields.empty() && !consent(fields)) throw SignedDocumentKept();
}

void refuseUnreplaceableTarget(const std::string& outputPath) {
    if (!vmutil::CanReplaceFile(outputPath))
        throw vmutil::OutputFileError(vmutil::kOutputExistsText, true);
}

// The engine of one PDF output, editing a copy of the bytes the document was opened from (the
// pages the patches come from were rendered from the same bytes; the file is not read again),
// set up for stamping: patch compression as asked, drawing in the page's own coordinates
// (bottom-left origin).
struct StampSession {
    explicit StampSession(const StampOptions& o) {
        if (!o.sourceBytes) throw std::invalid_argument("a PDF output needs the bytes of the open document");
        refuseUnwritableFolder(o.outputPath);
        OpenPdfInEngine(engine, *o.sourceBytes, o.sourcePath, o.password);
        checkSignatures(engine, o.signatureConsent);
        engine.Document().imageCompression = o.patchCompression;
        engine.SetDrawingOrigin(0);
    }
    // The page selected in the engine gets page `index`'s watermarks in the options' mode.
    void stamp(const StampOptions& o, int index) {
        if (o.mode == watermark::MarkMode::Overlay) {
            overlay.stampSelectedPage(o, index);
            return;
        }
        const std::vector<UserRect> drawn = stampSelectedPage(engine, o, index);
        if (o.mode == watermark::MarkMode::BurnIn) burnIn.burnSelectedPage(o, drawn);
    }
    pdfedit::TBrevane engine;
    OverlayStamper overlay{engine};
    BurnInStamper burnIn{engine};
};

// A mode without what it needs stops the command before anything is read or written.
void refuseUnavailableMode(const StampOptions& o) {
    if (o.mode == watermark::MarkMode::Overlay && !o.overlay)
        throw std::invalid_argument("an overlay output needs the overlay composer");
}

// Tells the progress; a callback that says not to go on cancels the command. The document is
// only written after the last page, so nothing of it exists yet.
void report(const StampOptions& o, int q, int n) {
    if (o.progress && !o.progress(q, n)) throw CommandCancelled();
}

} // namespace

std::vector<std::string> SaveWatermarkedPdf(const StampOptions& o) {
    const int n = o.pageCount;
    if (n <= 0 || o.keptPages.empty()) return {};
    refuseUnavailableMode(o);
    refuseUnreplaceableTarget(o.outputPath);
    StampSession session(o);
    pdfedit::TBrevane& engine = session.engine;
    report(o, 0, n);
    auto kept = [&](int q) {
        for (int k : o.keptPages)
            if (k == q) return true;
        return false;
    };
    for (int q = 1; q <= n; ++q) {
        report(o, q, n);
        const bool getsWatermarks = o.allPages || q == o.currentPage + 1;
        // A page that is deleted below gets nothing: its images would stay behind in shared resources.
        if (!getsWatermarks || !kept(q) || (!o.imageOn && !o.textOn)) continue;
        selectOrFail(engine, q, o.sourcePath);
        session.stamp(o, q - 1);
    }
    std::vector<std::int32_t> dropped;
    for (int q = 1; q <= n; ++q)
        if (!kept(q)) dropped.push_back(q);
    engine.DeletePages(dropped);
    if (o.beforeSave) o.beforeSave();
    saveEngineDocument(engine, o.outputPath);
    return engine.Document().Warnings();
}

std::vector<std::string> SaveCurrentPagePdf(const StampOptions& o) {
    const int n = o.pageCount;
    if (n <= 0) return {};
    refuseUnavailableMode(o);
    refuseUnreplaceableTarget(o.outputPath);
    StampSession session(o);
    pdfedit::TBrevane& engine = session.engine;
    const int c = o.currentPage;
    if (c < 0 || c >= engine.DocumentPageCount())
        throw OutputError("第" + std::to_string(c + 1) + "页无法在pdf文件中选中!" + kCrLf + o.sourcePath);
    engine.DeletePageRange(c + 2, n);
    const int remaining = engine.DocumentPageCount();
    if (remaining > 1) engine.DeletePageRange(1, remaining - 1);
    selectOrFail(engine, 1, o.sourcePath);
    if (o.imageOn || o.textOn) session.stamp(o, c);
    if (o.beforeSave) o.beforeSave();
    saveEngineDocument(engine, o.outputPath);
    return engine.Document().Warnings();
}

std::vector<std::string> ResavePdf(const std::string& path, const std::string& outputPath,
                                   const SignatureConsent& signatureConsent, const std::string& password) {
    std::string bytes;
    if (vmutil::ReadInputFile(path, bytes) != vmutil::ReadInputResult::riOk)
        throw OutputError(withPath(kEngineOpenFailedText, path));
    return ResavePdfBytes(bytes, path, outputPath, signatureConsent, password);
}

std::vector<std::string> ResavePdfBytes(const std::string& bytes, const std::string& path,
                                        const std::string& outputPath, const SignatureConsent& signatureConsent,
                                        const std::string& password) {
    const std::string target = outputPath.empty() ? path : outputPath;
    // In place the file is not "another file in the way" but the one to rewrite: a file that
    // may not be replaced is a write failure of that file.
    if (target == path && !vmutil::CanReplaceFile(target))
        throw vmutil::OutputFileError(withPath(vmutil::kOutputWriteFailedText, target), false);
    refuseUnreplaceableTarget(target);
    pdfedit::TBrevane engine;
    OpenPdfInEngine(engine, bytes, path, password);
    checkSignatures(engine, signatureConsent);
    saveEngineDocument(engine, target);
    return engine.Document().Warnings();
}

} // namespace output
