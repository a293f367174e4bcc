// Identical pictures and drawings are stored once: the cache of the images a document added, its
// collision handling, the saved file in which every page refers to the one shared image object,
// and the identical engine content streams the writer writes once.
#include "Brevane.h"
#include "ImageXObject.h"
#include "ObjectStore.h"
#include "PageTree.h"
#include "PdfDocument.h"
#include "TestSupport.h"
#include "output_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>

using namespace pdfedit;
namespace fs = std::filesystem;

namespace {

ImageSamples Rgb(int w, int h, std::string data)
{
    ImageSamples s;
    s.width = w;
    s.height = h;
    s.data = std::move(data);
    return s;
}

// A 2 x 2 BMP like the fixture with its top-left pixel set to `red`.
std::string TwoByTwoWithRed(unsigned char red)
{
    std::string bmp = outfix::TwoByTwoBmp();
    bmp[54 + 8 + 2] = static_cast<char>(red);  // top row (stored second), first pixel's red byte
    return bmp;
}

// A document of `pages` identical pages.
std::string SamePages(int pages)
{
    std::string kids;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    for (int i = 0; i < pages; ++i) {
        const int number = 3 + i;
        kids += std::to_string(number) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                          std::to_string(3 + pages) + " 0 R >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    const std::string content = "0 0 m 100 100 l S";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    return outfix::BuildPdf(objects, "/Root 1 0 R");
}

// Image XObjects of a saved file (object number -> its text), found by scanning its objects.
std::map<int, std::string> ImageObjects(const std::string& file)
{
    std::map<int, std::string> found;
    const std::regex header(R"((\d+) 0 obj\n<<[^>]*/Subtype /Image)");
    for (auto it = std::sregex_iterator(file.begin(), file.end(), header); it != std::sregex_iterator(); ++it)
        found[std::stoi((*it)[1])] = (*it)[0];
    return found;
}

// Object numbers a resource dictionary refers to, by name.
std::map<std::string, int> References(const TPDFDictionary& xobjects)
{
    std::map<std::string, int> refs;
    for (const auto& e : xobjects.Entries())
        if (const TPDFIndRef* ref = e.value->AsReference())
            refs[e.key->value] = ref->number;
    return refs;
}

} // namespace

TEST(ContentDigest, EqualBytesOnlyShareADigest)
{
    // Every length from empty to past two 16-byte blocks (the tail of 1 to 15 bytes is read
    // apart), then every one-byte change of the longest: no two digests meet.
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += static_cast<char>('a' + i % 26);
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    auto add = [&](std::string_view text, const std::string& what) {
        const ContentDigest d = DigestOf(text);
        EXPECT_EQ(d, DigestOf(std::string(text))) << what << ": the same bytes elsewhere in memory";
        EXPECT_TRUE(seen.insert({d.high, d.low}).second) << what;
    };
    for (std::size_t n = 0; n <= bytes.size(); ++n)
        add(std::string_view(bytes).substr(0, n), "prefix " + std::to_string(n));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string changed = bytes;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        add(changed, "bit flipped at " + std::to_string(i));
    }
    // Zero bytes count: a tail of zeros is not the same as no tail.
    add(std::string(17, '\0'), "17 zeros");
    add(std::string(18, '\0'), "18 zeros");
    EXPECT_NE(DigestOf(bytes, 1), DigestOf(bytes, 2)) << "the seed takes part";
}

