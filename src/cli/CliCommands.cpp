#include "CliCommands.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "BitmapOutput.h"
#include "Brevane.h"
#include "CliSettings.h"
#include "JsonLine.h"
#include "Language.h"
#include "FileOps.h"
#include "MergePdf.h"
#include "OutputFile.h"
#include "PageComposer.h"
#include "PageRange.h"
#include "PageRendering.h"
#include "PageWatermarks.h"
#include "DocumentInformation.h"
#include "MarkVariables.h"
#include "PlainPageCache.h"
#include "RecipientCopies.h"
#include "PdfDocument.h"
#include "PdfOutput.h"
#include "PageTree.h"
#include "PdfRenderer.h"
#include "SignatureFields.h"
#include "StandardStreams.h"
#include "TraceMarks.h"
#include "UtilPaths.h"

namespace cli {

namespace {

// A failed command: the message names the file and the cause.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The texts of the shared routines end with CR LF and the path; one line is shown here.
std::string oneLine(std::string text) {
    for (auto& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    std::string out;
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Checks the input file and explains why it cannot be used. Only a regular file is taken: a
// FIFO or a device named as input is refused before anything tries to read it.
void checkInputFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == EACCES) throw CommandError(path + ": " + vmutil::ReadInputProblem(vmutil::ReadInputResult::riUnreadable));
        throw CommandError(path + ": no such file");
    }
    if (S_ISDIR(st.st_mode)) throw CommandError(path + ": is a folder, not a PDF file");
    if (!S_ISREG(st.st_mode)) throw CommandError(path + ": " + vmutil::ReadInputProblem(vmutil::ReadInputResult::riNotRegular));
}

// The whole input file, read once per job. The engine's view of it, the renderer and the output
// all work on these bytes: the file is never read again, so one that changes meanwhile cannot
// give an output built from two versions of it.
PdfRenderer::SourceBytes readInputFile(const std::string& path) {
    checkInputFile(path);
    std::string bytes;
    const vmutil::ReadInputResult r = vmutil::ReadInputFile(path, bytes);
    if (r != vmutil::ReadInputResult::riOk) throw CommandError(path + ": " + vmutil::ReadInputProblem(r));
    return std::make_shared<const std::string>(std::move(bytes));
}

// Why the renderer side refused the input, naming the file. A password was given that the
// renderer refused: the password is wrong, also for a file that opens without one (the
// renderer is opened with the given password only).
std::string loadRefusal(const std::string& path, const std::string& password) {
    const std::string why = PdfRenderer::LastLoadProblem();
    if (PdfRenderer::FPDF_GetLastError() == PdfRenderer::FPDF_ERR_PASSWORD)
        return path + (password.empty() ? ": the PDF is protected by a password"
                                        : ": the password does not open the PDF");
    if (PdfRenderer::FPDF_GetLastError() == PdfRenderer::FPDF_ERR_FORMAT && why.find("engine") != std::string::npos)
        return path + ": not a readable PDF file";
    return path + ": " + (why.empty() ? std::string("the PDF cannot be rendered") : why);
}

long long fileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<long long>(size);
}

// The file as the editing engine reads it: whether it opens, why not, and what it repaired.
struct EngineView {
    std::unique_ptr<pdfedit::TBrevane> engine = std::make_unique<pdfedit::TBrevane>();
    bool opened = false;
    std::string reason;                  // why it does not open
    std::string refusal;                 // the same, naming the file
    std::vector<std::string> repairs;
};

EngineView openInEngine(const std::string& bytes, const std::string& path, const std::string& password) {
    EngineView v;
    v.opened = v.engine->OpenFromData(bytes, password) != 0;
    if (v.opened) {
        v.repairs = v.engine->Document().Warnings();
    } else if (v.engine->LastErrorCode() == pdfedit::TBrevane::kErrorPassword) {
        v.reason = password.empty() ? "the PDF is protected by a password (give it with --password-file)"
                                    : "the password does not open the PDF";
    } else {
        v.reason = "not a readable PDF file";
    }
    if (!v.opened) v.refusal = path + ": " + v.reason;
    return v;
}

// The input opened in the renderer from the job's bytes, closed at the end of the command.
class RenderedDocument {
public:
    RenderedDocument(const PdfRenderer::SourceBytes& bytes, const std::string& path, const std::string& password,
                     const EngineView& engine) {
        document_ = PdfRenderer::FPDF_LoadMemDocument(bytes, password);
        if (document_ == 0) throw CommandError(!engine.opened ? engine.refusal : loadRefusal(path, password));
        pageCount_ = PdfRenderer::FPDF_GetPageCount(document_);
        if (pageCount_ <= 0) throw CommandError(path + ": the PDF has no pages");
    }
    ~RenderedDocument() {
        if (document_) PdfRenderer::FPDF_CloseDocument(document_);
    }
    RenderedDocument(const RenderedDocument&) = delete;
    RenderedDocument& operator=(const RenderedDocument&) = delete;
    PdfRenderer::FPDF_DOCUMENT handle() const { return document_; }
    int pageCount() const { return pageCount_; }

private:
    PdfRenderer::FPDF_DOCUMENT document_ = 0;
    int pageCount_ = 0;
};

