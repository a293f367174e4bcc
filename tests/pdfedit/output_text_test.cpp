// Text strings, dates and the XMP packet the writer stores.
#include "Clock.h"
#include "TextEncoding.h"
#include "XmpWriter.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <set>

using namespace pdfedit;

TEST(PdfTextString, PdfDocEncodingWhenEveryCharacterFitsElseUtf16)
{
    struct Case {
        const char* utf8;
        std::string bytes;
    } cases[] = {
        {"Hello", "Hello"},
        {"caf\xC3\xA9", "caf\xE9"},                                   // Latin-1 range
        {"\xE2\x82\xAC 5", std::string("\xA0 5")},                    // euro sign
        {"a\xE2\x80\xA2" "b", "a\x80" "b"},                           // bullet
        {"\xEF\xAC\x81", "\x93"},                                     // fi ligature
        {"", ""},
        {"\xE4\xB8\xAD", std::string("\xFE\xFF\x4E\x2D", 4)},         // CJK
        {"A\xC2\xAD", std::string("\xFE\xFF\x00\x41\x00\xAD", 6)},    // soft hyphen has no code
        {"\xF0\x9F\x98\x80", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6)},  // surrogate pair
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodePdfTextString(c.utf8), c.bytes) << c.utf8;
        EXPECT_EQ(decodePdfTextString(c.bytes), c.utf8) << c.utf8;
    }
}

// Offsets are minutes east of UTC. 480 is 8 h 0 min, so +08'00'. -330 is 5 h 30 min west, so
// -05'30'. Zero is written as Z. pdfDateToXmp must turn each PDF form into the ISO form with a
// colon in the zone.
TEST(PdfDate, ZoneWrittenAsSignHoursApostropheMinutes)
{
    struct Case {
        int offset;
        const char* pdf;
        const char* xmp;
    } cases[] = {
        {0, "D:20260307091502Z", "2026-03-07T09:15:02Z"},
        {480, "D:20260307091502+08'00'", "2026-03-07T09:15:02+08:00"},
        {-330, "D:20260307091502-05'30'", "2026-03-07T09:15:02-05:30"},
    };
    for (const Case& c : cases) {
        // Fields follow the expected strings: year, month, day, hour, minute, second, then the
        // zone offset in minutes taken from the case.
        LocalTime t{2026, 3, 7, 9, 15, 2, c.offset};
        EXPECT_EQ(pdfDateString(t), c.pdf);
        EXPECT_EQ(pdfDateToXmp(c.pdf), c.xmp);
    }
    // Partial PDF dates convert only the fields present: year alone, date alone, or date with hour
    // and minute but no seconds. Text that does not parse as a date comes back unchanged.
    EXPECT_EQ(pdfDateToXmp("D:2026"), "2026");
    EXPECT_EQ(pdfDateToXmp("D:20260307"), "2026-03-07");
    EXPECT_EQ(pdfDateToXmp("D:202603071015"), "2026-03-07T10:15");
    EXPECT_EQ(pdfDateToXmp("not a date"), "not a date");
}

// ScopedFixedClock pins pdfDateNow and seeds randomBytes while it lives. A second scope with the
// same time and seed must start the identical byte sequence, and leaving both scopes must leave
// the clock unfixed.
TEST(EngineClock, FixedClockAndSeededSequenceRepeat)
{
    std::string first, second;
    {
        engine_clock::ScopedFixedClock fixed({2026, 1, 2, 3, 4, 5, 60}, 42);
        // Offset 60 minutes gives +01'00'; the other fields come straight from the fixed time.
        EXPECT_EQ(pdfDateNow(), "D:20260102030405+01'00'");
        std::uint8_t a[20], b[20];
        engine_clock::randomBytes(a, 20);
        engine_clock::randomBytes(b, 20);
        first.assign(reinterpret_cast<char*>(a), 20);
        // Two successive draws differ, so the seeded source advances rather than repeating one
        // block.
        EXPECT_NE(first, std::string(reinterpret_cast<char*>(b), 20)) << "a sequence, not a constant";
    }
    {
        engine_clock::ScopedFixedClock fixed({2026, 1, 2, 3, 4, 5, 60}, 42);
        std::uint8_t a[20];
        engine_clock::randomBytes(a, 20);
        second.assign(reinterpret_cast<char*>(a), 20);
    }
    // Only the first 20 bytes after seeding are compared, so the check needs no draw after the
    // first in the second scope.
    EXPECT_EQ(first, second);
    EXPECT_FALSE(engine_clock::isFixed());
}

namespace {

// A missing node yields "<missing>" instead of an empty text, so an absent property fails with a
// readable value rather than matching an empty expectation.
std::string childText(const pugi::xml_document& doc, const char* xpath)
{
    pugi::xpath_node n = doc.select_node(xpath);
    return n ? n.node().text().get() : "<missing>";
}

// parse_pi keeps the xpacket processing instructions in the tree and parse_declaration keeps any
// XML declaration. A parse failure marks the test failed but still returns the partial document.
pugi::xml_document parsePacket(const std::string& text)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text.c_str(), pugi::parse_default | pugi::parse_pi | pugi::parse_declaration));
    return doc;
}

} // namespace

