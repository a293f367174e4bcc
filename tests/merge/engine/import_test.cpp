// Page import: what a copied page holds, what is dropped, what is shared, and the messages.
#include "merge_fixtures.h"

#include <gtest/gtest.h>

using namespace quilla;
using namespace mergetest;

namespace {

std::string Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EQuillaError& e) {
        return e.what();
    }
    return "";
}

std::vector<std::string> Keys(const TQuillaDictionaryObject& d)
{
    std::vector<std::string> keys;
    for (auto& e : d.Items)
        keys.push_back(e.Key);
    return keys;
}

// Two pages: page 1 (object 3) carries annotations that point at itself and at page 2.
std::string LinkedPages()
{
    return SimpleFile(
        {"/B [ 9 0 R ] /Annots [ 5 0 R 6 0 R 7 0 R ] /Resources << /Font << /F1 8 0 R >> >> /Rotate 90",
         "/Resources << /Font << /F1 8 0 R >> >>"},
        {{5, "<< /Type /Annot /Subtype /Link /P 3 0 R /Dest [ 3 0 R /Fit ] /T <FEFF0041> >>"},
         {6, "<< /Type /Annot /Subtype /Link /P 3 0 R /Dest [ 4 0 R /XYZ 0 0 0 ] >>"},
         {7, "<< /Type /Annot /Subtype /Link /A << /S /GoTo /D [ 4 0 R /Fit ] >> /Pages [ 3 0 R 4 0 R ] /Gone 99 0 R >>"},
         {8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         {9, "<< /Type /Bead >>"}});
}

TEST(QuillaImport, CopiedPageKeepsItsEntriesAndDropsLinksToPagesNotCopied)
{
    auto d = NewDestination();
    auto s = Load(LinkedPages());
    d->ImportPage(*s, 0, 0);
    d->FinishDocument();  // links to pages settle once every page is in
    ASSERT_EQ(d->PagesCount(), 2);
    TQuillaDictionaryObject* page = d->PageTable()[0].Page;
    // Source order without /Parent and /B, the US Letter media box readers showed for a
    // page without one, then /Parent to the destination's root.
    EXPECT_EQ(Keys(*page), (std::vector<std::string>{"Type", "Annots", "Resources", "Rotate", "MediaBox", "Parent"}));
    EXPECT_EQ(AsNumber(AsArray(page->Find("MediaBox"))->ItemAt(3))->IntValue, 792);
    EXPECT_EQ(d->FindObject(*AsLink(page->Find("Parent"))), d->PagesRoot());

    auto* annots = AsArray(page->Find("Annots"));
    ASSERT_EQ(annots->Count(), 3u);
    auto annot = [&](int i) { return d->ResolveDictionary(annots->ItemAt(static_cast<std::size_t>(i))); };
    // Its own page: /P and /Dest lead to the new page. Hex strings stay hex.
    EXPECT_EQ(d->FindObject(*AsLink(annot(0)->Find("P"))), page);
    EXPECT_EQ(d->FindObject(*AsLink(AsArray(annot(0)->Find("Dest"))->ItemAt(0))), page);
    EXPECT_TRUE(AsString(annot(0)->Find("T"))->IsHex);
    EXPECT_EQ(AsString(annot(0)->Find("T"))->Value, "FEFF0041");
    // Another page: the whole destination or action goes; a plain list loses the item.
    EXPECT_EQ(annot(1)->Find("Dest"), nullptr);
    EXPECT_NE(annot(1)->Find("P"), nullptr);
    EXPECT_EQ(annot(2)->Find("A"), nullptr);
    ASSERT_EQ(AsArray(annot(2)->Find("Pages"))->Count(), 1u);
    // A target the source lacks is copied as null.
    EXPECT_EQ(annot(2)->Find("Gone")->Kind(), TQuillaKind::qkNull);
}

// Each copy of a source merged twice leads its links into its own pages, whichever page is
// copied first.
TEST(QuillaImport, LinksLeadToTheCopiesOfTheirOwnSource)
{
    auto d = NewDestination();
    auto first = Load(LinkedPages());
    auto second = Load(LinkedPages());
    d->ImportPage(*first, 1, 0);  // the target before the page that links to it
    d->ImportPage(*first, 0, 1);
    d->ImportPage(*second, 0, 2);
    d->ImportPage(*second, 1, 3);
    d->DeletePage(4);
    d->FinishDocument();
    auto pageAt = [&](int i) { return d->PageTable()[static_cast<std::size_t>(i)].Page; };
    for (auto [linking, target] : {std::pair{1, 0}, std::pair{2, 3}}) {
        SCOPED_TRACE(linking);
        auto* annots = AsArray(pageAt(linking)->Find("Annots"));
        auto annot = [&](int i) { return d->ResolveDictionary(annots->ItemAt(static_cast<std::size_t>(i))); };
        EXPECT_EQ(d->FindObject(*AsLink(annot(0)->Find("P"))), pageAt(linking));
        EXPECT_EQ(d->FindObject(*AsLink(AsArray(annot(1)->Find("Dest"))->ItemAt(0))), pageAt(target));
        auto* action = d->ResolveDictionary(annot(2)->Find("A"));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(d->FindObject(*AsLink(AsArray(action->Find("D"))->ItemAt(0))), pageAt(target));
        EXPECT_EQ(AsArray(annot(2)->Find("Pages"))->Count(), 2u);
    }
}

TEST(QuillaImport, SharedObjectsAreCopiedOncePerSourceDocument)
{
    auto d = NewDestination();
    auto s1 = Load(LinkedPages());
    auto s2 = Load(LinkedPages());
    d->ImportPage(*s1, 0, 0);
    d->ImportPage(*s1, 1, 1);
    d->ImportPage(*s2, 1, 2);
    auto font = [&](int i) {
        auto* res = d->ResolveDictionary(d->PageTable()[static_cast<std::size_t>(i)].Page->Find("Resources"));
        return AsLink(AsDictionary(res->Find("Font"))->Find("F1"))->TargetNumber;
    };
    EXPECT_EQ(font(0), font(1));
    EXPECT_NE(font(1), font(2));
    // Importing the same page twice still gives two page objects.
    d->ImportPage(*s1, 1, 3);
    EXPECT_NE(d->PageTable()[1].Page, d->PageTable()[3].Page);
    EXPECT_EQ(font(3), font(1));
}

TEST(QuillaImport, PositionsAndMessages)
{
    auto d = NewDestination();
    auto s = Load(SimpleFile({"/Tag 1", "/Tag 2"}));
    d->ImportPage(*s, 1, 0);  // before the blank page
    EXPECT_EQ(AsNumber(d->PageTable()[0].Page->Find("Tag"))->IntValue, 2);
    EXPECT_EQ(d->PageTable()[1].Page->Find("Tag"), nullptr);
    EXPECT_EQ(d->CurrentPageIndex(), 0);

    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"source page beyond the last", [&] { d->ImportPage(*s, 2, 0); }, "Invalid source page number"},
        {"destination beyond the end", [&] { d->ImportPage(*s, 0, 3); }, "Invalid destination page number"},
        {"current page beyond the last", [&] { d->SetCurrentPageIndex(2); }, "Invalid page number."},
        {"delete beyond the last", [&] { d->DeletePage(2); }, "Invalid page number"},
        {"empty file name", [&] { d->EndDoc(); }, "Invalid filename."},
    };
    for (auto& c : cases)
        EXPECT_EQ(Message(c.call), c.message) << c.name;

    // Deleting the last page while it is current makes the page before it current.
    d->SetCurrentPageIndex(1);
    d->DeletePage(1);
    EXPECT_EQ(d->CurrentPageIndex(), 0);
    EXPECT_EQ(Message([&] { d->DeletePage(0); }), "Invalid page number.");
}