void checkPage(int page, int pageCount, const std::string& path) {
    if (page < 1 || page > pageCount)
        throw CommandError(path + ": page " + std::to_string(page) + " is out of range (the PDF has " +
                           std::to_string(pageCount) + " page" + (pageCount == 1 ? "" : "s") + ")");
}

// A signed input is written only with --allow-breaking-signature: the change makes every
// signature in it invalid.
output::SignatureConsent signatureConsent(const Arguments& a, const std::string& input) {
    return [allow = a.allowBreakingSignature, input](const std::vector<std::string>& fields) {
        if (allow) return true;
        std::string names;
        for (const std::string& f : fields) names += (names.empty() ? "" : ", ") + f;
        throw CommandError(input + ": the PDF is digitally signed (" + names +
                           "); writing it would make the signature invalid (use --allow-breaking-signature "
                           "to write it anyway)");
    };
}

std::vector<int> allPagesOf(int pageCount) {
    std::vector<int> pages(static_cast<size_t>(pageCount));
    for (int p = 1; p <= pageCount; ++p) pages[static_cast<size_t>(p - 1)] = p;
    return pages;
}

// "NAME: page q/N" on stderr while it is a terminal (and not -q). A process that handles one
// file of several tells the batch "q N" lines through the descriptor it was given instead.
output::ProgressFn terminalProgress(const Arguments& a, const std::string& name, std::ostream& err) {
    if (a.quiet) return {};
    if (const char* fdText = std::getenv("VELLUMARK_PROGRESS_FD")) {
        const int fd = std::atoi(fdText);
        if (fd > 2)
            return [fd](int q, int n) {
                const std::string line = std::to_string(q) + " " + std::to_string(n) + "\n";
                (void)!::write(fd, line.data(), line.size());
                return true;
            };
    }
    if (!::isatty(STDERR_FILENO)) return {};
    return [&err, name](int q, int n) {
        if (q <= 0) return true;
        err << "\r" << name << ": page " << q << "/" << n << std::flush;
        if (q == n) err << "\n";
        return true;
    };
}

// One run of a verb on one file: the paths it works with and what it found.
struct Job {
    const Arguments& a;
    std::string shown;       // the input as the user named it
    std::string input;       // the file read (a temporary copy for standard input)
    std::string password;
    std::string output;      // the file written (a temporary file for standard output)
    FileResult& result;
    std::ostream& err;
    output::ProgressFn progress = {};   // unset: the terminal's progress line
    PlainPageCache* plainPages = nullptr;   // pages rendered once for many copies
    std::optional<std::uint64_t> traceCode = {};   // a recipient's copy: the code its marks carry
    std::shared_ptr<TraceMarking> traceMarking = {};
};

int countStamped(const std::vector<int>& stamped, const std::vector<int>& kept, bool anyWatermark) {
    if (!anyWatermark) return 0;
    int n = 0;
    for (int p : stamped)
        if (std::binary_search(kept.begin(), kept.end(), p)) ++n;
    return n;
}

// The settings with what the text's variables stand for in this file (saved now), and a line
// on the error stream naming the variables the text holds that are none.
watermark::WatermarkSettings withMarkDocument(const watermark::WatermarkSettings& settings, const Job& j,
                                              const std::string& bytes, int pageCount) {
    watermark::WatermarkSettings s = settings;
    if (!s.text.enabled || !watermark::HasMarkVariables(s.text.text)) return s;
    const std::string name = j.shown == "-" ? std::string("stdin") : j.shown;
    s.document = std::make_shared<const watermark::MarkDocument>(output::ReadMarkDocument(
        bytes, j.password, name, pageCount, watermark::NeedsDocumentInformation(s.text.text), QDateTime::currentDateTime()));
    const QStringList unknown = watermark::ExpandMarkVariables(s.text.text, *s.document, 0).unknownNames;
    if (!unknown.isEmpty() && !j.a.quiet)
        j.err << j.shown << ": unknown variable " << unknown.join(QStringLiteral(", ")).toStdString()
              << " left as typed (known: {page} {pages} {label} {date} {time} {file} {title} {author})\n";
    return s;
}

void stampPages(Job& j, const ResolvedSettings& resolved, const PageWatermarks& watermarks,
                const PdfRenderer::SourceBytes& source, const RenderedDocument& doc, bool onePage);

