// What a merge carries besides pages: outlines, links and GoTo actions into the same input,
// named destinations, page labels, forms and document metadata. Small inputs are merged with
// each other and one of them twice, written, and read back.
#include "merge_fixtures.h"
#include "carried_fixtures.h"

#include "QuillaFilters.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quilla;
using namespace mergetest;

namespace {

struct Input {
    std::string bytes;
    std::string name;
};

// Merges as the merge command does, with what every source carries besides pages; `deleteAt`
// deletes one page of the result first. Returns the written file, read back.
std::unique_ptr<TQuilla> MergeCarrying(const std::vector<Input>& inputs, int deleteAt = -1)
{
    auto d = NewDestination();
    int at = 0;
    for (auto& in : inputs) {
        TQuilla source;
        source.LoadFromBytes(in.bytes);
        at = ImportAllPages(*d, source, at);
        d->ImportCarried(source, in.name);
    }
    d->DeletePage(d->PagesCount() - 1);
    if (deleteAt >= 0)
        d->DeletePage(deleteAt);
    d->FinishDocument();
    d->SyncMetadataWithInfo();
    std::ostringstream out;
    d->SaveToStream(out);
    return Load(out.str());
}

TQuillaDictionaryObject* CatalogEntry(const TQuilla& doc, const char* key)
{
    return doc.ResolveDictionary(doc.Catalog()->Find(key));
}

int PageIndexOf(const TQuilla& doc, TQuillaObject* link)
{
    TQuillaObject* target = doc.Resolve(link);
    for (std::size_t k = 0; k < doc.PageTable().size(); ++k)
        if (doc.PageTable()[k].Page == target)
            return static_cast<int>(k);
    return -1;
}

std::string Text(const TQuilla& doc, TQuillaObject* o)
{
    auto* s = AsString(doc.Resolve(o));
    return s ? s->Value : "<none>";
}

// The named destinations of the merged file: key -> page index.
std::vector<std::pair<std::string, int>> Names(const TQuilla& doc)
{
    std::vector<std::pair<std::string, int>> names;
    auto* tree = CatalogEntry(doc, "Names");
    auto* dests = tree ? doc.ResolveDictionary(tree->Find("Dests")) : nullptr;
    auto* list = dests ? AsArray(doc.Resolve(dests->Find("Names"))) : nullptr;
    for (std::size_t k = 0; list && k + 1 < list->Count(); k += 2) {
        TQuillaObject* dest = doc.Resolve(list->ItemAt(k + 1));
        if (auto* holder = AsDictionary(dest))
            dest = doc.Resolve(holder->Find("D"));
        names.emplace_back(AsString(list->ItemAt(k))->Value,
                           AsArray(dest) ? PageIndexOf(doc, AsArray(dest)->ItemAt(0)) : -1);
    }
    return names;
}

// Where a link annotation or an outline item leads: a page index, "name:<key>", or "none".
std::string TargetOf(const TQuilla& doc, TQuillaDictionaryObject* d)
{
    TQuillaObject* dest = doc.Resolve(d->Find("Dest"));
    if (auto* action = doc.ResolveDictionary(d->Find("A")))
        dest = doc.Resolve(action->Find("D"));
    if (auto* a = AsArray(dest))
        return std::to_string(PageIndexOf(doc, a->ItemAt(0)));
    if (auto* s = AsString(dest))
        return "name:" + s->Value;
    return dest ? "other" : "none";
}

std::vector<TQuillaDictionaryObject*> Children(const TQuilla& doc, TQuillaDictionaryObject* parent)
{
    std::vector<TQuillaDictionaryObject*> items;
    for (auto* item = doc.ResolveDictionary(parent->Find("First")); item && items.size() < 100;
         item = doc.ResolveDictionary(item->Find("Next")))
        items.push_back(item);
    return items;
}

TQuillaDictionaryObject* Annotation(const TQuilla& doc, int page, int k)
{
    auto* annots = AsArray(doc.Resolve(doc.PageTable()[static_cast<std::size_t>(page)].Page->Find("Annots")));
    return doc.ResolveDictionary(annots->ItemAt(static_cast<std::size_t>(k)));
}

} // namespace

