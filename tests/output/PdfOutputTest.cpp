// The PDF outputs end to end on real files: patch placement on plain, rotated and cropped pages,
// which pages get patches, page deletion, and the failure paths that must never lose data.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "Brevane.h"
#include "FileOps.h"
#include "FontAliases.h"
#include "OutputFile.h"
#include "PageComposer.h"
#include "PageSource.h"
#include "PageTree.h"
#include "ImageConvert.h"
#include "PageView.h"
#include "PdfDocument.h"
#include "PdfObjects.h"
#include "PdfStructure.h"
#include "PdfOutput.h"
#include "PdfRenderer.h"
#include "RendererApp.h"
#include "TestSupport.h"
#include "PatchCount.h"
#include "StampedPage.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Stamps copies of corpus PDFs with image and text watermark patches through SaveWatermarkedPdf,
// SaveCurrentPagePdf and ResavePdf, then checks the written files from outside. qpdf supplies page
// counts, structural checks and counts of image objects, while the in-process renderer and
// poppler's pdftoppm render pages that are compared block by block with the composite StampedPage
// builds from the source. optionsFor binds a composer to an open source document, so that
// OpenedPdf must stay open while the options are in use. The failure tests install a FileSystemOps
// subclass through ScopedFileOps so that exactly one file operation fails, then check that the old
// output is intact and that the folder holds no extra file. Every test calls RendererApp() before
// touching any document.
watermark::WatermarkSettings testSettings() {
    watermark::WatermarkSettings s;
    s.image.x = 40;
    s.image.y = 60;
    s.image.transparency = 254;
    s.text.text = QStringLiteral("水印 Test 123");
    s.text.font.height = -40;
    s.text.font.color = 0x00C00000;  // blue
    s.text.x = 220;
    s.text.y = 330;
    s.text.transparency = 255;
    return s;
}

// Builds options that stamp every page and keep all of them. The composer renders at the same 96
// PPI that the tests later render at, so bitmap sizes match exactly.
output::StampOptions optionsFor(const fs::path& source, const fs::path& out, const OpenedPdf& pdf,
                                const watermark::WatermarkSettings& s) {
    output::StampOptions o;
    o.sourcePath = source.string();
    o.sourceBytes = PdfRenderer::DocumentSourceBytes(pdf.doc);
    o.outputPath = out.string();
    o.pageCount = pdf.pages();
    // currentPage is a 0-based index; it only matters once a test clears allPages.
    o.currentPage = 0;
    o.allPages = true;
    o.imageOn = s.image.enabled;
    o.textOn = s.text.enabled;
    // keptPages uses 1-based page numbers, so a 3-page source gives {1, 2, 3}.
    for (int p = 1; p <= o.pageCount; ++p) o.keptPages.push_back(p);
    o.ppi = 96;
    // o.ppi is assigned on the line above, so the composer is built with 96 PPI rather than the
    // default.
    o.compose = output::RendererComposer(pdf.doc, o.ppi, s);
    return o;
}


// qpdf exits with 3 when it finishes with warnings, and it still prints the count in that case.
// Any other exit code gives -1.
int qpdfPages(const fs::path& p) {
    const auto r = runTool("qpdf --show-npages " + shellQuote(p.string()), 60);
    return r.exitCode == 0 || r.exitCode == 3 ? std::atoi(r.output.c_str()) : -1;
}

// qpdf --check passes: exit 0, or 0/3 for a source qpdf itself does not pass cleanly.
void expectQpdfCheck(const fs::path& source, const fs::path& out) {
    // The source is checked first, so an input that qpdf only passes with warnings also lets the
    // output pass with exit 3. A clean source demands a clean output.
    const int sourceExit = runTool("qpdf --check " + shellQuote(source.string()), 60).exitCode;
    const auto r = runTool("qpdf --check " + shellQuote(out.string()), 60);
    if (sourceExit == 0) EXPECT_EQ(r.exitCode, 0) << r.output;
    else EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.output;
}