void runStamp(Job& j, bool onePage) {
    const Arguments& a = j.a;
    const WatermarkOptions options = WithSettingsFileExtras(a.watermark);
    const ResolvedSettings resolved = ResolveWatermarkSettings(options);
    j.result.extraJson = "," + JsonString("mode") + ":" + JsonString(watermark::MarkModeName(resolved.mode));
    const PdfRenderer::SourceBytes source = readInputFile(j.input);
    const EngineView engine = openInEngine(*source, j.input, j.password);
    j.result.repairs = engine.repairs;
    if (!engine.opened) throw CommandError(engine.refusal);
    RenderedDocument doc(source, j.input, j.password, engine);
    const PageWatermarks watermarks(options, withMarkDocument(resolved.settings, j, *source, doc.pageCount()));
    stampPages(j, resolved, watermarks, source, doc, onePage);
}

// Writes j.output: the source with `watermarks` on the pages the options choose, the pages
// --keep keeps. The output replaces its target only when it is whole.
void stampPages(Job& j, const ResolvedSettings& resolved, const PageWatermarks& watermarks,
                const PdfRenderer::SourceBytes& source, const RenderedDocument& doc, bool onePage) {
    const Arguments& a = j.a;
    const int n = doc.pageCount();
    std::vector<int> stamped;
    if (onePage) {
        checkPage(*a.page, n, j.shown);
        stamped = {*a.page};
    } else if (a.pages) {
        stamped = ParsePageRange("--pages", *a.pages, n);
    } else if (a.allPages || (!a.page && resolved.allPagesByDefault)) {
        stamped = allPagesOf(n);
    } else {
        checkPage(a.page.value_or(1), n, j.shown);
        stamped = {a.page.value_or(1)};
    }
    const std::vector<int> kept = a.keep && !onePage ? ParsePageRange("--keep", *a.keep, n) : allPagesOf(n);

    output::StampOptions o;
    o.sourcePath = QFileInfo(QString::fromStdString(j.input)).absoluteFilePath().toStdString();
    o.sourceBytes = source;
    o.outputPath = j.output;
    o.password = j.password;
    o.pageCount = n;
    o.imageOn = resolved.settings.image.enabled;
    o.textOn = resolved.settings.text.enabled;
    o.ppi = a.watermark.ppi;
    o.keptPages = kept;
    // One page or every page go the window's way; any other set stamps every page it holds.
    o.allPages = stamped.size() != 1;
    o.currentPage = stamped.front() - 1;
    const std::set<int> stampedSet(stamped.begin(), stamped.end());
    const PdfRenderer::FPDF_DOCUMENT handle = doc.handle();
    const int ppi = o.ppi;
    const int patchScale = resolved.patchScale;
    o.mode = resolved.mode;
    if (o.mode == watermark::MarkMode::Overlay) {
        const output::OverlayComposer marks = output::MakeOverlayComposer(
            [&watermarks, handle](int index) { return watermarks.ForPage(handle, index); }, patchScale);
        o.overlay = [&stampedSet, marks](int index, int width, int height) {
            if (!stampedSet.count(index + 1)) return output::OverlayPage{};  // no marks: nothing drawn
            return marks(index, width, height);
        };
    }
    PlainPageCache* plainPages = patchScale == 1 ? j.plainPages : nullptr;
    o.compose = [&watermarks, &stampedSet, handle, ppi, patchScale, plainPages](int index) {
        if (!stampedSet.count(index + 1)) return output::ComposedPage{};  // no watermark rectangles: nothing drawn
        if (plainPages)
            if (const auto plain = plainPages->Page(index))
                return output::ComposeOverPlainPage(*plain, ppi, watermarks.ForPage(handle, index));
        return output::ComposeRenderedPage(handle, index, ppi, watermarks.ForPage(handle, index), patchScale);
    };
    if (j.traceCode) {
        MarkPicturesWithTraceCode(o, *j.traceCode, j.traceMarking);
        // A copy none of whose pictures can carry the code is refused before it is written, so
        // a file of that name from an earlier run stays as it was.
        o.beforeSave = [marking = j.traceMarking] { RequireTraceCarried(*marking); };
    }
    o.progress = j.progress ? j.progress : terminalProgress(a, j.shown, j.err);
    o.signatureConsent = signatureConsent(a, j.shown);
    // Burn-in: a font whose glyphs cannot be measured keeps its text under the marks (clipped).
    std::vector<std::string> keptTextFonts;
    o.burnInNote = [&](const std::string& font) {
        keptTextFonts.push_back(font);
        j.err << "vellumark: " << j.shown << ": burn-in: the glyphs of font " << font
              << " cannot be measured; its text stays under the marks, clipped\n";
    };
    // The save reads objects as it reaches them: its list holds the repairs found at open too.
    j.result.repairs = onePage ? output::SaveCurrentPagePdf(o) : output::SaveWatermarkedPdf(o);

    j.result.pages = onePage ? 1 : static_cast<long long>(kept.size());
    j.result.stampedPages = countStamped(stamped, onePage ? stamped : kept, o.imageOn || o.textOn);
    j.result.bytes = fileSize(j.output);
    if (o.mode == watermark::MarkMode::BurnIn) {
        JsonLine fonts;
        fonts.texts("unmeasured_fonts", keptTextFonts);
        const std::string members = fonts.str();   // {"unmeasured_fonts":[...]}
        j.result.extraJson += "," + members.substr(1, members.size() - 2);
    }
}

