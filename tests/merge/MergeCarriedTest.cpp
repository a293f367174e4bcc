// What a merged file keeps besides pages, read by qpdf (outlines, page labels, form fields) and
// rendered by poppler and MuPDF; and a real document merged with itself keeps every outline
// item and internal link working, each copy leading into its own pages, also when one copy is
// read through the repaired copy the editing engine makes (object streams and a
// cross-reference stream).
#include "MergePdf.h"

#include "MergeNameTree.h"
#include "merge_fixtures.h"
#include "carried_fixtures.h"
#include "RenderCompare.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <cstdlib>
#include <map>
#include <unordered_set>

namespace fs = std::filesystem;
using namespace quilla;

namespace {

// Just enough JSON to read qpdf's --json output.
struct Json {
    // kind says which of the other fields holds the value. A default Json is Null, with empty
    // text, zero number and false boolean.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // Looks the key up by a linear scan in document order, so the first of any duplicate keys
    // wins. A missing key, or a lookup on a non-object, returns a shared Null, so chains such as
    // item["kids"]["title"] never fail and end in empty text or 0.
    const Json& operator[](const std::string& key) const {
        static const Json none;
        for (auto& [k, v] : members)
            if (k == key) return v;
        return none;
    }
    // An index past the end, or an index into a non-array, returns the same kind of shared Null.
    const Json& operator[](std::size_t i) const {
        static const Json none;
        return i < items.size() ? items[i] : none;
    }
};

// Recursive descent over a string_view with one cursor, at_. It reads valid JSON but does not
// check separators, so the viewed text must outlive the reader.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}
    // Reads one value starting at the cursor and leaves the cursor just past it. If the input is
    // exhausted, it returns Null.
    Json Value() {
        Json j;
        Skip();
        if (at_ >= text_.size()) return j;
        const char c = text_[at_];
        if (c == '{') {
            j.kind = Json::Object;
            ++at_;
            for (Skip(); at_ < text_.size() && text_[at_] != '}'; Skip()) {
                // Keys are read through Value as well; a key that is not a string yields empty
                // text.
                std::string key = Value().text;
                Skip();
                // Steps over one character, taken to be the colon, without checking it.
                ++at_;  // ':'
                j.members.emplace_back(std::move(key), Value());
                Skip();
                // The comma is optional, so missing or trailing commas are both accepted.
                if (at_ < text_.size() && text_[at_] == ',') ++at_;
            }
            ++at_;
        } else if (c == '[') {
            j.kind = Json::Array;
            ++at_;
            for (Skip(); at_ < text_.size() && text_[at_] != ']'; Skip()) {
                j.items.push_back(Value());
                Skip();
                if (at_ < text_.size() && text_[at_] == ',') ++at_;
            }
            ++at_;
        } else if (c == '"') {
            j.kind = Json::String;
            for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
                if (text_[at_] != '\\') {
                    j.text += text_[at_];
                } else if (text_[++at_] == 'u') {
                    Utf8(std::stoul(std::string(text_.substr(at_ + 1, 4)), nullptr, 16), j.text);
                    // Moves to the last hex digit; the loop's ++at_ then steps past it.
                    at_ += 4;
                } else {
                    const char e = text_[at_];
                    // Known escapes map to control characters. Any other escaped character, such
                    // as a quote or backslash, stands for itself.
                    j.text += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
                }
            }
            ++at_;
        } else if (text_.substr(at_, 4) == "true" || text_.substr(at_, 5) == "false") {
            j.kind = Json::Bool;
            j.boolean = c == 't';
            at_ += j.boolean ? 4 : 5;
        } else if (text_.substr(at_, 4) == "null") {
            at_ += 4;
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            j.kind = Json::Number;
            // At most 32 characters are copied, and strtod decides where the number ends. For
            // example, "-12.5," is read as -12.5 and the cursor moves 5 characters.
            const std::string digits(text_.substr(at_, 32));
            char* end = nullptr;
            j.number = std::strtod(digits.c_str(), &end);
            at_ += static_cast<std::size_t>(end - digits.c_str());
        } else {
            // Jumping to the end makes every enclosing object or array loop stop.
            at_ = text_.size();  // not JSON: the reading ends
        }
        return j;
    }

private:
    void Skip() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    // Encodes a code point below 0x10000 as one to three UTF-8 bytes. For example, 0x4E2D becomes
    // E4 B8 AD.
    static void Utf8(unsigned long u, std::string& out) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    std::string_view text_;
    std::size_t at_ = 0;
};

