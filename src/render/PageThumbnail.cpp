/*
 * Renders one page straight into a bitmap of the thumbnail's size and converts it to an opaque
 * QImage; the page is closed when the function returns.
 */
#include "PageThumbnail.h"

#include <algorithm>
#include <cmath>

#include "ImageConvert.h"

QImage RenderPageThumbnail(PdfRenderer::FPDF_DOCUMENT document, int index, QSize box, double pixelRatio,
                           QSizeF* pagePoints) {
    if (box.width() <= 0 || box.height() <= 0) return QImage();
    const PdfRenderer::FPDF_PAGE page = PdfRenderer::FPDF_LoadPage(document, index);
    if (page == 0) return QImage();
    struct Closer {
        PdfRenderer::FPDF_PAGE p;
        ~Closer() { PdfRenderer::FPDF_ClosePage(p); }
    } closer{page};
    const double w = PdfRenderer::FPDF_GetPageWidth(page);
    const double h = PdfRenderer::FPDF_GetPageHeight(page);
    if (pagePoints) *pagePoints = QSizeF(w, h);
    // Fit by the page's proportions; a very thin page still gets one pixel across.
    const double scale = std::min(box.width() / w, box.height() / h);
    const int tw = std::clamp(static_cast<int>(std::lround(w * scale)), 1, box.width());
    const int th = std::clamp(static_cast<int>(std::lround(h * scale)), 1, box.height());
    imaging::Bitmap bitmap(tw, th);   // white
    PdfRenderer::FPDF_RenderPage(bitmap, page, 0, 0, tw, th, 0, PdfRenderer::kWindowRenderFlags);
    QImage image = BitmapToImage(bitmap);
    // The ratio makes the image paint at its pixel size divided by the ratio.
    image.setDevicePixelRatio(pixelRatio);
    return image;
}