void runBitmaps(Job& j) {
    const Arguments& a = j.a;
    const WatermarkOptions options = WithSettingsFileExtras(a.watermark);
    const ResolvedSettings resolved = ResolveWatermarkSettings(options);
    const PdfRenderer::SourceBytes source = readInputFile(j.input);
    const EngineView engine = openInEngine(*source, j.input, j.password);
    j.result.repairs = engine.repairs;
    RenderedDocument doc(source, j.input, j.password, engine);
    const int n = doc.pageCount();
    const PageWatermarks watermarks(options, withMarkDocument(resolved.settings, j, *source, n));
    const bool anyWatermark = resolved.settings.image.enabled || resolved.settings.text.enabled;
    const int current = a.page.value_or(1);
    if (!a.pages) checkPage(current, n, j.shown);

    if (!a.folder && !a.outputDir) {
        watermark::WatermarkSettings settings = watermarks.ForPage(doc.handle(), current - 1);
        output::BitmapPageSource source;
        source.document = doc.handle();
        source.pageCount = n;
        source.ppi = a.watermark.ppi;
        output::SaveCurrentPageBitmap(source, current - 1, settings, j.output);
        j.result.pages = 1;
        j.result.stampedPages = anyWatermark ? 1 : 0;
        j.result.bytes = fileSize(j.output);
        return;
    }
    const QFileInfo folder(QString::fromStdString(j.output));
    if (!folder.isDir()) throw CommandError(j.output + ": no such folder");
    std::vector<int> stamped;
    if (a.pages) stamped = ParsePageRange("--pages", *a.pages, n);
    else if (a.allPages || (a.watermark.settingsFile && resolved.allPagesByDefault)) stamped = allPagesOf(n);
    else stamped = {current};
    const std::vector<int> kept = a.keep ? ParsePageRange("--keep", *a.keep, n) : allPagesOf(n);
    const std::string base =
        (j.shown == "-" ? std::string("stdin") : vmutil::FileBaseName(j.shown)) + a.suffix.value_or("");
    const std::string dir = folder.absoluteFilePath().toStdString();
    auto progress = terminalProgress(a, j.shown, j.err);
    // All or nothing: every page is staged under a temporary name and the pages replace their
    // files together at the end, so a failure or a kill leaves the folder as it was.
    vmutil::OutputFileBatch files;
    std::vector<std::string> paths;
    long long bytes = 0;
    for (size_t k = 0; k < kept.size(); ++k) {
        const int page = kept[k];
        if (progress) progress(static_cast<int>(k + 1), static_cast<int>(kept.size()));
        const imaging::Bitmap bitmap =
            std::binary_search(stamped.begin(), stamped.end(), page)
                ? watermark::RenderWatermarkedPage(doc.handle(), page - 1, a.watermark.ppi,
                                                   watermarks.ForPage(doc.handle(), page - 1))
                : watermark::RenderPlainPage(doc.handle(), page - 1, a.watermark.ppi);
        const std::string path = output::BitmapFileName(dir, base, page);
        files.write(path, [&](std::ostream& out) { output::WriteBitmapStream(out, bitmap); });
        paths.push_back(path);
    }
    files.publish();
    for (const std::string& path : paths) bytes += fileSize(path);
    j.result.pages = static_cast<long long>(kept.size());
    j.result.stampedPages = countStamped(stamped, kept, anyWatermark);
    j.result.bytes = bytes;
}

void runResave(Job& j) {
    const PdfRenderer::SourceBytes source = readInputFile(j.input);
    const EngineView engine = openInEngine(*source, j.input, j.password);
    j.result.repairs = engine.repairs;
    if (!engine.opened)
        throw CommandError(vmutil::TranslateMessage(std::string(output::kEngineOpenFailedText)) + " " + j.input + " (" + engine.reason + ")");
    // A document without a page is no PDF a reader can show: nothing is written.
    if (engine.engine->DocumentPageCount() <= 0)
        throw CommandError(j.input + ": the PDF has no pages (none found in its page tree); nothing was written");
    // Objects are read as the writer reaches them: the repairs found then count too.
    j.result.repairs = output::ResavePdfBytes(*source, j.input, j.output, signatureConsent(j.a, j.shown), j.password);
    j.result.pages = engine.opened ? engine.engine->DocumentPageCount() : 0;
    j.result.bytes = fileSize(j.output);
}

