#pragma once
// TPDFPainter: appends drawing operators to the current page's engine content stream (the
// page tree's ContentText), and stores the text into the stream after each operation.
//
// Before the first drawing on a page, the page's own content is isolated once: a small
// engine stream holding "q" is put first in /Contents and the engine stream begins with "Q"
// (one more for each state the page's content leaves saved), so whatever coordinate system
// the page's content leaves behind, the engine draws in the page's default one. Pages that
// are only selected are not changed by this.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace pdfedit {

class TPDFDocument;
class TPDFImage;
class TPDFStream;

class TPDFPainter {
public:
    explicit TPDFPainter(TPDFDocument& doc) : doc_(&doc) {}

    // Appends "q", the image-mask colour for image masks, "w 0 0 h x y-h cm", "/Name Do", "Q"
    // (one line each) with (x, y) the image's top-left corner in PDF units, then stores the
    // content. The image must already be in the page's resources (AddImageToPage).
    // False when there is no current page.
    bool DrawImage(const TPDFImage& image, double x, double y, double w, double h);

    // Appends "q", "/<graphicsState> gs" (when a name is given), the six numbers of `matrix` and
    // "cm", "/Name Do", "Q" (one line each), then stores the content. The image and the graphics
    // state must already be in the page's resources. False when there is no current page.
    bool DrawImageMatrix(const TPDFImage& image, const double (&matrix)[6], std::string_view graphicsState = {});

    // Appends "/<resourceName> Do" (one line) in the page's default coordinate system, then stores
    // the content: for a form XObject, which saves and restores the graphics state itself. The
    // XObject must already be in the page's resources. False when there is no current page.
    bool DrawXObject(std::string_view resourceName);

    // Colour set before drawing an image mask.
    std::string imageMaskColor = "1 1 1 rg";
    // Fill colour of other drawing operations (none in this system).
    std::string fillColor = "0 0 0 rg";

    // Puts the "q" stream first in the current page's /Contents and "Q" at the start of the
    // engine stream, unless the page is already isolated. False when there is no current page.
    bool IsolatePageContent();
    // True when the current page's /Contents starts with the engine's "q" stream.
    bool PageIsIsolated() const;

private:
    // "q", the setup line when there is one, the matrix and "cm", "/Name Do", "Q".
    bool DrawImageLines(const TPDFImage& image, const double (&matrix)[6], std::string_view setup);

    TPDFDocument* doc_;
    // The saves a page's own content leaves open, by its streams (each with where its stored
    // bytes lie and how many): a painter kept for many pages that share their content (a joined
    // document) decodes and reads that content once.
    using ContentKey = std::vector<std::tuple<const TPDFStream*, const char*, std::size_t>>;
    std::map<ContentKey, int> unclosedByContent_;
};

// How many graphics states content text leaves saved at its end: "q" operators not closed by
// a "Q" (strings, names, comments and inline image data are skipped). A page whose own content
// ends with states saved gets one extra "Q" per state at the start of the engine stream, so the
// engine still draws in the page's default coordinate system.
int CountUnclosedSaves(std::string_view content);

// Text of a number as the painter and the writer emit it (at most 4 decimals).
std::string FormatNumber(double v);

// The drawing-origin conversion of the facade: x' = x / scale, then pageWidth - x' for origins
// 2 and 3; y' = y / scale, then pageHeight - y' for origins 1 and 2. Origins: 0 bottom left,
// 1 top left, 2 top right, 3 bottom right. Page sizes are the /MediaBox extents; the box's
// corner is not added and /Rotate is not applied.
double ConvertX(int origin, double scale, double pageWidth, double x);
double ConvertY(int origin, double scale, double pageHeight, double y);

} // namespace pdfedit
