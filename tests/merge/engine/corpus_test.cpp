// The merge engine over the real-world corpus: every classic-table file merges into a file
// that qpdf accepts, with the sum of the pages, each page rendering like its source page;
// every file it cannot read is refused with "The file is damaged." without hanging.
#include "merge_fixtures.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace quilla;
namespace fs = std::filesystem;

namespace {

// The one message any refused file may give; both parameterised tests compare the caught error's
// text against it.
const std::string kDamaged = "The file is damaged.";
// Its page is appended to every merge, so the merged file is expected to hold the source's pages
// plus one, and its rendering is compared with the partner's own rendering.
const std::string kPartner = "qpdf-minimal.pdf";  // the second file of every merge

struct Row {
    std::string file, xrefKind, encrypted;
};

// Reads the tab-separated manifest after its header line. A row needs at least eight columns to be
// kept; if the manifest cannot be opened, no rows come back and no cases are instantiated.
std::vector<Row> Manifest()
{
    std::vector<Row> rows;
    std::ifstream in(testsupport::corpusDir() / "MANIFEST.tsv");
    std::string line;
    std::getline(in, line);  // header: file ... xref_kind (6th) ... encrypted (8th)
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string c;
        while (std::getline(ss, c, '\t'))
            cols.push_back(c);
        if (cols.size() >= 8)
            rows.push_back({cols[0], cols[5], cols[7]});
    }
    return rows;
}

// Classic-table files this reader refuses, each for a reason of its own.
const std::map<std::string, std::string> kRefused = {
    {"pypdf-GeoBase_NHNC1_Data_Model_UML_EN.pdf", "a hybrid file: most objects sit in object streams"},
    {"qpdf-direct-pages.pdf", "a /Kids item that is a direct dictionary"},
    {"qpdf-pages-loop.pdf", "a /Kids loop"},
    {"pdfjs-Pages-tree-refs.pdf", "a /Kids loop"},
};

// Only files with a classic cross-reference table and no encryption are merged.
std::vector<std::string> ClassicFiles()
{
    std::vector<std::string> names;
    for (auto& r : Manifest())
        if (r.xrefKind == "table" && r.encrypted == "none")
            names.push_back(r.file);
    return names;
}

