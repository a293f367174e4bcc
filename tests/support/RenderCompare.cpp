/*
 * Renders a range of pages of two PDFs by running pdftoppm and mutool draw as shell commands,
 * reads the PNM pictures they leave in a work folder back into RGB rasters keyed by page number,
 * and compares each source page with the output page at the same offset from the chosen first
 * pages. compareRenderedPages drives the flow: for each renderer it calls renderPages on source
 * and output, calls compareRasters page by page, and gathers per-page verdicts before deciding
 * which pages changed. The corpus helpers at the end build RenderCompareOptions for one file from
 * fixed tables keyed by file name.
 */
#include "RenderCompare.h"

#include "TestSupport.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// A binary PNM picture (P6 colour or P5 grey, 8 bits), as both renderers write it.
bool ReadPnm(const std::string& data, Raster& out) {
    std::size_t at = 0;
    // Skips white space and whole '#' comment lines, then returns the next run of non-space bytes;
    // at the end of data it returns an empty string, which atoi reads as 0, so a cut-off header
    // fails the size check below.
    auto token = [&]() {
        for (;;) {
            while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at]))) ++at;
            if (at < data.size() && data[at] == '#')
                while (at < data.size() && data[at] != '\n') ++at;
            else
                break;
        }
        const std::size_t start = at;
        while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
        return data.substr(start, at - start);
    };
    const std::string magic = token();
    if (magic != "P6" && magic != "P5") return false;
    out.width = std::atoi(token().c_str());
    out.height = std::atoi(token().c_str());
    // Only a maximum sample value of 255 is accepted, so each sample is exactly one byte.
    if (std::atoi(token().c_str()) != 255 || out.width <= 0 || out.height <= 0) return false;
    // Exactly one byte is skipped, not a run of white space, because the first pixel bytes may
    // themselves hold white-space values such as 0x0A.
    ++at;   // the one white-space byte before the pixels
    const std::size_t pixels = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
    if (magic == "P6") {
        // The min keeps the subtraction from wrapping when the header ran to the end of the data
        // and `at` went past it.
        if (data.size() - std::min(at, data.size()) < pixels * 3) return false;
        out.rgb = data.substr(at, pixels * 3);
    } else {
        if (data.size() - std::min(at, data.size()) < pixels) return false;
        out.rgb.resize(pixels * 3);
        // Each grey sample is copied into all three channels, so a P5 raster compares byte for
        // byte with a P6 one.
        for (std::size_t k = 0; k < pixels; ++k) out.rgb[3 * k] = out.rgb[3 * k + 1] = out.rgb[3 * k + 2] = data[at + k];
    }
    return true;
}

// The page number at the end of a picture's name: "p-07.ppm" (pdftoppm), "m7.pnm" (mutool).
int PageOfPicture(const fs::path& file) {
    const std::string stem = file.stem().string();
    // Walks back over trailing digits: for "p-07" k stops at 2 and atoi("07") gives 7; a name
    // without trailing digits gives 0, which renderPages skips.
    std::size_t k = stem.size();
    while (k > 0 && std::isdigit(static_cast<unsigned char>(stem[k - 1]))) --k;
    return k == stem.size() ? 0 : std::atoi(stem.c_str() + k);
}

// The renderer's messages, less the notice MuPDF prints on every run of this build: the first
// few distinct lines, enough to tell what it stumbled on.
std::string Faults(const std::string& output) {
    std::istringstream in(output);
    std::vector<std::string> kept;
    std::size_t more = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.find("ICC support is not available") != std::string::npos) continue;
        // Repeats are dropped before counting, so the tail counts distinct lines only: eight
        // distinct lines keep six and add "(and 2 more)".
        if (std::find(kept.begin(), kept.end(), line) != kept.end()) continue;
        if (kept.size() < 6) kept.push_back(line);
        else ++more;
    }
    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    if (more > 0) text += "(and " + std::to_string(more) + " more)\n";
    return text;
}

} // namespace