// Asks qpdf for only the outlines, page labels and AcroForm sections. A nonzero exit is recorded
// as a failure, but parsing still goes ahead.
Json QpdfJson(const fs::path& pdf) {
    auto r = testsupport::runTool("qpdf --json --json-key=outlines --json-key=pagelabels --json-key=acroform " +
                                  testsupport::shellQuote(pdf.string()), 60);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::size_t start = r.output.find('{');  // stderr, if any, comes first
    // If the output has no '{', an empty view is parsed, which yields Null, so later lookups find
    // nothing.
    return JsonReader(start == std::string::npos ? std::string_view() : std::string_view(r.output).substr(start)).Value();
}

// Outline items as "title>page[+ open or - closed]", depth shown by indentation.
void Outline(const Json& items, int depth, std::vector<std::string>& out) {
    // Each item becomes one line, indented two spaces per depth, and its kids follow right after
    // it. For example, a closed item "One" at depth 1 leading to page 1 gives "  One>1-". An item
    // without a numeric destpageposfrom1 shows "none".
    for (const Json& item : items.items) {
        const Json& page = item["destpageposfrom1"];
        out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + item["title"].text + ">" +
                      (page.kind == Json::Number ? std::to_string(static_cast<int>(page.number)) : "none") +
                      (item["open"].boolean ? "+" : "-"));
        Outline(item["kids"], depth + 1, out);
    }
}

// Outline items and internal links of one part of a merged file, and how many of them lead
// to a page of that same part.
struct Part {
    // The totals for one copy, and how many of them resolve to a page index in [first, first +
    // count).
    int items = 0, itemsInPart = 0;
    int links = 0, linksInPart = 0;
};

// Built once per document. It maps each page dictionary to its 0-based index and each named
// destination to its value, and Target and Count answer from these maps. It keeps a reference, so
// the document must outlive it.
class Reader {
public:
    explicit Reader(const TQuilla& doc) : doc_(doc) {
        // Keyed by the page object's address, so a destination array whose first element resolves
        // to the same dictionary finds its index.
        for (std::size_t k = 0; k < doc.PageTable().size(); ++k) pages_[doc.PageTable()[k].Page] = static_cast<int>(k);
        // Named destinations come from the catalog's Names/Dests tree, keyed by the name's bytes.
        // If a name occurs twice, the later entry replaces the earlier one.
        if (auto* names = doc.ResolveDictionary(doc.Catalog()->Find("Names")))
            ForEachTreeEntry(doc, names->Find("Dests"), "Names",
                             [&](TQuillaObject* key, TQuillaObject* value) { dests_[KeyBytes(key)] = value; });
    }

    // The page index an outline item or a link leads to, -1 for none.
    int Target(TQuillaDictionaryObject& d) const {
        // Dest is read first. A dictionary under A replaces it with that action's D, which is null
        // if the action has no D.
        TQuillaObject* dest = doc_.Resolve(d.Find("Dest"));
        if (auto* action = doc_.ResolveDictionary(d.Find("A")))
            dest = doc_.Resolve(action->Find("D"));
        // A string destination is a name: it is looked up in the Dests tree, and an unknown name
        // gives -1.
        if (dest && dest->Kind() == TQuillaKind::qkString) {
            auto it = dests_.find(KeyBytes(dest));
            dest = it == dests_.end() ? nullptr : doc_.Resolve(it->second);
        }
        // A name-tree value may be a dictionary holding the destination array under D.
        if (auto* holder = AsDictionary(dest)) dest = doc_.Resolve(holder->Find("D"));
        auto* array = AsArray(dest);
        // Only the array's first element is used. An empty array, a non-array, or an element that
        // is not a listed page gives -1.
        auto it = array && array->Count() ? pages_.find(doc_.Resolve(array->ItemAt(0))) : pages_.end();
        return it == pages_.end() ? -1 : it->second;
    }