std::string formatNumber(double v) {
    std::ostringstream s;
    s.precision(10);
    s << (std::abs(v) < 1e-9 ? 0.0 : v);
    return s.str();
}

std::string boxText(const double b[4]) {
    return "[" + formatNumber(b[0]) + " " + formatNumber(b[1]) + " " + formatNumber(b[2]) + " " +
           formatNumber(b[3]) + "]";
}

// The encryption as the trailer's /Encrypt dictionary states it, e.g. "AES-128 (V4 R4)".
std::string EncryptionDescription(pdfedit::TPDFDocument& document) {
    if (!document.IsEncrypted() || !document.Trailer()) return "none";
    pdfedit::TPDFDictionary* encrypt = document.Trailer()->GetDictionary("Encrypt");
    if (!encrypt) return "none";
    const int v = encrypt->GetInteger("V", 0);
    const int r = encrypt->GetInteger("R", 0);
    std::string cipher;
    if (v >= 5) {
        cipher = "AES-256";
    } else if (v == 4) {
        std::string method;
        if (pdfedit::TPDFDictionary* filters = encrypt->GetDictionary("CF")) {
            const std::string name(encrypt->GetNameValue("StmF"));
            if (pdfedit::TPDFDictionary* f = filters->GetDictionary(name.empty() ? "StdCF" : name))
                method = std::string(f->GetNameValue("CFM"));
        }
        cipher = method == "AESV2" ? "AES-128" : method == "V2" ? "RC4-128" : method.empty() ? "V4" : method;
    } else {
        const int bits = v == 1 ? 40 : encrypt->GetInteger("Length", 40);
        cipher = "RC4-" + std::to_string(bits);
    }
    return cipher + " (V" + std::to_string(v) + " R" + std::to_string(r) + ")";
}

QJsonArray boxJson(const double b[4]) { return QJsonArray{b[0], b[1], b[2], b[3]}; }

// One page as the editing engine reads it: displayed size (the visible box, turned by /Rotate),
// the boxes and the rotation.
void describeEnginePage(const pdfedit::TPageGeometry& g, bool displayed, QJsonObject& page, std::ostream& text) {
    if (displayed) {
        page["displayed"] = QJsonArray{g.DisplayWidth(), g.DisplayHeight()};
        text << " displayed " << formatNumber(g.DisplayWidth()) << " x " << formatNumber(g.DisplayHeight());
    }
    page["mediaBox"] = boxJson(g.mediaBox);
    page["cropBox"] = boxJson(g.cropBox);
    page["rotate"] = g.quarterTurns * 90;
    text << " MediaBox " << boxText(g.mediaBox) << " CropBox " << boxText(g.cropBox) << " Rotate "
         << g.quarterTurns * 90;
}

// The file as the editing engine reads it; with --renderer also the page count and displayed
// sizes the renderer reports (which needs the GUI application the caller started).
void runInfo(Job& j, std::ostream& out) {
    const PdfRenderer::SourceBytes source = readInputFile(j.input);
    EngineView view = openInEngine(*source, j.input, j.password);
    j.result.repairs = view.repairs;
    if (!view.opened) throw CommandError(view.refusal);
    pdfedit::TBrevane& engine = *view.engine;
    pdfedit::TPDFDocument& document = engine.Document();
    const int pages = engine.DocumentPageCount();
    const std::string encryption = EncryptionDescription(document);
    const std::vector<std::string> signatures = pdfedit::SignedSignatureFields(document);

    const bool withRenderer = j.a.renderer;
    PdfRenderer::FPDF_DOCUMENT rendered = withRenderer ? PdfRenderer::FPDF_LoadMemDocument(source, j.password) : 0;
    const int renderedPages = rendered ? PdfRenderer::FPDF_GetPageCount(rendered) : 0;

    QJsonArray pageList;
    std::ostringstream text;
    text << "file: " << j.shown << "\n"
         << "version: " << document.version << "\n"
         << "encryption: " << encryption << "\n";
    QJsonArray signatureList;
    text << "signatures:";
    if (signatures.empty()) text << " none";
    for (size_t i = 0; i < signatures.size(); ++i) {
        text << (i == 0 ? " " : ", ") << signatures[i];
        signatureList.append(QString::fromStdString(signatures[i]));
    }
    text << "\n"
         << "pages: " << pages << "\n";
    if (withRenderer) {
        if (!rendered) text << "renderer: cannot open the file (" << PdfRenderer::LastLoadProblem() << ")\n";
        else if (const std::string note = PdfRenderer::RepairNote(rendered); !note.empty())
            text << "renderer: reads a repaired copy (" << oneLine(note.substr(0, note.find('\n'))) << ")\n";
        else if (renderedPages != pages) text << "renderer pages: " << renderedPages << "\n";
    }
    // The pages listed: those the renderer shows (the pages found in the tree: a /Count may
    // claim far more); without the renderer, the engine's pages up to the first it cannot find.
    pdfedit::TPDFPageTree& tree = document.PageTree();
    const int listed = rendered ? renderedPages : pages;
    for (int p = 1; p <= listed; ++p) {
        pdfedit::TPDFDictionary* pageDict = p <= pages ? tree.FindPage(p) : nullptr;
        if (!rendered && !pageDict) break;
        QJsonObject page{{"page", p}};
        text << "page " << p << ":";
        if (rendered) {
            const PdfRenderer::FPDF_PAGE handle = PdfRenderer::FPDF_LoadPage(rendered, p - 1);
            const double w = PdfRenderer::FPDF_GetPageWidth(handle), h = PdfRenderer::FPDF_GetPageHeight(handle);
            PdfRenderer::FPDF_ClosePage(handle);
            page["displayed"] = QJsonArray{w, h};
            text << " displayed " << formatNumber(w) << " x " << formatNumber(h);
        }
        if (pageDict) describeEnginePage(pdfedit::PageGeometryOf(pageDict), !rendered, page, text);
        text << "\n";
        pageList.append(page);
    }
    if (rendered) PdfRenderer::FPDF_CloseDocument(rendered);

    j.result.pages = pages;
    j.result.bytes = static_cast<long long>(source->size());
    const std::string list = QJsonDocument(pageList).toJson(QJsonDocument::Compact).toStdString();
    j.result.extraJson = "," + JsonString("file") + ":" + JsonString(j.shown) + "," + JsonString("version") + ":" +
                         JsonString(document.version) + "," + JsonString("encryption") + ":" + JsonString(encryption) +
                         "," + JsonString("signatures") + ":" +
                         QJsonDocument(signatureList).toJson(QJsonDocument::Compact).toStdString() +
                         (withRenderer ? "," + JsonString("renderedPages") + ":" + std::to_string(renderedPages) : "") +
                         "," + JsonString("pageList") + ":" + list;
    if (!j.a.json) WriteStandardOutput(out, text.str());
}