const char* rendererName(Renderer r) { return r == Renderer::Poppler ? "pdftoppm" : "mutool"; }

Rendering renderPages(Renderer renderer, const fs::path& pdf, int first, int last, int dpi, const fs::path& workDir) {
    // Every file in workDir is read back as a page, so the folder should hold only this call's
    // pictures.
    fs::create_directories(workDir);
    std::string command;
    if (renderer == Renderer::Poppler)
        command = "pdftoppm -r " + std::to_string(dpi) + " -cropbox -f " + std::to_string(first) + " -l " +
                  std::to_string(last) + " " + shellQuote(pdf.string()) + " " + shellQuote((workDir / "p").string());
    else
        command = "mutool draw -q -c rgb -r " + std::to_string(dpi) + " -o " + shellQuote((workDir / "m%d.pnm").string()) +
                  " " + shellQuote(pdf.string()) + " " + std::to_string(first) + "-" + std::to_string(last);
    Rendering result;
    // The tool's exit code is not checked: pages come only from the picture files that exist
    // afterwards, and the text keeps stdout and stderr together.
    result.errors = Faults(runTool(command, 300).output);
    for (const auto& entry : fs::directory_iterator(workDir)) {
        Raster raster;
        const int page = PageOfPicture(entry.path());
        // Files without a page number or that do not parse are skipped, so a renderer that fails
        // on a page simply leaves that page absent.
        if (page > 0 && ReadPnm(readFile(entry.path()), raster)) result.pages[page] = std::move(raster);
    }
    return result;
}

std::string RasterDifference::describe() const {
    if (sizeDiffers) return "page size differs";
    std::ostringstream s;
    s << pixels << " pixels differ";
    // The box is printed only when some pixel differs, since otherwise it still holds its inverted
    // starting values.
    if (pixels > 0) s << " within x " << left << ".." << right << ", y " << top << ".." << bottom;
    return s.str();
}

RasterDifference compareRasters(const Raster& expected, const Raster& actual) {
    RasterDifference d;
    // A size mismatch returns at once with a pixel count of 0; changed() still reports it through
    // sizeDiffers.
    if (expected.width != actual.width || expected.height != actual.height || expected.rgb.size() != actual.rgb.size()) {
        d.sizeDiffers = true;
        return d;
    }
    // The box starts inverted (left at width, right at -1) so the first differing pixel sets all
    // four edges.
    d.left = expected.width;
    d.top = expected.height;
    for (std::size_t k = 0; k + 2 < expected.rgb.size(); k += 3) {
        int most = 0;
        for (std::size_t c = 0; c < 3; ++c)
            most = std::max(most, std::abs(static_cast<unsigned char>(expected.rgb[k + c]) -
                                           static_cast<unsigned char>(actual.rgb[k + c])));
        // A pixel counts when its largest channel difference exceeds kChangedLevels: 200 against
        // 130 (70) counts, 200 against 140 (60) does not.
        if (most <= kChangedLevels) continue;
        ++d.pixels;
        // Pixels are stored row after row: with width 300, k = 1950 is pixel 650, so x = 50 and y
        // = 2.
        const int x = static_cast<int>((k / 3) % static_cast<std::size_t>(expected.width));
        const int y = static_cast<int>((k / 3) / static_cast<std::size_t>(expected.width));
        d.left = std::min(d.left, x);
        d.right = std::max(d.right, x);
        d.top = std::min(d.top, y);
        d.bottom = std::max(d.bottom, y);
    }
    return d;
}

std::string RenderComparison::describe() const {
    std::string s;
    for (const ChangedPage& c : changed) s += "page " + std::to_string(c.sourcePage) + ": " + c.detail + "\n";
    return s;
}

