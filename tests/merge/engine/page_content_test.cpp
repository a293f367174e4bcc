// The open/close cycle of a page: the state block becomes a small stream of its own at the end
// of the page's /Contents; the page's own content streams are never decoded or changed.
#include "merge_fixtures.h"

#include "QuillaFilters.h"

#include <gtest/gtest.h>

using namespace quilla;
using namespace mergetest;

namespace {

const std::string kBlock =
    "\r\n\r\n0 0 0 RG\r\n0 0 0 rg\r\n0 Tr\r\nq\r\nQ\r\n1 0 0 RG\r\n1 0 0 rg\r\n1 Tr\r\n2 w\r\n0 0 0 RG\r\n0 0 0 rg\r\n"
    "\r\n\r\n";

std::string Block(const std::string& width)
{
    const std::size_t at = kBlock.find("2 w");
    return kBlock.substr(0, at) + width + kBlock.substr(at + 1);
}

// Imports page 1 of the file and closes it again (by making the blank page current).
std::unique_ptr<TQuilla> CycleFirstPage(const std::string& file, TQuillaCompressionMethod c = cmFlateDecode)
{
    auto d = NewDestination(c);
    auto s = Load(file);
    d->ImportPage(*s, 0, 0);
    d->SetCurrentPageIndex(1);
    return d;
}

// The streams a page's /Contents names, in order.
std::vector<TQuillaStreamObject*> ContentStreams(const TQuilla& doc, int pageIndex)
{
    std::vector<TQuillaStreamObject*> streams;
    TQuillaObject* c = doc.Resolve(doc.PageTable()[static_cast<std::size_t>(pageIndex)].Page->Find("Contents"));
    if (auto* a = AsArray(c)) {
        for (auto& item : a->Items)
            streams.push_back(AsStream(doc.Resolve(item.get())));
    } else {
        streams.push_back(AsStream(c));
    }
    return streams;
}

TEST(QuillaFilters, DecodeEachFilter)
{
    struct Case {
        const char* filter;
        std::string input;
        std::string expected;
    } cases[] = {
        {"FlateDecode", Deflate("BT ET"), "BT ET"},
        {"ASCIIHexDecode", "42 54\n2>", std::string("BT ", 2) + '\x20'},
        {"ASCIIHexDecode", "4254", "BT"},
        {"ASCII85Decode", "6<#'\\7PQ#?1*BP.+@T6~>", "BT /F1 12 Tf ET"},
        {"ASCII85Decode", "z@:E^", std::string(4, '\0') + "abc"},
        {"RunLengthDecode", std::string("\x02" "abc" "\xFD" "x" "\x80" "zz", 9), "abcxxxx"},
        {"LZWDecode", std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9), "-----A---B"},
        {"JBIG2Decode", "anything", ""},
    };
    for (auto& c : cases) {
        std::string out;
        DecodeStreamData(c.input, out, c.filter);
        EXPECT_EQ(out, c.expected) << c.filter << " " << c.input;
    }
    struct Bad {
        const char* filter;
        std::string input;
        const char* message;
    } bad[] = {
        {"ASCIIHexDecode", "4G", "Illegal character <47>"},
        {"ASCII85Decode", "ab{", "Illegal character <7b>"},
        {"FlateDecode", "not zlib", "error"},
    };
    for (auto& b : bad) {
        std::string out;
        try {
            DecodeStreamData(b.input, out, b.filter);
            ADD_FAILURE() << b.filter;
        } catch (const EQuillaError& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
}

TEST(QuillaPageContent, ClosingAppendsTheStateBlockAsAStreamOfItsOwn)
{
    std::string z = Deflate("0 0 m S");
    std::string badChecksum = z;
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 1);
    struct Case {
        const char* name;
        std::string page;
        std::string stream;  // "entries|data" of object 5
        std::string width;   // the block's line width
    } cases[] = {
        {"plain", "/MediaBox [0 0 200 200] /Resources << >> /Contents 5 0 R", "|0 0 m S", "2"},
        {"media box at x = 10", "/MediaBox [10 0 200 200] /Resources << >> /Contents 5 0 R", "|S", "12"},
        {"media box by reference", "/MediaBox 6 0 R /Resources << >> /Contents 5 0 R", "|S", "12.5"},
        {"two filters", "/MediaBox [0 0 9 9] /Resources << >> /Contents 5 0 R",
         "/Filter [ /ASCII85Decode /FlateDecode ]|9jqo^BlbD-BleB1DJ+*+F(f,q~>", "2"},
        {"a PNG predictor", "/MediaBox [0 0 9 9] /Resources << >> /Contents 5 0 R",
         "/Filter /FlateDecode /DecodeParms << /Predictor 11 /Columns 4 >>|" + z, "2"},
        {"a filter outside the five", "/MediaBox [0 0 9 9] /Resources << >> /Contents 5 0 R", "/Filter /JPXDecode|abc", "2"},
        {"a bad checksum", "/MediaBox [0 0 9 9] /Resources << >> /Contents 5 0 R", "/Filter /FlateDecode|" + badChecksum, "2"},
        {"a bad hex digit", "/MediaBox [0 0 9 9] /Resources << >> /Contents 5 0 R", "/Filter /ASCIIHexDecode|4G", "2"},
    };
    for (TQuillaCompressionMethod compression : {cmFlateDecode, cmNone}) {
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (compression == cmNone ? " (no compression)" : ""));
            std::string entries = c.stream.substr(0, c.stream.find('|'));
            std::string data = c.stream.substr(c.stream.find('|') + 1);
            std::string file = SimpleFile({c.page}, {{5, "STREAM " + entries + "|" + data}, {6, "[ 10.5 0 99 99 ]"}});
            auto source = Load(file);
            auto d = CycleFirstPage(file, compression);
            std::vector<TQuillaStreamObject*> streams = ContentStreams(*d, 0);
            ASSERT_EQ(streams.size(), 2u);
            ASSERT_TRUE(streams[0] && streams[1]);
            // The page's own stream: its bytes and its dictionary exactly as in the source.
            auto* original = AsStream(source->FindObject(TQuillaRef{5, 0}));
            EXPECT_EQ(streams[0]->Data.View(), data);
            ASSERT_EQ(streams[0]->Dictionary->Count(), original->Dictionary->Count());
            for (std::size_t k = 0; k < original->Dictionary->Count(); ++k)
                EXPECT_EQ(streams[0]->Dictionary->KeyAt(k), original->Dictionary->KeyAt(k));
            // The block: deflated only when the document compresses.
            TQuillaStreamObject* block = streams[1];
            EXPECT_EQ(block->Dictionary->Find("Filter") != nullptr, compression == cmFlateDecode);
            EXPECT_EQ(Decoded(*d, *block), Block(c.width));
            EXPECT_EQ(AsNumber(block->Dictionary->Find("Length"))->IntValue, static_cast<std::int64_t>(block->Data.Size()));
        }
    }
}