// Share of 4 x 4 blocks in `area` whose average colours differ by more than 64 in some channel.
// Renderers smooth an image drawn at 1:1 a little, so single pixels at sharp edges differ; a
// patch in the wrong place or turned the wrong way changes whole blocks.
double differingShare(const imaging::Bitmap& a, const imaging::Bitmap& b, const imaging::Rect& area) {
    // Each block's three channel sums cover 16 pixels, so a difference divided by 16 is the
    // difference of the averages. For example, a block of red 200 against red 100 gives sums of
    // 3200 and 1600, and 1600 / 16 = 100, which is above 64 and counts.
    long long differ = 0, total = 0;
    // The area is limited to the smaller of the two bitmaps, so bitmaps of unequal size are never
    // read past their edge.
    const int bottom = std::min({area.bottom, a.height(), b.height()});
    const int right = std::min({area.right, a.width(), b.width()});
    // Only whole 4 x 4 blocks are visited. With left 0 and right 10, the blocks start at x 0 and
    // 4, and columns 8 and 9 are skipped.
    for (int by = std::max(0, area.top); by + 4 <= bottom; by += 4)
        for (int bx = std::max(0, area.left); bx + 4 <= right; bx += 4) {
            int sa[3] = {0, 0, 0}, sb[3] = {0, 0, 0};
            for (int y = by; y < by + 4; ++y)
                for (int x = bx; x < bx + 4; ++x)
                    for (int c = 0; c < 3; ++c) {
                        sa[c] += a.pixel(x, y)[c];
                        sb[c] += b.pixel(x, y)[c];
                    }
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(sa[c] - sb[c]) / 16);
            differ += d > 64;
            ++total;
        }
    // An area with no whole block counts as having no differences.
    return total ? double(differ) / double(total) : 0.0;
}

// Page `index` (0-based) of `pdf` rendered by poppler at 96 dpi over its crop box, without
// annotations (they stay live annotations over the patches).
imaging::Bitmap renderWithPoppler(const fs::path& pdf, int index) {
    // The PNG is written beside the PDF with a per-index prefix. Because of -singlefile it is
    // named prefix.png with no page-number suffix, which is the name read back below.
    const fs::path prefix = pdf.parent_path() / ("poppler-" + std::to_string(index));
    // pdftoppm numbers pages from 1, while callers pass 0-based indexes.
    const std::string page = std::to_string(index + 1);
    const auto r = runTool("pdftoppm -r 96 -cropbox -hide-annotations -png -singlefile -f " + page + " -l " + page + " " +
                               shellQuote(pdf.string()) + " " + shellQuote(prefix.string()),
                           120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return ImageToBitmap(QImage(QString::fromStdString(prefix.string() + ".png")));
}

imaging::Bitmap renderPlain(const OpenedPdf& pdf, int index) {
    imaging::Bitmap b;
    // Uses the same flags that patch rendering uses, so the comparison with the composite differs
    // only where the pixels differ.
    EXPECT_TRUE(RenderPageBitmap(pdf.doc, index, 96, output::kPatchRenderFlags, b));
    return b;
}

} // namespace

// ---------------------------------------------------------------- end to end, page by page

struct StampCase {
    // Name of a corpus file, passed to copyCorpusFile.
    const char* file;
    // Upper bound on how many leading pages get the pixel comparisons. It is clamped to the page
    // count, so a value above it is harmless.
    int pagesToCheck;
};

// Runs expectPatchesWhereThePreviewShowsThem once for each StampCase in the Corpus instantiation
// below.
class StampRealFile : public ::testing::TestWithParam<StampCase> {};