std::vector<std::string> AllFiles()
{
    std::vector<std::string> names;
    for (auto& r : Manifest())
        names.push_back(r.file);
    return names;
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_':
// "qpdf-minimal.pdf" gives "qpdf_minimal_pdf".
std::string TestName(const testing::TestParamInfo<std::string>& info)
{
    std::string n = info.param;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}

int QpdfPages(const fs::path& p)
{
    auto r = testsupport::runTool("qpdf --show-npages " + testsupport::shellQuote(p.string()), 60);
    // Exit code 3 (qpdf's warnings) still yields the printed count; any other failure gives -1.
    return (r.exitCode == 0 || r.exitCode == 3) ? std::atoi(r.output.c_str()) : -1;
}

struct Image {
    int width = 0, height = 0;
    std::string rgb;
};

Image ReadPpm(const fs::path& p)
{
    std::string data = testsupport::readFile(p);
    std::istringstream in(data);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Skips the single whitespace byte after the maximum value, so tellg() points at the first
    // pixel byte.
    in.get();
    Image img{w, h, data.substr(static_cast<std::size_t>(in.tellg()))};
    return img;
}

std::vector<fs::path> Render(const fs::path& pdf, const fs::path& dir, int lastPage)
{
    fs::create_directories(dir);
    // Renders pages 1 to lastPage at 36 dpi into files prefixed "p"; each call gets its own
    // directory, so the sorted listing holds only that file's pages, in page order.
    testsupport::runTool("pdftoppm -r 36 -l " + std::to_string(lastPage) + " " + testsupport::shellQuote(pdf.string())
                             + " " + testsupport::shellQuote((dir / "p").string()),
                         120);
    std::vector<fs::path> pages;
    for (auto& e : fs::directory_iterator(dir))
        pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Share of pixels whose colour differs by more than a small step in any channel.
double DifferentShare(const Image& a, const Image& b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return 1.0;
    std::size_t differing = 0;
    // Each pixel is three bytes; its difference is the largest channel gap, so (200,10,10) against
    // (250,10,10) gives 50 and counts, as 50 exceeds 40.
    for (std::size_t k = 0; k + 2 < a.rgb.size(); k += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(static_cast<unsigned char>(a.rgb[k + c]) - static_cast<unsigned char>(b.rgb[k + c])));
        if (d > 40)
            ++differing;
    }
    // Divides by the pixel count. Images of different sizes return 1.0 above, which always fails
    // the threshold.
    return a.rgb.empty() ? 0.0 : static_cast<double>(differing) / static_cast<double>(a.rgb.size() / 3);
}

class ClassicCorpusMerge : public testing::TestWithParam<std::string> {};

TEST_P(ClassicCorpusMerge, MergesIntoACheckedFileThatRendersLikeItsSources)
{
    const std::string name = GetParam();
    fs::path source = testsupport::copyCorpusFile(name);
    // A refused file passes only if loading throws, and only with the damaged message.
    if (auto it = kRefused.find(name); it != kRefused.end()) {
        TQuilla doc;
        try {
            doc.LoadFromFile(source.string());
            ADD_FAILURE() << name << " loads, though it has " << it->second;
        } catch (const EQuillaError& e) {
            EXPECT_EQ(e.what(), kDamaged);
        }
        return;
    }
    fs::path partner = testsupport::copyCorpusFile(kPartner);
    fs::path dir = testsupport::makeTempDir("merge");
    fs::path out = dir / "merged.pdf";
    {
        TQuilla dest;
        dest.BeginDoc();
        int at = 0;
        // The source goes first and the partner after it; `at` carries the next insertion position
        // from one import to the next.
        for (const fs::path& p : {source, partner}) {
            TQuilla s;
            s.LoadFromFile(p.string());
            ASSERT_FALSE(s.IsEncrypted());
            at = ImportAllPages(dest, s, at);
        }
        // The count checked below is the source's pages plus the partner's one, so the page the
        // document began with, last after the imports, is deleted.
        dest.DeletePage(dest.PagesCount() - 1);
        dest.FileName = out.string();
        dest.EndDoc();
    }

    auto check = testsupport::runTool("qpdf --check " + testsupport::shellQuote(out.string()), 120);
    auto sourceCheck = testsupport::runTool("qpdf --check " + testsupport::shellQuote(source.string()), 120);
    // A source qpdf finds clean demands a clean result; a source that only draws warnings lets the
    // result draw warnings too.
    bool sourceClean = sourceCheck.exitCode == 0;
    if (sourceClean)
        EXPECT_EQ(check.exitCode, 0) << check.output;
    else
        EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 3) << check.output;

    int sourcePages = QpdfPages(source);
    if (sourcePages == 0) {
        // qpdf finds no pages where the catalog's /Pages is a page itself; poppler finds it.
        auto info = testsupport::runTool("pdfinfo " + testsupport::shellQuote(source.string()), 60);
        std::size_t at = info.output.find("Pages:");
        if (at != std::string::npos)
            sourcePages = std::atoi(info.output.c_str() + at + 6);
    }
    // A qpdf failure that left -1 stops the test here.
    ASSERT_GE(sourcePages, 0);
    EXPECT_EQ(QpdfPages(out), sourcePages + 1);

    std::vector<fs::path> expected;
    if (sourcePages > 0)
        expected = Render(source, dir / "src", sourcePages);
    std::vector<fs::path> partnerPages = Render(partner, dir / "partner", 1);
    // Expected pages follow the merge order: every source page, then the partner's page.
    expected.insert(expected.end(), partnerPages.begin(), partnerPages.end());
    std::vector<fs::path> got = Render(out, dir / "out", sourcePages + 1);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_LE(DifferentShare(ReadPpm(expected[k]), ReadPpm(got[k])), 0.002) << name << " page " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ClassicCorpusMerge, testing::ValuesIn(ClassicFiles()), TestName);

class AnyCorpusFile : public testing::TestWithParam<std::string> {};

// Every file ends: it loads, or it is refused with the one message. Files kept in
// cross-reference streams, hybrid files and /Prev loops are refused; encrypted classic
// files load nothing and say so.
TEST_P(AnyCorpusFile, LoadsOrIsRefusedAsDamaged)
{
    const std::string name = GetParam();
    // A name missing from the manifest leaves the row empty, so only the byte and name checks can
    // demand refusal.
    Row row;
    for (auto& r : Manifest())
        if (r.file == name)
            row = r;
    std::string bytes = testsupport::readFile(testsupport::corpusFile(name));
    // Cross-reference streams, files with /XRefStm (hybrids) and the one /Prev loop file must be
    // refused.
    bool mustRefuse = row.xrefKind == "stream" || bytes.find("/XRefStm") != std::string::npos
        || name == "qpdf-append-xref-loop.pdf";
    TQuilla doc;
    std::string error;
    try {
        doc.LoadFromBytes(bytes);
    } catch (const EQuillaError& e) {
        error = e.what();
    }
    // Any error must be the damaged message; a file that must be refused but loads fails here, as
    // the empty error differs.
    if (!error.empty() || mustRefuse) {
        EXPECT_EQ(error, kDamaged);
    }
    // An encrypted classic file that loads must report itself encrypted and expose no pages.
    if (row.xrefKind == "table" && row.encrypted != "none" && error.empty()) {
        EXPECT_TRUE(doc.IsEncrypted());
        EXPECT_EQ(doc.PagesCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, AnyCorpusFile, testing::ValuesIn(AllFiles()), TestName);

} // namespace
