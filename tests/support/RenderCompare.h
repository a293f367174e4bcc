#pragma once
// Renders pages of two PDFs with two independent renderers (poppler's pdftoppm and MuPDF's
// mutool draw) and reports the pages that do not look alike: the check that a file we wrote
// shows what its source showed.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// One rendered page: 8-bit RGB pixels, row after row.
struct Raster {
    int width = 0, height = 0;
    std::string rgb;
};

enum class Renderer { Poppler, MuPdf };
const char* rendererName(Renderer r);

struct Rendering {
    std::map<int, Raster> pages;   // by page number
    std::string errors;            // what the renderer reported, less its fixed notices
};

// Pages first..last (clamped to the document) at `dpi`, the crop box as a viewer shows it.
// The picture files go to `workDir`.
Rendering renderPages(Renderer renderer, const std::filesystem::path& pdf, int first, int last, int dpi,
                      const std::filesystem::path& workDir);

// How two rasters differ. A page counts as changed when its size differs or more than
// kChangedPixels pixels differ by more than kChangedLevels in some channel: one lost word moves
// a few dozen pixels at 36 dpi, which a mean over the page would hide.
constexpr std::size_t kChangedPixels = 8;
constexpr int kChangedLevels = 64;
struct RasterDifference {
    bool sizeDiffers = false;
    std::size_t pixels = 0;               // pixels differing by more than kChangedLevels
    int left = 0, top = 0, right = -1, bottom = -1;   // the box around them
    bool changed() const { return sizeDiffers || pixels > kChangedPixels; }
    std::string describe() const;
};
RasterDifference compareRasters(const Raster& expected, const Raster& actual);

struct RenderCompareOptions {
    int dpi = 36;
    int sourceFirst = 1;     // the first source page compared
    int outputFirst = 1;     // the output page it should look like
    int pages = 20;          // how many pages, at most (fewer when the source has fewer)
    // For a source on which one renderer reports faults: a page counts as changed only when
    // every renderer that shows the source page sees the change.
    bool changedInEveryRenderer = false;
};

struct ChangedPage {
    int sourcePage = 0;
    std::string detail;      // per renderer: what differs
};

struct RenderComparison {
    int compared = 0;                      // source pages at least one renderer showed
    std::vector<ChangedPage> changed;
    std::map<Renderer, std::string> sourceErrors;
    std::string describe() const;          // one line per changed page
};

// Renders the source's pages and the output's matching pages with both renderers and lists
// the source pages that changed. A page the source shows and the output lacks is changed.
RenderComparison compareRenderedPages(const std::filesystem::path& source, const std::filesystem::path& output,
                                      const RenderCompareOptions& options);

// The resolution a corpus file is compared at: 36 dpi, more where a change is too fine to
// show there.
int corpusCompareDpi(const std::string& file);

// Corpus sources on which poppler or MuPDF reports faults that change what it draws, so the
// two disagree on the source itself: compared with changedInEveryRenderer. File -> reason.
const std::map<std::string, std::string>& corpusRendererFaults();

// Sources whose page tree holds fewer pages than qpdf and poppler count (they trust the /Count
// of a looped tree): file -> the pages the tree holds, all a copy keeps.
const std::map<std::string, int>& corpusTreePageCounts();

// Options for comparing the first pages of a corpus file with a copy written from it.
RenderCompareOptions corpusCompareOptions(const std::string& file);

} // namespace testsupport
