// The object list of a document: reading the cross-reference information (with repairs
// and the rebuild by scanning), the number index, and loading each object on first use.
#include "ObjectStore.h"

#include "CharClass.h"
#include "RawObjectScanner.h"
#include "StreamData.h"
#include "XrefReader.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace pdfedit {

namespace {

constexpr int kMaxLoadDepth = 32;      // nested loads (/Length references, object streams)
using pdfsyntax::IsDigit;
using pdfsyntax::IsWhite;

// Reads "<number> <generation> obj" at pos: the numbers after skipping non-digits (a few bytes
// at most), the keyword after white space. Returns the position after "obj" when both numbers
// match, else npos.
size_t MatchHeader(std::string_view s, size_t pos, int32_t number, int32_t generation) {
    auto readNum = [&](size_t& p, int64_t& v) {
        size_t limit = p + 32;
        while (p < s.size() && p < limit && !IsDigit(static_cast<unsigned char>(s[p]))) ++p;
        size_t start = p;
        v = 0;
        while (p < s.size() && IsDigit(static_cast<unsigned char>(s[p])) && p - start < 11) v = v * 10 + (s[p++] - '0');
        return p > start;
    };
    size_t p = pos;
    int64_t a = 0, b = 0;
    if (!readNum(p, a) || a != number) return std::string_view::npos;
    if (!readNum(p, b) || b != generation) return std::string_view::npos;
    while (p < s.size() && IsWhite(static_cast<unsigned char>(s[p]))) ++p;
    if (s.compare(p, 3, "obj") != 0) return std::string_view::npos;
    return p + 3;
}

// "stream" as a keyword (not the end of "endstream") at or after from; npos when none.
size_t FindStreamKeyword(std::string_view s, size_t from) {
    for (size_t p = s.find("stream", from); p != std::string_view::npos; p = s.find("stream", p + 1))
        if (p < 3 || s.compare(p - 3, 3, "end") != 0) return p;
    return std::string_view::npos;
}

} // namespace

TPDFObjectStore::TPDFObjectStore() : source_(std::make_shared<const std::string>()) {
    pool_.OnLookupIndirect = [this](const TPDFIndRef& ref) { return LookupIndirect(ref.number); };
    pool_.OnNewIndirect = [this](TPDFObject* obj) {
        TPDFIndObj* e = AddIndirectObject(obj, true);
        return std::make_pair(e->number, e->generation);
    };
}

TPDFObjectStore::~TPDFObjectStore() {
    for (TPDFIndObj* e : list_) delete e;
    list_.clear();
    pool_.OnLookupIndirect = nullptr;
    pool_.OnNewIndirect = nullptr;
}

void TPDFObjectStore::DecryptEntry(TPDFIndObj& entry) { entry.decrypted = true; }

void TPDFObjectStore::SetSource(std::string bytes) {
    ResetObjects();
    source_ = std::make_shared<const std::string>(std::move(bytes));
    keywords_ = KeywordIndex();
    const size_t header = std::string_view(*source_).substr(0, 1024).find("%PDF-");
    headerPos_ = header == std::string_view::npos ? 0 : header;
}

void TPDFObjectStore::ResetObjects() {
    for (TPDFIndObj* e : list_) delete e;
    list_.clear();
    index_.clear();
    maxNumber_ = 0;
    trailer_ = nullptr;
    pool_.Reset();
    ClearReadingState();
    rebuilt_ = false;
    newestXref_ = -1;
    warnings_.clear();
    scanBuilt_ = false;
    scanned_.clear();
    floorReady_ = false;
    referenceFloor_ = 0;
}

void TPDFObjectStore::ClearReadingState() {
    entries_.clear();
    entries_.reserve(1000);
    sectionOffsets_.clear();
    entered_.clear();
    highestSeen_ = 0;
}

// ------------------------------------------------------------------ reading callbacks

void TPDFObjectStore::EntryFound(const TPDFXRefEntry& e) {
    // Numbers at the top of the int range are refused: a new object numbered one above
    // would overflow.
    if (e.number < 0 || e.number >= INT32_MAX) return;
    highestSeen_ = std::max(highestSeen_, e.number);
    if (!e.inUse) return;                           // free entries never hide older ones
    if (!entered_.insert(e.number).second) return;  // a newer section already listed it
    entries_.push_back(e);
}

void TPDFObjectStore::TrailerFound(TPDFDictionary* trailer) {
    if (!trailer) return;
    if (trailer_) {
        trailer->Release();
        return;
    }
    trailer_ = trailer;
    for (const char* k : {"Prev", "Type", "W", "Index", "Length", "Filter"}) trailer_->RemoveAndRelease(k);
    trailer_->ClearChanged();
}