std::string extensionFor(const std::string& verb) { return verb == "bmp" ? ".bmp" : ".pdf"; }

// The message of a failed command on one line, naming the file.
std::string failureText(const std::exception& e, const std::string& input) {
    std::string message = oneLine(vmutil::TranslateMessage(std::string(e.what())));
    if (message.find(input) == std::string::npos) message = input + ": " + message;
    return message;
}

} // namespace

struct StampSession::Impl {
    const Arguments& a;
    std::string input;
    std::string password;
    WatermarkOptions options;
    ResolvedSettings resolved;
    PdfRenderer::SourceBytes source;
    EngineView engine;
    std::unique_ptr<RenderedDocument> doc;
    std::ostream& err;
    std::unique_ptr<PlainPageCache> plainPages;
    // What the text's variables stand for in the source, read for the first copy that needs it.
    std::shared_ptr<const watermark::MarkDocument> markDocument;
};

StampSession::StampSession(const Arguments& a, const std::string& input, std::ostream& err) {
    const WatermarkOptions options = WithSettingsFileExtras(a.watermark);
    const ResolvedSettings resolved = ResolveWatermarkSettings(options);
    const std::string password = ResolvePassword(a);
    PdfRenderer::SourceBytes source = readInputFile(input);
    EngineView engine = openInEngine(*source, input, password);
    if (!engine.opened) throw CommandError(engine.refusal);
    auto doc = std::make_unique<RenderedDocument>(source, input, password, engine);
    impl_.reset(new Impl{a, input, password, options, resolved, std::move(source), std::move(engine), std::move(doc), err,
                         nullptr, nullptr});
    impl_->plainPages = std::make_unique<PlainPageCache>(impl_->doc->handle(), a.watermark.ppi);
}

StampSession::~StampSession() = default;

const watermark::WatermarkSettings& StampSession::settings() const { return impl_->resolved.settings; }
watermark::MarkMode StampSession::mode() const { return impl_->resolved.mode; }
const std::string& StampSession::sourceBytes() const { return *impl_->source; }
const std::vector<std::string>& StampSession::repairs() const { return impl_->engine.repairs; }