TEST(QuillaPageContent, SeveralStreamsStayAndTheBlockComesLast)
{
    auto d = CycleFirstPage(SimpleFile({"/MediaBox [0 0 9 9] /Resources << /Font << >> >> /Contents [ 5 0 R 6 0 R 7 0 R ]"},
                                       {{5, "STREAM |q"}, {6, "STREAM |BT ET"}, {7, "STREAM |Q"}}),
                            cmNone);
    std::vector<TQuillaStreamObject*> streams = ContentStreams(*d, 0);
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(streams[0]->Data.View(), "q");
    EXPECT_EQ(streams[1]->Data.View(), "BT ET");
    EXPECT_EQ(streams[2]->Data.View(), "Q");
    EXPECT_EQ(streams[3]->Data.View(), kBlock);
}

// One block stream per distinct block, shared by the pages that get it; a page closed again
// keeps one block, so nothing grows with the number of visits.
TEST(QuillaPageContent, BlocksAreSharedAndRevisitsDoNotAddMore)
{
    std::string file = SimpleFile({"/MediaBox [0 0 9 9] /Resources << >> /Contents 7 0 R",
                                   "/MediaBox [10 0 20 9] /Resources << >> /Contents 7 0 R",
                                   "/MediaBox [0 0 9 9] /Resources << >> /Contents [ 7 0 R ]"},
                                  {{7, "STREAM |0 0 m S"}});
    auto d = NewDestination(cmNone);
    auto s = Load(file);
    ImportAllPages(*d, *s, 0);
    for (int visit = 0; visit < 3; ++visit)
        for (int k : {0, 1, 2, 1, 0})
            d->SetCurrentPageIndex(k);
    d->SetCurrentPageIndex(3);  // the blank page: every imported page is closed now
    std::vector<TQuillaStreamObject*> pages[3];
    for (int k = 0; k < 3; ++k) {
        pages[k] = ContentStreams(*d, k);
        ASSERT_EQ(pages[k].size(), 2u) << k;
        EXPECT_EQ(pages[k][0]->Data.View(), "0 0 m S") << k;  // the shared stream, untouched
    }
    EXPECT_EQ(pages[0][0], pages[1][0]);
    EXPECT_EQ(pages[0][1], pages[2][1]);  // the same block: one stream
    EXPECT_NE(pages[0][1], pages[1][1]);  // another lower-left x: another block
    EXPECT_EQ(pages[1][1]->Data.View(), Block("12"));
}

