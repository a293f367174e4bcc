#include "PdfRenderer.h"

#include <QBuffer>
#include <QRect>
#include <QByteArray>
#include <QImage>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "DocumentCheck.h"
#include "FileOps.h"
#include "ImageConvert.h"
#include "PageSource.h"

namespace PdfRenderer {
namespace {

struct OpenPage {
    FPDF_DOCUMENT document = 0;
    int index = 0;
    double width = kStandInWidth;
    double height = kStandInHeight;
    bool standIn = false;  // QtPdf could not size the page: draw nothing (white)
};

// A document QtPdf reads from memory: the bytes and the buffer over them live as long as the
// document (QtPdf reads pages from the device lazily). `bytes` is the repaired copy, or a view of
// `source` (no copy) when the file's own bytes are shown.
struct LoadedDocument {
    SourceBytes source;
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument document;
    std::string repairNote;
    std::vector<std::string> signedFields;
    std::string password;
    // lcPageByPage: the engine's document, which checks each page before it is first rendered.
    std::unique_ptr<pdfedit::StagedDocumentCheck> pageCheck;
    ~LoadedDocument() {
        // The password leaves memory with the document.
        std::fill(password.begin(), password.end(), '\0');
    }
};

// The process-wide handle tables. Handles count up from 1 and are never reused, so a stale
// handle can only miss, never hit a different object.
struct Tables {
    std::map<FPDF_DOCUMENT, std::unique_ptr<LoadedDocument>> documents;
    std::map<FPDF_PAGE, OpenPage> pages;
    std::uintptr_t nextHandle = 1;
};

// Never destroyed: a document still open when the process exits must not be closed after QtPdf's
// own globals are gone (FPDF_DestroyLibrary closes everything in an orderly shutdown).
Tables& tables() {
    static Tables* t = new Tables;
    return *t;
}

LoadedDocument* findLoaded(FPDF_DOCUMENT document) {
    auto& docs = tables().documents;
    auto it = docs.find(document);
    return it == docs.end() ? nullptr : it->second.get();
}

QPdfDocument* findDocument(FPDF_DOCUMENT document) {
    LoadedDocument* loaded = findLoaded(document);
    return loaded ? &loaded->document : nullptr;
}

// The renderer may read the page only once its streams passed the check.
void checkBeforeRendering(const OpenPage& page) {
    LoadedDocument* loaded = findLoaded(page.document);
    if (!loaded || !loaded->pageCheck) return;
    const pdfedit::PageCheckResult& check = loaded->pageCheck->CheckPage(page.index);
    switch (check.cause) {
    case pdfedit::CheckCause::ccNone: return;
    case pdfedit::CheckCause::ccStreamTooLarge:
    case pdfedit::CheckCause::ccImageTooLarge: throw PageRefused(page.index, FPDF_ERR_TOO_LARGE, check.detail);
    default: throw PageRefused(page.index, FPDF_ERR_FORMAT, check.detail);
    }
}

const OpenPage* findPage(FPDF_PAGE page) {
    auto& pages = tables().pages;
    auto it = pages.find(page);
    return it == pages.end() ? nullptr : &it->second;
}

struct LoadProblem {
    unsigned long code = FPDF_ERR_SUCCESS;
    std::string detail;
};
LoadProblem& lastProblem() {
    static LoadProblem p;
    return p;
}

FPDF_DOCUMENT refuse(unsigned long code, std::string detail) {
    lastProblem() = {code, std::move(detail)};
    return 0;
}

bool usableSize(const QSizeF& s) {
    return std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() > 0 && s.height() > 0;
}

} // namespace

void FPDF_InitLibrary() {
    // QtPdf initialises pdfium on first use; nothing to do beyond making sure the tables exist.
    (void)tables();
}

void FPDF_DestroyLibrary() {
    auto& t = tables();
    t.pages.clear();
    t.documents.clear();
}

SourceBytes ReadDocumentFile(const std::string& path) {
    lastProblem() = {};
    std::string bytes;
    const vmutil::ReadInputResult read = vmutil::ReadInputFile(path, bytes);
    if (read != vmutil::ReadInputResult::riOk) {
        refuse(FPDF_ERR_FILE, vmutil::ReadInputProblem(read));
        return nullptr;
    }
    return std::make_shared<const std::string>(std::move(bytes));
}

FPDF_DOCUMENT FPDF_LoadDocument(const std::string& path, const std::string& password) {
    SourceBytes bytes = ReadDocumentFile(path);
    if (!bytes) return 0;
    return FPDF_LoadMemDocument(std::move(bytes), password);
}

FPDF_DOCUMENT FPDF_LoadMemDocument(std::string bytes, const std::string& password) {
    return FPDF_LoadMemDocument(std::make_shared<const std::string>(std::move(bytes)), password);
}

FPDF_DOCUMENT FPDF_LoadMemDocument(SourceBytes source, const std::string& password, LoadCheck scope) {
    lastProblem() = {};
    if (!source) return refuse(FPDF_ERR_FILE, "no document bytes");
    const std::string& bytes = *source;
    std::unique_ptr<pdfedit::StagedDocumentCheck> staged;
    pdfedit::DocumentCheckResult whole;
    if (scope == LoadCheck::lcPageByPage) staged = std::make_unique<pdfedit::StagedDocumentCheck>(bytes, password);
    else whole = pdfedit::CheckDocument(bytes, password);
    pdfedit::DocumentCheckResult& check = staged ? staged->Opening() : whole;
    switch (check.cause) {
    case pdfedit::CheckCause::ccNone: break;
    case pdfedit::CheckCause::ccPassword: return refuse(FPDF_ERR_PASSWORD, check.detail);
    case pdfedit::CheckCause::ccStreamTooLarge:
    case pdfedit::CheckCause::ccImageTooLarge: return refuse(FPDF_ERR_TOO_LARGE, check.detail);
    case pdfedit::CheckCause::ccNotPdf:
    case pdfedit::CheckCause::ccRepairFailed: return refuse(FPDF_ERR_FORMAT, check.detail);
    }
    auto loaded = std::make_unique<LoadedDocument>();
    if (check.outcome == pdfedit::CheckOutcome::coRepaired) {
        loaded->bytes = QByteArray(check.repaired.data(), qsizetype(check.repaired.size()));
        loaded->repairNote = check.detail;
    } else {
        loaded->bytes = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    }
    loaded->source = std::move(source);
    loaded->password = password;
    loaded->signedFields = std::move(check.signedFields);
    std::string().swap(check.repaired);
    loaded->pageCheck = std::move(staged);
    loaded->buffer.setBuffer(&loaded->bytes);
    if (!loaded->buffer.open(QIODevice::ReadOnly)) return refuse(FPDF_ERR_UNKNOWN, "the document cannot be read from memory");
    if (!password.empty()) loaded->document.setPassword(QString::fromStdString(password));
    // load(QIODevice*) returns nothing: success is error() == None right after the call.
    // status() is never asked: it reports Error for some files that did load.
    loaded->document.load(&loaded->buffer);
    const QPdfDocument::Error error = loaded->document.error();
    if (error != QPdfDocument::Error::None) {
        if (error == QPdfDocument::Error::IncorrectPassword)
            return refuse(FPDF_ERR_PASSWORD, "the PDF is protected by a password");
        return refuse(FPDF_ERR_FORMAT, "the renderer cannot read it as a PDF");
    }
    auto& t = tables();
    const FPDF_DOCUMENT handle = t.nextHandle++;
    t.documents.emplace(handle, std::move(loaded));
    return handle;
}

PageRefused::PageRefused(int pageIndex, unsigned long errorCode, std::string why)
    : std::runtime_error(QString::fromUtf8("第%1页无法生成页面图像:\r\n%2\r\n%3")
                             .arg(pageIndex + 1)
                             .arg(QString::fromUtf8(errorCode == FPDF_ERR_TOO_LARGE ? "pdf文件中的数据解压后过大"
                                                                                    : "pdf文件无法读取"))
                             .arg(QString::fromStdString(why))
                             .toStdString()),
      index(pageIndex), code(errorCode), detail(std::move(why)) {}

unsigned long FPDF_GetLastError() { return lastProblem().code; }

std::string LastLoadProblem() { return lastProblem().detail; }

std::string LastLoadProblemText() {
    switch (lastProblem().code) {
    case FPDF_ERR_SUCCESS: return {};
    case FPDF_ERR_FILE: return "文件不存在、不是普通文件或不能读取";
    case FPDF_ERR_FORMAT: return "文件不是可读的pdf文件";
    case FPDF_ERR_PASSWORD: return "pdf文件有密码保护";
    case FPDF_ERR_TOO_LARGE: return "pdf文件中的数据解压后过大";
    default: return "pdf文件无法读取";
    }
}

SourceBytes DocumentSourceBytes(FPDF_DOCUMENT document) {
    auto& docs = tables().documents;
    auto it = docs.find(document);
    return it == docs.end() ? SourceBytes() : it->second->source;
}

std::string DocumentPassword(FPDF_DOCUMENT document) {
    auto& docs = tables().documents;
    auto it = docs.find(document);
    return it == docs.end() ? std::string() : it->second->password;
}

std::vector<std::string> DocumentSignedFields(FPDF_DOCUMENT document) {
    auto& docs = tables().documents;
    auto it = docs.find(document);
    return it == docs.end() ? std::vector<std::string>() : it->second->signedFields;
}

std::string RepairNote(FPDF_DOCUMENT document) {
    auto& docs = tables().documents;
    auto it = docs.find(document);
    return it == docs.end() ? std::string() : it->second->repairNote;
}

int FPDF_GetPageCount(FPDF_DOCUMENT document) {
    QPdfDocument* doc = findDocument(document);
    return doc ? std::max(0, doc->pageCount()) : 0;
}

FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int index) {
    QPdfDocument* doc = findDocument(document);
    if (!doc || index < 0 || index >= doc->pageCount()) return 0;
    OpenPage page;
    page.document = document;
    page.index = index;
    const QSizeF size = doc->pagePointSize(index);
    if (usableSize(size)) {
        page.width = size.width();
        page.height = size.height();
    } else {
        page.standIn = true;
    }
    auto& t = tables();
    const FPDF_PAGE handle = t.nextHandle++;
    t.pages.emplace(handle, page);
    return handle;
}

