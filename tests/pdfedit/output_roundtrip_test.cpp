// Every corpus file the engine opens is saved again: the result passes qpdf's check, keeps its
// page count, renders like the source, and keeps (or, without /ID, drops) its encryption.
#include "Brevane.h"
#include "ObjectStore.h"
#include "PdfDocument.h"
#include "TestSupport.h"
#include "output_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>

using namespace pdfedit;
namespace fs = std::filesystem;
using testsupport::runTool;
using testsupport::shellQuote;

namespace {

struct Ppm {
    int width = 0, height = 0;
    std::string pixels;
};

bool ReadPpm(const fs::path& p, Ppm& out)
{
    const std::string data = testsupport::readFile(p);
    std::size_t pos = 0;
    auto token = [&]() {
        while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos])))
            ++pos;
        const std::size_t start = pos;
        while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos])))
            ++pos;
        return data.substr(start, pos - start);
    };
    if (token() != "P6")
        return false;
    out.width = std::atoi(token().c_str());
    out.height = std::atoi(token().c_str());
    if (token() != "255")
        return false;
    ++pos;
    out.pixels = data.substr(pos);
    return out.pixels.size() == static_cast<std::size_t>(out.width) * out.height * 3;
}

// Renders every page at dpi (crop box) into dir; the page files in page order.
std::vector<fs::path> Render(const fs::path& pdf, const fs::path& dir, bool& clean, int dpi)
{
    fs::create_directories(dir);
    const auto r = runTool("pdftoppm -r " + std::to_string(dpi) + " -cropbox " + shellQuote(pdf.string()) + " " +
                               shellQuote((dir / "p").string()),
                           120);
    clean = r.exitCode == 0 && r.output.empty();
    std::vector<fs::path> pages;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".ppm")
            pages.push_back(e.path());
    // p-1.ppm ... or p-01.ppm: the same width of digits within one run, so sorting works.
    std::sort(pages.begin(), pages.end());
    return pages;
}

// A page renders changed when more than 8 pixels differ by more than 64 levels in a channel: a
// mean difference would miss one lost word, and a number written with fewer digits than it was
// read with (a form's /Matrix 0.00012345 as 0.0001) shows as many such pixels.
constexpr int kChangedLevels = 64;
constexpr std::size_t kChangedPixels = 8;

std::size_t ChangedPixels(const Ppm& a, const Ppm& b)
{
    std::size_t changed = 0;
    const std::size_t n = a.pixels.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
        int m = 0;
        for (int c = 0; c < 3; ++c)
            m = std::max(m, std::abs(static_cast<unsigned char>(a.pixels[3 * i + c]) -
                                     static_cast<unsigned char>(b.pixels[3 * i + c])));
        changed += m > kChangedLevels;
    }
    return changed;
}

int QpdfCheck(const fs::path& pdf)
{
    return runTool("qpdf --check " + shellQuote(pdf.string()) + " >/dev/null 2>&1", 60).exitCode;
}

int QpdfPages(const fs::path& pdf)
{
    const auto r = runTool("qpdf --show-npages " + shellQuote(pdf.string()) + " 2>/dev/null", 60);
    return r.exitCode == 0 || r.exitCode == 3 ? std::atoi(r.output.c_str()) : -1;
}

// The text of the trailer of a file the engine opens, and of its /Encrypt object.
struct SecurityFacts {
    bool encrypted = false;
    std::string id;
    std::string encryptText;
};

SecurityFacts FactsOf(const std::string& bytes)
{
    SecurityFacts f;
    TPDFDocument doc;
    if (doc.LoadFromData(bytes, "") != lrOpened)
        return f;
    TPDFDictionary* trailer = doc.Trailer();
    if (TPDFObject* id = trailer ? trailer->Get("ID", true) : nullptr)
        f.id = id->ToText();
    f.encrypted = doc.IsEncrypted();
    if (TPDFObject* enc = trailer ? trailer->Get("Encrypt", false) : nullptr) {
        f.encryptText = enc->ToText();
        if (TPDFObject* resolved = trailer->Get("Encrypt", true))
            f.encryptText += " -> " + resolved->ToText();
    }
    return f;
}

} // namespace

