// The merge routine on small hand-made files: page order, independent copies, files without
// pages, the output being one of the inputs, targets that may not be replaced, failures midway
// (nothing replaced, nothing left behind), encrypted and repaired inputs, the information
// dictionary, the progress steps, a cancel, and signed inputs.
#include "MergePdf.h"

#include "merge_fixtures.h"
#include "OutputFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace merge;
using mergetest::PdfBuilder;
using mergetest::SimpleFile;

namespace {

// A file whose pages are told apart by their widths.
std::string PagesOfWidths(const std::vector<int>& widths, const std::string& rootEntries = "") {
    // Builds a file whose content stream numbers start at 20 and climb by one per page. For
    // example, widths {100, 110} give two pages with MediaBoxes 100 and 110 wide, pointing at
    // objects 20 and 21. The `extra` map supplies the body of each of those objects to SimpleFile.
    std::vector<std::string> pages;
    std::map<int, std::string> extra;
    int n = 20;
    for (int w : widths) {
        pages.push_back("/MediaBox [0 0 " + std::to_string(w) + " 300] /Resources << >> /Contents " +
                        std::to_string(n) + " 0 R");
        extra[n++] = "STREAM |0 0 m 10 10 l S";
    }
    return SimpleFile(pages, extra, rootEntries);
}

// Reads the page order back from a written file. For each page it takes the third MediaBox entry,
// which is the width here because every box starts at 0, and records -1 when the page's MediaBox
// does not resolve to an array.
std::vector<int> WidthsOf(const fs::path& pdf) {
    auto doc = mergetest::Load(testsupport::readFile(pdf));
    std::vector<int> widths;
    for (auto& e : doc->PageTable()) {
        auto* box = quilla::AsArray(doc->Resolve(e.Page->FindStandard("MediaBox")));
        widths.push_back(box ? static_cast<int>(quilla::AsNumber(box->ItemAt(2))->AsDouble()) : -1);
    }
    return widths;
}

// Each Folder is a fresh temporary directory. `entries` returns the sorted file names, so a test
// can assert exactly which files exist after a merge, including that no temporary file was left.
struct Folder {
    fs::path dir = testsupport::makeTempDir("merge");
    fs::path put(const std::string& name, const std::string& bytes) {
        testsupport::writeFile(dir / name, bytes);
        return dir / name;
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Runs a merge that is expected to throw and hands back the MergeError. If the merge returns
// instead, the test is marked failed and a placeholder Unreadable error with empty texts comes
// back, so the caller's own checks still run and fail visibly.
MergeError MergeFailureOf(const std::vector<std::string>& inputs, const fs::path& out) {
    try {
        MergePdfFiles(inputs, out.string());
    } catch (const MergeError& e) {
        return e;
    }
    ADD_FAILURE() << "the merge succeeded";
    return MergeError(MergeFailure::Unreadable, "", "");
}

} // namespace

// The same file may appear several times in the list. Here a {100, 110}, b {120} and a again give
// the widths 100, 110, 120, 100, 110. An exit code of 0 from qpdf --check, with a 60 second limit,
// shows the file is structurally sound.
TEST(MergePdf, JoinsEveryPageInListOrderIntoACheckedFile) {
    Folder f;
    const fs::path a = f.put("a.pdf", PagesOfWidths({100, 110}));
    const fs::path b = f.put("b.pdf", PagesOfWidths({120}));
    const fs::path out = f.dir / "out.pdf";
    ASSERT_TRUE(MergePdfFiles({a, b, a}, out.string()));
    EXPECT_EQ(WidthsOf(out), (std::vector<int>{100, 110, 120, 100, 110}));
    auto check = testsupport::runTool("qpdf --check " + testsupport::shellQuote(out.string()), 60);
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST(MergePdf, TheSameFileTwiceGivesIndependentCopies) {
    Folder f;
    const fs::path a = f.put("a.pdf", PagesOfWidths({100}));
    const fs::path out = f.dir / "out.pdf";
    ASSERT_TRUE(MergePdfFiles({a, a}, out.string()));
    // Merging one file twice must not make the two output pages share objects. The test compares
    // both the page dictionaries and the first entry of each page's two-item /Contents array.
    auto doc = mergetest::Load(testsupport::readFile(out));
    ASSERT_EQ(doc->PagesCount(), 2);
    // Each page's own content stream comes first in /Contents, its state block after it.
    auto contentOf = [&](int k) -> quilla::TQuillaLink* {
        // Returns nullptr unless /Contents is an array of exactly two items whose first item is a
        // reference, so the ASSERT below catches any other layout.
        auto* list = quilla::AsArray(doc->PageTable()[k].Page->FindStandard("Contents"));
        return list && list->Count() == 2 ? quilla::AsLink(list->ItemAt(0)) : nullptr;
    };
    ASSERT_TRUE(contentOf(0) && contentOf(1));
    EXPECT_NE(doc->PageTable()[0].Page, doc->PageTable()[1].Page);
    EXPECT_NE(contentOf(0)->Target(), contentOf(1)->Target());
}

TEST(MergePdf, FilesWithoutPagesContributeNothingAndNoPagesAtAllWritesNothing) {
    Folder f;
    // SimpleFile({}) gives a file with no pages. Placed before and after a, it adds nothing, so
    // the result is just a's single page.
    const fs::path empty = f.put("empty.pdf", SimpleFile({}));
    const fs::path a = f.put("a.pdf", PagesOfWidths({100}));
    const fs::path out = f.dir / "out.pdf";
    ASSERT_TRUE(MergePdfFiles({empty, a, empty}, out.string()));
    EXPECT_EQ(WidthsOf(out), std::vector<int>{100});

    // When every input is page-less, the merge throws NoPages before touching out.pdf, which still
    // holds the previous run's one page.
    const MergeError e = MergeFailureOf({empty.string(), empty.string()}, out);
    EXPECT_EQ(e.failure(), MergeFailure::NoPages);
    EXPECT_EQ(e.message(), "Invalid page number.");
    EXPECT_EQ(WidthsOf(out), std::vector<int>{100});  // the earlier result stays

    // Entries of /Kids that are no pages (a JavaScript action, a dictionary with /Count 0) add
    // no page; a file whose page tree is such an action has none.
    PdfBuilder kids;
    // The /Kids order is 4, 3, 5, but only object 3 is a page, so this file contributes exactly
    // one page, of width 130.
    kids.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    kids.Object(2, "<< /Type /Pages /Kids [ 4 0 R 3 0 R 5 0 R ] /Count 1 >>");
    kids.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 130 300] /Resources << >> >>");
    kids.Object(4, "<< /S /JavaScript /JS (app.alert\\(1\\)) >>");
    kids.Object(5, "<< /Count 0 >>");
    const fs::path mixed = f.put("mixed.pdf", kids.Section());
    PdfBuilder action;
    // Here /Pages itself points at a JavaScript action, so the file has no page tree at all.
    // Merged with mixed and a, the expected widths are 130 then 100.
    action.Object(1, "<< /Type /Catalog /Pages 2 0 R /OpenAction 2 0 R >>");
    action.Object(2, "<< /S /JavaScript /JS (app.alert\\(1\\)) >>");
    const fs::path onlyAction = f.put("action.pdf", action.Section());
    ASSERT_TRUE(MergePdfFiles({mixed, onlyAction, a}, out.string()));
    EXPECT_EQ(WidthsOf(out), (std::vector<int>{130, 100}));
    auto check = testsupport::runTool("qpdf --check " + testsupport::shellQuote(out.string()), 60);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // Two such action-only files fail with the same message as two empty files.
    EXPECT_EQ(MergeFailureOf({onlyAction.string(), onlyAction.string()}, out).message(), "Invalid page number.");
}

// With fewer than two inputs the merge returns false instead of throwing, and creates no output.
// The folder still holds only a.pdf.
TEST(MergePdf, FewerThanTwoFilesDoNothing) {
    Folder f;
    const fs::path a = f.put("a.pdf", PagesOfWidths({100}));
    EXPECT_FALSE(MergePdfFiles({a.string()}, (f.dir / "out.pdf").string()));
    EXPECT_FALSE(MergePdfFiles({}, (f.dir / "out.pdf").string()));
    EXPECT_EQ(f.entries(), std::vector<std::string>{"a.pdf"});
}

// The output path equals the second input, so a must be fully read before it is replaced. The
// result is b's page 120 followed by a's 100 and 110. The entries check shows no temporary file
// remains beside them.
TEST(MergePdf, TheOutputMayBeOneOfTheInputs) {
    Folder f;
    const fs::path a = f.put("a.pdf", PagesOfWidths({100, 110}));
    const fs::path b = f.put("b.pdf", PagesOfWidths({120}));
    ASSERT_TRUE(MergePdfFiles({b, a}, a.string()));
    EXPECT_EQ(WidthsOf(a), (std::vector<int>{120, 100, 110}));
    EXPECT_EQ(f.entries(), (std::vector<std::string>{"a.pdf", "b.pdf"}));
}

TEST(MergePdf, ATargetThatMayNotBeReplacedStaysAsItWas) {
    Folder f;
    const fs::path a = f.put("a.pdf", PagesOfWidths({100}));
    const fs::path out = f.put("out.pdf", "old bytes");
    ::chmod(out.c_str(), 0444);
    const MergeError e = MergeFailureOf({a.string(), a.string()}, out);
    EXPECT_EQ(e.failure(), MergeFailure::TargetRefused);
    EXPECT_EQ(std::string(e.what()), std::string("输出文件已存在,不能被覆盖!\r\n") + out.string());
    EXPECT_EQ(testsupport::readFile(out), "old bytes");
    EXPECT_EQ(f.entries(), (std::vector<std::string>{"a.pdf", "out.pdf"}));
}

// A failure at any input ends the merge naming that input; the old output and the folder are
// as they were.
TEST(MergePdf, AFailureMidwayKeepsTheOldOutputAndLeavesNothingBehind) {
    // Each case pairs a bad input with the failure kind and message text that the merge must
    // report for it.
    struct Case {
        const char* name;
        std::string bytes;
        MergeFailure failure;
        std::string message;
    };
    const Case cases[] = {
        {"damaged", "%PDF-1.4\nnothing a reader could use\n", MergeFailure::Unreadable, kDamagedText},
        {"encrypted", testsupport::readFile(testsupport::corpusFile("pypdf-encryption-r2-empty-password.pdf")),
         MergeFailure::Encrypted, kEncryptedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        const fs::path a = f.put("a.pdf", PagesOfWidths({100}));
        const fs::path bad = f.put("bad.pdf", c.bytes);
        const fs::path out = f.put("out.pdf", "old bytes");
        // The bad file sits between two good inputs, so pages of a were already merged when the
        // failure happens. Yet out.pdf keeps its old bytes, and only the three original files
        // remain.
        const MergeError e = MergeFailureOf({a.string(), bad.string(), a.string()}, out);
        EXPECT_EQ(e.failure(), c.failure);
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.path(), bad.string());
        // what() is the message, then "\r\n", then the path of the failing input.
        EXPECT_EQ(std::string(e.what()), c.message + "\r\n" + bad.string());
        EXPECT_EQ(testsupport::readFile(out), "old bytes");
        EXPECT_EQ(f.entries(), (std::vector<std::string>{"a.pdf", "bad.pdf", "out.pdf"}));
    }
    Folder f;
    const fs::path a = f.put("a.pdf", PagesOfWidths({100}));
    // A missing input is reported by its own path, and no out.pdf is created.
    const MergeError missing = MergeFailureOf({a.string(), (f.dir / "gone.pdf").string()}, f.dir / "out.pdf");
    EXPECT_EQ(missing.path(), (f.dir / "gone.pdf").string());
    EXPECT_EQ(f.entries(), std::vector<std::string>{"a.pdf"});
}

// A folder, a FIFO or a device among the inputs is refused before any input is merged, in the
// words the other commands use; nothing blocks on the FIFO and nothing reads the device.
TEST(MergePdf, InputsThatAreNoRegularFilesAreRefusedBeforeAnyWork) {
    Folder f;
    const fs::path a = f.put("a.pdf", PagesOfWidths({100}));
    const fs::path folder = f.dir / "folder.pdf";
    fs::create_directory(folder);
    const fs::path fifo = f.dir / "fifo.pdf";
    // mkfifo creates a named pipe. Opening it for reading would block, so a merge that returns at
    // all proves the pipe was never opened.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        fs::path input;
        const char* message;
    } cases[] = {
        {folder, "is a folder, not a PDF file"},
        {fifo, "is not a regular file (a pipe, device or socket)"},
        {"/dev/zero", "is not a regular file (a pipe, device or socket)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.string());
        int steps = 0;
        try {
            MergePdfFiles({a.string(), a.string(), c.input.string()}, (f.dir / "out.pdf").string(),
                          [&](const MergeStep&) { return ++steps, true; });
            ADD_FAILURE() << "the merge succeeded";
        } catch (const MergeError& e) {
            EXPECT_EQ(e.failure(), MergeFailure::Unreadable);
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.path(), c.input.string());
        }
        // No progress step at all means the check ran over the whole list before the first input,
        // a, was loaded, even though the bad input is listed third.
        EXPECT_EQ(steps, 0);  // refused before the first input was merged
        EXPECT_FALSE(fs::exists(f.dir / "out.pdf"));
    }
}

// Files the merge engine cannot read itself are repaired by the editing engine and merged like
// a clean classic file with the same pages.
TEST(MergePdf, InputsTheMergeReaderRefusesAreMergedThroughARepairedCopy) {
    Folder f;
    const std::string clean = PagesOfWidths({100, 110});
    // Every offset of the table wrong: the editing engine rebuilds it by scanning the objects.
    std::string shifted = clean;
    // Inserting text before object 1 shifts every byte offset after it, so every cross-reference
    // entry points to the wrong place.
    shifted.insert(shifted.find("1 0 obj"), "% padding that moves every object\n");
    // A dangling /Encrypt reference does not make a file encrypted.
    std::string dangling = clean;
    // The literal "/Root 1 0 R" is 11 characters long, so the replacement keeps /Root and adds an
    // /Encrypt reference to object 99, which does not exist.
    dangling.replace(dangling.find("/Root 1 0 R"), 11, "/Root 1 0 R /Encrypt 99 0 R");
    const fs::path shiftedPath = f.put("shifted.pdf", shifted);
    const fs::path danglingPath = f.put("dangling.pdf", dangling);
    const fs::path streams = testsupport::copyCorpusFile("pdfsamples-pdflatex-4-pages.pdf");
    const fs::path out = f.dir / "out.pdf";
    ASSERT_TRUE(MergePdfFiles({shiftedPath.string(), danglingPath.string(), streams.string()}, out.string()));
    std::vector<int> widths = WidthsOf(out);
    // Two pages each from shifted and dangling, plus the four-page corpus file, give 8 pages. Only
    // the first four widths are fixed by this test's own files.
    ASSERT_EQ(widths.size(), 8u);
    EXPECT_EQ(std::vector<int>(widths.begin(), widths.begin() + 4), (std::vector<int>{100, 110, 100, 110}));
    auto check = testsupport::runTool("qpdf --check " + testsupport::shellQuote(out.string()), 60);
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST(MergePdf, InformationDictionaryCarriesTheFirstFilesTitleAndSubject) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << >> >>");
    b.Object(4, "<< /Title 5 0 R /Subject <FEFF00410042> >>");
    // Title is an indirect literal string with escaped parentheses and octal escapes, while
    // Subject is a direct hex string. Both are used to check that the string form is carried over.
    b.Object(5, "(Report \\(draft\\) \\351t\\351)");
    const std::string withInfo = b.Section("/Root 1 0 R /Info 4 0 R");
    Folder f;
    const fs::path first = f.put("first.pdf", withInfo);
    const fs::path plain = f.put("plain.pdf", PagesOfWidths({100}));

    auto infoOf = [](const fs::path& p, const char* key) {
        auto doc = mergetest::Load(testsupport::readFile(p));
        auto* s = quilla::AsString(doc->Resolve(doc->Info()->Find(key)));
        return s ? std::make_pair(s->Value, s->IsHex) : std::make_pair(std::string("<none>"), false);
    };
    const fs::path out = f.dir / "out.pdf";
    ASSERT_TRUE(MergePdfFiles({first.string(), plain.string()}, out.string()));
    // Escapes are undone in the stored value, and the literal form stays literal. Author, Creator
    // and Keywords are absent from both inputs, so the merge supplies their values.
    EXPECT_EQ(infoOf(out, "Title"), std::make_pair(std::string("Report (draft) \xE9t\xE9"), false));
    EXPECT_EQ(infoOf(out, "Subject"), std::make_pair(std::string("FEFF00410042"), true));
    EXPECT_EQ(infoOf(out, "Author"), std::make_pair(std::string("FEFF0056006F0064006F007600656C3453706DFB52A05668"), true));
    EXPECT_EQ(infoOf(out, "Creator"), std::make_pair(std::string("ZelVellumark"), false));
    EXPECT_EQ(infoOf(out, "Keywords"), std::make_pair(std::string(), false));

    // With the page-only file first, Title and Subject come out as empty strings, even though the
    // second input has both. Only the first file's entries count.
    ASSERT_TRUE(MergePdfFiles({plain.string(), first.string()}, out.string()));
    EXPECT_EQ(infoOf(out, "Title"), std::make_pair(std::string(), false));
    EXPECT_EQ(infoOf(out, "Subject"), std::make_pair(std::string(), false));
    // pdfinfo must show the non-ASCII producer text readably, which checks how the merge encodes
    // it.
    auto info = testsupport::runTool("pdfinfo " + testsupport::shellQuote(out.string()), 60);
    EXPECT_NE(info.output.find("Vodove水印添加器"), std::string::npos) << info.output;
}

TEST(MergePdf, ReportsEachFileBeforeLoadingItAndEachPageBeforeCopyingIt) {
    Folder f;
    const fs::path a = f.put("a.pdf", PagesOfWidths({100, 110}));
    const fs::path b = f.put("b.pdf", PagesOfWidths({120}));
    std::vector<std::string> steps;
    ASSERT_TRUE(MergePdfFiles({a.string(), b.string()}, (f.dir / "out.pdf").string(), [&](const MergeStep& s) {
        steps.push_back(fs::path(s.path).filename().string() + " " + std::to_string(s.file) + "/" +
                        std::to_string(s.files) + " " + std::to_string(s.page) + "/" + std::to_string(s.pages));
        return true;
    }));
    // Each file yields one step with page 0/0 before loading, then one step per page k/n before
    // copying it. Two pages of a and one page of b give five steps.
    EXPECT_EQ(steps, (std::vector<std::string>{"a.pdf 1/2 0/0", "a.pdf 1/2 1/2", "a.pdf 1/2 2/2", "b.pdf 2/2 0/0",
                                               "b.pdf 2/2 1/1"}));
}

// A progress callback that says not to go on ends the merge at that step: nothing is written,
// the old output stays, no temporary file is left.
TEST(MergePdf, ACancelWritesNothing) {
    Folder f;
    const fs::path a = f.put("a.pdf", PagesOfWidths({100, 110}));
    const fs::path b = f.put("b.pdf", PagesOfWidths({120}));
    const fs::path out = f.put("out.pdf", "old contents");
    const auto before = f.entries();
    // stopAt 1 refuses before a is loaded, 3 refuses before a's second page is copied, and 5
    // refuses at the very last step, before b's only page.
    for (int stopAt : {1, 3, 5}) {
        int steps = 0;
        try {
            MergePdfFiles({a.string(), b.string()}, out.string(), [&](const MergeStep&) { return ++steps < stopAt; });
            ADD_FAILURE() << "the merge went through";
        } catch (const MergeError& e) {
            EXPECT_EQ(e.failure(), MergeFailure::Cancelled) << e.what();
        }
        // steps equal to stopAt shows the callback is not called again after it answers false.
        EXPECT_EQ(steps, stopAt);
        EXPECT_EQ(testsupport::readFile(out), "old contents");
        EXPECT_EQ(f.entries(), before);
    }
}

// Signed inputs are found by the same test the stamp commands use; the consent sees them all
// and a refusal ends the merge before anything is written. Without signed inputs it is not asked.
TEST(MergePdf, SignedInputsAreMergedOnlyWithConsent) {
    Folder f;
    const fs::path a = f.put("a.pdf", PagesOfWidths({100}));
    const fs::path signedPdf = f.dir / "signed.pdf";
    fs::copy_file(testsupport::testDataDir() / "signed.pdf", signedPdf);
    const fs::path out = f.dir / "out.pdf";

    // a is listed twice but is unsigned, so only signed.pdf is found, with its one signature field
    // name.
    const auto found = SignedInputs({a.string(), signedPdf.string(), a.string()});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, signedPdf.string());
    EXPECT_EQ(found[0].fields, std::vector<std::string>{"Signature1"});

    std::vector<std::string> asked;
    try {
        // The consent callback receives only the signed inputs. Answering false throws SignedKept
        // before any output file exists.
        MergePdfFiles({a.string(), signedPdf.string()}, out.string(), {}, [&](const std::vector<SignedInput>& s) {
            for (const SignedInput& i : s) asked.push_back(i.path);
            return false;
        });
        ADD_FAILURE() << "the merge went through";
    } catch (const MergeError& e) {
        EXPECT_EQ(e.failure(), MergeFailure::SignedKept);
    }
    EXPECT_EQ(asked, std::vector<std::string>{signedPdf.string()});
    EXPECT_FALSE(fs::exists(out));

    ASSERT_TRUE(MergePdfFiles({a.string(), signedPdf.string()}, out.string(), {},
                              [](const std::vector<SignedInput>&) { return true; }));
    // a's one page plus signed.pdf's pages make three.
    EXPECT_EQ(WidthsOf(out).size(), 3u);

    bool askedForPlain = false;
    ASSERT_TRUE(MergePdfFiles({a.string(), a.string()}, out.string(), {},
                              [&](const std::vector<SignedInput>&) { return askedForPlain = true; }));
    EXPECT_FALSE(askedForPlain);
}
