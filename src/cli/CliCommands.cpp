#include "CliCommands.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "BitmapOutput.h"
#include "Brevane.h"
#include "CliSettings.h"
#include "OutputFile.h"
#include "PageComposer.h"
#include "PdfDocument.h"
#include "PdfOutput.h"
#include "PdfRenderer.h"
#include "SignatureFields.h"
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
    return out;
}

// Checks the input file and explains why it cannot be used.
void checkInputFile(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists()) throw CommandError(path + ": no such file");
    if (info.isDir()) throw CommandError(path + ": is a folder, not a PDF file");
    std::ifstream probe(path, std::ios::binary);
    if (!probe) throw CommandError(path + ": cannot be read (permission denied?)");
}

// Why the engine refuses a file: a password it does not know, or not a readable PDF.
std::string engineRefusal(const std::string& path) {
    pdfedit::TBrevane engine;
    std::ifstream in(path, std::ios::binary);
    if (engine.OpenFromStream(in, "") != 0) return {};
    if (engine.LastErrorCode() == pdfedit::TBrevane::kErrorPassword)
        return path + ": the PDF is protected by a password";
    return path + ": not a readable PDF file";
}

// The input opened in the renderer, closed at the end of the command.
class RenderedDocument {
public:
    explicit RenderedDocument(const std::string& path) {
        checkInputFile(path);
        document_ = PdfRenderer::FPDF_LoadDocument(path, "");
        if (document_ == 0) {
            const std::string why = engineRefusal(path);
            throw CommandError(why.empty() ? path + ": the PDF cannot be rendered" : why);
        }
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

// "page q/N" on stderr while it is a terminal.
output::ProgressFn terminalProgress(std::ostream& err) {
    if (!::isatty(STDERR_FILENO)) return {};
    return [&err](int q, int n) {
        if (q <= 0) return;
        err << "\rpage " << q << "/" << n << std::flush;
        if (q == n) err << "\n";
    };
}

int runStamp(const Arguments& a, bool onePage, std::ostream& err) {
    const std::string input = a.operands[0];
    const ResolvedSettings resolved = ResolveWatermarkSettings(a.watermark);
    RenderedDocument doc(input);
    output::StampOptions o;
    o.sourcePath = QFileInfo(QString::fromStdString(input)).absoluteFilePath().toStdString();
    o.outputPath = *a.output;
    o.pageCount = doc.pageCount();
    const int current = a.page.value_or(1);
    checkPage(current, doc.pageCount(), input);
    o.currentPage = current - 1;
    o.allPages = a.allPages || (!a.page && resolved.allPagesByDefault);
    o.imageOn = resolved.settings.image.enabled;
    o.textOn = resolved.settings.text.enabled;
    o.ppi = a.watermark.ppi;
    if (a.keep) {
        o.keptPages = ParsePageList(*a.keep, doc.pageCount());
    } else {
        for (int p = 1; p <= doc.pageCount(); ++p) o.keptPages.push_back(p);
    }
    watermark::WatermarkSettings settings = resolved.settings;
    settings.allPages = o.allPages;
    o.compose = output::RendererComposer(doc.handle(), o.ppi, settings, resolved.patchScale);
    o.progress = terminalProgress(err);
    o.signatureConsent = signatureConsent(a, input);
    if (onePage) output::SaveCurrentPagePdf(o);
    else output::SaveWatermarkedPdf(o);
    return 0;
}

int runBitmaps(const Arguments& a, std::ostream& err) {
    const std::string input = a.operands[0];
    const ResolvedSettings resolved = ResolveWatermarkSettings(a.watermark);
    RenderedDocument doc(input);
    const int current = a.page.value_or(1);
    checkPage(current, doc.pageCount(), input);
    watermark::WatermarkSettings settings = resolved.settings;
    settings.allPages = a.allPages || (a.watermark.settingsFile && resolved.allPagesByDefault);
    output::BitmapPageSource source;
    source.document = doc.handle();
    source.pageCount = doc.pageCount();
    source.ppi = a.watermark.ppi;
    if (a.output) {
        output::SaveCurrentPageBitmap(source, current - 1, settings, *a.output);
        return 0;
    }
    const QFileInfo folder(QString::fromStdString(*a.folder));
    if (!folder.isDir()) throw CommandError(*a.folder + ": no such folder");
    const std::string base = vmutil::FileBaseName(input);
    auto progress = terminalProgress(err);
    output::SaveAllPagesBitmaps(source, current - 1, settings, folder.absoluteFilePath().toStdString(), base,
                                [&](int q, int n) {
                                    if (progress) progress(q, n);
                                });
    return 0;
}

int runResave(const Arguments& a) {
    const std::string input = a.operands[0];
    checkInputFile(input);
    output::ResavePdf(input, a.output.value_or(std::string()), signatureConsent(a, input));
    return 0;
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

int runInfo(const Arguments& a, std::ostream& out) {
    const std::string input = a.operands[0];
    checkInputFile(input);
    pdfedit::TBrevane engine;
    {
        std::ifstream in(input, std::ios::binary);
        if (engine.OpenFromStream(in, "") == 0) {
            if (engine.LastErrorCode() == pdfedit::TBrevane::kErrorPassword)
                throw CommandError(input + ": the PDF is protected by a password");
            throw CommandError(input + ": not a readable PDF file");
        }
    }
    pdfedit::TPDFDocument& document = engine.Document();
    const int pages = engine.DocumentPageCount();
    const std::string encryption = EncryptionDescription(document);
    const std::vector<std::string> signatures = pdfedit::SignedSignatureFields(document);

    PdfRenderer::FPDF_DOCUMENT rendered = PdfRenderer::FPDF_LoadDocument(input, "");
    const int renderedPages = rendered ? PdfRenderer::FPDF_GetPageCount(rendered) : 0;

    QJsonArray pageList;
    std::ostringstream text;
    text << "file: " << input << "\n"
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
    if (!rendered) text << "renderer: cannot open the file\n";
    else if (renderedPages != pages) text << "renderer pages: " << renderedPages << "\n";
    for (int p = 1; p <= std::max(pages, renderedPages); ++p) {
        QJsonObject page{{"page", p}};
        text << "page " << p << ":";
        if (rendered && p <= renderedPages) {
            const PdfRenderer::FPDF_PAGE handle = PdfRenderer::FPDF_LoadPage(rendered, p - 1);
            const double w = PdfRenderer::FPDF_GetPageWidth(handle), h = PdfRenderer::FPDF_GetPageHeight(handle);
            PdfRenderer::FPDF_ClosePage(handle);
            page["displayed"] = QJsonArray{w, h};
            text << " displayed " << formatNumber(w) << " x " << formatNumber(h);
        }
        pdfedit::TPageGeometry g;
        if (p <= pages && engine.SelectPage(p) && engine.SelectedPageGeometry(g)) {
            page["mediaBox"] = boxJson(g.mediaBox);
            page["cropBox"] = boxJson(g.cropBox);
            page["rotate"] = g.quarterTurns * 90;
            text << " MediaBox " << boxText(g.mediaBox) << " CropBox " << boxText(g.cropBox) << " Rotate "
                 << g.quarterTurns * 90;
        }
        text << "\n";
        pageList.append(page);
    }
    if (rendered) PdfRenderer::FPDF_CloseDocument(rendered);

    if (a.json) {
        QJsonObject root{{"file", QString::fromStdString(input)},
                         {"version", QString::fromStdString(document.version)},
                         {"encryption", QString::fromStdString(encryption)},
                         {"signatures", signatureList},
                         {"pages", pages},
                         {"renderedPages", renderedPages},
                         {"pageList", pageList}};
        out << QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
    } else {
        out << text.str();
    }
    return 0;
}

} // namespace

int RunCommand(const Arguments& a, std::ostream& out, std::ostream& err) {
    try {
        if (a.verb == "stamp") return runStamp(a, false, err);
        if (a.verb == "page") return runStamp(a, true, err);
        if (a.verb == "bmp") return runBitmaps(a, err);
        if (a.verb == "resave") return runResave(a);
        if (a.verb == "info") return runInfo(a, out);
        throw UsageError("unknown command '" + a.verb + "'");
    } catch (const UsageError&) {
        throw;
    } catch (const std::exception& e) {
        err << "vellumark: " << oneLine(e.what()) << "\n";
        return 1;
    }
}

} // namespace cli
