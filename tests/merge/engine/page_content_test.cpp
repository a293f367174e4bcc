// The open/close cycle of a page: the content stream is decoded, extended by the state
// block and re-encoded; a stream the engine cannot decode completely is left as it was.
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

std::string PngSubRows(const std::string& raw, std::size_t columns)
{
    std::string out;
    for (std::size_t row = 0; row < raw.size(); row += columns) {
        out += '\x01';
        for (std::size_t k = row; k < std::min(row + columns, raw.size()); ++k)
            out += static_cast<char>(raw[k] - (k > row ? raw[k - 1] : 0));
    }
    return out;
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

TEST(QuillaPageContent, ClosingAppendsTheStateBlockAndDeflates)
{
    struct Case {
        const char* name;
        std::string page;
        std::string stream;  // "entries|data" of object 5
        std::string expected;
    } cases[] = {
        {"plain", "/MediaBox [0 0 200 200] /Resources << >> /Contents 5 0 R", "|0 0 m S", "0 0 m S" + kBlock},
        {"media box at x = 10", "/MediaBox [10 0 200 200] /Resources << >> /Contents 5 0 R", "|S", std::string("S") + Block("12")},
        {"media box by reference", "/MediaBox 6 0 R /Resources << >> /Contents 5 0 R", "|S", std::string("S") + Block("12.5")},
        {"two filters", "/MediaBox [0 0 9 9] /Resources << >> /Contents 5 0 R",
         "/Filter [ /ASCII85Decode /FlateDecode ]|", ""},  // data made below
        {"a PNG predictor", "/MediaBox [0 0 9 9] /Resources << >> /Contents 5 0 R",
         "/Filter /FlateDecode /DecodeParms << /Predictor 11 /Columns 4 >>|"
             + Deflate(PngSubRows("0 0 m 10 10 l S\n", 4)),
         "0 0 m 10 10 l S\n" + kBlock},
    };
    for (auto& c : cases) {
        std::string entries = c.stream.substr(0, c.stream.find('|'));
        std::string data = c.stream.substr(c.stream.find('|') + 1);
        if (std::string(c.name) == "two filters") {
            // ASCII85 of the deflated text, made here so the bytes follow this zlib.
            std::string z = Deflate("BT ET");
            std::string enc;
            for (std::size_t k = 0; k < z.size(); k += 4) {
                std::uint32_t v = 0;
                std::size_t n = std::min<std::size_t>(4, z.size() - k);
                for (std::size_t j = 0; j < 4; ++j)
                    v = v << 8 | (j < n ? static_cast<unsigned char>(z[k + j]) : 0);
                char g[5];
                for (int j = 4; j >= 0; --j) {
                    g[j] = static_cast<char>('!' + v % 85);
                    v /= 85;
                }
                enc.append(g, n + 1);
            }
            data = enc + "~>";
            c.expected = "BT ET" + kBlock;
        }
        auto d = CycleFirstPage(SimpleFile({c.page}, {{5, "STREAM " + entries + "|" + data}, {6, "[ 10.5 0 99 99 ]"}}));
        TQuillaStreamObject* s = LastContent(*d, 0);
        ASSERT_NE(s, nullptr) << c.name;
        auto* filter = AsArray(s->Dictionary->Find("Filter"));
        ASSERT_NE(filter, nullptr) << c.name;
        ASSERT_EQ(filter->Count(), 1u);
        EXPECT_EQ(AsName(filter->ItemAt(0))->Value, "FlateDecode");
        EXPECT_EQ(s->Dictionary->Find("DecodeParms"), nullptr) << c.name;
        EXPECT_EQ(Decoded(*d, *s), c.expected) << c.name;
        EXPECT_EQ(AsNumber(s->Dictionary->Find("Length"))->IntValue, static_cast<std::int64_t>(s->Data.Size()));
    }
}

TEST(QuillaPageContent, OnlyTheLastOfSeveralStreamsIsRewritten)
{
    auto d = CycleFirstPage(SimpleFile({"/MediaBox [0 0 9 9] /Resources << /Font << >> >> /Contents [ 5 0 R 6 0 R 7 0 R ]"},
                                       {{5, "STREAM |q"}, {6, "STREAM |BT ET"}, {7, "STREAM |Q"}}),
                            cmNone);
    auto* list = AsArray(d->PageTable()[0].Page->Find("Contents"));
    ASSERT_EQ(list->Count(), 3u);
    EXPECT_EQ(AsStream(d->Resolve(list->ItemAt(0)))->Data.View(), "q");
    EXPECT_EQ(AsStream(d->Resolve(list->ItemAt(1)))->Data.View(), "BT ET");
    TQuillaStreamObject* last = AsStream(d->Resolve(list->ItemAt(2)));
    EXPECT_EQ(last->Data.View(), "Q" + kBlock);
    EXPECT_EQ(last->Dictionary->Find("Filter"), nullptr);  // no compression: no filter
}

TEST(QuillaPageContent, ContentThatCannotBeDecodedStaysExactlyAsItWas)
{
    std::string z = Deflate("0 0 m S");
    std::string badChecksum = z;
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 1);
    struct Case {
        const char* name;
        std::string stream;
    } cases[] = {
        {"a filter outside the five", "/Filter /JPXDecode|abc"},
        {"a bad checksum", "/Filter /FlateDecode|" + badChecksum},
        {"Flate data without its end", "/Filter /FlateDecode|" + z.substr(0, z.size() - 6)},
        {"a predictor that is not supported", "/Filter /FlateDecode /DecodeParms << /Predictor 2 /BitsPerComponent 4 >>|" + z},
        {"a bad hex digit", "/Filter /ASCIIHexDecode|4G"},
    };
    for (auto& c : cases) {
        std::string entries = c.stream.substr(0, c.stream.find('|'));
        std::string data = c.stream.substr(c.stream.find('|') + 1);
        auto d = CycleFirstPage(SimpleFile({"/MediaBox [0 0 9 9] /Resources << >> /Contents 5 0 R"},
                                           {{5, "STREAM " + entries + "|" + data}}));
        TQuillaStreamObject* s = LastContent(*d, 0);
        EXPECT_EQ(s->Data.View(), data) << c.name;
        EXPECT_EQ(AsNumber(s->Dictionary->Find("Length"))->IntValue, static_cast<std::int64_t>(data.size()));
        EXPECT_EQ(s->Dictionary->KeyAt(0), "Filter") << c.name;  // the dictionary is untouched
    }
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