void TPDFObjectStore::AddWarning(const std::string& line) {
    if (std::find(warnings_.begin(), warnings_.end(), line) == warnings_.end()) warnings_.push_back(line);
}

void TPDFObjectStore::SectionStarted(int64_t offset) { sectionOffsets_.push_back(offset); }

void TPDFObjectStore::SectionFailed(int64_t offset) {
    auto it = std::find(sectionOffsets_.rbegin(), sectionOffsets_.rend(), offset);
    if (it != sectionOffsets_.rend()) sectionOffsets_.erase(std::next(it).base());
}

// ------------------------------------------------------------------ reading

bool TPDFObjectStore::ReadCrossReferences() {
    std::shared_ptr<const std::string> src = source_;
    ResetObjects();
    source_ = src;
    // Objects loaded while reading (object streams found by the rebuild, /Length references)
    // skip the decrypt hook: the security state is not known yet. They reach it on their
    // next lookup.
    reading_ = true;
    bool ok = false;
    try {
        ok = ReadSections();
    } catch (...) {
        ok = false;
    }
    if (ok) {
        BuildObjectList();
        if (!RootUsable()) {
            // A trailer without a usable /Root: the catalog object of the file stands in.
            if (const TPDFIndObj* catalog = FindCatalogObject())
                trailer_->Set("Root", pool_.NewReference(catalog->number, catalog->generation));
        }
    } else {
        warnings_.push_back("cross-reference information unusable; rebuilt by scanning");
        if (trailer_) trailer_->Release();
        trailer_ = nullptr;
        ClearReadingState();
        try {
            ok = RebuildByScanning();
        } catch (...) {
            ok = false;
        }
    }
    if (ok) AlignTrailerReferences();
    entries_.clear();
    entries_.shrink_to_fit();
    entered_.clear();
    reading_ = false;
    return ok;
}

void TPDFObjectStore::AlignTrailerReferences() {
    if (!trailer_) return;
    for (const char* key : {"Root", "Info", "Encrypt"}) {
        TPDFObject* value = trailer_->Get(key, false);
        TPDFIndRef* ref = value ? value->AsReference() : nullptr;
        const TPDFIndObj* target = ref ? FindIndirect(ref->number) : nullptr;
        if (!target || target->generation == ref->generation) continue;
        warnings_.push_back("trailer /" + std::string(key) + " " + std::to_string(ref->number) + " " +
                            std::to_string(ref->generation) + " R names object " + std::to_string(target->number) +
                            " " + std::to_string(target->generation) + "; written as " +
                            std::to_string(target->number) + " " + std::to_string(target->generation) + " R");
        ref->generation = target->generation;
    }
}

bool TPDFObjectStore::ReadSections() {
    std::string_view src(*source_);
    TPDFXRefReader reader(*this, src);
    newestXref_ = reader.FindNewestSection();
    if (newestXref_ < 0) return false;
    if (!reader.ReadChain(newestXref_)) return false;
    if (!trailer_ || entries_.empty()) return false;

    // A table numbered one too high: the first entry says 2, /Size counts one more than the
    // entries, and object 1 stands at that entry's offset.
    const TPDFXRefEntry& f = entries_.front();
    if (f.number == 2 && !f.compressed && trailer_->GetInteger("Size", -1) == static_cast<int64_t>(entries_.size()) + 1 &&
        f.offset >= 0 && static_cast<uint64_t>(f.offset) < src.size() && src.compare(static_cast<size_t>(f.offset), 7, "1 0 obj") == 0) {
        for (TPDFXRefEntry& e : entries_) --e.number;
        warnings_.push_back("cross-reference table renumbered (off by one)");
    }
    // A table that lists every object at offset 0 is no table.
    if (entries_.size() > 5 &&
        std::all_of(entries_.begin(), entries_.end(), [](const TPDFXRefEntry& e) { return !e.compressed && e.offset == 0; }))
        return false;
    return true;
}

bool TPDFObjectStore::RebuildByScanning() {
    std::string_view src(*source_);
    RawObjectScanner scanner(src);
    std::vector<RawObjectHeader> headers = scanner.ScanHeaders();
    // The later definition of a number wins; the earlier leaves the list.
    for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
        TPDFXRefEntry e;
        e.number = it->number;
        e.generation = it->generation;
        e.offset = it->offset;
        e.inUse = true;
        EntryFound(e);
    }
    BuildObjectList();
    IndexObjectStreamMembers();
    ChooseRebuiltTrailer(headers);
    if (!trailer_) return false;
    rebuilt_ = true;
    return true;
}