double FPDF_GetPageWidth(FPDF_PAGE page) {
    const OpenPage* p = findPage(page);
    return p ? p->width : 0.0;
}

double FPDF_GetPageHeight(FPDF_PAGE page) {
    const OpenPage* p = findPage(page);
    return p ? p->height : 0.0;
}

void FPDF_RenderPage(imaging::Bitmap& target, FPDF_PAGE page, int startX, int startY,
                     int sizeX, int sizeY, int rotate, int flags) {
    (void)rotate;  // the window always passes 0; the page's own /Rotate is applied by QtPdf
    const OpenPage* p = findPage(page);
    if (!p || p->standIn || sizeX <= 0 || sizeY <= 0) return;
    CheckPageBitmapSize(sizeX, sizeY);
    QPdfDocument* doc = findDocument(p->document);
    if (!doc) return;
    QPdfDocumentRenderOptions options;
    QPdfDocumentRenderOptions::RenderFlags qtFlags;
    if (flags & FPDF_ANNOT) qtFlags |= QPdfDocumentRenderOptions::RenderFlag::Annotations;
    if (flags & FPDF_LCD_TEXT) qtFlags |= QPdfDocumentRenderOptions::RenderFlag::OptimizedForLcd;
    options.setRenderFlags(qtFlags);
    checkBeforeRendering(*p);
    const QImage image = doc->render(p->index, QSize(sizeX, sizeY), options);
    if (image.isNull()) return;  // a page pdfium cannot draw stays as the target was (white)
    CompositeOver(target, image, startX, startY);
}