    // Counts the items below an outline entry and the links on pages [first, first + count).
    Part Count(TQuillaDictionaryObject& entry, int first, int count) const {
        // The entry itself is not counted, only everything reachable from its First. Items are
        // counted once each, even if links between them form a loop.
        Part part;
        auto inPart = [&](int page) { return page >= first && page < first + count; };
        std::unordered_set<const TQuillaObject*> seen;
        // An explicit stack replaces recursion; Next and First are both pushed, so siblings and
        // children are both visited.
        std::vector<TQuillaDictionaryObject*> work{doc_.ResolveDictionary(entry.Find("First"))};
        while (!work.empty()) {
            TQuillaDictionaryObject* item = work.back();
            work.pop_back();
            // A null entry ends that branch. The seen set stops cycles in the Next or First links.
            if (!item || !seen.insert(item).second) continue;
            ++part.items;
            // The bool adds 0 or 1.
            part.itemsInPart += inPart(Target(*item));
            work.push_back(doc_.ResolveDictionary(item->Find("Next")));
            work.push_back(doc_.ResolveDictionary(item->Find("First")));
        }
        // Pages are 0-based table indices, so first + count must not exceed the page count.
        for (int p = first; p < first + count; ++p) {
            auto* annots = AsArray(doc_.Resolve(doc_.PageTable()[static_cast<std::size_t>(p)].Page->Find("Annots")));
            for (std::size_t k = 0; annots && k < annots->Count(); ++k) {
                auto* annot = doc_.ResolveDictionary(annots->ItemAt(k));
                auto* subtype = annot ? AsName(annot->Find("Subtype")) : nullptr;
                if (!subtype || subtype->Value != "Link") continue;
                auto* action = doc_.ResolveDictionary(annot->Find("A"));
                auto* kind = action ? AsName(action->Find("S")) : nullptr;
                if (!annot->Find("Dest") && !(kind && kind->Value == "GoTo")) continue;  // web links
                ++part.links;
                part.linksInPart += inPart(Target(*annot));
            }
        }
        return part;
    }

private:
    const TQuilla& doc_;
    // Page dictionary address to its 0-based index.
    std::map<const TQuillaObject*, int> pages_;
    // Destination name bytes to the unresolved tree value.
    std::map<std::string, TQuillaObject*> dests_;
};

} // namespace

// Merges five inputs, with alpha both first and last, and checks what qpdf reports about the
// result and how each part renders.
TEST(MergeCarried, QpdfReadsTheOutlineLabelsAndFormAndThePagesRenderAsTheirSources) {
    const fs::path dir = testsupport::makeTempDir("merge-carried");
    auto put = [&](const char* name, const std::string& bytes) {
        testsupport::writeFile(dir / name, bytes);
        return (dir / name).string();
    };
    const std::string alpha = put("alpha.pdf", mergetest::Alpha());
    const std::string beta = put("beta.pdf", mergetest::Beta());
    const std::string form1 = put("form1.pdf", mergetest::Form("one", "Helvetica", false));
    const std::string form2 = put("form2.pdf", mergetest::Form("two", "Courier", true, 2));
    const fs::path out = dir / "out.pdf";
    // Pages: alpha 1-3, beta 4-5, form1 6, form2 7, alpha 8-10.
    ASSERT_TRUE(merge::MergePdfFiles({alpha, beta, form1, form2, alpha}, out.string()));
    auto check = testsupport::runTool("qpdf --check " + testsupport::shellQuote(out.string()), 60);
    EXPECT_EQ(check.exitCode, 0) << check.output;

    const Json json = QpdfJson(out);
    std::vector<std::string> outline;
    Outline(json["outlines"], 0, outline);
    // "Two" leads to alpha's third page by a name: qpdf finds it through the merged name tree.
    EXPECT_EQ(outline, (std::vector<std::string>{"Alpha>1+", "  One>1-", "    One.a>2+", "  Two>3+", "beta>4+",
                                                 "form1>6+", "form2>7+", "Alpha>8+", "  One>8-", "    One.a>9+",
                                                 "  Two>10+"}));
    // Each range is written as "index /S /P /St". A missing entry shows as empty text or 0; for
    // example, "3 /D  1" has no prefix.
    std::vector<std::string> labels;
    for (const Json& range : json["pagelabels"].items) {
        const Json& label = range["label"];
        labels.push_back(std::to_string(static_cast<int>(range["index"].number)) + " " + label["/S"].text + " " +
                         label["/P"].text + " " + std::to_string(static_cast<int>(label["/St"].number)));
    }
    // Indices are 0-based, so beta's first page, page 4 of the output, is range 3.
    EXPECT_EQ(labels, (std::vector<std::string>{"0 /r  1", "2 /D u:A- 7", "3 /D  1", "5 /D  1", "6 /D  1", "7 /r  1",
                                                "9 /D u:A- 7"}));
    const Json& form = json["acroform"];
    EXPECT_TRUE(form["needappearances"].boolean);
    std::vector<std::string> fields;
    for (const Json& field : form["fields"].items)
        if (field["fieldtype"].text == "/Tx")
            fields.push_back(field["fullname"].text + "=" + field["value"].text + "@" +
                             std::to_string(static_cast<int>(field["pageposfrom1"].number)) + " q" +
                             std::to_string(static_cast<int>(field["quadding"].number)));
    // Both forms have a field called name, and the second appears under its own full name, so the
    // two stay separate fields, each on its own page.
    EXPECT_EQ(fields, (std::vector<std::string>{"name=u:one@6 q1", "name_4=u:two@7 q2"}));

    // Every part looks as its source did, in poppler and MuPDF (the form fields have no
    // appearance streams: their values are drawn from the merged form's resources).
    // MuPDF does not apply the form's own /Q to form2's field in the source (it draws it left
    // aligned); in the merged file the field carries the /Q itself and MuPDF centres it as
    // poppler does in both. So form2 counts as changed only when both renderers see a change.
    struct Part {
        std::string source;
        int first;
        // false means a page counts as changed when any renderer sees a change.
        bool everyRenderer = false;
    };
    // first is the 1-based output page where that source's pages begin.
    for (const Part& part : {Part{alpha, 1}, Part{beta, 4}, Part{form1, 6}, Part{form2, 7, true}, Part{alpha, 8}}) {
        SCOPED_TRACE(part.source + " at page " + std::to_string(part.first));
        testsupport::RenderCompareOptions options;
        options.outputFirst = part.first;
        options.changedInEveryRenderer = part.everyRenderer;
        const auto cmp = testsupport::compareRenderedPages(part.source, out, options);
        EXPECT_GT(cmp.compared, 0);
        EXPECT_TRUE(cmp.changed.empty()) << cmp.describe();
    }
}