TEST(RoundTrip, EveryCorpusFileThatOpensIsSavedSoundly)
{
    ASSERT_TRUE(fs::is_directory(testsupport::corpusDir())) << "corpus missing: " << testsupport::corpusDir();
    ASSERT_TRUE(testsupport::toolAvailable("qpdf"));
    ASSERT_TRUE(testsupport::toolAvailable("pdftoppm"));
    const fs::path work = testsupport::makeTempDir("roundtrip");
    const auto rows = testsupport::corpusExpectations();
    ASSERT_GT(rows.size(), 100u);
    int rendered = 0;
    for (const auto& row : rows) {
        const std::string name = row.get("file");
        const fs::path src = testsupport::corpusFile(name);
        ASSERT_TRUE(fs::exists(src)) << name;
        const std::string bytes = testsupport::readFile(src);
        const fs::path out = work / (name + ".out.pdf");

        std::string outcome = "-";
        std::string why;
        int pagesBefore = 0, pagesAfter = -1;
        {
            TBrevane b;
            b.CloseDocument(b.SelectedDocument());
            if (b.OpenFromData(bytes, "") == 1) {
                pagesBefore = b.DocumentPageCount();
                outcome = "fail";
                if (b.SaveDocumentToFile(out.string()) != 1) {
                    why = "save failed";
                } else {
                    TBrevane again;
                    if (again.OpenFromData(testsupport::readFile(out), "") != 1)
                        why = "saved file does not open again";
                    else
                        pagesAfter = again.DocumentPageCount();
                }
            }
        }
        if (outcome == "fail" && pagesAfter >= 0) {
            const int outCheck = QpdfCheck(out);
            // The source is checked only when the output is not clean.
            const int srcCheck = outCheck == 0 ? 0 : QpdfCheck(src);
            const bool srcClean = srcCheck == 0;
            const bool srcCrashed = srcCheck != 0 && srcCheck != 2 && srcCheck != 3;
            const bool checkOk = srcCrashed || outCheck == 0 || (!srcClean && outCheck == 3);
            const int qSrc = QpdfPages(src), qOut = QpdfPages(out);
            if (pagesAfter != pagesBefore)
                why = "engine pages " + std::to_string(pagesBefore) + " -> " + std::to_string(pagesAfter);
            else if (!checkOk)
                why = "qpdf --check exit " + std::to_string(outCheck) + " (source " + std::to_string(srcCheck) + ")";
            // qpdf's count of a source it reports errors in (a looped page tree) is no
            // reference: the output holds the pages found.
            else if (qSrc >= 0 && qSrc != qOut && QpdfCheck(src) != 2)
                why = "qpdf pages " + std::to_string(qSrc) + " -> " + std::to_string(qOut);
            else
                outcome = "ok";
        }
        EXPECT_EQ(outcome, row.get("edit_resave")) << name << ": " << why;
        std::cout << "edit_resave\t" << name << "\t" << outcome << "\t" << why << "\n";
        if (outcome != "ok")
            continue;

        // Rendering: wherever pdftoppm renders the source cleanly with the same page count. The
        // small reals of the GeoBase file (form matrices, font matrices) show at 96 dpi.
        const int dpi = name == "pypdf-GeoBase_NHNC1_Data_Model_UML_EN.pdf" ? 96 : 36;
        bool srcClean = false, outClean = false;
        const auto srcPages = Render(src, work / (name + ".src"), srcClean, dpi);
        if (!srcClean || srcPages.empty())
            continue;
        const auto outPages = Render(out, work / (name + ".out"), outClean, dpi);
        if (outPages.size() != srcPages.size())
            continue;
        ++rendered;
        for (std::size_t i = 0; i < srcPages.size(); ++i) {
            Ppm a, c;
            ASSERT_TRUE(ReadPpm(srcPages[i], a) && ReadPpm(outPages[i], c)) << name;
            ASSERT_EQ(a.width, c.width) << name << " page " << i + 1;
            ASSERT_EQ(a.height, c.height) << name << " page " << i + 1;
            EXPECT_LE(ChangedPixels(a, c), kChangedPixels) << name << " page " << i + 1 << " at " << dpi << " dpi";
        }
        fs::remove_all(work / (name + ".src"));
        fs::remove_all(work / (name + ".out"));
    }
    std::cout << "files compared by rendering: " << rendered << "\n";
    EXPECT_GT(rendered, 50) << "too few files were compared by rendering";
}

