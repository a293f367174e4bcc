#pragma once
// The two bitmap commands without their window: the current page with its watermarks as one
// BMP file, and every page as numbered BMP files in a folder. Files are 24-bit Windows BMPs of
// the flattened page (the whole page, so a rotated watermark is never clipped), written
// through the one output-file helper (temporary file renamed over the target; an existing file
// is replaced without a question unless it may not be replaced).
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "CommandCancelled.h"
#include "PdfRenderer.h"
#include "WatermarkSettings.h"

namespace output {

// Where the pages come from: an open renderer document, the number of pages the window
// lists, the resolution and the render flags.
struct BitmapPageSource {
    PdfRenderer::FPDF_DOCUMENT document = 0;
    int pageCount = 0;
    int ppi = 96;
    int flags = PdfRenderer::kWindowRenderFlags;
};

// folder + baseName + "_" + pageNumber + ".bmp"; a '/' is put between folder and name when the
// folder does not end in a separator ('/' or '\').
std::string BitmapFileName(const std::string& folder, const std::string& baseName, int pageNumber);

// Writes `bitmap` as a 24-bit BMP to a stream (the stream's state tells whether all went out).
void WriteBitmapStream(std::ostream& out, const imaging::Bitmap& bitmap);

// Writes `bitmap` as a 24-bit BMP to `path` through the output-file helper. Throws
// vmutil::OutputFileError with its texts.
void WriteBitmapFile(const imaging::Bitmap& bitmap, const std::string& path);

// The current page (0-based) with its watermarks to `path`. Does nothing when the source has
// no pages. Errors (pictures, page size, writing) propagate with their texts.
void SaveCurrentPageBitmap(const BitmapPageSource& source, int currentIndex,
                           const watermark::WatermarkSettings& settings, const std::string& path);

// Called before each page with the page number (1-based) and the page count, and again (with
// the same numbers) once the page is composed; the window shows its status text and lets
// pending window events run there. Returns whether to go on: false cancels the run.
using BitmapProgress = std::function<bool(int pageNumber, int pageCount)>;

// Every page 1..pageCount to BitmapFileName(folder, baseName, n): the current page always with
// the watermarks, the others with them only when settings.allPages is set (otherwise the page
// alone). Returns the paths written, in order. The files are written under temporary names and
// replace their targets together after the last page: an error, or CommandCancelled when the
// progress callback stops the run, leaves the folder exactly as it was.
std::vector<std::string> SaveAllPagesBitmaps(const BitmapPageSource& source, int currentIndex,
                                             const watermark::WatermarkSettings& settings,
                                             const std::string& folder, const std::string& baseName,
                                             const BitmapProgress& progress = {});

} // namespace output