// Merges the same document with itself and checks that each copy's outline and links stay inside
// its own 117 pages.
TEST(MergeCarried, GeoTopoTwiceKeepsEveryLinkAndOutlineItemInItsOwnCopy) {
    const fs::path dir = testsupport::makeTempDir("merge-carried");
    const fs::path geo = testsupport::copyCorpusFile("pdfsamples-GeoTopo-komprimiert.pdf");
    const fs::path packed = dir / "geo-objstm.pdf";
    // qpdf writes a rewritten copy that uses object streams, which the second case merges in place
    // of the original.
    auto pack = testsupport::runTool("qpdf --object-streams=generate " + testsupport::shellQuote(geo.string()) + " " +
                                     testsupport::shellQuote(packed.string()), 120);
    ASSERT_EQ(pack.exitCode, 0) << pack.output;

    struct Case {
        const char* what;
        fs::path second;
    };
    for (const Case& c : {Case{"read by the merge engine", geo}, Case{"the second through the repaired copy", packed}}) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir / "out.pdf";
        ASSERT_TRUE(merge::MergePdfFiles({geo.string(), c.second.string()}, out.string()));
        auto check = testsupport::runTool("qpdf --check " + testsupport::shellQuote(out.string()), 120);
        EXPECT_EQ(check.exitCode, 0) << check.output;

        auto doc = mergetest::Load(testsupport::readFile(out));
        // 234 pages is two copies of 117.
        ASSERT_EQ(doc->PagesCount(), 234);
        auto* root = doc->ResolveDictionary(doc->Catalog()->Find("Outlines"));
        ASSERT_NE(root, nullptr);
        TQuillaDictionaryObject* first = doc->ResolveDictionary(root->Find("First"));
        TQuillaDictionaryObject* second = first ? doc->ResolveDictionary(first->Find("Next")) : nullptr;
        ASSERT_TRUE(first && second);
        // Exactly two top-level outline items, one per copy.
        EXPECT_EQ(doc->ResolveDictionary(second->Find("Next")), nullptr);
        Reader reader(*doc);
        EXPECT_EQ(reader.Target(*first), 0);
        // The second copy starts at 0-based page 117.
        EXPECT_EQ(reader.Target(*second), 117);
        for (auto [entry, start] : {std::pair{first, 0}, std::pair{second, 117}}) {
            SCOPED_TRACE(start);
            // Each copy must keep its 35 outline items and 480 internal links, all leading into
            // its own pages.
            const Part part = reader.Count(*entry, start, 117);
            EXPECT_EQ(part.items, 35);
            EXPECT_EQ(part.itemsInPart, 35);
            EXPECT_EQ(part.links, 480);
            EXPECT_EQ(part.linksInPart, 480);
        }
    }
}