TEST(MergeCarries, OutlineHoldsOneEntryPerInputWithItsOutlineBelow)
{
    // Alpha (pages 0-2), Beta (3-4), Alpha again (5-7).
    auto doc = MergeCarrying({{Alpha(), "alpha"}, {Beta(), "béta"}, {Alpha(), "alpha"}});
    ASSERT_EQ(doc->PagesCount(), 8);
    auto* root = CatalogEntry(*doc, "Outlines");
    ASSERT_NE(root, nullptr);
    auto entries = Children(*doc, root);
    ASSERT_EQ(entries.size(), 3u);
    // Titles: the input's /Title, else its name (UTF-16 when it is not ASCII).
    EXPECT_EQ(Text(*doc, entries[0]->Find("Title")), "Alpha");
    EXPECT_EQ(Text(*doc, entries[1]->Find("Title")), std::string("\xFE\xFF\0b\0\xE9\0t\0a", 10));
    EXPECT_EQ(Text(*doc, entries[2]->Find("Title")), "Alpha");
    EXPECT_EQ(TargetOf(*doc, entries[0]), "0");
    EXPECT_EQ(TargetOf(*doc, entries[1]), "3");
    EXPECT_EQ(TargetOf(*doc, entries[2]), "5");
    EXPECT_EQ(entries[1]->Find("First"), nullptr);
    // Open entries count what they show: 2 items (the closed one hides its child); the root
    // counts its 3 entries and the 2 + 2 items shown under the open ones.
    EXPECT_EQ(AsNumber(entries[0]->Find("Count"))->IntValue, 2);
    EXPECT_EQ(AsNumber(root->Find("Count"))->IntValue, 7);

    for (auto [entry, first] : {std::pair{0, 0}, std::pair{2, 5}}) {
        SCOPED_TRACE(entry);
        auto items = Children(*doc, entries[static_cast<std::size_t>(entry)]);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(Text(*doc, items[0]->Find("Title")), "One");
        EXPECT_EQ(TargetOf(*doc, items[0]), std::to_string(first));
        EXPECT_EQ(AsNumber(items[0]->Find("Count"))->IntValue, -1);
        EXPECT_EQ(AsNumber(items[0]->Find("F"))->IntValue, 2);
        EXPECT_EQ(AsArray(items[0]->Find("C"))->Count(), 3u);
        auto child = Children(*doc, items[0]);
        ASSERT_EQ(child.size(), 1u);
        EXPECT_EQ(TargetOf(*doc, child[0]), std::to_string(first + 1));
        EXPECT_EQ(doc->Resolve(child[0]->Find("Parent")), items[0]);
        EXPECT_EQ(TargetOf(*doc, items[1]), entry == 0 ? "name:end" : "name:end_3");
    }
}

TEST(MergeCarries, LinksAndNamesLeadIntoTheirOwnInput)
{
    auto doc = MergeCarrying({{Alpha(), "alpha"}, {Beta(), "beta"}, {Alpha(), "alpha"}});
    // One tree, string keys sorted bytewise; a name an earlier input holds is renamed.
    EXPECT_EQ(Names(*doc), (std::vector<std::pair<std::string, int>>{
                               {"end", 2}, {"end_2", 4}, {"end_3", 7}, {"intro", 1}, {"intro_2", 3}, {"intro_3", 6}}));
    EXPECT_EQ(doc->Catalog()->Find("Dests"), nullptr);
    // Uses written as names become strings, renamed with their names.
    EXPECT_EQ(TargetOf(*doc, Annotation(*doc, 0, 0)), "name:intro");
    EXPECT_EQ(TargetOf(*doc, Annotation(*doc, 3, 0)), "name:intro_2");
    EXPECT_EQ(TargetOf(*doc, Annotation(*doc, 5, 0)), "name:intro_3");
    // GoTo actions lead to the page of their own copy, page actions too.
    EXPECT_EQ(TargetOf(*doc, Annotation(*doc, 0, 1)), "2");
    EXPECT_EQ(TargetOf(*doc, Annotation(*doc, 5, 1)), "7");
    for (auto [page, target] : {std::pair{1, 0}, std::pair{6, 5}}) {
        auto* actions = doc->ResolveDictionary(doc->PageTable()[static_cast<std::size_t>(page)].Page->Find("AA"));
        auto* onClose = doc->ResolveDictionary(actions->Find("C"));
        EXPECT_EQ(PageIndexOf(*doc, AsArray(doc->Resolve(onClose->Find("D")))->ItemAt(0)), target);
    }
    // The language of the first input that has one.
    EXPECT_EQ(Text(*doc, doc->Catalog()->Find("Lang")), "de");
}

