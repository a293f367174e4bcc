// Loading a classic PDF file (cross-reference tables and trailers) into a TQuilla document.
// Every failure inside the load becomes "The file is damaged.": the caller shows one text
// for every file this reader cannot take. Every walk over file structure is bounded (a
// visited set for the /Prev chain and the page tree, a depth bound in the parser), so no
// input makes the load hang or recurse without end.
#include "Quilla.h"
#include "QuillaParser.h"

#include "InheritedPageKeys.h"
#include "StreamData.h"
#include "XrefTable.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <sstream>

namespace quilla {

namespace {

[[noreturn]] void Damaged(const char* why) { throw EQuillaError(why); }

struct XrefEntry {
    std::int64_t Offset = 0;
    TQuillaRef Ref;
};

bool IsNamed(TQuillaObject* o, std::string_view name)
{
    auto* n = AsName(o);
    return n && n->Value == name;
}

using pdfsyntax::kInheritedPageKeys;

enum class PageTreeRole { Node, Page, Other };

// What a dictionary met in the page tree is. /Type decides; an untyped one with /Kids is a
// node, and an untyped one is a page only when it has an entry that only pages have. Anything
// else listed in /Kids (an action, a dictionary holding only /Count 0) shows no page.
PageTreeRole RoleOf(const TQuilla& doc, const TQuillaDictionaryObject& d)
{
    TQuillaObject* type = doc.Resolve(d.FindStandard("Type"));
    if (IsNamed(type, "Pages"))
        return PageTreeRole::Node;
    if (IsNamed(type, "Page"))
        return PageTreeRole::Page;
    if (type)
        return d.FindStandard("Kids") ? PageTreeRole::Node : PageTreeRole::Other;
    if (d.FindStandard("Kids"))
        return PageTreeRole::Node;
    if (d.FindStandard("Count"))
        return PageTreeRole::Other;
    for (std::string_view key : {"Contents", "MediaBox", "Resources", "Parent"})
        if (d.FindStandard(key))
            return PageTreeRole::Page;
    return PageTreeRole::Other;
}

// Whether any page reaches one of the given objects through its entries (its /Parent aside).
bool PagesUseAny(const TQuilla& doc, const std::unordered_set<std::uint64_t>& targets)
{
    std::unordered_set<const TQuillaObject*> seen;
    std::vector<const TQuillaObject*> work;
    for (auto& e : doc.PageTable())
        work.push_back(e.Page);
    while (!work.empty()) {
        const TQuillaObject* x = work.back();
        work.pop_back();
        if (!x)
            continue;
        if (x->Kind() == TQuillaKind::qkLink) {
            TQuillaRef r = static_cast<const TQuillaLink&>(*x).Target();
            if (targets.count(r.Key()))
                return true;
            const TQuillaObject* t = doc.FindObject(r);
            if (t && seen.insert(t).second)
                work.push_back(t);
            continue;
        }
        AppendMembersButParent(*x, work);
    }
    return false;
}

} // namespace

int TQuilla::LoadFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw EQuillaError("Cannot open file \"" + path + "\": " + std::strerror(errno));
    std::streamoff size = in.tellg();
    if (size < 0)
        return LoadFromStream(in);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    if (!in)
        throw EQuillaError("Cannot read file \"" + path + "\": " + std::strerror(errno));
    return LoadFromBytes(std::move(bytes));
}

int TQuilla::LoadFromStream(std::istream& in)
{
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return LoadFromBytes(std::move(bytes));
}

int TQuilla::LoadFromBytes(std::string bytes)
{
    if (begun_)
        throw EQuillaError("Please load the document before using BeginDoc.");
    nextObjectNumber_ = 0;
    isLoadedDocument_ = true;
    try {
        LoadFromBuffer(std::make_shared<const std::string>(std::move(bytes)));
    } catch (...) {
        objects_.clear();
        index_.clear();
        pageTable_.clear();
        pageSet_.clear();
        catalog_ = info_ = pagesRoot_ = nullptr;
        throw EQuillaError("The file is damaged.");
    }
    return PagesCount();
}