TPDFIndObj* TPDFObjectStore::FindCatalogObject() {
    std::string_view src(*source_);
    for (auto it = list_.rbegin(); it != list_.rend(); ++it) {
        TPDFIndObj* e = *it;
        if (!e->compressed && src.substr(static_cast<size_t>(e->sourceOffset), 1024).find("/Catalog") == std::string_view::npos)
            continue;
        TPDFObject* o = LoadEntry(*e);
        TPDFDictionary* d = o ? o->AsDictionary() : nullptr;
        if (!d || d->TypeName() != "Catalog" || !d->Has("Pages")) continue;
        warnings_.push_back("no trailer names a catalog; object " + std::to_string(e->number) + " taken as root");
        return e;
    }
    return nullptr;
}

bool TPDFObjectStore::RootUsable() {
    TPDFObject* raw = trailer_ ? trailer_->Get("Root", false) : nullptr;
    if (!raw) return false;
    if (raw->AsDictionary()) return true;
    TPDFIndRef* ref = raw->AsReference();
    // Listed is enough: objects stay unparsed until first use.
    return ref && FindIndirect(ref->number);
}

void TPDFObjectStore::ChooseRebuiltTrailer(const std::vector<RawObjectHeader>& headers) {
    std::string_view src(*source_);
    struct Candidate {
        int64_t offset;
        TPDFDictionary* dict;
    };
    std::vector<Candidate> found;
    for (int64_t t : RawObjectScanner(src).FindTrailerDictionaries()) {
        size_t consumed = 0;
        TPDFObject* obj = pool_.ParseObject(src, static_cast<size_t>(t), consumed);
        if (obj->AsDictionary())
            found.push_back({t, obj->AsDictionary()});
        else
            obj->Release();
    }
    // Cross-reference stream dictionaries carry the trailer keys of their sections.
    for (const RawObjectHeader& h : headers) {
        if (src.substr(static_cast<size_t>(h.offset), 200).find("/XRef") == std::string_view::npos) continue;
        size_t after = MatchHeader(src, static_cast<size_t>(h.offset), h.number, h.generation);
        if (after == std::string_view::npos) continue;
        size_t consumed = 0;
        TPDFObject* obj = pool_.ParseObject(src, after, consumed);
        TPDFDictionary* d = obj->AsDictionary();
        if (d && d->TypeName() == "XRef")
            found.push_back({h.offset, d});
        else
            obj->Release();
    }
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.offset < b.offset; });

    auto hasCatalog = [](TPDFDictionary* d) {
        TPDFObject* root = d->Get("Root");
        return root && root->AsDictionary();
    };
    TPDFDictionary* chosen = nullptr;
    for (auto it = found.rbegin(); it != found.rend() && !chosen; ++it)
        if (hasCatalog(it->dict)) chosen = it->dict;
    // A /Root inside an object stream of an encrypted file resolves only once the file is
    // decrypted: the newest trailer that names one is taken then.
    for (auto it = found.rbegin(); it != found.rend() && !chosen; ++it)
        if (it->dict->Has("Root")) chosen = it->dict;
    if (!chosen) {
        // No trailer names a catalog: one is made for the last catalog object of the file.
        if (const TPDFIndObj* catalog = FindCatalogObject()) {
            chosen = pool_.NewDictionary();
            chosen->Set("Root", pool_.NewReference(catalog->number, catalog->generation));
            chosen->Set("Size", pool_.NewNumber(static_cast<double>(maxNumber_) + 1));
        }
    }
    if (!chosen && !found.empty()) chosen = found.back().dict;    // opens only when it still finds a page tree
    if (!chosen) return;
    // Keys the chosen trailer lacks come from the newest other trailer that has them.
    for (const char* key : {"Encrypt", "ID", "Info"}) {
        if (chosen->Has(key)) continue;
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            if (it->dict == chosen || !it->dict->Has(key)) continue;
            TPDFObject* v = it->dict->Get(key, false);
            it->dict->Remove(key);
            chosen->Set(key, v);
            break;
        }
    }
    for (const Candidate& c : found)
        if (c.dict != chosen) c.dict->Release();
    TrailerFound(chosen);
}

void TPDFObjectStore::IndexObjectStreamsOnceDecrypted() {
    if (!rebuilt_) return;
    entered_.clear();
    for (const TPDFIndObj* e : list_) entered_.insert(e->number);
    IndexObjectStreamMembers();
    entered_.clear();
}

