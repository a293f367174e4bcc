/*
 * Renders document pages and writes them as 24-bit BMP files, either the current page alone
 * through the single-file helper or every page through a batch that replaces its targets only
 * after the last page. WriteBitmapStream feeds writeBmp's byte chunks to a stream and reports the
 * stream's state back to it. When the progress callback returns false, CommandCancelled is thrown,
 * which ends the run before anything is published.
 */
#include "BitmapOutput.h"

#include <ostream>

#include "BmpFile.h"
#include "OutputFile.h"
#include "PageRendering.h"

namespace output {

std::string BitmapFileName(const std::string& folder, const std::string& baseName, int pageNumber) {
    std::string path = folder;
    // A folder of "C:\out" with base name "doc" and page 3 gives "C:\out/doc_3.bmp". An empty
    // folder gives just "doc_3.bmp".
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + baseName + "_" + std::to_string(pageNumber) + ".bmp";
}

void WriteBitmapStream(std::ostream& out, const imaging::Bitmap& bitmap) {
    imaging::BmpWriteOptions options;
    options.bitsPerPixel = 24;
    imaging::writeBmp(bitmap, [&](const std::uint8_t* data, std::size_t size) {
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        // After each chunk, writeBmp learns whether the stream is still good.
        return static_cast<bool>(out);
    }, options);
}

void WriteBitmapFile(const imaging::Bitmap& bitmap, const std::string& path) {
    vmutil::WriteOutputFile(path, [&](std::ostream& out) { WriteBitmapStream(out, bitmap); });
}

void SaveCurrentPageBitmap(const BitmapPageSource& source, int currentIndex,
                           const watermark::WatermarkSettings& settings, const std::string& path) {
    // currentIndex is passed on as given. Only the page count is checked here.
    if (source.pageCount <= 0)
        return;
    const imaging::Bitmap page =
        watermark::RenderWatermarkedPage(source.document, currentIndex, source.ppi, settings, source.flags);
    WriteBitmapFile(page, path);
}

std::vector<std::string> SaveAllPagesBitmaps(const BitmapPageSource& source, int currentIndex,
                                             const watermark::WatermarkSettings& settings,
                                             const std::string& folder, const std::string& baseName,
                                             const BitmapProgress& progress) {
    auto goOn = [&](int i, int count) {
        // An empty callback never cancels.
        if (progress && !progress(i, count)) throw CommandCancelled();
    };
    std::vector<std::string> written;
    vmutil::OutputFileBatch files;
    const int count = source.pageCount;
    for (int i = 1; i <= count; ++i) {
        goOn(i, count);
        imaging::Bitmap page;
        // currentIndex is 0-based and i is 1-based, so currentIndex 0 selects page 1. The second
        // progress call happens only after a watermarked render.
        if (i == currentIndex + 1 || settings.allPages) {
            page = watermark::RenderWatermarkedPage(source.document, i - 1, source.ppi, settings, source.flags);
            goOn(i, count);
        } else {
            page = watermark::RenderPlainPage(source.document, i - 1, source.ppi, source.flags);
        }
        const std::string path = BitmapFileName(folder, baseName, i);
        files.write(path, [&](std::ostream& out) { WriteBitmapStream(out, page); });
        // When count is 0 or less, nothing is written and an empty list is returned.
        written.push_back(path);
    }
    // Every page is there: the files replace their targets together (the folder synced once).
    files.publish();
    return written;
}

} // namespace output