TEST(ImageCache, FindsOnlyEqualSamplesWithTheSameSettings)
{
    // Every hash collides: only the byte comparison and the compared facts tell pictures apart.
    TPDFImageCache cache([](std::string_view) { return ContentDigest{0, 42}; });
    TBrevane b;
    TPDFImageList images;
    TPDFImage* stored = AddImage(b.Document(), images, outfix::TwoByTwoBmp(), 0, &cache);
    ASSERT_TRUE(stored);
    ASSERT_EQ(cache.Size(), 1u);
    ImageSamples same;
    ASSERT_TRUE(DecodeImage(outfix::TwoByTwoBmp(), same));
    EXPECT_EQ(cache.Find(same, 0), stored);

    struct Case {
        const char* what;
        ImageSamples samples;
        int compression;
    } cases[] = {
        {"other bytes, same size", Rgb(2, 2, std::string(12, '\x7F')), 0},
        {"same bytes, other shape", Rgb(4, 1, same.data), 0},
        {"same bytes, other compression", same, 1},
        {"same bytes read as grey", [&] { ImageSamples g = same; g.colorSpace = "DeviceGray"; g.width = 6; return g; }(), 0},
        {"one byte more", Rgb(2, 2, same.data + "x"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cache.Find(c.samples, c.compression), nullptr);
    }
}

// A 24-bit BMP of smooth ramps (its deflated samples go through the PNG row filters), with
// one pixel changed by `shift`.
std::string RampBmp(int width, int height, unsigned char shift)
{
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    std::string s(54, '\0');
    auto put32 = [&s](std::size_t at, unsigned v) {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    s[0] = 'B';
    s[1] = 'M';
    put32(2, 54 + static_cast<unsigned>(rowBytes * height));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<unsigned>(width));
    put32(22, static_cast<unsigned>(height));
    s[26] = 1;
    s[28] = 24;
    for (int y = 0; y < height; ++y) {
        std::string row(static_cast<std::size_t>(rowBytes), '\0');
        for (int x = 0; x < width * 3; ++x)
            row[static_cast<std::size_t>(x)] = static_cast<char>(x + 2 * y);
        s += row;
    }
    s[54] = static_cast<char>(s[54] + shift);
    return s;
}

TEST(ImageCache, CompressedSamplesAreComparedInflated)
{
    struct Case {
        const char* what;
        std::string picture, other;
    } cases[] = {{"stored plain", outfix::TwoByTwoBmp(), TwoByTwoWithRed(0x80)},
                 {"stored through the row filters", RampBmp(60, 40, 0), RampBmp(60, 40, 9)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPDFImageCache cache([](std::string_view) { return ContentDigest{0, 7}; });
        TBrevane b;
        b.Document().imageCompression = 1;
        TPDFImageList images;
        TPDFImage* first = AddImage(b.Document(), images, c.picture, 0, &cache);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->XObject()->Dict()->GetNameValue("Filter"), "FlateDecode");
        EXPECT_EQ(first->XObject()->Dict()->Has("DecodeParms"), c.picture.size() > 100);
        EXPECT_EQ(AddImage(b.Document(), images, c.picture, 0, &cache), first);
        TPDFImage* other = AddImage(b.Document(), images, c.other, 0, &cache);
        ASSERT_TRUE(other);
        EXPECT_NE(other->ObjectNumber(), first->ObjectNumber());
        EXPECT_EQ(cache.Size(), 2u);
        EXPECT_EQ(images.size(), 2u);
    }
}

TEST(ImageCache, FacadeStoresEachDistinctPatchOnceAcrossPages)
{
    for (int compression : {0, 1}) {
        SCOPED_TRACE(compression);
        TBrevane b;
        ASSERT_EQ(b.OpenFromData(SamePages(5), ""), 1);
        b.Document().imageCompression = compression;
        b.SetDrawingOrigin(1);
        std::set<std::int32_t> handles;
        for (int page = 1; page <= 5; ++page) {
            ASSERT_EQ(b.SelectPage(page), 1);
            // Two watermarks per page: the same two pictures everywhere.
            for (const std::string& picture : {outfix::TwoByTwoBmp(), TwoByTwoWithRed(0x10)}) {
                const std::int32_t image = b.AddImageStream(picture, 0);
                ASSERT_NE(image, 0);
                ASSERT_EQ(b.SelectImage(image), 1);
                ASSERT_EQ(b.DrawSelectedImage(10, 10, 20, 20), 1);
                handles.insert(image);
            }
        }
        EXPECT_EQ(handles.size(), 2u);
        int imageObjects = 0;
        for (const TPDFIndObj* entry : b.Document().Objects())
            if (TPDFStream* st = entry->object ? entry->object->AsStream() : nullptr)
                imageObjects += st->Dict()->GetNameValue("Subtype") == "Image" ? 1 : 0;
        EXPECT_EQ(imageObjects, 2);

        const fs::path out = testsupport::makeTempDir("imgcache") / "out.pdf";
        ASSERT_EQ(b.SaveDocumentToFile(out.string()), 1);
        const std::string file = testsupport::readFile(out);
        const auto images = ImageObjects(file);
        ASSERT_EQ(images.size(), 2u);
        // Every page's resources name both shared objects.
        TBrevane reread;
        ASSERT_EQ(reread.OpenFromData(file, ""), 1);
        for (int page = 1; page <= 5; ++page) {
            ASSERT_EQ(reread.SelectPage(page), 1);
            TPDFDictionary* xobjects = reread.Document().PageTree().PageResources()->GetDictionary("XObject");
            ASSERT_TRUE(xobjects);
            std::set<int> referenced;
            for (const auto& [name, number] : References(*xobjects))
                if (images.count(number))
                    referenced.insert(number);
            EXPECT_EQ(referenced.size(), 2u) << "page " << page;
        }
        if (testsupport::toolAvailable("qpdf")) {
            const auto check = testsupport::runTool("qpdf --check " + testsupport::shellQuote(out.string()), 60);
            EXPECT_EQ(check.exitCode, 0) << check.output;
        }
    }
}

TEST(ImageCache, NameTakenOnAnotherPageGetsAFreshNameForTheSameObject)
{
    TBrevane b;
    ASSERT_EQ(b.OpenFromData(SamePages(2), ""), 1);
    ASSERT_EQ(b.SelectPage(1), 1);
    const std::int32_t first = b.AddImageStream(outfix::TwoByTwoBmp(), 0);
    ASSERT_EQ(b.SelectImage(first), 1);
    ASSERT_EQ(b.DrawSelectedImage(0, 0, 10, 10), 1);

    // Page 2 already uses the picture's resource name for an object of its own.
    TPDFDocument& doc = b.Document();
    const TPDFDictionary* page1 = doc.PageTree().PageResources()->GetDictionary("XObject");
    ASSERT_TRUE(page1);
    const auto page1Refs = References(*page1);
    ASSERT_EQ(page1Refs.size(), 1u);
    const std::string name = page1Refs.begin()->first;
    const int shared = page1Refs.begin()->second;
    ASSERT_EQ(b.SelectPage(2), 1);
    TPDFDictionary* resources = doc.PageTree().PageResources();
    ASSERT_TRUE(resources);
    TPDFDictionary* own = doc.Pool().NewDictionary();
    own->Set(name, doc.Pool().NewReference(4, 0));
    resources->Set("XObject", own);

    const std::int32_t second = b.AddImageStream(outfix::TwoByTwoBmp(), 0);
    ASSERT_NE(second, 0);
    EXPECT_NE(second, first);
    ASSERT_EQ(b.SelectImage(second), 1);
    ASSERT_EQ(b.DrawSelectedImage(0, 0, 10, 10), 1);
    TPDFDictionary* xobjects = doc.PageTree().PageResources()->GetDictionary("XObject");
    // The page's own object keeps its name; the picture comes from the shared object.
    const auto page2Refs = References(*xobjects);
    EXPECT_EQ(page2Refs.at(name), 4);
    int sharedRefs = 0;
    for (const auto& [key, number] : page2Refs)
        sharedRefs += number == shared ? 1 : 0;
    EXPECT_EQ(sharedRefs, 1);

    // Back on page 1 the first image (and name) serves again.
    ASSERT_EQ(b.SelectPage(1), 1);
    EXPECT_EQ(b.AddImageStream(outfix::TwoByTwoBmp(), 0), first);
}

namespace {

// The decoded content of page `page` of a saved file, as the engine reads it.
std::string PageContent(const std::string& file, int page)
{
    TBrevane b;
    if (b.OpenFromData(file, "") != 1 || b.SelectPage(page) != 1)
        return "<unreadable>";
    std::string text;
    for (const TPDFStream* s : b.Document().PageTree().ContentStreams())
        text += s->DecodedData() + "\n";
    return text;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(SharedDrawing, IdenticalDrawingsAreWrittenOnceAndPagesStaySeparateInMemory)
{
    TBrevane b;
    ASSERT_EQ(b.OpenFromData(SamePages(4), ""), 1);
    b.SetDrawingOrigin(1);
    for (int page = 1; page <= 4; ++page) {
        ASSERT_EQ(b.SelectPage(page), 1);
        ASSERT_NE(b.AddImageStream(outfix::TwoByTwoBmp(), 0), 0);
        // Page 4 gets its picture elsewhere: a drawing of its own.
        ASSERT_EQ(b.DrawSelectedImage(page == 4 ? 50 : 10, 10, 20, 20), 1);
    }
    const fs::path dir = testsupport::makeTempDir("shareddraw");
    ASSERT_EQ(b.SaveDocumentToFile((dir / "a.pdf").string()), 1);
    const std::string file = testsupport::readFile(dir / "a.pdf");
    // One "q" stream, one drawing shared by pages 1 to 3, one for page 4.
    EXPECT_EQ(Count(file, "/LC /kVmr"), 3) << file;
    for (int page = 1; page <= 4; ++page) {
        const std::string content = PageContent(file, page);
        EXPECT_EQ(Count(content, " Do"), 1) << page << content;
        EXPECT_NE(content.find(page == 4 ? "20 0 0 20 50 170 cm" : "20 0 0 20 10 170 cm"), std::string::npos)
            << page << content;
    }
    if (testsupport::toolAvailable("qpdf")) {
        const auto check = testsupport::runTool("qpdf --check " + testsupport::shellQuote((dir / "a.pdf").string()), 60);
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }

    // Saving changed nothing in memory: a second drawing on page 2 shows on page 2 only.
    ASSERT_EQ(b.SelectPage(2), 1);
    ASSERT_EQ(b.DrawSelectedImage(100, 100, 20, 20), 1);
    ASSERT_EQ(b.SaveDocumentToFile((dir / "b.pdf").string()), 1);
    const std::string again = testsupport::readFile(dir / "b.pdf");
    EXPECT_EQ(Count(PageContent(again, 1), " Do"), 1);
    EXPECT_EQ(Count(PageContent(again, 2), " Do"), 2);
    EXPECT_EQ(Count(PageContent(again, 3), " Do"), 1);

    // Read back and stamped again, the shared drawing is not drawn into: each page gets a new
    // stream of its own.
    TBrevane reread;
    ASSERT_EQ(reread.OpenFromData(file, ""), 1);
    reread.SetDrawingOrigin(1);
    ASSERT_EQ(reread.SelectPage(1), 1);
    ASSERT_NE(reread.AddImageStream(outfix::TwoByTwoBmp(), 0), 0);
    ASSERT_EQ(reread.DrawSelectedImage(120, 120, 20, 20), 1);
    ASSERT_EQ(reread.SaveDocumentToFile((dir / "c.pdf").string()), 1);
    const std::string third = testsupport::readFile(dir / "c.pdf");
    EXPECT_EQ(Count(PageContent(third, 1), " Do"), 2);
    EXPECT_EQ(Count(PageContent(third, 2), " Do"), 1);
    EXPECT_EQ(Count(PageContent(third, 3), " Do"), 1);
}