TEST(QuillaImport, DeletePageFollowsReferencedResources)
{
    auto d = NewDestination();
    auto s = Load(SimpleFile({"/Resources 5 0 R /Contents 7 0 R"},
                             {{5, "<< /XObject 6 0 R >>"}, {6, "<< /Im1 8 0 R >>"},
                              {7, "STREAM |q Q"}, {8, "STREAM /Subtype /Image /Width 1 /Height 1|x"}}));
    d->ImportPage(*s, 0, 0);
    auto* res = d->ResolveDictionary(d->PageTable()[0].Page->Find("Resources"));
    auto* xobjects = d->ResolveDictionary(res->Find("XObject"));
    TQuillaObject* image = d->Resolve(xobjects->Find("Im1"));
    TQuillaObject* content = d->Resolve(d->PageTable()[0].Page->Find("Contents"));
    d->DeletePage(0);
    EXPECT_TRUE(image->IsDeleted);
    EXPECT_TRUE(content->IsDeleted);
    EXPECT_EQ(d->PagesCount(), 1);
}

TEST(QuillaImport, DeletePageKeepsWhatOtherPagesStillUse)
{
    // Both pages of one source share an image and a content stream: they are copied once,
    // and deleting one page must not take them from the other.
    auto d = NewDestination();
    auto s = Load(SimpleFile({"/Resources << /XObject << /Im1 8 0 R >> >> /Contents 7 0 R",
                              "/Resources << /XObject << /Im1 8 0 R >> >> /Contents 7 0 R"},
                             {{7, "STREAM |/Im1 Do"}, {8, "STREAM /Subtype /Image /Width 1 /Height 1|x"}}));
    d->ImportPage(*s, 0, 0);
    d->ImportPage(*s, 1, 1);
    TQuillaDictionaryObject* second = d->PageTable()[1].Page;
    d->DeletePage(0);
    auto* res = d->ResolveDictionary(second->Find("Resources"));
    EXPECT_FALSE(d->Resolve(d->ResolveDictionary(res->Find("XObject"))->Find("Im1"))->IsDeleted);
    EXPECT_FALSE(d->Resolve(second->Find("Contents"))->IsDeleted);

    // Deleting the other page too, then importing the first again: the shared copies return.
    d->DeletePage(0);
    d->ImportPage(*s, 0, 0);
    EXPECT_FALSE(d->Resolve(d->PageTable()[0].Page->Find("Contents"))->IsDeleted);
}