void TQuilla::LoadFromBuffer(std::shared_ptr<const std::string> buffer)
{
    const std::string_view data(*buffer);
    TQuillaParser p(data);

    // Version: the digits after the "." of "%PDF-1.x".
    std::size_t header = data.substr(0, 1024).find("%PDF-");
    if (header == std::string_view::npos)
        Damaged("no header");
    {
        std::size_t dot = data.find('.', header);
        if (dot == std::string_view::npos || dot > header + 8 || dot + 1 >= data.size()
            || data[dot + 1] < '0' || data[dot + 1] > '9')
            Damaged("bad version");
        Version = data[dot + 1] - '0';
    }

    // The last cross-reference section: the number after the last "startxref".
    std::size_t eof = data.rfind("%%EOF");
    if (eof == std::string_view::npos)
        Damaged("no end marker");
    std::size_t sx = data.rfind("startxref", eof);
    if (sx == std::string_view::npos)
        Damaged("no startxref");
    p.Pos = sx + 9;
    std::int64_t offset = 0;
    if (!p.ReadUnsigned(offset))
        Damaged("no start offset");

    // Bytes parsed in all: sections or objects that overlap could otherwise make a small
    // file cost quadratic time.
    const std::uint64_t budget = 4 * static_cast<std::uint64_t>(data.size()) + (1u << 20);
    std::uint64_t spent = 0;
    auto spend = [&](std::size_t from, std::size_t to) {
        spent += to > from ? to - from : 0;
        if (spent > budget)
            Damaged("overlapping structures");
    };

    // The trailer chain, newest section first.
    std::vector<XrefEntry> entries;
    std::unordered_set<std::int64_t> visited;
    bool haveRoot = false, haveInfo = false;
    for (;;) {
        if (offset < 0 || static_cast<std::size_t>(offset) >= data.size() || !visited.insert(offset).second)
            Damaged("bad or looping section offset");
        p.Pos = static_cast<std::size_t>(offset);
        if (!p.AcceptKeyword("xref"))
            Damaged("no cross-reference table");  // a cross-reference stream, or a wrong offset
        pdfsyntax::XrefTableScanner table(data, p.Pos, pdfsyntax::XrefRowFormat::Tokens);
        for (;;) {
            std::int64_t first = 0, count = 0;
            const auto header = table.NextSubsection(first, count);
            if (header == pdfsyntax::XrefTableScanner::Header::Trailer)
                break;
            if (header == pdfsyntax::XrefTableScanner::Header::Malformed)
                Damaged("bad subsection header");
            if (static_cast<std::uint64_t>(count) > (data.size() - table.Pos()) / 18 + 1)
                Damaged("subsection larger than the file");
            for (std::int64_t k = 0; k < count; ++k) {
                pdfsyntax::XrefRow row;
                if (table.NextRow(row) != pdfsyntax::XrefTableScanner::Row::Read)
                    Damaged("bad cross-reference entry");
                if (row.inUse && row.offset > 0)
                    entries.push_back({row.offset, {}});
            }
        }
        p.Pos = table.Pos();
        if (!p.AcceptKeyword("trailer"))
            Damaged("no trailer");
        p.SkipWhite();
        TQuillaObjectPtr trailerValue = p.ParseValue();
        auto* trailer = AsDictionary(trailerValue.get());
        if (!trailer)
            Damaged("trailer is no dictionary");
        // A hybrid file keeps objects in object streams this reader cannot see.
        if (trailer->FindStandard("XRefStm"))
            Damaged("hybrid cross-reference");
        if (trailer->FindStandard("Encrypt")) {
            isEncrypted_ = true;
            objects_.clear();
            index_.clear();
            return;
        }
        // The newest trailer that names the catalog and the information dictionary wins.
        if (auto* root = AsLink(trailer->FindStandard("Root")); root && !haveRoot) {
            rootReference_ = root->Target();
            haveRoot = true;
        }
        if (auto* info = AsLink(trailer->FindStandard("Info")); info && !haveInfo) {
            infoReference_ = info->Target();
            haveInfo = true;
        }
        spend(static_cast<std::size_t>(offset), p.Pos);
        auto* prev = AsNumber(trailer->FindStandard("Prev"));
        if (!prev)
            break;
        offset = prev->AsInteger();
    }
    if (!haveRoot)
        Damaged("no catalog reference");

    // Identification: each entry's own object header names it; an older copy of an object
    // that a newer section lists again is skipped.
    std::unordered_map<std::uint64_t, std::int64_t> offsets;
    std::vector<XrefEntry> current;
    current.reserve(entries.size());
    for (auto& e : entries) {
        if (static_cast<std::size_t>(e.Offset) >= data.size())
            Damaged("entry beyond the end of the file");
        p.Pos = static_cast<std::size_t>(e.Offset);
        if (!p.ReadObjectHeader(e.Ref.Number, e.Ref.Generation))
            Damaged("no object at an entry's offset");
        if (e.Ref.Number > nextObjectNumber_)
            nextObjectNumber_ = e.Ref.Number;
        if (offsets.emplace(e.Ref.Key(), e.Offset).second)
            current.push_back(e);
    }

    // Loading: every current object, parsed whole.
    auto lengthOf = [&](TQuillaObject* v) -> std::int64_t {
        if (auto* n = AsNumber(v))
            return n->AsInteger();
        auto* l = AsLink(v);
        if (!l)
            return -1;
        auto it = offsets.find(l->Target().Key());
        if (it == offsets.end())
            return -1;
        TQuillaParser q(data, static_cast<std::size_t>(it->second));
        std::int32_t n = 0, g = 0;
        if (!q.ReadObjectHeader(n, g))
            return -1;
        q.SkipWhite();
        TQuillaObjectPtr value = q.ParseValue();
        auto* num = AsNumber(value.get());
        return num ? num->AsInteger() : -1;
    };
    // Object and cross-reference streams listed as plain objects: harmless unless a page uses
    // one (then the objects packed in it are what the page means, and this reader cannot see
    // them).
    std::unordered_set<std::uint64_t> packedStreams;
    for (auto& e : current) {
        p.Pos = static_cast<std::size_t>(e.Offset);
        std::int32_t n = 0, g = 0;
        p.ReadObjectHeader(n, g);
        TQuillaObjectPtr obj = p.ParseValue();
        if (auto* dict = AsDictionary(obj.get()); dict && p.PeekWord() == "stream") {
            bool lineEnd = false;   // taken without one
            const std::size_t start = pdfsyntax::StreamDataStart(data, p.Pos + 6, lineEnd);
            p.Pos = start;
            TQuillaObject* lengthValue = dict->FindStandard("Length");
            std::int64_t len = lengthValue ? lengthOf(lengthValue) : -1;
            const bool fits = len >= 0
                && pdfsyntax::EndWordAfterLength(data, start, static_cast<std::uint64_t>(len)) != std::string_view::npos;
            if (!fits) {
                // A wrong or missing /Length: the data ends at the line end before "endstream".
                std::size_t keyword = data.find("endstream", start);
                if (keyword == std::string_view::npos)
                    Damaged("stream without end");
                const std::size_t end = pdfsyntax::DataEndBeforeKeyword(data, start, keyword);
                len = static_cast<std::int64_t>(end - start);
                spend(start, end);
            }
            auto stream = std::make_unique<TQuillaStreamObject>();
            stream->Dictionary.reset(static_cast<TQuillaDictionaryObject*>(obj.release()));
            stream->Dictionary->Owner = stream.get();
            int li = stream->Dictionary->IndexOfStandard("Length");
            if (li >= 0 && stream->Dictionary->ValueAt(static_cast<std::size_t>(li))->Kind() == TQuillaKind::qkNumeric)
                stream->Dictionary->SetItem(stream->Dictionary->KeyAt(static_cast<std::size_t>(li)),
                                            TQuillaNumericObject::Integer(len));
            else {
                if (li >= 0)
                    stream->Dictionary->RemoveItem(stream->Dictionary->KeyAt(static_cast<std::size_t>(li)));
                stream->Dictionary->AddNumber("Length", len);
            }
            stream->Data = TQuillaData(buffer, start, static_cast<std::size_t>(len));
            obj = std::move(stream);
        }
        spend(static_cast<std::size_t>(e.Offset), p.Pos);
        TQuillaDictionaryObject* dict = AsDictionary(obj.get());
        if (auto* s = AsStream(obj.get()))
            dict = s->Dictionary.get();
        if (dict) {
            TQuillaObject* type = dict->FindStandard("Type");
            if (AsStream(obj.get()) && (IsNamed(type, "ObjStm") || IsNamed(type, "XRef")))
                packedStreams.insert(e.Ref.Key());
            if (AsDictionary(obj.get()) && dict->FindStandard("Linearized"))
                continue;  // the linearization parameters mean nothing in a new file
        }
        obj->ObjectNumber = e.Ref.Number;
        obj->Generation = e.Ref.Generation;
        obj->IsIndirect = true;
        AddObject(std::move(obj));
    }

    catalog_ = ResolveDictionary(FindObject(rootReference_));
    if (!catalog_)
        Damaged("no catalog");
    if (haveInfo)
        info_ = ResolveDictionary(FindObject(infoReference_));

    // The page tree: pages are the leaves, in document order.
    auto* pagesLink = AsLink(catalog_->FindStandard("Pages"));
    if (!pagesLink)
        Damaged("no page tree");
    TQuillaDictionaryObject* root = ResolveDictionary(FindObject(*pagesLink));
    if (!root)
        Damaged("no page tree root");
    if (auto* box = AsArray(Resolve(root->FindStandard("MediaBox"))); box && box->Count() >= 4) {
        hasRootMediaBox_ = true;
        for (int k = 0; k < 4; ++k) {
            auto* n = AsNumber(Resolve(box->ItemAt(static_cast<std::size_t>(k))));
            if (!n)
                Damaged("bad media box");
            rootMediaBox_[k] = n->AsDouble();
        }
    }

    struct Node {
        TQuillaDictionaryObject* Dict;
        TQuillaRef Ref;
        TQuillaObject* Inherited[4];
    };
    std::vector<Node> stack{{root, pagesLink->Target(), {nullptr, nullptr, nullptr, nullptr}}};
    std::unordered_set<const TQuillaObject*> seen;
    bool rootIsInner = false;
    while (!stack.empty()) {
        Node node = stack.back();
        stack.pop_back();
        const PageTreeRole role = RoleOf(*this, *node.Dict);
        if (role == PageTreeRole::Other)
            continue;  // an action, an empty dictionary: shows no page
        // A tree node met twice is a loop; a page listed twice is simply shown twice.
        if (role == PageTreeRole::Node && !seen.insert(node.Dict).second)
            Damaged("page tree loop");
        if (node.Dict == root)
            rootIsInner = role == PageTreeRole::Node;
        for (int k = 0; k < 4; ++k)
            if (TQuillaObject* v = node.Dict->FindStandard(kInheritedPageKeys[k]))
                node.Inherited[k] = v;
        if (role == PageTreeRole::Page) {
            for (int k = 0; k < 4; ++k)
                if (node.Inherited[k] && !node.Dict->FindStandard(kInheritedPageKeys[k]))
                    node.Dict->SetItem(kInheritedPageKeys[k], CloneDirect(*node.Inherited[k]));
            pageTable_.push_back({node.Dict, node.Ref.Number, node.Ref.Generation});
            pageSet_.insert(node.Dict);
            continue;
        }
        node.Dict->IsDeleted = true;
        // Every tree node is walked once, so the pages found are bounded by the /Kids items
        // the file holds. A node without /Kids holds no pages.
        auto* kidArray = AsArray(Resolve(node.Dict->FindStandard("Kids")));
        if (!kidArray)
            continue;
        for (std::size_t k = kidArray->Count(); k-- > 0;) {
            auto* link = AsLink(kidArray->ItemAt(k));
            if (!link)
                Damaged("page tree item is no reference");
            // A reference to nothing, or to something other than a dictionary, is no page.
            auto* kid = AsDictionary(FindObject(*link));
            if (!kid)
                continue;
            Node child{kid, link->Target(), {}};
            std::copy(std::begin(node.Inherited), std::end(node.Inherited), child.Inherited);
            stack.push_back(child);
        }
    }
    // The leaves must agree with the root's /Count: where they do not, the tree holds pages
    // this reader cannot see, and the caller's repair is the better source.
    auto* count = AsNumber(Resolve(root->FindStandard("Count")));
    if (rootIsInner && (!count || count->AsInteger() != static_cast<std::int64_t>(pageTable_.size())))
        Damaged("page count disagrees with the page tree");
    if (!packedStreams.empty() && PagesUseAny(*this, packedStreams))
        Damaged("a page uses an object or cross-reference stream");

    FlattenPageTree();
}

void TQuilla::FlattenPageTree()
{
    TQuillaDictionaryObject* root = NewIndirectDictionary();
    root->AddName("Type", "Pages");
    root->AddNumber("Count", PagesCount());
    root->SetItem("Kids", std::make_unique<TQuillaArrayObject>());
    pagesRoot_ = root;
    for (auto& e : pageTable_)
        e.Page->ReplaceItem("Parent", root);
    catalog_->ReplaceItem("Pages", root);
}

} // namespace quilla