TEST(RoundTrip, EncryptedFilesStayEncryptedWithTheirEncryptAndId)
{
    struct Case {
        const char* file;
        bool staysEncrypted;
    } cases[] = {
        {"pypdf-encryption-r2-empty-password.pdf", true},
        {"qpdf-enc-R3_V2.pdf", true},
        {"qpdf-V4.pdf", true},
        {"qpdf-V4-aes.pdf", true},
        {"pypdf-encryption-r5-empty-password.pdf", true},
        {"qpdf-enc-XI-R6_V5_O-master.pdf", true},
        {"pypdf-encrypted_doc_no_id.pdf", false},
    };
    const fs::path work = testsupport::makeTempDir("enc");
    for (const Case& c : cases) {
        const std::string src = testsupport::readFile(testsupport::corpusFile(c.file));
        const fs::path out = work / (std::string(c.file) + ".out.pdf");
        std::int32_t imageNumber = 0;
        {
            // A stamped image is a new object: it is encrypted with the rest.
            TBrevane b;
            ASSERT_EQ(b.OpenFromData(src, ""), 1) << c.file;
            b.SetDrawingOrigin(1);
            ASSERT_NE(b.AddImageStream(outfix::TwoByTwoBmp(), 0), 0);
            imageNumber = b.Document().Objects().back()->number;
            ASSERT_EQ(b.DrawSelectedImage(10, 10, 50, 50), 1);
            ASSERT_EQ(b.SaveDocumentToFile(out.string()), 1) << c.file;
            // Saving encrypts each object only for writing: a second save of the same document
            // gives a file that checks as well (nothing encrypted twice).
            const fs::path second = work / (std::string(c.file) + ".second.pdf");
            ASSERT_EQ(b.SaveDocumentToFile(second.string()), 1) << c.file;
            const auto check2 = runTool("qpdf --check " + shellQuote(second.string()), 60);
            EXPECT_EQ(check2.exitCode, 0) << c.file << " (second save)\n" << check2.output.substr(0, 2000);
        }
        const auto samples = runTool("qpdf --show-object=" + std::to_string(imageNumber) + " --raw-stream-data " +
                                         shellQuote(out.string()) + " 2>/dev/null",
                                     60);
        EXPECT_EQ(samples.output, std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12)) << c.file;
        const std::string saved = testsupport::readFile(out);
        EXPECT_EQ(saved.find(std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12)) == std::string::npos,
                  c.staysEncrypted)
            << c.file << ": the samples are stored encrypted exactly when the file is";
        const SecurityFacts before = FactsOf(src);
        const SecurityFacts after = FactsOf(testsupport::readFile(out));
        const std::string qpdf = "qpdf --show-encryption " + shellQuote(out.string());
        const auto shown = runTool(qpdf, 60);
        if (c.staysEncrypted) {
            EXPECT_TRUE(after.encrypted) << c.file;
            EXPECT_EQ(after.encryptText, before.encryptText) << c.file;
            EXPECT_EQ(after.id, before.id) << c.file;
            EXPECT_EQ(shown.exitCode, 0) << c.file << "\n" << shown.output;
            EXPECT_EQ(shown.output.find("File is not encrypted"), std::string::npos) << c.file;
        } else {
            EXPECT_FALSE(after.encrypted) << c.file;
            EXPECT_TRUE(std::regex_match(after.id, std::regex("\\[ <([0-9A-F]{32})> <\\1> \\]"))) << after.id;
            EXPECT_NE(shown.output.find("File is not encrypted"), std::string::npos) << shown.output;
        }
        // qpdf decrypts every object of the saved file with the empty password.
        const auto check = runTool("qpdf --check " + shellQuote(out.string()), 60);
        EXPECT_EQ(check.exitCode, 0) << c.file << "\n" << check.output.substr(0, 2000);
    }
}