TEST(MergeCarries, DestinationsToAPageLeftOutGoButTheirLinksStay)
{
    // Alpha's page 2 is deleted: its name, the GoTo that leads there and nothing else go.
    auto doc = MergeCarrying({{Alpha(), "alpha"}}, 2);
    ASSERT_EQ(doc->PagesCount(), 2);
    EXPECT_EQ(Names(*doc), (std::vector<std::pair<std::string, int>>{{"intro", 1}}));
    TQuillaDictionaryObject* link = Annotation(*doc, 0, 1);
    EXPECT_EQ(TargetOf(*doc, link), "none");
    EXPECT_EQ(link->Find("A"), nullptr);
    EXPECT_EQ(TargetOf(*doc, Annotation(*doc, 0, 0)), "name:intro");
    // A name held as << /D [...] >> goes with its page too.
    auto beta = MergeCarrying({{Beta(), "beta"}}, 1);
    EXPECT_EQ(Names(*beta), (std::vector<std::pair<std::string, int>>{{"intro", 0}}));
    // Page 1 deleted instead: the outline item that led there keeps its place, without a target.
    auto other = MergeCarrying({{Alpha(), "alpha"}}, 1);
    auto entry = Children(*other, CatalogEntry(*other, "Outlines"));
    auto child = Children(*other, Children(*other, entry[0])[0]);
    ASSERT_EQ(child.size(), 1u);
    EXPECT_EQ(Text(*other, child[0]->Find("Title")), "One.a");
    EXPECT_EQ(TargetOf(*other, child[0]), "none");
}