TEST(QuillaImport, OptionalContentGroupsOfCopiedPagesAreListedWithTheirSettings)
{
    std::string file = SimpleFile(
        {"/Resources << /Properties << /L1 5 0 R /L2 6 0 R >> >>"},
        {{5, "<< /Type /OCG /Name (Shown) >>"}, {6, "<< /Type /OCG /Name (Hidden) >>"},
         {7, "<< /Type /OCG /Name (Unused) >>"}},
        "/OCProperties << /OCGs [ 5 0 R 6 0 R 7 0 R ] /D << /OFF [ 6 0 R ] /Order [ 5 0 R (Label) [ 6 0 R 7 0 R ] ] >> >>");
    auto d = NewDestination();
    auto s = Load(file);
    d->ImportPage(*s, 0, 0);
    d->FinishDocument();
    auto* ocp = AsDictionary(d->Catalog()->Find("OCProperties"));
    ASSERT_NE(ocp, nullptr);
    auto* groups = AsArray(ocp->Find("OCGs"));
    ASSERT_EQ(groups->Count(), 2u);  // the unused group was never copied
    auto name = [&](TQuillaObject* o) { return AsString(d->ResolveDictionary(o)->Find("Name"))->Value; };
    EXPECT_EQ(name(groups->ItemAt(0)), "Shown");
    auto* config = AsDictionary(ocp->Find("D"));
    ASSERT_EQ(AsArray(config->Find("OFF"))->Count(), 1u);
    EXPECT_EQ(name(AsArray(config->Find("OFF"))->ItemAt(0)), "Hidden");
    auto* order = AsArray(config->Find("Order"));
    ASSERT_EQ(order->Count(), 3u);
    EXPECT_EQ(AsArray(order->ItemAt(2))->Count(), 1u);
}

} // namespace