TEST(XmpWriter, DefaultPacketHasEverySchemaAndPadding)
{
    pugi::xml_document doc;
    makeDefaultXmpPacket(doc);
    // The Info key ModDate maps to the XMP modify date and is rewritten in ISO form. Trapped has
    // no XMP mapping here, so setting it returns false and adds nothing.
    ASSERT_TRUE(setXmpInfoProperty(doc, "ModDate", "D:20260307091502+08'00'"));
    // The ampersand and angle brackets must be escaped on output and come back intact after
    // parsing.
    ASSERT_TRUE(setXmpInfoProperty(doc, "Title", "Plan \xE4\xB8\xAD & <more>"));
    ASSERT_TRUE(setXmpInfoProperty(doc, "Author", "Ann"));
    EXPECT_FALSE(setXmpInfoProperty(doc, "Trapped", "True"));

    const std::string text = serializeXmpPacket(doc);
    // rfind at position 0 returns 0 only when the text starts with this header.
    EXPECT_EQ(text.rfind("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>", 0), 0u);
    // The padding is 1023 spaces plus a newline, 1024 bytes in all, directly before the writable
    // ("w") end marker.
    const std::string padding = std::string(1023, ' ') + "\n";
    const auto end = text.find("<?xpacket end=\"w\"?>");
    ASSERT_NE(end, std::string::npos);
    ASSERT_GE(end, padding.size());
    EXPECT_EQ(text.substr(end - padding.size(), padding.size()), padding);
    // The packet is written without an XML declaration.
    EXPECT_EQ(text.find("<?xml"), std::string::npos);

    pugi::xml_document back = parsePacket(text);
    EXPECT_EQ(childText(back, "//*[local-name()='ModifyDate']"), "2026-03-07T09:15:02+08:00");
    // The title is a language alternative, read from its x-default entry.
    EXPECT_EQ(childText(back, "//*[local-name()='title']/*/*[@xml:lang='x-default']"), "Plan \xE4\xB8\xAD & <more>");
    // The creator is written inside an ordered Seq.
    EXPECT_EQ(childText(back, "//*[local-name()='creator']/*[local-name()='Seq']/*"), "Ann");
    EXPECT_EQ(childText(back, "//*[local-name()='format']"), "application/pdf");
    for (const char* p : {"description", "CreatorTool", "CreateDate", "Keywords", "Producer"})
        EXPECT_EQ(back.select_nodes((std::string("//*[local-name()='") + p + "']").c_str()).size(), 1u) << p;
    // Exactly one rdf:Description per schema.
    EXPECT_EQ(back.select_nodes("//*[local-name()='Description']").size(), 3u);
}

// The packet deliberately uses foreign prefixes, so these checks show properties are found by
// namespace, not by prefix text, and that unrelated elements survive.
TEST(XmpWriter, ExistingPacketIsUpdatedInPlaceOfEveryOldCopy)
{
    // A packet as other producers write it: the RDF prefix is not "rdf", Producer is an
    // attribute, ModifyDate an element, and the pdf schema is declared on the RDF element.
    const std::string loaded =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><r:RDF xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""
        " xmlns:p=\"http://ns.adobe.com/pdf/1.3/\">"
        "<r:Description r:about=\"\" xmlns:xap=\"http://ns.adobe.com/xap/1.0/\" p:Producer=\"Old\">"
        "<xap:ModifyDate>2001-01-01</xap:ModifyDate><xap:Other>keep</xap:Other></r:Description>"
        "</r:RDF></x:xmpmeta>\n<?xpacket end=\"r\"?>";
    pugi::xml_document doc = parsePacket(loaded);
    // xmpHasRdf reports whether an RDF element exists to write into; setXmpInfoProperty needs one.
    ASSERT_TRUE(xmpHasRdf(doc));
    ASSERT_TRUE(setXmpInfoProperty(doc, "ModDate", "D:20260307091502Z"));
    ASSERT_TRUE(setXmpInfoProperty(doc, "Producer", "New"));
    ASSERT_TRUE(setXmpInfoProperty(doc, "Subject", "About"));

    pugi::xml_document back = parsePacket(serializeXmpPacket(doc));
    // Exactly one ModifyDate must remain: the old 2001 element is replaced, not joined by a second
    // copy.
    EXPECT_EQ(back.select_nodes("//*[local-name()='ModifyDate']").size(), 1u);
    EXPECT_EQ(childText(back, "//xap:ModifyDate"), "2026-03-07T09:15:02Z");
    EXPECT_EQ(childText(back, "//xap:Other"), "keep");
    // The Producer that was an attribute on the description is removed and re-added as an element,
    // using the p prefix already declared on the RDF element.
    EXPECT_FALSE(back.select_node("//@p:Producer")) << "the old attribute copy is gone";
    EXPECT_EQ(childText(back, "//p:Producer"), "New") << "written with the prefix in scope";
    // dc was not declared anywhere: a new rdf:Description declares it.
    int dcDeclarations = 0;
    // Counts the description elements that declare the dc namespace. One shows that a single new
    // description was added for the dc schema.
    for (pugi::xpath_node d : back.select_nodes("//r:Description"))
        dcDeclarations += std::string(d.node().attribute("xmlns:dc").value()) == kXmpNsDc;
    EXPECT_EQ(dcDeclarations, 1);
    EXPECT_EQ(childText(back, "//dc:description/r:Alt/r:li"), "About");

    // A packet with no RDF element cannot be updated, so the set call returns false.
    pugi::xml_document noRdf = parsePacket("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    EXPECT_FALSE(xmpHasRdf(noRdf));
    EXPECT_FALSE(setXmpInfoProperty(noRdf, "Title", "x"));
}