TEST(MergeCarries, PageLabelsCarryEachInputsNumbering)
{
    struct Case {
        const char* what;
        std::vector<Input> inputs;
        std::string nums;  // start, style, prefix, first number of each range
    };
    const Case cases[] = {
        {"labelled, unlabelled, labelled", {{Alpha(), "a"}, {Beta(), "b"}, {Alpha(), "a"}},
         "0 r - 1|2 D A- 7|3 D - 1|5 r - 1|7 D A- 7|"},
        {"unlabelled first", {{Beta(), "b"}, {Alpha(), "a"}}, "0 D - 1|2 r - 1|4 D A- 7|"},
        {"no input has labels", {{Beta(), "b"}, {Beta(), "b"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = MergeCarrying(c.inputs);
        auto* labels = CatalogEntry(*doc, "PageLabels");
        std::string nums;
        auto* list = labels ? AsArray(doc->Resolve(labels->Find("Nums"))) : nullptr;
        for (std::size_t k = 0; list && k + 1 < list->Count(); k += 2) {
            auto* range = doc->ResolveDictionary(list->ItemAt(k + 1));
            auto* style = AsName(range->Find("S"));
            auto* first = AsNumber(range->Find("St"));
            nums += std::to_string(AsNumber(list->ItemAt(k))->IntValue) + " " + (style ? style->Value : "-") + " "
                + (range->Find("P") ? Text(*doc, range->Find("P")) : "-") + " "
                + std::to_string(first ? first->IntValue : 1) + "|";
        }
        EXPECT_EQ(nums, c.nums);
    }
}

namespace {

struct Field {
    std::string name, value, da;
    bool hasValue;
    int quadding;  // -1 for none
};

std::vector<Field> Fields(const TQuilla& doc)
{
    std::vector<Field> fields;
    auto* form = CatalogEntry(doc, "AcroForm");
    auto* list = form ? AsArray(doc.Resolve(form->Find("Fields"))) : nullptr;
    for (std::size_t k = 0; list && k < list->Count(); ++k) {
        auto* f = doc.ResolveDictionary(list->ItemAt(k));
        auto* q = AsNumber(f->Find("Q"));
        fields.push_back({Text(doc, f->Find("T")), Text(doc, f->Find("V")), Text(doc, f->Find("DA")),
                          f->Find("V") != nullptr, q ? static_cast<int>(q->IntValue) : -1});
    }
    return fields;
}

} // namespace

TEST(MergeCarries, FormsAreMergedWithNamesKeptApart)
{
    auto doc = MergeCarrying({{Form("one", "Helvetica", false), "f"}, {Form("two", "Courier", true, 2), "g"}});
    auto fields = Fields(*doc);
    ASSERT_EQ(fields.size(), 4u);
    // The second input's fields are renamed; values stay; the second /F1 is another font, so
    // it is renamed in the resources and in the /DA its fields now carry.
    EXPECT_EQ(fields[0].name, "name");
    EXPECT_EQ(fields[0].value, "one");
    EXPECT_EQ(fields[0].da, "<none>");
    EXPECT_EQ(fields[2].name, "name_2");
    EXPECT_EQ(fields[2].value, "two");
    EXPECT_EQ(fields[2].da, "/F1_2 10 Tf 0 g");
    // Its own quadding too, as it differs from the merged form's; the first input's fields
    // keep taking the form's.
    EXPECT_EQ(fields[2].quadding, 2);
    EXPECT_EQ(fields[0].quadding, -1);
    // Signature fields keep their values (and look), but no /SigFlags claims they still hold.
    EXPECT_EQ(fields[1].name, "sig");
    EXPECT_TRUE(fields[3].hasValue);
    auto* form = CatalogEntry(*doc, "AcroForm");
    EXPECT_EQ(form->Find("SigFlags"), nullptr);
    EXPECT_TRUE(static_cast<TQuillaBooleanObject*>(form->Find("NeedAppearances"))->Value);
    EXPECT_EQ(Text(*doc, form->Find("DA")), "/F1 10 Tf 0 g");
    auto* fonts = doc->ResolveDictionary(doc->ResolveDictionary(form->Find("DR"))->Find("Font"));
    ASSERT_EQ(fonts->Count(), 2u);
    EXPECT_EQ(AsName(doc->ResolveDictionary(fonts->Find("F1_2"))->Find("BaseFont"))->Value, "Courier");
    // The widgets stay on their pages and lead to them.
    EXPECT_EQ(PageIndexOf(*doc, Annotation(*doc, 1, 0)->Find("P")), 1);
    EXPECT_EQ(doc->Resolve(AsArray(doc->Resolve(form->Find("Fields")))->ItemAt(2)), Annotation(*doc, 1, 0));

    // The same resources in both: nothing renamed but the fields, no /DA added, and no
    // /NeedAppearances when no input asked for it.
    auto same = MergeCarrying({{Form("one", "Helvetica", false), "f"}, {Form("one", "Helvetica", false), "f"}});
    auto sameFields = Fields(*same);
    ASSERT_EQ(sameFields.size(), 4u);
    EXPECT_EQ(sameFields[2].name, "name_2");
    EXPECT_EQ(sameFields[2].da, "<none>");
    EXPECT_EQ(sameFields[2].quadding, -1);
    auto* sameForm = CatalogEntry(*same, "AcroForm");
    EXPECT_EQ(same->ResolveDictionary(same->ResolveDictionary(sameForm->Find("DR"))->Find("Font"))->Count(), 1u);
    EXPECT_EQ(sameForm->Find("NeedAppearances"), nullptr);
}

TEST(MergeCarries, MetadataTellsWhatTheInformationDictionarySays)
{
    const std::string xmp =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"1\" "
        "pdfaid:conformance=\"B\"/>"
        "<rdf:Description rdf:about=\"\" xmlns:d=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\"><d:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Old"
        "</rdf:li></rdf:Alt></d:title><d:format>application/pdf</d:format><pdfuaid:part>1</pdfuaid:part>"
        "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R /ViewerPreferences << /DisplayDocTitle true >> >>");
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 4 0 R >>");
    b.Stream(4, "", "0 0 m 10 10 l S");
    b.Stream(5, "/Type /Metadata /Subtype /XML /Filter /FlateDecode", Deflate(xmp));
    auto doc = MergeCarrying({{b.Section(), "m"}, {Beta(), "b"}});

    auto* stream = AsStream(doc->Resolve(doc->Catalog()->Find("Metadata")));
    ASSERT_NE(stream, nullptr);
    const std::string packet = Decoded(*doc, *stream);
    // The title and the dates of the written information dictionary, the format kept, the
    // PDF/A and PDF/UA identification gone, the packet's wrapper kept.
    EXPECT_NE(packet.find("<rdf:li xml:lang=\"x-default\">ZelVellumark</rdf:li>"), std::string::npos) << packet;
    EXPECT_NE(packet.find("<xmp:CreateDate>2024-03-05T07:08:09</xmp:CreateDate>"), std::string::npos) << packet;
    EXPECT_NE(packet.find("<d:format>application/pdf</d:format>"), std::string::npos) << packet;
    EXPECT_EQ(packet.find("Old"), std::string::npos) << packet;
    EXPECT_EQ(packet.find("pdfaid:part"), std::string::npos) << packet;
    EXPECT_EQ(packet.find("pdfuaid:part"), std::string::npos) << packet;
    EXPECT_EQ(packet.rfind("<?xpacket begin", 0), 0u) << packet;
    EXPECT_NE(packet.find("<?xpacket end=\"w\"?>"), std::string::npos) << packet;
    EXPECT_NE(doc->Catalog()->Find("ViewerPreferences"), nullptr);
    EXPECT_EQ(Text(*doc, doc->Catalog()->Find("Lang")), "en");  // the first input that has one
}

// Loops in an outline, a name tree and a number tree end the walk; what was read stays.
TEST(MergeCarries, LoopsInOutlinesAndTreesEndTheirWalks)
{
    const std::string looped = File(2, {},
        {{20, "<< /Type /Outlines /First 21 0 R /Count 2 >>"},
         {21, "<< /Title (A) /Next 22 0 R /First 22 0 R /Count 1 /Dest [ 3 0 R /Fit ] >>"},
         {22, "<< /Title (B) /Next 21 0 R /First 21 0 R /Count 1 /Dest [ 4 0 R /Fit ] >>"},
         {30, "<< /Kids [ 31 0 R ] >>"},
         {31, "<< /Kids [ 30 0 R 31 0 R ] /Names [ (x) [ 4 0 R /Fit ] ] >>"},
         {32, "<< /Kids [ 32 0 R ] /Nums [ 0 << /S /A >> ] >>"}},
        "/Outlines 20 0 R /Names << /Dests 30 0 R >> /PageLabels 32 0 R");
    auto doc = MergeCarrying({{looped, "looped"}});
    auto entry = Children(*doc, CatalogEntry(*doc, "Outlines"));
    ASSERT_EQ(entry.size(), 1u);
    // A, then B as its child; every way back to an item already read ends there.
    auto items = Children(*doc, entry[0]);
    ASSERT_EQ(items.size(), 1u);
    auto child = Children(*doc, items[0]);
    ASSERT_EQ(child.size(), 1u);
    EXPECT_EQ(TargetOf(*doc, child[0]), "1");
    EXPECT_TRUE(Children(*doc, child[0]).empty());
    EXPECT_EQ(Names(*doc), (std::vector<std::pair<std::string, int>>{{"x", 1}}));
    EXPECT_NE(CatalogEntry(*doc, "PageLabels"), nullptr);
}
