/*
 * Holds the window's current document, page and page count, and turns pages into bitmaps sized
 * points × PPI / 72 with ties to even. A process-wide cap bounds each bitmap. renderInto lowers
 * the PPI through FittingPpi when a page is past the cap, and throws PageTooLarge when even 1 PPI
 * does not fit. RasterisePage keeps its page loaded as CurrentPage, while RenderPageBitmap closes
 * its own.
 */
#include "PageSource.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QString>

#include <cfenv>
#include <cmath>

PdfRenderer::FPDF_DOCUMENT CurrentDocument = 0;
PdfRenderer::FPDF_PAGE CurrentPage = 0;
int PageCount = 0;

namespace {

void letEventsRun() {
    // User input events stay queued, so only painting and other non-input events run here.
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

int roundPixels(double points, int ppi) {
    if (!std::isfinite(points) || points <= 0 || ppi <= 0) return 0;
    const long double v = static_cast<long double>(points) / 72.0L * static_cast<long double>(ppi);
    // Past the int range a side saturates at INT_MAX. For example, 612 points at 96 PPI give 816.
    if (v >= 2147483647.0L) return 2147483647;
    // nearbyint rounds in the current mode, which is round-to-nearest-even unless changed.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double r = std::nearbyintl(v);
    std::fesetround(saved);
    return static_cast<int>(r);
}

// Every size check reads this. ScopedPageBitmapCap swaps it and puts the previous value back, so
// nested scopes unwind in order.
PageBitmapCap activeCap;

// Sizes the bitmap and draws the page into it, at a lower PPI when the page is too large for
// the cap at `ppi`. Returns the PPI used (0 when the page has no size).
int renderInto(PdfRenderer::FPDF_PAGE page, int ppi, int flags, imaging::Bitmap& bitmap) {
    const double h = PdfRenderer::FPDF_GetPageHeight(page);
    const double w = PdfRenderer::FPDF_GetPageWidth(page);
    PagePixelSize size = PageBitmapSize(w, h, ppi);
    if (size.width <= 0 || size.height <= 0) return 0;
    if (!PageBitmapFits(size.width, size.height)) {
        const int fitting = FittingPpi(w, h, ppi);
        // When FittingPpi finds nothing, the original size stays, so CheckPageBitmapSize below
        // throws PageTooLarge.
        if (fitting > 0) {
            ppi = fitting;
            size = PageBitmapSize(w, h, ppi);
        }
    }
    if (size.width <= 0 || size.height <= 0) return 0;
    CheckPageBitmapSize(size.width, size.height);
    bitmap = imaging::Bitmap(size.width, size.height);
    letEventsRun();
    PdfRenderer::FPDF_RenderPage(bitmap, page, 0, 0, size.width, size.height, 0, flags);
    letEventsRun();
    return ppi;
}

} // namespace

int ScreenPpi() {
    // primaryScreen needs a QGuiApplication, so a core application or no application falls back to
    // 96.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const int ppi = qRound(screen->logicalDotsPerInch());
            if (ppi > 0) return ppi;
        }
    }
    return 96;
}

PagePixelSize PageBitmapSize(double widthPoints, double heightPoints, int ppi) {
    return {roundPixels(widthPoints, ppi), roundPixels(heightPoints, ppi)};
}

static std::string tooLargeText(int width, int height) {
    return QString::fromUtf8("页面太大,无法生成页面图像!\r\n%1 × %2 像素,上限为每边 %3 像素、共 %4 像素。")
        .arg(width).arg(height).arg(activeCap.maxSide).arg(activeCap.maxPixels)
        .toStdString();
}

PageTooLarge::PageTooLarge(int w, int h) : std::runtime_error(tooLargeText(w, h)), width(w), height(h) {}

const PageBitmapCap& ActivePageBitmapCap() { return activeCap; }

ScopedPageBitmapCap::ScopedPageBitmapCap(PageBitmapCap cap) : previous_(activeCap) { activeCap = cap; }
ScopedPageBitmapCap::~ScopedPageBitmapCap() { activeCap = previous_; }

bool PageBitmapFits(int width, int height) {
    return width <= activeCap.maxSide && height <= activeCap.maxSide &&
           static_cast<long long>(width) * height <= activeCap.maxPixels;
}

void CheckPageBitmapSize(int width, int height) {
    if (!PageBitmapFits(width, height)) throw PageTooLarge(width, height);
}

int FittingPpi(double widthPoints, double heightPoints, int ppi) {
    // Pixel sizes only grow with the PPI, so the largest fitting one is found by halving.
    auto fits = [&](int p) {
        const PagePixelSize s = PageBitmapSize(widthPoints, heightPoints, p);
        return PageBitmapFits(s.width, s.height);
    };
    if (ppi <= 0 || !fits(1)) return 0;
    // low always fits, and mid rounds up so that low = mid makes progress. With ppi 96 and 50 as
    // the largest fitting PPI: mid 49 fits, mid 73 does not, and the range closes on 50.
    int low = 1, high = ppi;
    while (low < high) {
        const int mid = low + (high - low + 1) / 2;
        if (fits(mid)) low = mid;
        else high = mid - 1;
    }
    return low;
}

int RasterisePage(imaging::Bitmap& bitmap, int index, int flags) {
    bitmap = imaging::Bitmap();
    // With PageCount 0 the index ends at 0, and the document check below returns before loading.
    if (index >= PageCount) index = PageCount - 1;
    if (index < 0) index = 0;
    // The previous page is closed first, even when nothing new is loaded.
    if (CurrentPage != 0) {
        PdfRenderer::FPDF_ClosePage(CurrentPage);
        CurrentPage = 0;
    }
    if (CurrentDocument == 0 || PageCount <= 0) return 0;
    CurrentPage = PdfRenderer::FPDF_LoadPage(CurrentDocument, index);
    if (CurrentPage == 0) return 0;
    return renderInto(CurrentPage, ScreenPpi(), flags, bitmap);
}

bool RenderPageBitmap(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi, int flags,
                      imaging::Bitmap& bitmap, int* usedPpi) {
    if (usedPpi) *usedPpi = 0;
    bitmap = imaging::Bitmap();
    const PdfRenderer::FPDF_PAGE page = PdfRenderer::FPDF_LoadPage(document, index);
    if (page == 0) return false;
    // Closes the page on every exit, including a PageTooLarge thrown by renderInto.
    struct Closer {
        PdfRenderer::FPDF_PAGE p;
        ~Closer() { PdfRenderer::FPDF_ClosePage(p); }
    } closer{page};
    const int used = renderInto(page, ppi, flags, bitmap);
    if (usedPpi) *usedPpi = used;
    // Returns true even when renderInto returned 0 for a page with no size; the bitmap is then
    // empty.
    return true;
}