FileResult StampSession::Stamp(const watermark::WatermarkSettings& settings, const std::string& outputPath,
                               const std::function<bool(int, int)>& progress, std::optional<std::uint64_t> traceCode) {
    FileResult result;
    result.input = impl_->input;
    result.output = outputPath;
    Job j{impl_->a, impl_->input, impl_->input, impl_->password, outputPath, result, impl_->err,
          progress ? output::ProgressFn(progress) : output::ProgressFn([](int, int) { return true; }),
          impl_->plainPages.get()};
    if (traceCode) {
        j.traceCode = traceCode;
        j.traceMarking = std::make_shared<TraceMarking>();
    }
    try {
        watermark::WatermarkSettings marked = settings;
        if (marked.text.enabled && watermark::HasMarkVariables(marked.text.text)) {
            if (!impl_->markDocument) {
                // The caller told the text's unknown names once, for every copy.
                Arguments quiet = impl_->a;
                quiet.quiet = true;
                FileResult unused;
                const Job once{quiet, impl_->input, impl_->input, impl_->password, outputPath, unused, impl_->err};
                impl_->markDocument = withMarkDocument(marked, once, *impl_->source, impl_->doc->pageCount()).document;
            }
            auto document = std::make_shared<watermark::MarkDocument>(*impl_->markDocument);
            document->saved = QDateTime::currentDateTime();   // each copy's own time of saving
            marked.document = std::move(document);
        }
        const PageWatermarks watermarks(impl_->options, marked);
        stampPages(j, impl_->resolved, watermarks, impl_->source, *impl_->doc, false);
    } catch (const output::CommandCancelled&) {
        throw;
    } catch (const std::exception& e) {
        result.error = failureText(e, impl_->input);
        result.output.reset();
    }
    return result;
}

std::string OutputNameFor(const Arguments& a, const std::string& input, const std::string& folder) {
    std::string dir = folder;
    if (dir.empty() && a.outputDir) dir = *a.outputDir;
    if (a.verb == "bmp") return dir.empty() ? vmutil::FileFolder(input) : dir;
    if (a.verb == "resave" && !a.outputDir && !a.suffix) return input;
    std::string suffix;
    if (a.suffix) suffix = *a.suffix;
    else if (a.verb == "stamp") suffix = "_watermarked";
    else if (a.verb == "page") suffix = "_page" + std::to_string(a.page.value_or(1));
    const std::string base = input == "-" ? std::string("stdin") : vmutil::FileBaseName(input);
    if (dir.empty()) dir = input == "-" ? std::string() : vmutil::FileFolder(input);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + base + suffix + extensionFor(a.verb);
}

std::string NameForMessage(const std::string& name) {
    std::string shown;
    char buffer[8];
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') shown += "\\n";
        else if (c == '\r') shown += "\\r";
        else if (c == '\t') shown += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            shown += buffer;
        } else {
            shown += ch;
        }
    }
    return shown;
}

std::string JsonResult(const FileResult& r) {
    JsonLine line;
    line.text("input", r.input)
        .text("output", r.output)
        .number("pages", r.pages)
        .number("stamped_pages", r.stampedPages)
        .number("bytes", r.bytes)
        .texts("repairs", r.repairs)
        .text("error", r.error);
    std::string json = line.str();
    if (!r.extraJson.empty()) json.insert(json.size() - 1, r.extraJson);
    return json;
}

// Merges the operands into -o; "file k/n page i/m" on stderr while it is a terminal (and not
// -q). A failure is one line naming the file concerned. Signed inputs are refused (the merged
// file keeps no signature) unless --allow-breaking-signature is given.
int RunMerge(const Arguments& a, std::ostream& err) {
    merge::MergeProgress progress;
    if (!a.quiet && ::isatty(STDERR_FILENO))
        progress = [&err](const merge::MergeStep& s) {
            if (s.page > 0) err << "\rfile " << s.file << "/" << s.files << " page " << s.page << "/" << s.pages << std::flush;
            return true;
        };
    merge::MergeSignatureConsent consent;
    if (!a.allowBreakingSignature)
        consent = [&err](const std::vector<merge::SignedInput>& signedInputs) {
            for (const merge::SignedInput& s : signedInputs) {
                std::string names;
                for (const std::string& f : s.fields) names += (names.empty() ? "" : ", ") + f;
                err << "vellumark: " << NameForMessage(s.path) << ": the PDF is digitally signed (" << names
                    << "); the merged file would keep no valid signature (use --allow-breaking-signature "
                       "to merge it anyway)\n";
            }
            return false;
        };
    std::vector<merge::MergeRepair> repairs;
    auto reportRepairs = [&] {
        for (const merge::MergeRepair& r : repairs)
            err << "vellumark: " << NameForMessage(r.path) << ": repaired: " << oneLine(r.what) << "\n";
    };
    try {
        merge::MergePdfFiles(a.operands, *a.output, progress, consent, &repairs);
    } catch (const merge::MergeError& e) {
        if (progress) err << "\n";
        reportRepairs();
        if (e.failure() != merge::MergeFailure::SignedKept) {
            std::string message = vmutil::TranslateMessage(e.message());
            if (e.failure() == merge::MergeFailure::WriteFailed)
                if (const std::string why = vmutil::OutputWriteProblem(); !why.empty()) message += " (" + why + ")";
            err << "vellumark: " << NameForMessage(e.path()) << ": " << oneLine(message) << "\n";
        }
        return 1;
    }
    if (progress) err << "\n";
    reportRepairs();
    return !repairs.empty() && !a.warningExit0 ? 3 : 0;
}

