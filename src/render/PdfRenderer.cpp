#include "PdfRenderer.h"

#include <QImage>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QString>

#include <cmath>
#include <map>
#include <memory>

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

// The process-wide handle tables. Handles count up from 1 and are never reused, so a stale
// handle can only miss, never hit a different object.
struct Tables {
    std::map<FPDF_DOCUMENT, std::unique_ptr<QPdfDocument>> documents;
    std::map<FPDF_PAGE, OpenPage> pages;
    std::uintptr_t nextHandle = 1;
};

// Never destroyed: a document still open when the process exits must not be closed after QtPdf's
// own globals are gone (FPDF_DestroyLibrary closes everything in an orderly shutdown).
Tables& tables() {
    static Tables* t = new Tables;
    return *t;
}

QPdfDocument* findDocument(FPDF_DOCUMENT document) {
    auto& docs = tables().documents;
    auto it = docs.find(document);
    return it == docs.end() ? nullptr : it->second.get();
}

const OpenPage* findPage(FPDF_PAGE page) {
    auto& pages = tables().pages;
    auto it = pages.find(page);
    return it == pages.end() ? nullptr : &it->second;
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

FPDF_DOCUMENT FPDF_LoadDocument(const std::string& path, const std::string& password) {
    auto doc = std::make_unique<QPdfDocument>();
    if (!password.empty()) doc->setPassword(QString::fromStdString(password));
    // load() returning Error::None is the only test of success: status() reports Error for
    // some files that did load (a document without pages, for instance).
    if (doc->load(QString::fromStdString(path)) != QPdfDocument::Error::None) return 0;
    auto& t = tables();
    const FPDF_DOCUMENT handle = t.nextHandle++;
    t.documents.emplace(handle, std::move(doc));
    return handle;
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
    const QImage image = doc->render(p->index, QSize(sizeX, sizeY), options);
    if (image.isNull()) return;  // a page pdfium cannot draw stays as the target was (white)
    CompositeOver(target, image, startX, startY);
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
