#pragma once
// Opening a document's pages as pictures: the process-wide current document and page, the
// page-bitmap size rule and RasterisePage.
#include <stdexcept>
#include <string>

#include "Bitmap.h"
#include "PdfRenderer.h"

// The open document of the window (0 = none), the page loaded last (0 = none) and the page count.
extern PdfRenderer::FPDF_DOCUMENT CurrentDocument;
extern PdfRenderer::FPDF_PAGE CurrentPage;
extern int PageCount;

// Pixels per inch pages are rendered at: qRound(logicalDotsPerInch) of the primary screen,
// 96 when there is no GUI application (command-line use) or no screen.
int ScreenPpi();

struct PagePixelSize {
    int width = 0;
    int height = 0;
};
// round(points / 72 × ppi) for each side, division first, in extended precision, ties to even.
// Negative or non-finite sizes give 0.
PagePixelSize PageBitmapSize(double widthPoints, double heightPoints, int ppi);

// Cap for one page bitmap: at most 32767 pixels a side and 40 M pixels in all. A real page at
// screen resolution is far below it (A0 at 96 PPI is 3179 × 4494 ≈ 14 M pixels). A larger
// page is rendered at a lower resolution that fits (FittingPpi) instead of failing; a bitmap
// past the cap is refused with a clear message instead of an allocation failure. Peak memory
// for a page at the cap is about 280 MB (QtPdf's 32-bit image plus our 24-bit copy).
constexpr int kMaxPageSide = 32767;
constexpr long long kMaxPagePixels = 40'000'000;

// The cap in force: the constants above, or a smaller one a test sets for its scope (so that an
// oversized page needs no huge bitmap in a test).
struct PageBitmapCap {
    int maxSide = kMaxPageSide;
    long long maxPixels = kMaxPagePixels;
};
const PageBitmapCap& ActivePageBitmapCap();
class ScopedPageBitmapCap {
public:
    explicit ScopedPageBitmapCap(PageBitmapCap cap);
    ~ScopedPageBitmapCap();
    ScopedPageBitmapCap(const ScopedPageBitmapCap&) = delete;
    ScopedPageBitmapCap& operator=(const ScopedPageBitmapCap&) = delete;
private:
    PageBitmapCap previous_;
};

// The largest whole PPI, at most `ppi`, at which a page of this size in points gets a bitmap
// within the cap; 0 when not even 1 PPI fits. A whole PPI keeps every other rule of the page
// bitmap (patches go to the PDF at pixel × 72 / PPI points).
int FittingPpi(double widthPoints, double heightPoints, int ppi);

// Raised for a page whose bitmap would pass the cap; what() is the message shown to the user.
class PageTooLarge : public std::runtime_error {
public:
    PageTooLarge(int width, int height);
    int width, height;
};
// Throws PageTooLarge when width × height is past the cap.
void CheckPageBitmapSize(int width, int height);
bool PageBitmapFits(int width, int height);

// Renders page `index` (0-based, clamped to 0 .. PageCount − 1) of CurrentDocument into
// `bitmap` at ScreenPpi(): the bitmap becomes W × H white and the page is drawn over it.
// The page stays loaded as CurrentPage. Lets pending non-input window events run before and
// after drawing. `flags` defaults to the window's (annotations drawn); pass
// PdfRenderer::kWindowRenderFlags & ~PdfRenderer::FPDF_ANNOT for the page without annotations.
// With no document or no pages the bitmap is left empty.
// A page too large for the cap at that PPI is rendered at FittingPpi instead. Returns the PPI
// the page was rendered at (0 when nothing was rendered); throws PageTooLarge when not even
// 1 PPI fits.
int RasterisePage(imaging::Bitmap& bitmap, int index, int flags = PdfRenderer::kWindowRenderFlags);

// The same for any open document at a given PPI, without touching the window's current page
// (for the command-line tool and off-screen work). Returns false when the document or index
// is not usable; the bitmap is then empty. `usedPpi`, when given, receives the PPI the page
// was rendered at (lower than `ppi` for a page too large for the cap).
bool RenderPageBitmap(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi, int flags,
                      imaging::Bitmap& bitmap, int* usedPpi = nullptr);