// Page 1 has /Contents [S], page 2 [S T]. T must start in the state page 2's own content
// leaves it, not in the state of a block page 1 appended to S: the written file keeps S and T
// byte for byte and each page ends with the block.
TEST(QuillaPageContent, AStreamSharedByPagesCarriesNoOtherPagesBlock)
{
    const std::string s = "0 0 1 RG 4 w 0 0 m 100 100 l S";
    const std::string t = "BT /F1 12 Tf 10 10 Td (text) Tj ET";
    std::string file = SimpleFile({"/MediaBox [0 0 200 200] /Resources << /Font << /F1 9 0 R >> >> /Contents [ 7 0 R ]",
                                   "/MediaBox [0 0 200 200] /Resources << /Font << /F1 9 0 R >> >> /Contents [ 7 0 R 8 0 R ]"},
                                  {{7, "STREAM |" + s}, {8, "STREAM |" + t},
                                   {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
    for (TQuillaCompressionMethod compression : {cmFlateDecode, cmNone}) {
        std::string written = Merge({file, file}, compression);
        auto doc = Load(written);
        ASSERT_EQ(doc->PagesCount(), 4);
        for (int k = 0; k < 4; ++k) {
            std::vector<TQuillaStreamObject*> streams = ContentStreams(*doc, k);
            ASSERT_EQ(streams.size(), k % 2 == 0 ? 2u : 3u) << k;
            EXPECT_EQ(streams[0]->Data.View(), s) << k;
            if (k % 2 == 1) {
                EXPECT_EQ(streams[1]->Data.View(), t) << k;
            }
            EXPECT_EQ(Decoded(*doc, *streams.back()), kBlock) << k;
        }
        // The source's streams are written once per source, the block once in all.
        EXPECT_EQ(ContentStreams(*doc, 0)[0], ContentStreams(*doc, 1)[0]);
        EXPECT_EQ(ContentStreams(*doc, 0).back(), ContentStreams(*doc, 3).back());
    }
}

// A page listed many times in /Kids, all sharing one content stream: the merged file holds
// that stream once, unchanged, and grows by one small page dictionary per listing.
TEST(QuillaPageContent, APageListedManyTimesCostsOnePageDictionaryEach)
{
    const int listings = 5000;
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int k = 0; k < listings; ++k)
        kids += "3 0 R ";
    b.Object(2, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(listings) + " >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Resources << >> /Contents 4 0 R >>");
    b.Stream(4, "", "0 0 m 9 9 l S");
    std::string written = Merge({b.Section()});
    auto doc = Load(written);
    ASSERT_EQ(doc->PagesCount(), listings);
    TQuillaStreamObject* first = ContentStreams(*doc, 0)[0];
    EXPECT_EQ(first->Data.View(), "0 0 m 9 9 l S");
    EXPECT_EQ(ContentStreams(*doc, listings - 1)[0], first);
    EXPECT_LT(written.size(), static_cast<std::size_t>(listings) * 200);
}

TEST(QuillaPageContent, PagesWithoutContentOrResourcesOpenAndClose)
{
    // No content, empty content, no /Resources, /Resources naming an object the file lacks.
    for (std::string page : {"/MediaBox [0 0 9 9]", "/MediaBox [0 0 9 9] /Contents [ ]", "/Resources << /XObject << >> >>",
                             "/Resources 99 0 R"}) {
        auto d = CycleFirstPage(SimpleFile({page}));
        TQuillaDictionaryObject* p = d->PageTable()[0].Page;
        auto* resources = d->ResolveDictionary(p->Find("Resources"));
        ASSERT_NE(resources, nullptr) << page;
        EXPECT_NE(AsDictionary(resources->Find("Font")), nullptr) << page;  // an empty /Font is added
        EXPECT_NE(p->Find("MediaBox"), nullptr) << page;
    }
}

TEST(QuillaPageContent, ResourcesOfTheWrongKindAreRefused)
{
    auto d = NewDestination();
    auto s = Load(SimpleFile({"/Resources 5"}));
    try {
        d->ImportPage(*s, 0, 0);
        FAIL();
    } catch (const EQuillaError& e) {
        EXPECT_STREQ(e.what(), "Invalid page resources.");
    }
}

} // namespace