bool NeedsRenderer(const Arguments& a) {
    return a.verb == "stamp" || a.verb == "page" || a.verb == "bmp" || (a.verb == "info" && a.renderer);
}

int RunCommand(const Arguments& a, std::ostream& out, std::ostream& err) {
    if (a.operands.size() != 1) throw UsageError(a.verb + " takes one input file here");
    // A closed standard output is a write error reported below, never a signal that skips the
    // clean-up; an interrupted run removes its scratch folder.
    InstallExitSignalHandlers();
    if (a.recipients) return RunRecipientCopies(a, out, err);
    FileResult result;
    result.input = a.operands[0];
    const std::string password = ResolvePassword(a);
    std::unique_ptr<ScratchDir> scratch;
    auto scratchDir = [&]() -> const std::string& {
        if (!scratch) scratch = std::make_unique<ScratchDir>();
        return scratch->path();
    };
    const bool toStdout = a.output && *a.output == "-";
    if (result.input == "-" && a.verb == "resave" && !a.output && !a.outputDir && !a.suffix)
        throw UsageError("resave of standard input needs -o OUT (or -o - for standard output)");
    Job j{a, result.input, result.input, password, {}, result, err};
    std::string tempInput, tempOutput;
    try {
        if (result.input == "-") {
            tempInput = scratchDir() + "/stdin.pdf";
            SaveStandardInput(tempInput);
            j.input = tempInput;
        } else if (!IsValidUtf8(result.input)) {
            // The renderer takes file names as UTF-8 text: a name in another encoding is read
            // through a hard link (or, across file systems, a copy) with a plain name.
            checkInputFile(result.input);
            tempInput = scratchDir() + "/input.pdf";
            std::error_code linkError;
            std::filesystem::create_hard_link(result.input, tempInput, linkError);
            if (linkError) std::filesystem::copy_file(result.input, tempInput);
            j.input = tempInput;
        }
        if (a.verb != "info") {
            if (toStdout) {
                tempOutput = scratchDir() + "/output" + extensionFor(a.verb);
                j.output = tempOutput;
            } else if (a.output) {
                j.output = *a.output;
            } else if (a.verb == "bmp" && a.folder) {
                j.output = *a.folder;
            } else {
                j.output = OutputNameFor(a, result.input, {});
                if (a.outputDir) std::filesystem::create_directories(*a.outputDir);
            }
            result.output = toStdout ? std::string("-") : j.output;
        }
        if (a.verb == "stamp") runStamp(j, false);
        else if (a.verb == "page") runStamp(j, true);
        else if (a.verb == "bmp") runBitmaps(j);
        else if (a.verb == "resave") runResave(j);
        else if (a.verb == "info") runInfo(j, out);
        else throw UsageError("unknown command '" + a.verb + "'");
        if (toStdout) CopyToStandardOutput(tempOutput);
    } catch (const UsageError& e) {
        // A range this file's pages do not fit is still bad usage; the message names the file.
        const std::string message = NameForMessage(result.input) + ": " + e.what();
        if (a.json) {
            result.error = message;
            result.output.reset();
            WriteStandardOutput(out, JsonResult(result) + "\n");
        }
        throw UsageError(message);
    } catch (const std::exception& e) {
        // The file names in the message shown as names (a newline in one stays on the line);
        // the line breaks of the shared routines' texts become spaces.
        const std::string shown = NameForMessage(result.input);
        std::string message = vmutil::TranslateMessage(std::string(e.what()));
        if (!tempInput.empty()) message = replaceAll(message, tempInput, shown);
        if (!tempOutput.empty()) message = replaceAll(message, tempOutput, "-");
        if (result.input != shown && result.input != "-") message = replaceAll(message, result.input, shown);
        if (!j.output.empty() && j.output != tempOutput && NameForMessage(j.output) != j.output)
            message = replaceAll(message, j.output, NameForMessage(j.output));
        message = oneLine(message);
        // A failed write says why (a full disk, a read-only file system, a file-size limit).
        if (const auto* write = dynamic_cast<const vmutil::OutputFileError*>(&e); write && !write->refused())
            if (const std::string why = vmutil::OutputWriteProblem(); !why.empty()) message += " (" + why + ")";
        if (message.find(shown) == std::string::npos) message = shown + ": " + message;
        result.error = message;
        result.output.reset();
    }
    for (const std::string& repair : result.repairs)
        err << "vellumark: " << NameForMessage(result.input) << ": repaired: " << oneLine(repair) << "\n";
    if (result.error) err << "vellumark: " << *result.error << "\n";
    if (a.json) WriteStandardOutput(out, JsonResult(result) + "\n");
    if (!FlushStandardOutput(out, err)) return 1;
    if (result.error) return 1;
    return !result.repairs.empty() && !a.warningExit0 ? 3 : 0;
}

} // namespace cli