// Every page gets both patches; the output passes qpdf, keeps its pages, and renders as the
// source outside the patches and as our composite inside them, on rotated and cropped pages too.
// Stamps every page of `source` with both watermarks and checks the result page by page.
void expectPatchesWhereThePreviewShowsThem(const fs::path& source, int pagesToCheck) {
    // The name is held in a local string so that the c.file pointer used in failure messages stays
    // valid for the whole function.
    const std::string name = source.filename().string();
    const StampCase c{name.c_str(), pagesToCheck};
    // The output is written into the source's own folder.
    const fs::path out = source.parent_path() / "out.pdf";
    const auto settings = testSettings();
    OpenedPdf src(source);
    ASSERT_NE(src.doc, 0u);
    output::SaveWatermarkedPdf(optionsFor(source, out, src, settings));

    expectQpdfCheck(source, out);
    EXPECT_EQ(qpdfPages(out), qpdfPages(source));
    // One count per page; 2 means both the image patch and the text patch were attached.
    const auto images = patchImagesPerPage(out);
    ASSERT_EQ(int(images.size()), src.pages());
    for (int n : images) EXPECT_EQ(n, 2);

    OpenedPdf result(out);
    ASSERT_NE(result.doc, 0u);
    for (int i = 0; i < std::min(c.pagesToCheck, src.pages()); ++i) {
        // The reference is the composite of the source page at 96 PPI, the same resolution as
        // renderPlain, which is why the exact size assertions below hold.
        const output::ComposedPage expected = StampedPage(src.doc, i, 96, settings);
        const imaging::Bitmap before = renderPlain(src, i);
        const imaging::Bitmap after = renderPlain(result, i);
        ASSERT_EQ(after.width(), expected.flat.width()) << "page " << i + 1;
        ASSERT_EQ(after.height(), expected.flat.height()) << "page " << i + 1;
        const imaging::Rect page{0, 0, after.width(), after.height()};
        for (const imaging::Rect& r : {expected.imageRect, expected.textRect}) {
            // The patch rectangles may reach past the page, so they are clipped before blocks are
            // compared.
            const imaging::Rect inside = imaging::ClipToPage(r, after.width(), after.height());
            EXPECT_LT(differingShare(after, expected.flat, inside), 0.03) << c.file << " page " << i + 1;
        }
        // Outside both patches nothing changed: compare the whole page with the source where
        // the composite equals the source page.
        EXPECT_LT(differingShare(after, before, page) - differingShare(expected.flat, before, page), 0.01)
            << c.file << " page " << i + 1;
        // An independent reader draws the patches in the same places.
        const imaging::Bitmap popplerAfter = renderWithPoppler(out, i);
        const imaging::Bitmap popplerBefore = renderWithPoppler(source, i);
        // poppler may round the page size by one pixel either way, so sizes are compared within 1.
        ASSERT_NEAR(popplerAfter.width(), after.width(), 1) << c.file << " page " << i + 1;
        ASSERT_NEAR(popplerAfter.height(), after.height(), 1) << c.file << " page " << i + 1;
        for (const imaging::Rect& r : {expected.imageRect, expected.textRect}) {
            // Clipping one pixel short keeps each rectangle within a poppler bitmap that may be
            // one pixel smaller. Tolerances for this second renderer are looser: 5 % inside, 2 %
            // outside.
            const imaging::Rect inside = imaging::ClipToPage(r, after.width() - 1, after.height() - 1);
            EXPECT_LT(differingShare(popplerAfter, expected.flat, inside), 0.05) << c.file << " page " << i + 1;
        }
        EXPECT_LT(differingShare(popplerAfter, popplerBefore, page) - differingShare(expected.flat, before, page),
                  0.02)
            << c.file << " page " << i + 1;
    }
}

// Stamps the copy returned by copyCorpusFile and checks the case's leading pages.
TEST_P(StampRealFile, PatchesLandWhereThePreviewShowsThem) {
    RendererApp();
    expectPatchesWhereThePreviewShowsThem(copyCorpusFile(GetParam().file), GetParam().pagesToCheck);
}

// A MediaBox that does not start at (0, 0): the patches still land on the shown rectangles.
TEST(StampOffsetBox, PatchesLandOnAPageWhoseBoxIsOffset) {
    RendererApp();
    const fs::path dir = makeTempDir("offset");
    const fs::path source = dir / "offset.pdf";
    {
        pdfedit::TBrevane engine;
        std::ifstream in(fs::path(VM_EXAMPLES_DIR) / "sample.pdf", std::ios::binary);
        ASSERT_EQ(engine.OpenFromStream(in, ""), 1);
        for (int p = 1; p <= engine.DocumentPageCount(); ++p) {
            engine.SelectPage(p);
            pdfedit::TPDFDocument& doc = engine.Document();
            // The box [-50 60 545 902] is still 595 by 842 points, since 545 - (-50) = 595 and 902
            // - 60 = 842, but its lower-left corner is no longer at the origin.
            doc.PageTree().CurrentPage()->Set("MediaBox", doc.Pool().NewRealArray({-50, 60, 545, 902}));
        }
        ASSERT_EQ(engine.SaveDocumentToFile(source.string()), 1);
    }
    expectPatchesWhereThePreviewShowsThem(source, 2);
}

