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
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

int roundPixels(double points, int ppi) {
    if (!std::isfinite(points) || points <= 0 || ppi <= 0) return 0;
    const long double v = static_cast<long double>(points) / 72.0L * static_cast<long double>(ppi);
    if (v >= 2147483647.0L) return 2147483647;
    // nearbyint rounds in the current mode, which is round-to-nearest-even unless changed.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double r = std::nearbyintl(v);
    std::fesetround(saved);
    return static_cast<int>(r);
}

// Loads the page, sizes the bitmap and draws the page into it.
void renderInto(PdfRenderer::FPDF_PAGE page, int ppi, int flags, imaging::Bitmap& bitmap) {
    const double h = PdfRenderer::FPDF_GetPageHeight(page);
    const double w = PdfRenderer::FPDF_GetPageWidth(page);
    const PagePixelSize size = PageBitmapSize(w, h, ppi);
    if (size.width <= 0 || size.height <= 0) return;
    CheckPageBitmapSize(size.width, size.height);
    bitmap = imaging::Bitmap(size.width, size.height);
    letEventsRun();
    PdfRenderer::FPDF_RenderPage(bitmap, page, 0, 0, size.width, size.height, 0, flags);
    letEventsRun();
}

} // namespace

int ScreenPpi() {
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
        .arg(width).arg(height).arg(kMaxPageSide).arg(kMaxPagePixels)
        .toStdString();
}

PageTooLarge::PageTooLarge(int w, int h) : std::runtime_error(tooLargeText(w, h)), width(w), height(h) {}

void CheckPageBitmapSize(int width, int height) {
    if (width > kMaxPageSide || height > kMaxPageSide ||
        static_cast<long long>(width) * height > kMaxPagePixels)
        throw PageTooLarge(width, height);
}

void RasterisePage(imaging::Bitmap& bitmap, int index, int flags) {
    bitmap = imaging::Bitmap();
    if (index >= PageCount) index = PageCount - 1;
    if (index < 0) index = 0;
    if (CurrentPage != 0) {
        PdfRenderer::FPDF_ClosePage(CurrentPage);
        CurrentPage = 0;
    }
    if (CurrentDocument == 0 || PageCount <= 0) return;
    CurrentPage = PdfRenderer::FPDF_LoadPage(CurrentDocument, index);
    if (CurrentPage == 0) return;
    renderInto(CurrentPage, ScreenPpi(), flags, bitmap);
}

bool RenderPageBitmap(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi, int flags,
                      imaging::Bitmap& bitmap) {
    bitmap = imaging::Bitmap();
    const PdfRenderer::FPDF_PAGE page = PdfRenderer::FPDF_LoadPage(document, index);
    if (page == 0) return false;
    struct Closer {
        PdfRenderer::FPDF_PAGE p;
        ~Closer() { PdfRenderer::FPDF_ClosePage(p); }
    } closer{page};
    renderInto(page, ppi, flags, bitmap);
    return true;
}