void TPDFObjectStore::IndexObjectStreamMembers() {
    std::string_view src(*source_);
    std::vector<TPDFIndObj*> members;
    // Later object streams first: a number found in two of them keeps the later definition.
    for (size_t ci = list_.size(); ci-- > 0;) {
        TPDFIndObj* c = list_[ci];
        if (c->compressed || c->sourceOffset < 0) continue;
        // Cheap test before loading: /ObjStm in the dictionary ahead of "stream".
        std::string_view head = src.substr(static_cast<size_t>(c->sourceOffset),
                                           static_cast<size_t>(std::clamp<int64_t>(c->sourceLength, 0, 4096)));
        size_t os = head.find("/ObjStm");
        if (os == std::string_view::npos) continue;
        size_t st = FindStreamKeyword(head, 0);
        if (st != std::string_view::npos && st < os) continue;
        TPDFObject* obj = LoadEntry(*c);
        TPDFStream* stream = obj ? obj->AsStream() : nullptr;
        if (!stream || stream->Dict()->TypeName() != "ObjStm") continue;
        // Decode without caching: the security handler may not have decrypted it yet.
        TPDFObjectStream parsed;
        FillObjectStream(*stream, parsed);
        for (size_t k = 0; k < parsed.header.size(); ++k) {
            int64_t num = parsed.header[k].first;
            if (num < 0 || num >= INT32_MAX) continue;
            if (!entered_.insert(static_cast<int32_t>(num)).second) continue;   // a direct object wins
            TPDFIndObj* m = new TPDFIndObj;
            m->owner = this;
            m->number = static_cast<int32_t>(num);
            m->compressed = true;
            m->objStmNumber = c->number;
            m->objStmIndex = static_cast<int32_t>(k);
            members.push_back(m);
        }
    }
    if (members.empty()) return;
    warnings_.push_back("rebuilt table keeps " + std::to_string(members.size()) + " objects of object streams");
    std::sort(members.begin(), members.end(), [](const TPDFIndObj* a, const TPDFIndObj* b) {
        return a->objStmNumber != b->objStmNumber ? a->objStmNumber < b->objStmNumber : a->objStmIndex < b->objStmIndex;
    });
    list_.insert(list_.begin(), members.begin(), members.end());
    for (TPDFIndObj* m : members) maxNumber_ = std::max(maxNumber_, m->number);
    RebuildIndex();
}

void TPDFObjectStore::BuildObjectList() {
    struct Key {
        int64_t offset;
        int kind;          // 0 section, 1 entry
        int32_t number;
        size_t entry;
    };
    std::vector<Key> keys;
    keys.reserve(entries_.size() + sectionOffsets_.size());
    for (int64_t o : sectionOffsets_) keys.push_back({o, 0, 0, 0});
    for (size_t i = 0; i < entries_.size(); ++i) {
        const TPDFXRefEntry& e = entries_[i];
        keys.push_back({e.compressed ? 0 : e.offset, 1, e.number, i});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.offset != b.offset) return a.offset < b.offset;
        if (a.kind != b.kind) return a.kind < b.kind;
        return a.number < b.number;
    });
    const int64_t fileSize = static_cast<int64_t>(source_->size());
    for (TPDFIndObj* e : list_) delete e;
    list_.clear();
    list_.reserve(keys.size());
    maxNumber_ = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].kind != 1) continue;
        const TPDFXRefEntry& x = entries_[keys[k].entry];
        if (x.generation < 0) continue;
        int64_t end = fileSize;
        if (k + 1 < keys.size()) {
            size_t j = k + 1;
            if (keys[j].offset == keys[k].offset && j + 1 < keys.size()) ++j;
            end = keys[j].offset;
        }
        TPDFIndObj* e = new TPDFIndObj;
        e->owner = this;
        e->number = x.number;
        e->generation = x.generation;
        e->sourceOffset = x.compressed ? 0 : x.offset;
        e->sourceLength = x.compressed ? 0 : std::max<int64_t>(0, std::min(end, fileSize) - x.offset);
        e->compressed = x.compressed;
        e->objStmNumber = x.objStmNumber;
        e->objStmIndex = x.objStmIndex;
        list_.push_back(e);
        maxNumber_ = std::max(maxNumber_, e->number);
    }
    RebuildIndex();
}

// ------------------------------------------------------------------ keyword index

const TPDFObjectStore::KeywordIndex& TPDFObjectStore::Keywords() {
    if (keywords_.built) return keywords_;
    std::string_view src(*source_);
    for (size_t p = src.find("stream"); p != std::string_view::npos; p = src.find("stream", p + 6)) {
        if (p >= 3 && src.compare(p - 3, 3, "end") == 0)
            keywords_.endstream.push_back(p - 3);
        else
            keywords_.stream.push_back(p);
    }
    for (size_t p = src.find("endobj"); p != std::string_view::npos; p = src.find("endobj", p + 6))
        keywords_.endobj.push_back(p);
    keywords_.built = true;
    return keywords_;
}

