// Object model, pool rules, ParseObject and ToText.
#include "PdfStructure.h"

#include <gtest/gtest.h>

#include <string>

using namespace pdfedit;

namespace {

// One row of the lexer table: text is parsed from offset 0 in a fresh pool, kind is the expected
// kind of the result, and name becomes the test's suffix, so each name must be unique and a valid
// identifier.
struct ParseCase {
    const char* name;
    std::string text;
    TPDFKind kind;
    std::string written;     // ToText of the result
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

// Parsing alone must leave the changed flag clear, so a document loaded and written back unedited
// is not treated as modified.
TEST_P(ParseTable, ParsesAndWritesBack) {
    const ParseCase& c = GetParam();
    TPDFStructure pool;
    size_t consumed = 0;
    TPDFObject* o = pool.ParseObject(c.text, 0, consumed);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Kind(), c.kind) << c.text;
    EXPECT_EQ(o->ToText(), c.written) << c.text;
    EXPECT_FALSE(o->IsChanged());
}

// Worked rows: "(\0053)" reads at most three octal digits, so \005 becomes byte 5 and "3" stays a
// character; "(\777)" is 511, kept modulo 256 as 255; "<ABC>" has an odd digit count and is padded
// with 0; "/a#zz" has no hex after '#', so the '#' stays a plain byte and is written as #23; "[2 0
// R3 0 R]" and "[2 0 RG]" show that an R followed by a regular character ends no reference, and
// the array stops there.
INSTANTIATE_TEST_SUITE_P(
    Lexer, ParseTable,
    ::testing::Values(
        ParseCase{"DictWithRefArray", "<</A 1/B[1 2 R]>>", TPDFKind::pkDictionary, "<<\n/A 1\n/B [ 1 2 R ]\n>>\n"},
        ParseCase{"TwoRefs", "[1 0 R 2 0 R]", TPDFKind::pkArray, "[ 1 0 R 2 0 R ]"},
        ParseCase{"ThreeNumbers", "[1 0 2]", TPDFKind::pkArray, "[ 1 0 2 ]"},
        ParseCase{"RefWithSpaces", "12  0\r\nR", TPDFKind::pkReference, "12 0 R"},
        ParseCase{"LineContinuation", "(a\\\nb)", TPDFKind::pkString, "(ab)"},
        ParseCase{"Octal", "(\\101)", TPDFKind::pkString, "(A)"},
        ParseCase{"OctalThreeDigitsMax", "(\\0053)", TPDFKind::pkString, std::string("(\x05") + "3)"},
        ParseCase{"OctalModulo", "(\\777)", TPDFKind::pkString, "(\xFF)"},
        ParseCase{"CrLfBecomesLf", "(x\r\ny)", TPDFKind::pkString, "(x\\ny)"},
        ParseCase{"LoneCrBecomesLf", "(x\ry)", TPDFKind::pkString, "(x\\ny)"},
        ParseCase{"EscapedCrLfRemoved", "(x\\\r\ny)", TPDFKind::pkString, "(xy)"},
        ParseCase{"NestedParens", "(a(b)c)", TPDFKind::pkString, "(a\\(b\\)c)"},
        ParseCase{"EscapedParen", "(\\()", TPDFKind::pkString, "(\\()"},
        ParseCase{"UnknownEscapeKeepsChar", "(\\q)", TPDFKind::pkString, "(q)"},
        ParseCase{"ControlEscapes", "(\\n\\r\\t\\b\\f\\\\)", TPDFKind::pkString, "(\\n\\r\\t\\b\\f\\\\)"},
        ParseCase{"HexHello", "<48 65 6c6c6f>", TPDFKind::pkString, "<48656C6C6F>"},
        ParseCase{"HexOdd", "<ABC>", TPDFKind::pkString, "<ABC0>"},
        ParseCase{"HexJunkDropped", "<4x1>", TPDFKind::pkString, "<41>"},
        ParseCase{"NameEscape", "/A#20B", TPDFKind::pkName, "/A#20B"},
        ParseCase{"NameBadEscapeKept", "/a#zz", TPDFKind::pkName, "/a#23zz"},
        ParseCase{"NameEndsAtDelimiter", "/Type/Page", TPDFKind::pkName, "/Type"},
        ParseCase{"LoneMinus", "-", TPDFKind::pkNumeric, "0"},
        ParseCase{"PlusSignedNumberInArray", "[1 +5 2]", TPDFKind::pkArray, "[ 1 5 2 ]"},
        ParseCase{"IntegerNotRef", "12 0 obj", TPDFKind::pkNumeric, "12"},
        ParseCase{"RefEndsAtDelimiter", "[2 0 R/Name]", TPDFKind::pkArray, "[ 2 0 R /Name ]"},
        ParseCase{"RFollowedByDigitIsNoRef", "[2 0 R3 0 R]", TPDFKind::pkArray, "[ 2 0 ]"},
        ParseCase{"RFollowedByLetterIsNoRef", "[2 0 RG]", TPDFKind::pkArray, "[ 2 0 ]"},
        ParseCase{"True", "true]", TPDFKind::pkBoolean, "true"},
        ParseCase{"False", "false", TPDFKind::pkBoolean, "false"},
        ParseCase{"Null", "null", TPDFKind::pkNull, "null"},
        ParseCase{"CommentSkipped", "% note\r\n  7", TPDFKind::pkNumeric, "7"},
        ParseCase{"DictMissingClose", "<</A 1", TPDFKind::pkDictionary, "<<\n/A 1\n>>\n"},
        ParseCase{"DictEndsAtNonNameKey", "<</A 1 2 3>>", TPDFKind::pkDictionary, "<<\n/A 1\n>>\n"},
        ParseCase{"DictDuplicateKeyReplaces", "<</A 1/A 2>>", TPDFKind::pkDictionary, "<<\n/A 2\n>>\n"},
        ParseCase{"ArrayMissingClose", "[1 2", TPDFKind::pkArray, "[ 1 2 ]"},
        ParseCase{"ArrayStopsAtJunk", "[1 ) 2]", TPDFKind::pkArray, "[ 1 ]"},
        ParseCase{"EmptyDict", "<<>>", TPDFKind::pkDictionary, "<<\n>>\n"},
        ParseCase{"NestedDict", "<</D<</E/F>>>>", TPDFKind::pkDictionary, "<<\n/D <<\n/E /F\n>>\n>>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each input is unclosed, stray, a keyword run into a letter, or empty. The test dereferences the
// result, so failure is a null object and not nullptr, and consumed is reset from 99 to 0.
TEST(ParseObject, FailuresGiveNullAndNothingConsumed) {
    for (std::string text : {"(abc", ")", ">", "truex", "", "   ", "{", "<abc"}) {
        TPDFStructure pool;
        size_t consumed = 99;
        TPDFObject* o = pool.ParseObject(text, 0, consumed);
        EXPECT_TRUE(o->IsNull()) << text;
        EXPECT_EQ(consumed, 0u) << text;
    }
}

// Consumed counts from the start offset and includes leading whitespace: from offset 2, "  [1 2]"
// is 7 bytes. For "1 0 x", the reader looks ahead for an R, finds none and reports only the first
// number, so consumed is 1.
TEST(ParseObject, ConsumedCountsFromStart) {
    TPDFStructure pool;
    std::string text = "xx  [1 2] rest";
    size_t consumed = 0;
    TPDFObject* o = pool.ParseObject(text, 2, consumed);
    ASSERT_NE(o->AsArray(), nullptr);
    EXPECT_EQ(consumed, 7u);   // "  [1 2]"
    o = pool.ParseObject("1 0 x", 0, consumed);
    EXPECT_EQ(consumed, 1u);   // back to just after the first number
}

// With 300 references, the count and the last item show that none are lost or merged while the
// array grows.
TEST(ParseObject, ReferenceArrayReservesSlots) {
    TPDFStructure pool;
    std::string kids = "[";
    for (int i = 1; i <= 300; ++i) kids += std::to_string(i) + " 0 R ";
    kids += "]";
    TPDFArray* a = pool.ParseObject(kids)->AsArray();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Count(), 300u);
    EXPECT_EQ(a->Item(299)->AsReference()->number, 300);
}

// Input opens 100000 arrays or dictionaries and never closes them. The parser must give up at some
// nesting depth and return an object that can still be written, instead of recursing once per
// level.
TEST(ParseObject, DeepNestingEndsAsBrokenInputWithoutOverflow) {
    for (std::string open : {"[", "<</A "}) {
        std::string text;
        for (int i = 0; i < 100000; ++i) text += open;
        TPDFStructure pool;
        size_t consumed = 0;
        TPDFObject* o = pool.ParseObject(text, 0, consumed);
        ASSERT_NE(o, nullptr);
        EXPECT_FALSE(o->ToText().empty());
    }
}

// After 100000 distinct keys, /K5 and /K99999 appear a second time. The count stays 100000, the
// second value replaces the first, and K5 keeps index 5 (K0 to K4 come before it). The timing
// expectation in the test name rules out a linear key search on each insert.
TEST(ParseObject, HugeDictionaryKeepsKeysUniqueWithoutQuadraticCost) {
    std::string text = "<<";
    for (int i = 0; i < 100000; ++i) text += "/K" + std::to_string(i) + " " + std::to_string(i) + " ";
    text += "/K5 (again) /K99999 (last)>>";
    TPDFStructure pool;
    TPDFDictionary* d = pool.ParseObject(text)->AsDictionary();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Count(), 100000u);
    EXPECT_EQ(d->GetString("K5")->value, "again");
    EXPECT_EQ(d->At(5).key->value, "K5");          // the entry kept its position
    EXPECT_EQ(d->GetString("K99999")->value, "last");
    EXPECT_EQ(d->GetInteger("K77777", -1), 77777);
}

// A number read from a file is written back with every digit it had (correctly rounded on
// reading, shortest round-trip text on writing, never an exponent): a form's /Matrix of
// 0.00012345 written as 0.0001 draws the form at 81 % of its size.
TEST(ParseObject, NumbersReadFromTextWriteBackEveryDigit) {
    // Rows pair input text with written text. 9007199254740993 is 2^53+1, exactly halfway between
    // two doubles, and is rounded to the even one, 2^53. 1E400 and 1E-400 are out of double range
    // and are written as 0. A lone "+" or "." still reads as the number 0.
    struct { const char* read; const char* written; } cases[] = {
        {"0.00012345", "0.00012345"}, {"0.000603", "0.000603"}, {"595.28", "595.28"},
        {"1E-5", "0.00001"}, {"-0.0025", "-0.0025"}, {"-.0025", "-0.0025"},
        {"123456789012345", "123456789012345"}, {"0.123456789", "0.123456789"},
        {"3.14159", "3.14159"}, {"0.00001", "0.00001"}, {"2.5E2", "250"}, {"25E-1", "2.5"},
        {"1E+3", "1000"}, {".5", "0.5"}, {"5.", "5"}, {"+5", "5"}, {"+.5", "0.5"}, {"-0", "0"},
        {"007", "7"}, {"12345678901", "12345678901"}, {"0.1000000000000000055511151231257827", "0.1"},
        {"9007199254740993", "9007199254740992"},     // correctly rounded to the nearest double
        {"1E400", "0"}, {"1E-400", "0"}, {"+", "0"}, {".", "0"}};
    // Consumed must equal the whole input, so signs, the decimal point and exponent letters all
    // belong to the number token.
    for (const auto& c : cases) {
        TPDFStructure pool;
        size_t consumed = 0;
        TPDFObject* o = pool.ParseObject(c.read, 0, consumed);
        ASSERT_EQ(o->Kind(), TPDFKind::pkNumeric) << c.read;
        EXPECT_EQ(o->ToText(), c.written) << c.read;
        EXPECT_EQ(consumed, std::string(c.read).size()) << c.read;
    }
    // A value the engine sets on a number read from a file is its own: four decimals again.
    TPDFStructure pool;
    // SetValue drops the text read from the file, so the value is written by the four-decimal
    // rule: 1/3 becomes 0.3333.
    TPDFNumeric* n = pool.ParseObject("0.00012345")->AsNumeric();
    n->SetValue(1.0 / 3.0);
    EXPECT_EQ(n->ToText(), "0.3333");
}

TEST(ToText, NumbersUseFourDecimalsWithoutExponent) {
    struct { double v; const char* text; } cases[] = {
        {612, "612"}, {0.5, "0.5"}, {-0.0025, "-0.0025"}, {1e-5, "0"}, {-1e-5, "0"},
        {3.14159, "3.1416"}, {-12.34, "-12.34"}, {1e12, "1000000000000"}, {0.00049, "0.0005"},
        {100.00004, "100"}, {-0.5, "-0.5"},
        // Integers are written digit for digit at any magnitude.
        {123456789012345.0, "123456789012345"}, {-9007199254740992.0, "-9007199254740992"}, {1e20, "100000000000000000000"},
        {-0.0, "0"},
        // Both sides of the 64-bit integer range, and a fraction scaled past it.
        {8999999999999998976.0, "8999999999999998976"}, {-1.5e19, "-15000000000000000000"},
        {1180591620717411303424.0, "1180591620717411303424"}, {123456789012.5, "123456789012.5"},
        {1000000000000000.25, "1000000000000000.2048"}};
    for (auto& c : cases) {
        std::string out;
        WriteNumber(out, c.v);
        EXPECT_EQ(out, c.text) << c.v;
    }
}

// A literal with an embedded NUL would end the string early, so the NUL is appended after it.
// Delimiters, space, '#', 0x7F and higher bytes, and NUL are each written as '#' plus two
// uppercase hex digits; letters pass through.
TEST(ToText, NamesEscapeDelimitersAndNonPrintables) {
    TPDFStructure pool;
    EXPECT_EQ(pool.NewName(std::string("a b#(/)<>[]{}%\x7F\xC3") + '\0')->ToText(),
              "/a#20b#23#28#2F#29#3C#3E#5B#5D#7B#7D#25#7F#C3#00");
}

// Only backspace, tab, newline, form feed, CR, both parentheses and backslash are escaped; byte
// 0x01 is written raw. Hex mode writes uppercase digits.
TEST(ToText, LiteralStringEscapesOnlyTheListedBytes) {
    TPDFStructure pool;
    EXPECT_EQ(pool.NewString("\b\t\n\f\r()\\\x01z")->ToText(), "(\\b\\t\\n\\f\\r\\(\\)\\\\\x01z)");
    EXPECT_EQ(pool.NewString("\x01\xAB", TPDFString::smHex)->ToText(), "<01AB>");
}

// Each item "1234567 " takes 8 characters. Forty items give line breaks after the 10th, 20th and
// 30th items, so there are 3 in all, and the text ends with ']' and no line end.
TEST(ToText, LongArraysBreakAfterEightyCharacters) {
    TPDFStructure pool;
    std::vector<int32_t> v(40, 1234567);
    std::string text = pool.NewIntArray(v)->ToText();
    // "[ " + ten items of 8 characters = 82 > 80: a line break follows the tenth item.
    EXPECT_EQ(text.substr(0, 83), "[ 1234567 1234567 1234567 1234567 1234567 1234567 1234567 1234567 1234567 1234567 \n");
    size_t lines = std::count(text.begin(), text.end(), '\n');
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(text.back(), ']');
}

// A dictionary's text already ends with a line end, so the next array item follows it directly,
// with no space in between.
TEST(ToText, DictionaryInArrayAddsNoSpaceAfterLineEnd) {
    TPDFStructure pool;
    TPDFObject* o = pool.ParseObject("[<</Type/Page>> 1]");
    EXPECT_EQ(o->ToText(), "[ <<\n/Type /Page\n>>\n1 ]");
}

// The stream's /Length is set from the data size: 3 for "q Q".
TEST(ToText, StreamWritesDictionaryThenRawData) {
    TPDFStructure pool;
    TPDFStream* s = pool.NewStream("q Q");
    EXPECT_EQ(s->ToText(), "<<\n/Length 3\n>>\nstream\nq Q\nendstream");
}

// ------------------------------------------------------------------ pool and containers

TEST(Pool, SharedNamesAreReusedAndSurviveRelease) {
    // SharedName returns one object per value for names in its table, and a fresh object for any
    // other value. NewName always creates a new object.
    TPDFStructure pool;
    TPDFName* a = pool.SharedName("Type");
    TPDFName* b = pool.SharedName("Type");
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a->shared);
    EXPECT_NE(pool.SharedName("NotInTable"), pool.SharedName("NotInTable"));
    EXPECT_NE(pool.NewName("Type"), a);
    size_t before = pool.ObjectCount();
    // Release of a shared name destroys nothing, so the pool count is unchanged.
    a->Release();
    EXPECT_EQ(pool.ObjectCount(), before);
    // Set with a key in the shared table uses the shared name as the key, so both dictionaries
    // hold the same key object.
    TPDFDictionary* d1 = pool.NewDictionary();
    TPDFDictionary* d2 = pool.NewDictionary();
    d1->Set("Type", pool.NewName("Page"));
    d2->Set("Type", pool.NewName("Pages"));
    EXPECT_EQ(d1->At(0).key, d2->At(0).key);   // one key object for both
}

// One array held by two dictionaries: Release destroys an object only once no container holds it.
TEST(Pool, ReleaseKeepsObjectsStillHeldElsewhere) {
    TPDFStructure pool;
    TPDFDictionary* a = pool.NewDictionary();
    TPDFDictionary* b = pool.NewDictionary();
    TPDFArray* shared = pool.NewIntArray({0, 0, 612, 792});
    a->Set("MediaBox", shared);
    b->Set("MediaBox", shared);
    size_t before = pool.ObjectCount();
    a->Release();       // the array stays: b still holds it
    EXPECT_LT(pool.ObjectCount(), before);
    EXPECT_EQ(b->GetArray("MediaBox"), shared);
    EXPECT_EQ(shared->ToText(), "[ 0 0 612 792 ]");
    shared->Release();  // held by b: nothing happens
    EXPECT_EQ(b->GetArray("MediaBox"), shared);
    size_t withB = pool.ObjectCount();
    b->Release();       // now the array and its numbers go (the shared key stays)
    // b releases one object for itself and five for the array and its four numbers; "MediaBox" is
    // a shared key and stays.
    EXPECT_EQ(pool.ObjectCount(), withB - 1 - 5);
}

// a and b hold each other, so neither Release destroys anything and the count stays at 2. Writing,
// shifting and clearing flags must still end on the cycle.
TEST(Pool, ReleaseOfCyclicContainersEnds) {
    TPDFStructure pool;
    TPDFArray* a = pool.NewArray();
    TPDFArray* b = pool.NewArray();
    a->Add(b);
    b->Add(a);
    b->Release();   // held by a: stays
    a->Release();   // held by b: stays
    EXPECT_EQ(pool.ObjectCount(), 2u);
    EXPECT_FALSE(a->ToText().empty());   // bounded even for a cycle
    a->Add(pool.NewReference(1, 0));
    a->ShiftReferences(1);               // walks end at a depth bound
    a->ClearChanged();
    EXPECT_FALSE(a->IsChanged());
}

// After Reset the pool count is zero, yet SharedName still returns a name with the right value.
TEST(Pool, ResetDestroysEverything) {
    TPDFStructure pool;
    pool.ParseObject("<</A [1 2 3] /B (x)>>");
    EXPECT_GT(pool.ObjectCount(), 0u);
    pool.Reset();
    EXPECT_EQ(pool.ObjectCount(), 0u);
    EXPECT_EQ(pool.SharedName("Type")->value, "Type");
}

// Replacing /B keeps its place, second in the order; the new /D is appended; setting the
// dictionary inside itself is ignored, so no /E appears.
TEST(Dictionary, SetReplacesInPlaceAndIgnoresSelf) {
    TPDFStructure pool;
    TPDFDictionary* d = pool.ParseObject("<</A 1/B 2/C 3>>")->AsDictionary();
    d->Set("B", pool.NewString("x"));
    d->Set("D", pool.NewNull());
    d->Set("E", d);
    EXPECT_EQ(d->ToText(), "<<\n/A 1\n/B (x)\n/C 3\n/D null\n>>\n");
    EXPECT_TRUE(d->IsChanged());
}

// The hook resolves only number 5; every other reference resolves to nullptr. Typed getters follow
// references, while Get with false returns the reference object itself. A kind mismatch gives
// nullptr or the default value, and GetInteger rounds half to even: 2.5 gives 2 and 3.5 gives 4.
TEST(Dictionary, GettersResolveAndNeverThrowOnMismatch) {
    TPDFStructure pool;
    TPDFDictionary* target = pool.ParseObject("<</Type/Pages/Count 3>>")->AsDictionary();
    pool.OnLookupIndirect = [&](const TPDFIndRef& r) -> TPDFObject* { return r.number == 5 ? target : nullptr; };
    TPDFDictionary* d = pool.ParseObject("<</P 5 0 R/Q 6 0 R/N 2.5/M 3.5/S(x)/Type/Page>>")->AsDictionary();
    EXPECT_EQ(d->GetDictionary("P"), target);
    EXPECT_EQ(d->Get("P", false)->Kind(), TPDFKind::pkReference);
    EXPECT_EQ(d->GetDictionary("Q"), nullptr);
    EXPECT_EQ(d->GetArray("S"), nullptr);
    EXPECT_EQ(d->GetInteger("N", -1), 2);   // ties to even
    EXPECT_EQ(d->GetInteger("M", -1), 4);
    EXPECT_EQ(d->GetInteger("S", -1), -1);
    EXPECT_EQ(d->TypeName(), "Page");
    EXPECT_EQ(d->GetDictionary("P")->GetInteger("Count", 0), 3);
}

// Remove only unlinks: the pool count is unchanged and the array stays usable. RemoveAndRelease
// destroys four objects: key B, which is not shared, the array and its two numbers. A second call
// finds nothing and returns false.
TEST(Dictionary, RemoveUnlinksAndRemoveAndReleaseDestroys) {
    TPDFStructure pool;
    TPDFDictionary* d = pool.ParseObject("<</A [1 2]/B [3 4]/Type/X>>")->AsDictionary();
    TPDFObject* a = d->Get("A");
    size_t n0 = pool.ObjectCount();
    EXPECT_TRUE(d->Remove("A"));
    EXPECT_EQ(pool.ObjectCount(), n0);
    EXPECT_EQ(a->ToText(), "[ 1 2 ]");
    EXPECT_TRUE(d->RemoveAndRelease("B"));
    EXPECT_EQ(pool.ObjectCount(), n0 - 4);   // key B, the array and its two numbers
    EXPECT_FALSE(d->RemoveAndRelease("B"));
    d->Clear();
    EXPECT_EQ(d->Count(), 0u);
}

// Across pools the members are rebuilt from text and owned by p2, and the old /Old entry is gone.
// Within one pool the same member objects are linked, not copied.
TEST(Dictionary, CopyFromAnotherPoolGoesThroughText) {
    TPDFStructure p1, p2;
    TPDFDictionary* src = p1.ParseObject("<</Type/Page/Kids[1 0 R]>>")->AsDictionary();
    TPDFDictionary* dst = p2.ParseObject("<</Old 1>>")->AsDictionary();
    dst->CopyFrom(*src);
    EXPECT_EQ(dst->ToText(), "<<\n/Type /Page\n/Kids [ 1 0 R ]\n>>\n");
    EXPECT_EQ(dst->Get("Kids")->Owner(), &p2);
    TPDFDictionary* same = p1.NewDictionary();
    same->CopyFrom(*src);
    EXPECT_EQ(same->Get("Kids"), src->Get("Kids"));
}

// Item past the end gives nullptr. Remove matches the reference by value, because probe is a
// separate object equal to 3 0 R. The second call finds no such item left and returns false.
TEST(Array, EditingOperations) {
    TPDFStructure pool;
    TPDFArray* a = pool.ParseObject("[1 (x) 3 0 R 4]")->AsArray();
    ASSERT_EQ(a->Count(), 4u);
    EXPECT_EQ(a->Item(9), nullptr);
    a->Delete(1);
    EXPECT_EQ(a->ToText(), "[ 1 3 0 R 4 ]");
    TPDFIndRef* probe = pool.NewReference(3, 0);
    EXPECT_TRUE(a->Remove(probe, true));
    EXPECT_FALSE(a->Remove(probe, false));
    a->Replace(0, pool.NewName("N"));
    EXPECT_EQ(a->ToText(), "[ /N 4 ]");
    // Reserve changes capacity only: after the Add the count is 3.
    a->Reserve(10);
    EXPECT_GE(a->ReservedCount(), 10u);
    a->Add(pool.NewNull());
    EXPECT_EQ(a->Count(), 3u);
}

// Every reference, nested ones included, gains 10, while the plain number /N 5 is untouched. The
// change flag set on a member is also reported by its container.
TEST(Objects, ShiftReferencesHoldsAndChangedFlags) {
    TPDFStructure pool;
    TPDFDictionary* d = pool.ParseObject("<</K[1 0 R<</P 2 0 R>>]/N 5>>")->AsDictionary();
    EXPECT_FALSE(d->IsChanged());
    d->ShiftReferences(10);
    EXPECT_EQ(d->ToText(), "<<\n/K [ 11 0 R <<\n/P 12 0 R\n>>\n]\n/N 5\n>>\n");
    EXPECT_TRUE(d->IsChanged());          // a member changed
    d->ClearChanged();
    EXPECT_FALSE(d->IsChanged());
    TPDFObject* k = d->Get("K");
    // Holds checks direct members only; a number holds nothing.
    EXPECT_TRUE(d->Holds(k));
    EXPECT_FALSE(d->Holds(k->AsArray()->Item(0)));   // only direct members
    EXPECT_FALSE(pool.NewNumber(1)->Holds(k));
}

// NewStream with true compresses the data: /Filter is FlateDecode, /Length is the compressed size,
// and DecodedData gives back the input.
TEST(Stream, SetDataMaintainsLengthAndFilter) {
    TPDFStructure pool;
    TPDFStream* s = pool.NewStream("hello hello hello hello", true);
    EXPECT_EQ(s->Dict()->GetNameValue("Filter"), "FlateDecode");
    EXPECT_EQ(s->Dict()->GetInteger("Length", -1), static_cast<int>(s->DataSize()));
    EXPECT_EQ(s->DecodedData(), "hello hello hello hello");
    TPDFObject* len = s->Dict()->Get("Length");
    // SetData stores the data unfiltered: it removes /Filter and updates the existing /Length
    // object instead of replacing it.
    s->SetData("abc");
    EXPECT_EQ(s->Dict()->Get("Length"), len);     // the existing number is updated
    EXPECT_EQ(s->Dict()->GetInteger("Length", -1), 3);
    EXPECT_FALSE(s->Dict()->Has("Filter"));
    EXPECT_EQ(s->DecodedData(), "abc");
    // SetRawData swaps the bytes without touching the dictionary, so /Length stays 3 while the
    // data is 4 bytes.
    s->SetRawData("xyz1");
    EXPECT_EQ(s->Data(), "xyz1");
    EXPECT_EQ(s->Dict()->GetInteger("Length", -1), 3);   // raw replacement leaves the dictionary
}

} // namespace