RenderComparison compareRenderedPages(const fs::path& source, const fs::path& output, const RenderCompareOptions& options) {
    const fs::path work = makeTempDir("render");
    // Last page numbers are inclusive: sourceFirst 1 and pages 20 give 20.
    const int sourceLast = options.sourceFirst + options.pages - 1;
    const int outputLast = options.outputFirst + options.pages - 1;
    // Per source page: how many renderers drew it from the source, and how many of those saw it
    // change or go missing.
    struct Verdict {
        int shownBy = 0, changedIn = 0;
        std::string detail;
    };
    std::map<int, Verdict> verdicts;
    RenderComparison result;
    for (Renderer r : {Renderer::Poppler, Renderer::MuPdf}) {
        const std::string name = rendererName(r);
        const Rendering before = renderPages(r, source, options.sourceFirst, sourceLast, options.dpi, work / (name + "-source"));
        const Rendering after = renderPages(r, output, options.outputFirst, outputLast, options.dpi, work / (name + "-output"));
        result.sourceErrors[r] = before.errors;
        for (const auto& [page, raster] : before.pages) {
            Verdict& v = verdicts[page];
            ++v.shownBy;
            // Source page p is matched with output page p - sourceFirst + outputFirst: with
            // outputFirst 2, source page 1 pairs with output page 2.
            const auto match = after.pages.find(page - options.sourceFirst + options.outputFirst);
            std::string what;
            if (match == after.pages.end()) {
                what = "missing from the output";
            } else {
                const RasterDifference d = compareRasters(raster, match->second);
                what = d.describe();
                // An unchanged page leaves changedIn untouched, so it counts as changed only
                // through the other renderer.
                if (!d.changed()) continue;
            }
            ++v.changedIn;
            // Details follow the loop order, pdftoppm before mutool, joined by "; ".
            v.detail += (v.detail.empty() ? "" : "; ") + name + ": " + what;
        }
    }
    for (const auto& [page, v] : verdicts) {
        // Counts every source page at least one renderer drew, changed or not.
        ++result.compared;
        // With changedInEveryRenderer a page counts only when every renderer that drew it saw the
        // change; otherwise one renderer is enough.
        const bool changed = options.changedInEveryRenderer ? v.changedIn == v.shownBy : v.changedIn > 0;
        if (changed) result.changed.push_back({page, v.detail});
    }
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing.
    fs::remove_all(work, ec);
    return result;
}

int corpusCompareDpi(const std::string& file) {
    // Its drawings are scaled by matrices of tiny reals; a few lost digits move lines by less
    // than a pixel at 36 dpi on all pages but one.
    if (file == "pypdf-GeoBase_NHNC1_Data_Model_UML_EN.pdf") return 96;
    return 36;
}

const std::map<std::string, std::string>& corpusRendererFaults() {
    static const std::map<std::string, std::string> faults = {
        {"qpdf-direct-pages.pdf",
         "poppler takes no page dictionary written directly in /Kids and draws such pages 0 x 0 pt"},
        {"qpdf-xref-compressed-in-compressed.pdf",
         "MuPDF reads the content stream whose endstream keyword is damaged on into the next page's: "
         "page 14 shows pages 14 and 15's text and page 15 is blank"},
    };
    return faults;
}

const std::map<std::string, int>& corpusTreePageCounts() {
    // A looped page tree: poppler trusts its /Count 2, the tree holds one page.
    static const std::map<std::string, int> counts = {
        {"pdfjs-Pages-tree-refs.pdf", 1},
    };
    return counts;
}

RenderCompareOptions corpusCompareOptions(const std::string& file) {
    RenderCompareOptions o;
    o.dpi = corpusCompareDpi(file);
    o.changedInEveryRenderer = corpusRendererFaults().count(file) > 0;
    // Caps the page count at the number of pages the tree holds, so pages a copy cannot keep are
    // not compared.
    if (const auto tree = corpusTreePageCounts().find(file); tree != corpusTreePageCounts().end())
        o.pages = std::min(o.pages, tree->second);
    return o;
}

} // namespace testsupport