INSTANTIATE_TEST_SUITE_P(Corpus, StampRealFile,
                         ::testing::Values(StampCase{"qpdf-boxes.pdf", 8},
                                           StampCase{"pdfsamples-habibi-rotated.pdf", 4},
                                           StampCase{"qpdf-inherited-rotate.pdf", 1},
                                           StampCase{"pypdf-indirect-rotation.pdf", 5},
                                           StampCase{"pdfsamples-google-doc-document.pdf", 1},
                                           StampCase{"pdfsamples-annotated_pdf.pdf", 1},
                                           StampCase{"qpdf-V4-aes.pdf", 2},
                                           StampCase{"pdfsamples-pdflatex-4-pages.pdf", 4}),
                         [](const auto& info) {
                             // Test names may only hold letters, digits and underscores, so
                             // "qpdf-boxes.pdf" becomes "qpdf_boxes_pdf".
                             std::string n = info.param.file;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// ---------------------------------------------------------------- page choices

TEST(PdfOutput, CurrentPageOnlyWhenNotAllPages) {
    RendererApp();
    const fs::path source = copyCorpusFile("pypdf-indirect-rotation.pdf");
    const fs::path out = source.parent_path() / "out.pdf";
    OpenedPdf src(source);
    auto o = optionsFor(source, out, src, testSettings());
    o.allPages = false;
    // Index 2 is the third of the file's 5 pages, hence the lone 2 in the third position below.
    o.currentPage = 2;
    output::SaveWatermarkedPdf(o);
    EXPECT_EQ(patchImagesPerPage(out), (std::vector<int>{0, 0, 2, 0, 0}));
}

TEST(PdfOutput, UnkeptPagesAreDeletedAndNotStamped) {
    RendererApp();
    const fs::path source = copyCorpusFile("qpdf-page-inherit-mediabox.pdf");
    const fs::path out = source.parent_path() / "out.pdf";
    OpenedPdf src(source);
    ASSERT_EQ(src.pages(), 3);
    auto o = optionsFor(source, out, src, testSettings());
    // Page numbers here are 1-based, so the middle page of three is dropped.
    o.keptPages = {1, 3};
    output::SaveWatermarkedPdf(o);
    EXPECT_EQ(qpdfPages(out), 2);
    EXPECT_EQ(patchImagesPerPage(out), (std::vector<int>{2, 2}));
    // The deleted page's patches are not left in the file. Pages 1 and 3 look alike under the
    // watermarks, so their patches are stored once; page 2 has a patch of its own (see
    // IdenticalPatchesAreStoredOnce), which would make a third image.
    const auto shown = runTool("qpdf --qdf --object-streams=disable " + shellQuote(out.string()) +
                                   " - | grep -ac '/Subtype /Image'", 60);
    EXPECT_EQ(std::atoi(shown.output.c_str()), 2) << shown.output;
}

// Pages that look the same under the watermarks carry the same patches: each distinct patch is
// stored once and every page draws it from that object; a page that differs gets its own.
TEST(PdfOutput, IdenticalPatchesAreStoredOnce) {
    RendererApp();
    const fs::path dir = makeTempDir("samepatches");
    const fs::path source = dir / "in.pdf";
    const fs::path original = copyCorpusFile("qpdf-page-inherit-mediabox.pdf");
    // Builds a 4-page source from pages 1, 1, 1 and 2 of the corpus file, so that three pages look
    // exactly alike.
    ASSERT_EQ(runTool("qpdf --empty --pages " + shellQuote(original.string()) + " 1,1,1,2 -- " +
                          shellQuote(source.string()), 60).exitCode, 0);
    const fs::path out = dir / "out.pdf";
    {
        OpenedPdf src(source);
        ASSERT_EQ(src.pages(), 4);
        output::SaveWatermarkedPdf(optionsFor(source, out, src, testSettings()));
    }
    EXPECT_EQ(patchImagesPerPage(out), (std::vector<int>{2, 2, 2, 2}));
    const auto images = runTool("qpdf --qdf --object-streams=disable " + shellQuote(out.string()) +
                                    " - | grep -ac '/Subtype /Image'", 60);
    // Two shared by pages 1 to 3; page 4 differs from them under one watermark only, so one
    // patch of its own.
    EXPECT_EQ(std::atoi(images.output.c_str()), 3) << images.output;
    expectQpdfCheck(source, out);
    // The pages render as the source's pages with the same patches: pages 1 to 3 alike.
    OpenedPdf result(out);
    ASSERT_EQ(result.pages(), 4);
    const imaging::Bitmap first = renderPlain(result, 0);
    const imaging::Rect whole{0, 0, first.width(), first.height()};
    // Indexes 1 and 2 are the two copies of page 1. They must match the first page with no
    // differing block at all, in both renderers.
    for (int page = 1; page < 3; ++page) {
        EXPECT_EQ(differingShare(first, renderPlain(result, page), whole), 0.0) << page;
        EXPECT_EQ(differingShare(renderWithPoppler(out, 0), renderWithPoppler(out, page), whole), 0.0) << page;
    }
}

TEST(PdfOutput, BothWatermarksOffAddsNoImage) {
    RendererApp();
    const fs::path source = copyCorpusFile("qpdf-page-inherit-mediabox.pdf");
    const fs::path out = source.parent_path() / "out.pdf";
    OpenedPdf src(source);
    auto s = testSettings();
    // With both watermarks off, no patch image is added, but the pages are still written: 3 in, 3
    // out.
    s.image.enabled = false;
    s.text.enabled = false;
    output::SaveWatermarkedPdf(optionsFor(source, out, src, s));
    EXPECT_EQ(patchImagesPerPage(out), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(qpdfPages(out), 3);
}

TEST(PdfOutput, CurrentPageAsOnePagePdf) {
    RendererApp();
    const fs::path source = copyCorpusFile("pypdf-indirect-rotation.pdf");
    OpenedPdf src(source);
    // Covers the first page, the last page and a middle page of the 5-page file.
    for (int current : {0, 4, 2}) {
        const fs::path out = source.parent_path() / ("page" + std::to_string(current) + ".pdf");
        auto o = optionsFor(source, out, src, testSettings());
        o.allPages = false;
        o.currentPage = current;
        output::SaveCurrentPagePdf(o);
        EXPECT_EQ(patchImagesPerPage(out), (std::vector<int>{2})) << current;
        // The page kept is the current one: same displayed size as the source page.
        OpenedPdf result(out);
        // Both documents are loaded by 0-based index: the only page of the output, and the current
        // page of the source.
        const auto a = PdfRenderer::FPDF_LoadPage(result.doc, 0);
        const auto b = PdfRenderer::FPDF_LoadPage(src.doc, current);
        EXPECT_DOUBLE_EQ(PdfRenderer::FPDF_GetPageWidth(a), PdfRenderer::FPDF_GetPageWidth(b));
        EXPECT_DOUBLE_EQ(PdfRenderer::FPDF_GetPageHeight(a), PdfRenderer::FPDF_GetPageHeight(b));
        PdfRenderer::FPDF_ClosePage(a);
        PdfRenderer::FPDF_ClosePage(b);
    }
}

// ---------------------------------------------------------------- no data lost

TEST(PdfOutput, OutputMayBeTheSourceItself) {
    RendererApp();
    const fs::path source = copyCorpusFile("qpdf-page-inherit-mediabox.pdf");
    OpenedPdf src(source);
    // The source path is passed as the output too, so the file is replaced in place while it is
    // still open as src.
    output::SaveWatermarkedPdf(optionsFor(source, source, src, testSettings()));
    EXPECT_EQ(patchImagesPerPage(source), (std::vector<int>{2, 2, 2}));
    // The folder is not empty: the replaced source is still there.
    EXPECT_EQ(fs::directory_iterator(source.parent_path()) == fs::directory_iterator(), false);
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(source.parent_path())) ++files;
    EXPECT_EQ(files, 1) << "no temporary file left";
}

namespace {
// A file system where one operation fails.
struct FailingOps : vmutil::FileSystemOps {
    // Each flag makes one operation fail. target is the one path that readOnlyTarget reports as
    // unwritable.
    bool failTemporary = false, failRename = false, readOnlyTarget = false;
    std::string target;
    int openAnonymousFile(const std::string& folder) override {
        // Both ways of getting a temporary file fail with the same flag, so the case fails
        // whichever way the save creates its temporary file. errno is set to EACCES so that a
        // message built from errno shows a permission error.
        if (!failTemporary) return FileSystemOps::openAnonymousFile(folder);
        errno = EACCES;
        return -1;
    }
    int createNewFile(const std::string& path) override {
        if (!failTemporary) return FileSystemOps::createNewFile(path);
        errno = EACCES;
        return -1;
    }
    bool renameFile(const std::string& f, const std::string& t) override {
        // The real rename is skipped on failure, so the temporary file is left for the save code
        // to remove.
        return failRename ? false : FileSystemOps::renameFile(f, t);
    }
    bool isWritable(const std::string& p) override {
        // Paths are compared as fs::path objects, so only the exact target path reports as
        // read-only.
        if (readOnlyTarget && fs::path(p) == fs::path(target)) return false;
        return FileSystemOps::isWritable(p);
    }
};

// Counts every entry in the folder, files and subfolders alike.
int filesIn(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}
} // namespace

TEST(PdfOutput, FailuresLeaveTheOldFileAndNoTemporaryFile) {
    RendererApp();
    const fs::path source = copyCorpusFile("qpdf-page-inherit-mediabox.pdf");
    const fs::path out = source.parent_path() / "existing.pdf";
    writeFile(out, "old contents");
    OpenedPdf src(source);
    // The same options are reused across all three cases. existing.pdf holds "old contents" before
    // each attempt.
    const auto o = optionsFor(source, out, src, testSettings());

    struct Case {
        const char* name;
        bool temporary, rename, readOnly;
        bool refused;
    };
    // Only the read-only target is a refusal, and it must carry exactly the fixed refusal message.
    // The other two failures must throw some error with a non-empty message.
    for (const Case c : {Case{"target may not be replaced", false, false, true, true},
                         Case{"the temporary file cannot be made", true, false, false, false},
                         Case{"final rename fails", false, true, false, false}}) {
        FailingOps ops;
        ops.failTemporary = c.temporary;
        ops.failRename = c.rename;
        ops.readOnlyTarget = c.readOnly;
        ops.target = out.string();
        // The guard installs ops for this iteration only, so the next case starts from a fresh
        // FailingOps.
        vmutil::ScopedFileOps guard(&ops);
        bool refused = false;
        std::string message;
        try {
            output::SaveWatermarkedPdf(o);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const vmutil::OutputFileError& e) {
            refused = e.refused();
            message = e.what();
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_EQ(refused, c.refused) << c.name << ": " << message;
        if (c.refused) EXPECT_EQ(message, "输出文件已存在,不能被覆盖!");
        else EXPECT_FALSE(message.empty());
        EXPECT_EQ(readFile(out), "old contents") << c.name;
        // Two files means the source and existing.pdf, with no temporary file left behind.
        EXPECT_EQ(filesIn(source.parent_path()), 2) << c.name << ": a temporary file was left";
    }
}

// A progress callback that says not to go on stops a 117-page save at that page: the pages
// after it are not composed, nothing is written, the old output stays and no temporary file
// is left.
TEST(PdfOutput, CancelStopsAtThatPageAndWritesNothing) {
    RendererApp();
    const fs::path source = copyCorpusFile("pdfsamples-GeoTopo-komprimiert.pdf");
    const fs::path out = source.parent_path() / "existing.pdf";
    writeFile(out, "old contents");
    OpenedPdf src(source);
    ASSERT_EQ(src.pages(), 117);
    auto o = optionsFor(source, out, src, testSettings());
    std::vector<int> composed;
    // The original composer is copied out first. The lambda below replaces o.compose, and calling
    // o.compose from inside it would recurse.
    const output::PageComposer compose = o.compose;
    o.compose = [&](int index) {
        composed.push_back(index);
        return compose(index);
    };
    std::vector<int> reported;
    o.progress = [&](int q, int n) {
        EXPECT_EQ(n, 117);
        reported.push_back(q);
        // Returns false once q reaches 5, which asks the save to stop. The expected traces are
        // progress for 0 to 5 and composition for pages 0 to 3 only.
        return q < 5;
    };
    EXPECT_THROW(output::SaveWatermarkedPdf(o), output::CommandCancelled);
    EXPECT_EQ(reported, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(composed, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(readFile(out), "old contents");
    EXPECT_EQ(filesIn(source.parent_path()), 2) << "a temporary file was left";
}

TEST(PdfOutput, FolderThatCannotBeWrittenNamesTheTarget) {
    RendererApp();
    const fs::path source = copyCorpusFile("qpdf-page-inherit-mediabox.pdf");
    const fs::path out = source.parent_path() / "new.pdf";
    OpenedPdf src(source);
    struct ReadOnlyFolder : vmutil::FileSystemOps {
        std::string folder;
        bool isWritable(const std::string& p) override {
            return fs::path(p).lexically_normal() == fs::path(folder).lexically_normal() ? false
                                                                                        : FileSystemOps::isWritable(p);
        }
    } ops;
    // Paths are compared in lexically normalised form, so only the source folder reports as
    // unwritable and every other path uses the real check.
    ops.folder = source.parent_path().string() + "/";
    vmutil::ScopedFileOps guard(&ops);
    try {
        output::SaveWatermarkedPdf(optionsFor(source, out, src, testSettings()));
        FAIL() << "no error";
    } catch (const vmutil::OutputFileError& e) {
        EXPECT_FALSE(e.refused());
        // The message is followed by CRLF and then the full output path.
        EXPECT_EQ(std::string(e.what()), "输出文件写入失败!\r\n" + out.string());
    }
    // Only the source remains: new.pdf was never created.
    EXPECT_EQ(filesIn(source.parent_path()), 1);
}

TEST(PdfOutput, UnreadableSourceIsReportedWithItsName) {
    RendererApp();
    const fs::path dir = makeTempDir("bad");
    const fs::path source = dir / "not-a.pdf";
    writeFile(source, "this is plain text, not a PDF");
    const fs::path out = dir / "out.pdf";
    output::StampOptions o;
    o.sourcePath = source.string();
    // sourceBytes holds the text file's contents, so opening fails on those bytes.
    o.sourceBytes = std::make_shared<const std::string>(readFile(source));
    o.outputPath = out.string();
    o.pageCount = 1;
    o.keptPages = {1};
    // The composer returns an empty page; it is expected never to run, because opening fails
    // first.
    o.compose = [](int) { return output::ComposedPage{}; };
    try {
        output::SaveWatermarkedPdf(o);
        FAIL() << "no error";
    } catch (const output::OutputError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("pdf文件打开失败!\r\n") + source.string());
    }
    // Neither the output nor a temporary file is written, so the folder holds only the bad source.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(filesIn(dir), 1);
}

// ---------------------------------------------------------------- re-save tool

TEST(ResavePdf, EncryptedFileStaysEncryptedAndLockedFileFails) {
    RendererApp();
    const fs::path encrypted = copyCorpusFile("qpdf-V4-aes.pdf");
    // Re-saves the encrypted file in place. The checks below require that it stays at revision 4
    // and keeps its 30 pages.
    output::ResavePdf(encrypted.string());
    const auto enc = runTool("qpdf --show-encryption " + shellQuote(encrypted.string()), 60);
    EXPECT_NE(enc.output.find("R = 4"), std::string::npos) << enc.output;
    EXPECT_EQ(qpdfPages(encrypted), 30);

    const fs::path locked = copyCorpusFile("qpdf-encrypted-40-bit-R3.pdf");
    const std::string before = readFile(locked);
    // This file must make ResavePdf throw while leaving its bytes unchanged and no temporary file
    // beside it.
    EXPECT_THROW(output::ResavePdf(locked.string()), output::OutputError);
    EXPECT_EQ(readFile(locked), before);
    EXPECT_EQ(filesIn(locked.parent_path()), 1);
}

// ---------------------------------------------------------------- signed documents

// A signed source is written only when the consent agrees; a refusal stops the command before
// anything is written. An unsigned source never asks.
TEST(PdfOutput, SignedSourceIsWrittenOnlyWithConsent) {
    RendererApp();
    const fs::path dir = makeTempDir("signed");
    const fs::path source = dir / "signed.pdf";
    fs::copy_file(testDataDir() / "signed.pdf", source);
    const std::string sourceBytes = readFile(source);
    OpenedPdf src(source);
    ASSERT_EQ(src.pages(), 2);

    struct Command {
        const char* name;
        std::function<void(const fs::path& out, const output::SignatureConsent&)> run;
    };
    // All three commands receive the same consent callback, so the refusal path and the agreement
    // path are checked for each.
    const Command commands[] = {
        {"stamp",
         [&](const fs::path& out, const output::SignatureConsent& consent) {
             auto o = optionsFor(source, out, src, testSettings());
             o.signatureConsent = consent;
             output::SaveWatermarkedPdf(o);
         }},
        {"page",
         [&](const fs::path& out, const output::SignatureConsent& consent) {
             auto o = optionsFor(source, out, src, testSettings());
             o.signatureConsent = consent;
             output::SaveCurrentPagePdf(o);
         }},
        {"resave", [&](const fs::path& out, const output::SignatureConsent& consent) {
             output::ResavePdf(source.string(), out.string(), consent);
         }},
    };
    for (const Command& c : commands) {
        const fs::path out = dir / (std::string(c.name) + ".pdf");
        std::vector<std::string> asked;
        // The refusing consent records the field names it was shown. The command must then throw
        // SignedDocumentKept before any output file exists.
        EXPECT_THROW(c.run(out, [&](const std::vector<std::string>& fields) {
                         asked = fields;
                         return false;
                     }),
                     output::SignedDocumentKept)
            << c.name;
        // The signed test file has one signature field, named "Signature1".
        EXPECT_EQ(asked, std::vector<std::string>{"Signature1"}) << c.name;
        EXPECT_FALSE(fs::exists(out)) << c.name;
        EXPECT_EQ(filesIn(dir), 1) << c.name << ": a temporary file was left";

        // An agreeing consent lets the command write its output, and the source bytes stay
        // unchanged.
        c.run(out, [](const std::vector<std::string>&) { return true; });
        EXPECT_TRUE(fs::exists(out)) << c.name;
        EXPECT_EQ(readFile(source), sourceBytes) << c.name;
        // The output is removed so that the next command's check of the folder again expects only
        // the source.
        fs::remove(out);
    }

    const fs::path plain = copyCorpusFile("qpdf-page-inherit-mediabox.pdf");
    bool asked = false;
    // An empty output path is passed. If the callback ran it would set asked, so asked staying
    // false shows that an unsigned file never asks.
    output::ResavePdf(plain.string(), {}, [&](const std::vector<std::string>&) { return asked = true; });
    EXPECT_FALSE(asked);
}

TEST(ResavePdf, AFileThatMayNotBeReplacedInPlaceIsAWriteFailure) {
    RendererApp();
    const fs::path file = copyCorpusFile("qpdf-page-inherit-mediabox.pdf");
    const std::string before = readFile(file);
    // readOnlyTarget on the file itself makes the in-place replacement unwritable. This must be
    // reported as a write failure, not as a refusal, and leave the bytes as they were.
    FailingOps ops;
    ops.readOnlyTarget = true;
    ops.target = file.string();
    vmutil::ScopedFileOps guard(&ops);
    try {
        output::ResavePdf(file.string());
        FAIL() << "no error";
    } catch (const vmutil::OutputFileError& e) {
        EXPECT_FALSE(e.refused());
        EXPECT_EQ(std::string(e.what()), "输出文件写入失败!\r\n" + file.string());
    }
    EXPECT_EQ(readFile(file), before);
}

// ---------------------------------------------------------------- oversized pages

// Only the patches are rendered, so the bitmap cap holds for them, not for the page: a page past
// the cap keeps the command's PPI while its patches fit; a patch past the cap (here a picture as
// large as the page) takes the whole page to the lower PPI at which it fits.
TEST(PdfOutput, PageTooLargeForTheCapIsStampedAtTheCommandsResolutionWhileItsPatchesFit) {
    RendererApp();
    const fs::path dir = makeTempDir("large");
    const fs::path source = dir / "large.pdf";
    {
        pdfedit::TBrevane engine;
        std::ifstream in(fs::path(VM_EXAMPLES_DIR) / "sample.pdf", std::ios::binary);
        ASSERT_EQ(engine.OpenFromStream(in, ""), 1);
        engine.SelectPage(1);
        pdfedit::TPDFDocument& doc = engine.Document();
        // At 96 PPI a 1785 by 2526 point page is 2380 by 3368 pixels, since 1785 × 96 / 72 = 2380.
        // That is about 8 million pixels, far over the 1,000,000-pixel cap set below.
        doc.PageTree().CurrentPage()->Set("MediaBox", doc.Pool().NewRealArray({0, 0, 1785, 2526}));
        ASSERT_EQ(engine.SaveDocumentToFile(source.string()), 1);
    }
    OpenedPdf src(source);
    auto settings = testSettings();
    settings.image.x = 20;
    settings.image.y = 30;
    settings.text.x = 60;
    settings.text.y = 200;
    struct Case {
        int imageScale;
        int ppi;   // 2380 × 3368 pixels at 96 PPI; within a 1 M-pixel cap the whole page fits at 33
    } cases[] = {{100, 96}, {9999, 33}};
    for (const Case& c : cases) {
        settings.image.scale = c.imageScale;
        const fs::path out = dir / ("out" + std::to_string(c.imageScale) + ".pdf");
        {
            // The cap applies only inside this block, so the reference composite below is built
            // without it.
            ScopedPageBitmapCap cap({32767, 1'000'000});
            ASSERT_EQ(FittingPpi(1785, 2526, 96), 33);
            auto o = optionsFor(source, out, src, settings);
            // Only the current page, index 0, is stamped. The source has just this one edited page
            // in the checks below.
            o.allPages = false;
            output::SaveWatermarkedPdf(o);
            // ComposeRenderedPage reports the PPI it actually used for the page under the cap, and
            // this must match the case.
            EXPECT_EQ(output::ComposeRenderedPage(src.doc, 0, 96, settings).ppi, c.ppi) << c.imageScale;
        }
        EXPECT_EQ(patchImagesPerPage(out)[0], 2);
        // Without the cap the page composes whole at that PPI, as the reference.
        const output::ComposedPage expected = StampedPage(src.doc, 0, c.ppi, settings);
        OpenedPdf result(out);
        imaging::Bitmap after;
        // The output is rendered at the case's PPI, the same as the reference, so the sizes must
        // match exactly.
        ASSERT_TRUE(RenderPageBitmap(result.doc, 0, c.ppi, output::kPatchRenderFlags, after));
        ASSERT_EQ(after.width(), expected.flat.width());
        ASSERT_EQ(after.height(), expected.flat.height());
        for (const imaging::Rect& r : {expected.imageRect, expected.textRect})
            EXPECT_LT(differingShare(after, expected.flat, imaging::ClipToPage(r, after.width(), after.height())), 0.03)
                << c.imageScale;
    }
}