void FPDF_RenderPageClip(imaging::Bitmap& target, FPDF_PAGE page, int sizeX, int sizeY, int clipLeft, int clipTop,
                         int flags) {
    const OpenPage* p = findPage(page);
    const int w = target.width(), h = target.height();
    if (!p || p->standIn || sizeX <= 0 || sizeY <= 0 || w <= 0 || h <= 0) return;
    if (sizeX > kMaxClipScaledSide || sizeY > kMaxClipScaledSide) return;
    CheckPageBitmapSize(w, h);
    QPdfDocument* doc = findDocument(p->document);
    if (!doc) return;
    // QtPdf draws a clip through pdfium's matrix render, but builds the matrix in two skewed
    // steps: pdfium first maps the page onto its size in whole points (truncated), and QtPdf then
    // scales by (clip width − 1) / image width × scaledSize / page width (QRect's inclusive right
    // edge). Taken as given, the clip lands up to several pixels off a whole-page render. The
    // scaled size and the clip rectangle handed over are therefore chosen so that the product is
    // the whole-page scale sizeX / page width: the clip rectangle keeps only its origin and a
    // width of k + 1, and the scaled size carries the rest, sizeX × w × (page width / whole
    // points) / k, with k just large enough to keep it within an int. What is left is the rounding
    // of that size to an int, far below a thousandth of a pixel across the page.
    const QSizeF points = doc->pagePointSize(p->index);
    const double pw = static_cast<float>(points.width()), ph = static_cast<float>(points.height());
    const double tw = std::trunc(pw), th = std::trunc(ph);
    if (!(tw >= 1 && th >= 1)) return;
    const double wantX = static_cast<double>(sizeX) * w * pw / tw;
    const double wantY = static_cast<double>(sizeY) * h * ph / th;
    const double limit = 1e9;
    const int kx = std::max(1, static_cast<int>(std::ceil(wantX / limit)));
    const int ky = std::max(1, static_cast<int>(std::ceil(wantY / limit)));
    QPdfDocumentRenderOptions options;
    QPdfDocumentRenderOptions::RenderFlags qtFlags;
    if (flags & FPDF_ANNOT) qtFlags |= QPdfDocumentRenderOptions::RenderFlag::Annotations;
    if (flags & FPDF_LCD_TEXT) qtFlags |= QPdfDocumentRenderOptions::RenderFlag::OptimizedForLcd;
    options.setRenderFlags(qtFlags);
    options.setScaledSize(QSize(static_cast<int>(std::lround(wantX / kx)), static_cast<int>(std::lround(wantY / ky))));
    options.setScaledClipRect(QRect(clipLeft, clipTop, kx + 1, ky + 1));
    checkBeforeRendering(*p);
    const QImage image = doc->render(p->index, QSize(w, h), options);
    if (image.isNull()) return;
    CompositeOver(target, image, 0, 0);
}

void FPDF_ClosePage(FPDF_PAGE page) {
    tables().pages.erase(page);
}

void FPDF_CloseDocument(FPDF_DOCUMENT document) {
    auto& t = tables();
    for (auto it = t.pages.begin(); it != t.pages.end();) {
        if (it->second.document == document) it = t.pages.erase(it);
        else ++it;
    }
    t.documents.erase(document);
}

int OpenDocumentCount() { return static_cast<int>(tables().documents.size()); }
int OpenPageCount() { return static_cast<int>(tables().pages.size()); }

} // namespace PdfRenderer