size_t TPDFObjectStore::NextKeyword(const std::vector<size_t>& positions, size_t from) {
    auto it = std::lower_bound(positions.begin(), positions.end(), from);
    return it == positions.end() ? std::string_view::npos : *it;
}

// ------------------------------------------------------------------ object list

void TPDFObjectStore::RebuildIndex() {
    index_.clear();
    index_.reserve(list_.size());
    for (size_t i = 0; i < list_.size(); ++i) index_.push_back({list_[i]->number, static_cast<uint32_t>(i)});
    std::stable_sort(index_.begin(), index_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

TPDFIndObj* TPDFObjectStore::FindIndirect(int32_t number) const {
    auto it = std::lower_bound(index_.begin(), index_.end(), number,
                               [](const std::pair<int32_t, uint32_t>& a, int32_t n) { return a.first < n; });
    if (it == index_.end() || it->first != number || it->second >= list_.size()) return nullptr;
    return list_[it->second];
}

TPDFObject* TPDFObjectStore::LookupIndirect(int32_t number) {
    TPDFIndObj* e = FindIndirect(number);
    return e ? LoadEntry(*e) : nullptr;
}

TPDFObject* TPDFObjectStore::LoadEntry(TPDFIndObj& entry) {
    if (!entry.loaded) {
        if (entry.loading || loadDepth_ >= kMaxLoadDepth) return nullptr;   // a cycle: broken input
        entry.loading = true;
        ++loadDepth_;
        try {
            if (entry.compressed) {
                LoadFromObjectStream(entry);
                if (!entry.object) LoadFromScan(entry);     // a stale entry: a direct definition may exist
            } else {
                LoadFromSource(entry);
            }
        } catch (...) {
            entry.object = nullptr;
        }
        --loadDepth_;
        entry.loading = false;
        if (!entry.object) {
            entry.object = pool_.NewNull();
            entry.missing = true;
        }
        TPDFObject* o = entry.object;
        ++o->holders_;
        o->indirect = true;
        o->objNumber = entry.number;
        o->objGeneration = entry.generation;
        o->ClearChanged();
        entry.loaded = true;
    }
    if (!entry.decrypted && !reading_) DecryptEntry(entry);
    return entry.object;
}

namespace {
// The header at off, else within 6 bytes before to 5 after it; npos when none.
size_t MatchNear(std::string_view src, size_t off, int32_t number, int32_t generation, int64_t& shift) {
    shift = 0;
    size_t body = MatchHeader(src, off, number, generation);
    if (body != std::string_view::npos) return body;
    size_t from = off >= 6 ? off - 6 : 0;
    for (size_t p = from; p <= off + 5 && p < src.size(); ++p) {
        body = MatchHeader(src, p, number, generation);
        if (body != std::string_view::npos) {
            shift = static_cast<int64_t>(p) - static_cast<int64_t>(off);
            return body;
        }
    }
    return std::string_view::npos;
}
} // namespace

void TPDFObjectStore::LoadFromSource(TPDFIndObj& entry) {
    std::string_view src(*source_);
    size_t body = std::string_view::npos;
    int64_t shift = 0;
    if (entry.sourceOffset >= 0 && static_cast<uint64_t>(entry.sourceOffset) < src.size()) {
        const size_t off = static_cast<size_t>(entry.sourceOffset);
        body = MatchNear(src, off, entry.number, entry.generation, shift);
        if (body != std::string_view::npos && shift != 0)
            warnings_.push_back("object " + std::to_string(entry.number) + " found " + std::to_string(shift) +
                                " bytes from its offset");
        // Bytes before the header: the file's offsets may count from the header.
        if (body == std::string_view::npos && headerPos_ > 0 && off + headerPos_ < src.size()) {
            body = MatchNear(src, off + headerPos_, entry.number, entry.generation, shift);
            if (body != std::string_view::npos)
                warnings_.push_back("object " + std::to_string(entry.number) + " found at its offset counted from the header");
        }
    }
    if (body != std::string_view::npos) {
        ParseEntryAt(entry, body);
        return;
    }
    LoadFromScan(entry);     // else missing: a null stands in
}

void TPDFObjectStore::ParseEntryAt(TPDFIndObj& entry, size_t body) {
    std::string_view src(*source_);
    size_t consumed = 0;
    TPDFObject* obj = pool_.ParseObject(src, body, consumed);
    entry.sourceLength = static_cast<int64_t>(consumed);
    if (TPDFDictionary* d = obj->AsDictionary()) {
        size_t end = 0;
        if (TPDFObject* s = ParseStreamAfterDictionary(d, body + consumed, end)) obj = s;
    }
    entry.object = obj;
}

bool TPDFObjectStore::LoadFromScan(TPDFIndObj& entry) {
    std::string_view src(*source_);
    if (!scanBuilt_) {
        scanBuilt_ = true;
        for (const RawObjectHeader& h : RawObjectScanner(src).ScanHeaders()) scanned_[h.number].push_back(h.offset);
    }
    auto it = scanned_.find(entry.number);
    if (it == scanned_.end()) return false;
    for (auto o = it->second.rbegin(); o != it->second.rend(); ++o) {
        if (*o == entry.sourceOffset && !entry.compressed) continue;     // already tried there
        size_t body = MatchHeader(src, static_cast<size_t>(*o), entry.number, entry.generation);
        if (body == std::string_view::npos) continue;
        warnings_.push_back("object " + std::to_string(entry.number) + " not where the table says; found at offset " +
                            std::to_string(*o));
        entry.compressed = false;
        entry.sourceOffset = *o;
        entry.decrypted = false;        // a definition of its own: decrypted with its own key
        ParseEntryAt(entry, body);
        return entry.object != nullptr;
    }
    return false;
}

TPDFObject* TPDFObjectStore::ParseStreamAfterDictionary(TPDFDictionary* dict, size_t dictEnd, size_t& end) {
    std::string_view src(*source_);
    const size_t n = src.size();
    if (dictEnd > n || n - dictEnd < 13) return nullptr;
    // The keyword: usually right after the dictionary; otherwise search, stopping at "endobj".
    size_t k = dictEnd;
    while (k < n && IsWhite(static_cast<unsigned char>(src[k]))) ++k;
    size_t s = std::string_view::npos;
    if (src.compare(k, 6, "stream") == 0) {
        s = k;
    } else if (src.compare(k, 6, "endobj") == 0) {
        return nullptr;
    } else {
        // Something else stands between: the next "stream" keyword counts unless an "endobj"
        // comes first (both found through the keyword index: no rescans of the file).
        const KeywordIndex& kw = Keywords();
        s = NextKeyword(kw.stream, dictEnd);
        if (s == std::string_view::npos) return nullptr;
        size_t eo = NextKeyword(kw.endobj, dictEnd);
        if (eo != std::string_view::npos && eo < s) return nullptr;
    }
    bool lineEnd = false;
    const size_t d = pdfsyntax::StreamDataStart(src, s + 6, lineEnd);
    if (!lineEnd) {
        warnings_.push_back("stream at offset " + std::to_string(s) + " dropped: no line end after \"stream\"");
        return nullptr;
    }

    // /Length: a number, or a reference through the object list (guarded against cycles).
    int64_t len = -1;
    TPDFObject* lenObj = dict->Get("Length", false);
    if (lenObj) {
        if (TPDFNumeric* num = lenObj->AsNumeric()) {
            len = num->AsInt();
        } else if (TPDFIndRef* ref = lenObj->AsReference()) {
            TPDFObject* target = LookupIndirect(ref->number);
            if (target && target->AsNumeric()) len = target->AsNumeric()->AsInt();
        }
    }
    size_t dataEnd = std::string_view::npos;
    const size_t e = len >= 0 ? pdfsyntax::EndWordAfterLength(src, d, static_cast<uint64_t>(len)) : std::string_view::npos;
    if (e != std::string_view::npos) {
        // A damaged end word is not trusted when an intact "endstream" stands inside the
        // /Length bytes: then /Length ran past this stream's end into a later object.
        const bool intact = src.compare(e, 9, "endstream") == 0;
        if (intact || NextKeyword(Keywords().endstream, d) >= d + static_cast<size_t>(len)) {
            dataEnd = d + static_cast<size_t>(len);
            end = e + 3;
            while (end < n && !IsWhite(static_cast<unsigned char>(src[end])) && end < e + 9) ++end;
            if (!intact)
                warnings_.push_back("stream at offset " + std::to_string(d) + ": damaged \"endstream\" keyword; " +
                                    std::to_string(len) + " bytes of /Length kept");
        }
    }
    if (dataEnd == std::string_view::npos) {
        const KeywordIndex& kw = Keywords();
        size_t es = NextKeyword(kw.endstream, d);
        size_t eo = NextKeyword(kw.endobj, d);
        if (es == std::string_view::npos || (eo != std::string_view::npos && eo < es)) {
            warnings_.push_back("stream at offset " + std::to_string(d) + " dropped: /Length " +
                                (len >= 0 ? std::to_string(len) : std::string("missing")) +
                                " does not end at \"endstream\" and none follows");
            return nullptr;
        }
        end = es + 9;
        dataEnd = pdfsyntax::DataEndBeforeKeyword(src, d, es);
        warnings_.push_back("stream at offset " + std::to_string(d) + ": /Length " +
                            (len >= 0 ? std::to_string(len) : std::string("missing")) + " corrected to " +
                            std::to_string(dataEnd - d));
    }
    size_t count = dataEnd - d;
    if (!lenObj || !lenObj->AsNumeric() || lenObj->AsNumeric()->value != static_cast<double>(count)) {
        TPDFObject* old = dict->Get("Length", false);
        dict->Set("Length", pool_.NewNumber(static_cast<double>(count)));
        if (old && old->AsReference()) old->Release();
    }
    TPDFStream* stream = pool_.NewStreamWithDict(dict);
    stream->SetRawView(source_, src.substr(d, count));
    return stream;
}

void TPDFObjectStore::FillObjectStream(const TPDFStream& stream, TPDFObjectStream& os) const {
    os.data = stream.DecodedData();
    os.first = stream.Dict()->GetInteger("First", -1);
    os.n = stream.Dict()->GetInteger("N", 0);
    os.header.clear();
    if (os.first < 0 || static_cast<uint64_t>(os.first) > os.data.size() || os.n <= 0) return;
    // The header: pairs of object number and offset, at most /N of them, all inside /First.
    std::string_view h(os.data.data(), static_cast<size_t>(os.first));
    size_t p = 0;
    auto readInt = [&](int64_t& v) {
        while (p < h.size() && IsWhite(static_cast<unsigned char>(h[p]))) ++p;
        size_t start = p;
        v = 0;
        while (p < h.size() && IsDigit(static_cast<unsigned char>(h[p])) && p - start < 12) v = v * 10 + (h[p++] - '0');
        return p > start;
    };
    os.header.reserve(static_cast<size_t>(std::min<int64_t>(os.n, static_cast<int64_t>(h.size() / 4 + 1))));
    for (int64_t i = 0; i < os.n; ++i) {
        int64_t num = 0, off = 0;
        if (!readInt(num) || !readInt(off)) break;
        os.header.push_back({num, off});
    }
}

void TPDFObjectStore::LoadFromObjectStream(TPDFIndObj& entry) {
    entry.decrypted = true;     // the container was decrypted as a whole
    TPDFIndObj* c = FindIndirect(entry.objStmNumber);
    if (!c || c->compressed || c == &entry) return;          // object streams inside object streams: broken
    TPDFObject* obj = LoadEntry(*c);
    TPDFStream* stream = obj ? obj->AsStream() : nullptr;
    if (!stream) return;
    // A container with a wrong /Type is still read when it has the object-stream keys: the
    // member's number must then match the header pair, so nothing else is taken for it.
    const TPDFDictionary* cd = stream->Dict();
    const TPDFObject* nKey = cd->Get("N");
    const TPDFObject* firstKey = cd->Get("First");
    if (cd->TypeName() != "ObjStm" && !(nKey && nKey->AsNumeric() && firstKey && firstKey->AsNumeric())) return;
    TPDFObjectStream temp;
    const TPDFObjectStream* os = stream->objectStream();
    if (!os) {
        if (c->decrypted) {
            auto cache = std::make_unique<TPDFObjectStream>();
            FillObjectStream(*stream, *cache);
            stream->setObjectStream(std::move(cache));
            os = stream->objectStream();
        } else {
            FillObjectStream(*stream, temp);     // not cached until the data is final
            os = &temp;
        }
    }
    if (entry.objStmIndex < 0 || static_cast<size_t>(entry.objStmIndex) >= os->header.size()) return;
    size_t idx = static_cast<size_t>(entry.objStmIndex);
    if (os->header[idx].first != entry.number) return;
    int64_t start = os->first + os->header[idx].second;
    int64_t end = idx + 1 < os->header.size() ? os->first + os->header[idx + 1].second : static_cast<int64_t>(os->data.size());
    int64_t size = static_cast<int64_t>(os->data.size());
    if (start < 0 || start > size) return;
    if (end < start || end > size) end = size;
    std::string_view text(os->data.data() + start, static_cast<size_t>(end - start));
    size_t consumed = 0;
    entry.object = pool_.ParseObject(text, 0, consumed);
    entry.sourceLength = static_cast<int64_t>(consumed);
}

TPDFIndObj* TPDFObjectStore::AddIndirectObject(TPDFObject* obj, bool rebuildIndex) {
    if (!floorReady_ && !source_->empty()) ComputeReferenceFloor();
    TPDFIndObj* e = new TPDFIndObj;
    e->owner = this;
    e->number = std::max(maxNumber_, referenceFloor_) + 1;
    e->generation = 0;
    e->loaded = true;
    e->decrypted = true;
    e->object = obj;
    if (obj) {
        ++obj->holders_;
        obj->indirect = true;
        obj->objNumber = e->number;
        obj->objGeneration = 0;
    }
    list_.push_back(e);
    maxNumber_ = e->number;
    if (!trailer_) trailer_ = pool_.NewDictionary();
    TPDFObject* size = trailer_->Get("Size", false);
    if (size && size->AsNumeric())
        size->AsNumeric()->SetValue(e->number + 1.0);
    else
        trailer_->Set("Size", pool_.NewNumber(e->number + 1.0));
    // The new number is the highest: appending keeps the index sorted.
    index_.push_back({e->number, static_cast<uint32_t>(list_.size() - 1)});
    (void)rebuildIndex;
    return e;
}

void TPDFObjectStore::RemoveIndirectObject(TPDFIndObj* entry, bool rebuildIndex) {
    auto it = std::find(list_.begin(), list_.end(), entry);
    if (it == list_.end()) return;
    list_.erase(it);
    if (entry->object) {
        --entry->object->holders_;
        entry->object->Release();
    }
    delete entry;
    maxNumber_ = 0;
    for (TPDFIndObj* e : list_) maxNumber_ = std::max(maxNumber_, e->number);
    if (rebuildIndex) RebuildIndex();
    else index_.clear();
}

int32_t TPDFObjectStore::HighestListNumber() const { return maxNumber_; }

namespace {
// References to numbers above this are left out of the floor: no writer numbers objects that
// high, and counting up from them would make every table enormous.
constexpr int64_t kMaxReferencedNumber = 8388607;

inline bool IsTokenEnd(unsigned char c) { return !pdfsyntax::IsRegular(c); }

// The highest object number of a "<number> <generation> R" reference in text.
int32_t HighestReference(std::string_view t) {
    int64_t best = 0;
    for (size_t p = t.find('R'); p != std::string_view::npos; p = t.find('R', p + 1)) {
        if (p + 1 < t.size() && !IsTokenEnd(static_cast<unsigned char>(t[p + 1]))) continue;
        size_t q = p;
        while (q > 0 && IsWhite(static_cast<unsigned char>(t[q - 1]))) --q;
        const size_t genEnd = q;
        while (q > 0 && IsDigit(static_cast<unsigned char>(t[q - 1])) && genEnd - q < 6) --q;
        if (q == genEnd) continue;
        const size_t gap = q;
        while (q > 0 && IsWhite(static_cast<unsigned char>(t[q - 1]))) --q;
        if (q == gap) continue;
        const size_t numEnd = q;
        while (q > 0 && IsDigit(static_cast<unsigned char>(t[q - 1])) && numEnd - q < 8) --q;
        if (q == numEnd) continue;
        if (q > 0 && !IsTokenEnd(static_cast<unsigned char>(t[q - 1]))) continue;
        int64_t v = 0;
        for (size_t k = q; k < numEnd; ++k) v = v * 10 + (t[k] - '0');
        if (v <= kMaxReferencedNumber) best = std::max(best, v);
    }
    return static_cast<int32_t>(best);
}
} // namespace

// A reference to a number the file lacks reads as null; a new object given that number would
// suddenly be what it points at. New numbers therefore start above every number the file's
// references use, in the file itself and inside its object streams.
void TPDFObjectStore::ComputeReferenceFloor() {
    floorReady_ = true;
    referenceFloor_ = HighestReference(*source_);
    std::unordered_set<int32_t> containers;
    for (const TPDFIndObj* e : list_)
        if (e->compressed) containers.insert(e->objStmNumber);
    for (int32_t n : containers) {
        TPDFIndObj* c = FindIndirect(n);
        TPDFObject* o = c && !c->compressed ? LoadEntry(*c) : nullptr;
        TPDFStream* stream = o ? o->AsStream() : nullptr;
        if (!stream || !c->decrypted) continue;
        if (!stream->objectStream()) {
            auto cache = std::make_unique<TPDFObjectStream>();
            FillObjectStream(*stream, *cache);
            stream->setObjectStream(std::move(cache));
        }
        referenceFloor_ = std::max(referenceFloor_, HighestReference(stream->objectStream()->data));
    }
}

} // namespace pdfedit
