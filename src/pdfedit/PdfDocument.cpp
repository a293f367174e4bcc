/*
 * Loads a PDF from bytes, sets up its standard security handler, finds the page tree and the XMP
 * packet, and deletes pages while keeping the outlines in step. LoadFromData resets the document,
 * installs the bytes as the source and calls Open, which reads the header, the cross-references
 * and /Encrypt, authenticates, finds the catalog and /Pages root, rebuilds the page tree and reads
 * the linearization markers. The members encrypted_, securityReady_, encryptObjectNumber_ and
 * security_ decide whether DecryptEntry and CryptObject touch an object. Page deletions add to
 * deletedPageNumbers_ and deletedPagesObjects_, which ObjectsLeftOut later compares with what the
 * page tree still reaches.
 */
#include "PdfDocument.h"

#include "Clock.h"
#include "Crypto.h"
#include "Flate.h"
#include "NamedDestinations.h"
#include "PageTree.h"
#include "XmpPacket.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <unordered_set>

namespace pdfedit {
namespace {

// Both the header search and the /Linearized search look only at this many leading bytes of the
// source.
constexpr std::size_t kHeaderWindow = 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The leading run of digits and points of up to 10 characters after pos.
std::string versionAt(std::string_view head, std::size_t pos) {
    std::string v;
    // For example, "%PDF-1.7\r\n" read from just after the dash gives "1.7", and "1.5abc" gives
    // "1.5".
    for (std::size_t i = pos; i < head.size() && i < pos + 10; ++i) {
        const char c = head[i];
        if (!isDigit(c) && c != '.') break;
        v.push_back(c);
    }
    return v;
}

// Digits, points and at most one minus sign; an empty text is no version.
bool versionAccepted(const std::string& v) {
    // An empty run, as from "%PDF-x", makes ReadHeader fail.
    if (v.empty()) return false;
    int minus = 0;
    for (char c : v) {
        if (c == '-') {
            if (++minus > 1) return false;
        } else if (!isDigit(c) && c != '.') {
            return false;
        }
    }
    return true;
}

// Gives an empty string when the dictionary is null, the key is missing or the value is not a
// string, so these cases cannot be told from a real empty string.
std::string stringValue(const TPDFDictionary* d, std::string_view key) {
    if (!d) return {};
    const TPDFString* s = d->GetString(key);
    return s ? s->value : std::string();
}

// A value of any other kind gives nullopt, so the security handler sees the entry as absent rather
// than as zero.
std::optional<double> numberValue(const TPDFDictionary* d, std::string_view key) {
    if (!d) return std::nullopt;
    const TPDFObject* o = d->Get(key);
    if (!o || !o->AsNumeric()) return std::nullopt;
    return o->AsNumeric()->value;
}

// A stream whose data the standard handler leaves alone when it carries an /Identity crypt
// filter of its own (/Filter [/Crypt] with no /Name or /Name /Identity).
bool hasIdentityCryptFilter(const TPDFStream* s) {
    const TPDFDictionary* d = s->Dict();
    if (!d) return false;
    const TPDFObject* f = d->Get("Filter");
    // Only the first filter of an array counts. For example, /Filter [/Crypt /FlateDecode] is read
    // as Crypt.
    const TPDFObject* firstFilter = f && f->AsArray() ? f->AsArray()->ItemResolved(0) : f;
    const TPDFName* first = firstFilter ? firstFilter->AsName() : nullptr;
    if (!first || first->value != "Crypt") return false;
    const TPDFObject* parms = d->Get("DecodeParms");
    if (parms && parms->AsArray()) parms = parms->AsArray()->ItemResolved(0);
    // Without a parameter dictionary there is no /Name, and that counts as the Identity filter.
    if (!parms || !parms->AsDictionary()) return true;
    const std::string_view name = parms->AsDictionary()->GetNameValue("Name");
    return name.empty() || name == "Identity";
}

// Metadata is decoded up to this size on every open; a larger packet is left as it is.
constexpr std::size_t kMaxMetadataBytes = std::size_t(16) << 20;

// The decoded packet when it stays within kMaxMetadataBytes. A lone Flate filter (the usual
// case) is inflated with the limit in force; other filter chains are decoded only from data
// small enough that no chain of ours can blow it past the limit.
bool DecodeMetadata(const TPDFStream& meta, std::string& text) {
    // The caller must pass a stream that has a dictionary; LoadXmp checks Dict() before calling.
    const TPDFObject* filter = meta.Dict()->Get("Filter");
    // A one-item filter array is treated like a lone name. A longer array leaves name null, so it
    // goes to the general path at the end.
    const TPDFObject* only = filter && filter->AsArray() && filter->AsArray()->Count() == 1
                                 ? filter->AsArray()->ItemResolved(0)
                                 : filter;
    const TPDFName* name = only ? const_cast<TPDFObject*>(only)->AsName() : nullptr;
    // Unfiltered data is copied only when its raw size is within the limit.
    if (!filter) {
        if (meta.DataSize() > kMaxMetadataBytes) return false;
        text = std::string(meta.Data());
        return true;
    }
    // This path is taken only without decode parameters, because Inflate is given none (no
    // predictor).
    if (name && (name->value == "FlateDecode" || name->value == "Fl") && !meta.Dict()->Has("DecodeParms") &&
        !meta.Dict()->Has("DP")) {
        // Damaged data keeps what inflated before the damage, as the engine's filters do.
        pdfsyntax::DecodeResult r = pdfsyntax::Inflate(meta.Data(), kMaxMetadataBytes);
        // Only a result over the budget is refused. Other statuses keep the bytes inflated so far.
        if (r.status == pdfsyntax::DecodeStatus::OverBudget) return false;
        text = std::move(r.bytes);
        return true;
    }
    // The limit is 16 MiB, so the raw data here may be at most 16777216 / 1024 = 16384 bytes. The
    // decoded text is checked against the full limit afterwards.
    if (meta.DataSize() > kMaxMetadataBytes / 1024) return false;
    text = meta.DecodedData();
    return text.size() <= kMaxMetadataBytes;
}

} // namespace

// The page tree and the XMP packet exist from construction on, so Reset and LoadXmp can use them
// without null checks.
TPDFDocument::TPDFDocument(int loadingMode)
    : loadingMode_(loadingMode),
      pageTree_(std::make_unique<TPDFPageTree>(*this)),
      xmp_(std::make_unique<TPDFXMPPacket>()) {}

TPDFDocument::~TPDFDocument() = default;

// Replaces the handler with a default one, so SecurityState reports ssNotEncrypted until
// SetUpSecurity runs again.
void TPDFDocument::ResetSecurity() {
    encrypted_ = false;
    securityReady_ = false;
    encryptObjectNumber_ = 0;
    security_ = StandardSecurityHandler();
}

// Returns the document to an empty state with a rootless page tree and no catalog. Version 1.4 is
// the same default that Open uses for a file without a header.
void TPDFDocument::Reset() {
    pageTree_ = std::make_unique<TPDFPageTree>(*this);
    catalog_ = nullptr;
    pagesRoot_ = nullptr;
    ResetObjects();
    ResetSecurity();
    xmp_->Clear();
    linearized = false;
    linearizationObjects_.clear();
    version = "1.4";
}

int TPDFDocument::SecurityState() const {
    if (!encrypted_) return ssNotEncrypted;
    return security_.recognised() ? ssRecognised : ssUnrecognised;
}

// clear() drops earlier eof or fail flags so that seekg can rewind. An exception while reading
// gives lrNotPdf with the document reset.
std::uint8_t TPDFDocument::LoadFromData(std::istream& stream, std::string_view password) {
    std::string bytes;
    try {
        stream.clear();
        stream.seekg(0, std::ios::beg);
        bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    } catch (...) {
        Reset();
        return lrNotPdf;
    }
    return LoadFromData(std::move(bytes), password);
}

// Whatever the outcome other than lrOpened, including an exception, the document is left reset.
std::uint8_t TPDFDocument::LoadFromData(std::string bytes, std::string_view password) {
    std::uint8_t result = lrNotPdf;
    try {
        Reset();
        SetSource(std::move(bytes));
        result = Open(password);
        if (result == lrNotPdf) {
            // Junk before the header: cut everything before a later "%PDF-" and try again,
            // so that offsets count from the header.
            const std::size_t at = Source().size() > 1 ? Source().find("%PDF-", 1) : std::string::npos;
            if (at != std::string::npos) {
                std::string cut = Source().substr(at);
                Reset();
                SetSource(std::move(cut));
                result = Open(password);
            }
        }
        if (result != lrOpened) {
            Reset();
            return result;
        }
        // XMP is read only after a successful open, since it needs catalog_.
        LoadXmp();
    } catch (...) {
        Reset();
        return lrNotPdf;
    }
    return lrOpened;
}

bool TPDFDocument::ReadHeader() {
    const std::string_view head = std::string_view(Source()).substr(0, kHeaderWindow);
    std::string v;
    const std::size_t pdf = head.find("%PDF-");
    if (pdf != std::string_view::npos) {
        // pos + 5 skips the five characters of "%PDF-".
        v = versionAt(head, pdf + 5);
    } else {
        const std::size_t ps = head.find("%!PS-Adobe-");
        if (ps == std::string_view::npos) return false;
        // PostScript-wrapped form: "PDF-" must begin within 20 characters after "%!PS-Adobe-". For
        // "%!PS-Adobe-3.0 PDF-1.3", p is 4 and the version is read as "1.3".
        const std::size_t start = ps + 11;
        const std::size_t p = head.substr(start, 20 + 4).find("PDF-");
        if (p == std::string_view::npos || p >= 20) return false;
        v = versionAt(head, start + p + 4);
    }
    if (!versionAccepted(v)) return false;
    version = v;
    return true;
}

std::uint8_t TPDFDocument::Open(std::string_view password) {
    // A file without a header still opens when its cross-reference information (or a
    // rebuild by scanning) leads to a page tree, as common readers do; version 1.4 then.
    if (!ReadHeader()) {
        if (Source().find("%PDF-", 1) != std::string::npos) return lrNotPdf;   // cut before it and tried again
        version = "1.4";
    }
    // A missing trailer counts as not a PDF, even when cross-references were read.
    if (!ReadCrossReferences() || !Trailer()) return lrNotPdf;

    // The raw entry is read, so its own kind (reference or inline dictionary) decides what
    // follows.
    TPDFObject* encryptRaw = Trailer()->Get("Encrypt", false);
    if (encryptRaw && encryptRaw->AsReference()) {
        // An /Encrypt reference that leads nowhere (no such object, or null) means the file
        // is not encrypted. (A member of an object stream is not loaded here: its container
        // must wait for the keys.)
        TPDFIndObj* entry = FindIndirect(encryptRaw->AsReference()->number);
        // A compressed entry gives a null target, so it keeps /Encrypt in place.
        const TPDFObject* target = entry && !entry->compressed ? LoadEntry(*entry) : nullptr;
        if (!entry || (target && target->Kind() == TPDFKind::pkNull)) {
            Trailer()->RemoveAndRelease("Encrypt");
            encryptRaw = nullptr;
        }
    }
    // An /Encrypt of any other kind, such as a number, is ignored and the file opens as
    // unencrypted.
    if (encryptRaw && (encryptRaw->AsDictionary() || encryptRaw->AsReference())) {
        const std::uint8_t r = SetUpSecurity(password);
        if (r != lrOpened) return r;
        // Object streams are indexed only now, because their containers can be read only with the
        // keys in place.
        IndexObjectStreamsOnceDecrypted();
        // Without /ID, the whole file is decrypted and then given a freshly generated identifier.
        if (!Trailer()->Get("ID")) {
            RemoveEncryption();
            SetNewIdentifier();
        }
    }

    // The page tree is built anew on the found root, and page 1 is selected before the
    // linearization is read.
    if (!FindCatalogAndRoot()) return lrNotPdf;
    pageTree_ = std::make_unique<TPDFPageTree>(*this, pagesRoot_);
    pageTree_->SelectTreePage(1);
    ReadLinearization();
    return lrOpened;
}

// On a wrong password, encrypted_ stays true and securityReady_ false. LoadFromData then resets
// everything.
std::uint8_t TPDFDocument::SetUpSecurity(std::string_view password) {
    encrypted_ = true;
    securityReady_ = false;
    TPDFObject* raw = Trailer()->Get("Encrypt", false);
    // The number is set before the lookup, so DecryptEntry recognises the encryption dictionary
    // and leaves its strings untouched.
    if (raw->AsReference()) encryptObjectNumber_ = raw->AsReference()->number;
    TPDFDictionary* enc = nullptr;
    if (raw->AsReference()) {
        TPDFObject* o = LookupIndirect(encryptObjectNumber_);
        enc = o ? o->AsDictionary() : nullptr;
    } else {
        enc = raw->AsDictionary();
    }

    // Without a dictionary every field stays empty, and recogniseStandardHandler decides what that
    // means.
    EncryptEntries e;
    if (enc) {
        e.filter = std::string(enc->GetNameValue("Filter"));
        e.v = numberValue(enc, "V");
        e.r = numberValue(enc, "R");
        e.length = numberValue(enc, "Length");
        e.p = numberValue(enc, "P");
        e.o = stringValue(enc, "O");
        e.u = stringValue(enc, "U");
        e.oe = stringValue(enc, "OE");
        e.ue = stringValue(enc, "UE");
        e.perms = stringValue(enc, "Perms");
        e.stmF = std::string(enc->GetNameValue("StmF"));
        e.strF = std::string(enc->GetNameValue("StrF"));
        if (const TPDFDictionary* cf = enc->GetDictionary("CF")) {
            if (const TPDFDictionary* stdCf = cf->GetDictionary("StdCF")) {
                e.cfHasStdCF = true;
                e.cfStdCFM = std::string(stdCf->GetNameValue("CFM"));
                e.cfStdLength = numberValue(stdCf, "Length");
            }
        }
        if (const TPDFObject* em = enc->Get("EncryptMetadata"))
            if (const TPDFBoolean* b = const_cast<TPDFObject*>(em)->AsBoolean()) e.encryptMetadata = b->value;
    }
    std::string id0;
    // Only the first string of /ID feeds the key; it is empty when /ID or its first item is
    // missing.
    if (const TPDFArray* id = Trailer()->GetArray("ID")) {
        if (const TPDFObject* first = id->ItemResolved(0))
            if (const TPDFString* s = first->AsString()) id0 = s->value;
    }
    security_ = StandardSecurityHandler(recogniseStandardHandler(e, id0));
    if (!security_.authenticate(password)) return lrNeedsPassword;
    securityReady_ = true;
    return lrOpened;
}

void TPDFDocument::RemoveEncryption() {
    // Decrypt everything that lies in the file itself; members of object streams come out
    // of their (now decrypted) containers in clear later on.
    for (TPDFIndObj* entry : std::vector<TPDFIndObj*>(Objects()))
        if (!entry->compressed) LoadEntry(*entry);
    // This runs only after every uncompressed entry has been loaded with the keys still set. The
    // security state is cleared after it.
    Trailer()->RemoveAndRelease("Encrypt");
    if (encryptObjectNumber_ != 0)
        if (TPDFIndObj* entry = FindIndirect(encryptObjectNumber_)) RemoveIndirectObject(entry, false);
    RebuildIndex();
    encrypted_ = false;
    securityReady_ = false;
    encryptObjectNumber_ = 0;
    security_ = StandardSecurityHandler();
}

// Both /ID parts are the same MD5 digest of the current time stamp, stored as hex strings. An
// existing /ID is replaced.
void TPDFDocument::SetNewIdentifier() {
    if (!Trailer()) return;
    const std::string digest = crypto::md5(engine_clock::timeStampText());
    TPDFStructure& pool = Pool();
    TPDFArray* id = pool.NewArray();
    id->Add(pool.NewString(digest, TPDFString::smHex));
    id->Add(pool.NewString(digest, TPDFString::smHex));
    Trailer()->Set("ID", id);
}

// A missing or non-dictionary /Root gets a new empty catalog added to the trailer. That catalog
// has no /Pages, so the call then returns false.
bool TPDFDocument::FindCatalogAndRoot() {
    TPDFStructure& pool = Pool();
    TPDFObject* root = Trailer()->Get("Root");
    catalog_ = root ? root->AsDictionary() : nullptr;
    if (!catalog_) {
        catalog_ = pool.NewDictionary();
        const TPDFIndObj* entry = AddIndirectObject(catalog_, true);
        Trailer()->Set("Root", pool.NewReference(entry->number, entry->generation));
    }
    TPDFObject* pages = catalog_->Get("Pages");
    pagesRoot_ = pages ? pages->AsDictionary() : nullptr;
    if (!pagesRoot_) return false;
    const TPDFName* type = pagesRoot_->GetName("Type");
    // A root without /Type is accepted as it stands; only a different /Type starts the scan.
    if (type && type->value != "Pages") {
        // The catalog points at something else: the last /Pages object of the file wins.
        TPDFDictionary* found = nullptr;
        // Every entry is loaded. If no /Pages object exists, the catalog's own target stays.
        for (TPDFIndObj* entry : std::vector<TPDFIndObj*>(Objects())) {
            TPDFObject* o = LoadEntry(*entry);
            if (o && o->AsDictionary() && o->AsDictionary()->TypeName() == "Pages") found = o->AsDictionary();
        }
        if (found) pagesRoot_ = found;
    }
    return true;
}

// Lets a caller install a catalog and a root, and rebuilds the page tree on them with page 1
// selected.
void TPDFDocument::AttachPageTree(TPDFDictionary* catalog, TPDFDictionary* pagesRoot) {
    catalog_ = catalog;
    pagesRoot_ = pagesRoot;
    pageTree_ = std::make_unique<TPDFPageTree>(*this, pagesRoot);
    pageTree_->SelectTreePage(1);
}

void TPDFDocument::ReadLinearization() {
    linearized = false;
    linearizationObjects_.clear();
    // Only the first " obj" in the header window is examined, so the linearization dictionary must
    // be the first object.
    const std::string_view head = std::string_view(Source()).substr(0, kHeaderWindow);
    if (head.find("/Linearized") == std::string_view::npos) return;
    const std::size_t obj = head.find(" obj");
    if (obj == std::string_view::npos || obj == 0) return;
    // "<number> <generation> obj": digits, one space, digits just before " obj".
    std::size_t i = obj;
    // For "...\n43 0 obj", genStart walks back over "0", a single space must precede it, and
    // numStart walks back over "43", so number is 43.
    std::size_t genStart = i;
    while (genStart > 0 && isDigit(head[genStart - 1])) --genStart;
    if (genStart == i || genStart == 0 || head[genStart - 1] != ' ') return;
    std::size_t numEnd = genStart - 1;
    std::size_t numStart = numEnd;
    while (numStart > 0 && isDigit(head[numStart - 1])) --numStart;
    // At most 9 digits are accepted, so stoi cannot exceed the int32 range.
    if (numStart == numEnd || numEnd - numStart > 9) return;
    const std::int32_t number = std::stoi(std::string(head.substr(numStart, numEnd - numStart)));
    TPDFObject* o = LookupIndirect(number);
    TPDFDictionary* d = o ? o->AsDictionary() : nullptr;
    if (d && d->Has("Linearized")) {
        linearized = true;
        // The hint stream begins at /H's first offset. Neither it nor the parameter dictionary
        // is referenced by anything; a copy laid out anew is not linearized.
        linearizationObjects_ = {number};
        const TPDFArray* h = d->GetArray("H");
        // A missing /H, or a first offset of 0 or less, skips the hint search.
        const double hint = h ? h->NumberAt(0, -1) : -1;
        // The loop stops at the first entry at that offset. It is recorded only if it loads as a
        // stream.
        for (TPDFIndObj* e : Objects()) {
            if (hint <= 0 || e->compressed || static_cast<double>(e->sourceOffset) != hint || e->number == number) continue;
            TPDFObject* stream = LoadEntry(*e);
            if (stream && stream->AsStream()) linearizationObjects_.push_back(e->number);
            break;
        }
        // The parameter dictionary stays an object but loses all its entries.
        d->Clear();
    }
}

// A packet is read only for /Type /Metadata with /Subtype, or /SubType, /XML. Otherwise xmp_ keeps
// what Reset left.
void TPDFDocument::LoadXmp() {
    if (!catalog_) return;
    TPDFStream* meta = catalog_->GetStream("Metadata");
    if (!meta || !meta->Dict()) return;
    const TPDFDictionary* d = meta->Dict();
    std::string_view subtype = d->GetNameValue("Subtype");
    if (subtype.empty()) subtype = d->GetNameValue("SubType");
    if (d->TypeName() != "Metadata" || subtype != "XML") return;
    std::string text;
    // A packet that fails to decode within the limit is marked unread, not loaded.
    if (DecodeMetadata(*meta, text))
        xmp_->Load(text);
    else
        xmp_->LeaveUnread();
}

// Every object is enciphered except the encryption dictionary itself.
bool TPDFDocument::CryptsEntry(const TPDFIndObj& entry) const {
    if (!CryptsObjects()) return false;
    return !(encryptObjectNumber_ != 0 && entry.number == encryptObjectNumber_);
}

// seen keeps an object shared by several parents from being transformed twice. ivSource is asked
// for a fresh value per encrypted string or stream.
void TPDFDocument::CryptObject(TPDFObject* obj, std::int32_t number, std::int32_t generation, bool encrypt,
                               const IvSource& ivSource) const {
    if (!obj || !CryptsObjects()) return;
    std::unordered_set<const TPDFObject*> seen;
    auto apply = [&](const std::string& data) {
        if (!encrypt) return security_.decrypt(number, generation, data);
        return security_.encrypt(number, generation, data, ivSource ? ivSource() : std::string());
    };
    // Iterative walk over the direct members; references are not followed.
    std::vector<TPDFObject*> stack{obj};
    while (!stack.empty()) {
        TPDFObject* o = stack.back();
        stack.pop_back();
        if (!seen.insert(o).second) continue;
        switch (o->Kind()) {
        case TPDFKind::pkString: {
            TPDFString* s = o->AsString();
            s->value = apply(s->value);
            break;
        }
        case TPDFKind::pkArray:
            for (TPDFObject* item : o->AsArray()->Items())
                if (item) stack.push_back(item);
            break;
        case TPDFKind::pkDictionary:
            for (const auto& e : o->AsDictionary()->Entries())
                if (e.value) stack.push_back(e.value);
            break;
        case TPDFKind::pkStream: {
            TPDFStream* s = o->AsStream();
            const TPDFDictionary* d = s->Dict();
            const std::string_view type = d ? d->TypeName() : std::string_view();
            // Breaking here skips both the data and the dictionary of a cross-reference stream.
            if (type == "XRef") break;  // cross-reference streams are never enciphered
            if (d) stack.push_back(const_cast<TPDFDictionary*>(d));
            // When /EncryptMetadata is false, a metadata stream's data stays clear, but its
            // dictionary's strings are still processed.
            const bool clearMetadata = type == "Metadata" && !security_.params().encryptMetadata;
            if (!clearMetadata && !hasIdentityCryptFilter(s)) s->SetRawData(apply(std::string(s->Data())));
            break;
        }
        default:
            break;
        }
    }
}

// decrypted marks the entry as done. It stays unset only while the keys are unknown, so a later
// lookup tries again.
void TPDFDocument::DecryptEntry(TPDFIndObj& entry) {
    if (!encrypted_) {
        entry.decrypted = true;
        return;
    }
    if (encryptObjectNumber_ != 0 && entry.number == encryptObjectNumber_) {
        entry.decrypted = true;  // the encryption dictionary is never enciphered
        return;
    }
    if (!securityReady_) return;  // keys not known yet: decrypted on a later lookup
    // An object with no source offset that is not compressed was made in memory, so it is not
    // deciphered.
    if (entry.sourceOffset > 0 || entry.compressed) CryptObject(entry.object, entry.number, entry.generation, false);
    entry.decrypted = true;
}

} // namespace pdfedit

namespace pdfedit {

std::int32_t TPDFDocument::DeletePageRange(std::int32_t first, std::int32_t count) {
    TPDFPageTree& tree = *pageTree_;
    const std::int32_t total = tree.CountPages();
    // For 10 pages, first 8 and count 5 becomes count 3, and first 1 with count 10 becomes count
    // 9.
    if (count <= 0 || first < 1 || first > total) return 0;
    // The 64-bit sum keeps a large count from overflowing.
    if (static_cast<std::int64_t>(first) + count - 1 > total) count = total - first + 1;
    if (count <= 0) count = 1;
    if (first == 1 && count == total) --count;  // the last page always remains
    if (count <= 0) return 0;

    std::vector<std::pair<std::int32_t, std::int32_t>> deleted;
    tree.DeletePages(first, count, &deleted, &deletedPagesObjects_);
    return FinishDeletion(total, count, deleted);
}

// Out-of-range and repeated numbers are dropped. For 3 pages and {3, 1, 2, 2, 7}, gone becomes {1,
// 2, 3} and then {1, 2}, keeping page 3.
std::int32_t TPDFDocument::DeletePages(const std::vector<std::int32_t>& pages) {
    TPDFPageTree& tree = *pageTree_;
    const std::int32_t total = tree.CountPages();
    std::vector<std::int32_t> gone;
    for (std::int32_t n : pages)
        if (n >= 1 && n <= total) gone.push_back(n);
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    if (!gone.empty() && static_cast<std::int32_t>(gone.size()) == total) gone.pop_back();  // the last page always remains
    if (gone.empty()) return 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> deleted;
    tree.DeletePages(gone, &deleted, &deletedPagesObjects_);
    return FinishDeletion(total, static_cast<std::int32_t>(gone.size()), deleted);
}

std::int32_t TPDFDocument::FinishDeletion(std::int32_t total, std::int32_t count,
                                          const std::vector<std::pair<std::int32_t, std::int32_t>>& deleted) {
    TPDFPageTree& tree = *pageTree_;
    const std::int32_t after = tree.CountPages();
    // The result is the new page count only when exactly count pages went; otherwise it is 0.
    // Deleted numbers add up across calls.
    const std::int32_t result = after == total - count ? after : 0;
    for (const auto& ref : deleted) deletedPageNumbers_.insert(ref.first);
    tree.ClearCache();
    tree.SelectTreePage(1);
    CleanOutlines(deleted);
    // Destinations into the deleted pages go with them; the save leaves out what only they used.
    RemoveDestinationsIntoPages(catalog_, deletedPageNumbers_, deletedPagesObjects_);
    return result;
}

// Lists objects used by deleted pages that the remaining tree no longer reaches. It is empty when
// nothing was deleted or when everything is still reachable.
std::unordered_set<std::int32_t> TPDFDocument::ObjectsLeftOut() {
    std::unordered_set<std::int32_t> out;
    if (deletedPagesObjects_.empty()) return out;
    std::unordered_set<const TPDFObject*> deletedPages;
    for (std::int32_t n : deletedPageNumbers_)
        if (const TPDFIndObj* e = FindIndirect(n); e && e->object) deletedPages.insert(e->object);
    const TPDFPageTree::Reachability live = pageTree_->MarkReachable(deletedPages);
    if (live.all) return out;
    for (std::int32_t n : deletedPagesObjects_)
        if (!live.marked.count(n)) out.insert(n);
    return out;
}

// Ensures the catalog's /Outlines is an indirect reference. /Type /Outline is renamed, another
// type gets a fresh empty root, and in that case there is nothing to walk.
void TPDFDocument::CleanOutlines(const std::vector<std::pair<std::int32_t, std::int32_t>>& deletedPages) {
    if (!catalog_) return;
    TPDFStructure& pool = Pool();
    TPDFDictionary* outlines = nullptr;
    TPDFObject* raw = catalog_->Get("Outlines", false);
    if (raw && raw->AsDictionary() && !raw->indirect) {
        // A direct outline dictionary is kept: it becomes an indirect object of its own.
        const TPDFIndObj* entry = AddIndirectObject(raw, true);
        catalog_->Set("Outlines", pool.NewReference(entry->number, entry->generation));
        raw = catalog_->Get("Outlines", false);
    }
    if (raw && raw->AsReference()) {
        TPDFObject* t = raw->AsReference()->Resolve();
        if (t && t->AsDictionary()) {
            outlines = t->AsDictionary();
            if (const TPDFName* type = outlines->GetName("Type")) {
                if (type->value == "Outline") outlines->Set("Type", pool.SharedName("Outlines"));
                else if (type->value != "Outlines") outlines = nullptr;
            }
        }
    }
    if (!outlines) {
        outlines = pool.NewDictionary();
        const TPDFIndObj* entry = AddIndirectObject(outlines, true);
        catalog_->Set("Outlines", pool.NewReference(entry->number, entry->generation));
        return;
    }

    // Only explicit destinations whose first item refers to a deleted number and generation match.
    // Names and strings give false.
    auto pointsAtDeleted = [&](TPDFObject* dest) {
        dest = dest && dest->AsReference() ? dest->AsReference()->Resolve() : dest;
        const TPDFArray* arr = dest ? dest->AsArray() : nullptr;
        const TPDFObject* firstItem = arr ? arr->Item(0) : nullptr;
        const TPDFIndRef* ref = firstItem ? firstItem->AsReference() : nullptr;
        if (!ref) return false;
        return std::find(deletedPages.begin(), deletedPages.end(),
                         std::make_pair(ref->number, ref->generation)) != deletedPages.end();
    };

    // Depth first, /First before /Next; an item met again ends that branch (loops).
    std::unordered_set<const TPDFObject*> seen;
    // The walk starts at /First of the root.
    std::vector<TPDFObject*> stack{outlines->Get("First")};
    while (!stack.empty()) {
        TPDFObject* o = stack.back();
        stack.pop_back();
        TPDFDictionary* item = o ? o->AsDictionary() : nullptr;
        if (!item || !seen.insert(item).second) continue;
        if (TPDFObject* dest = item->Get("Dest")) {
            if (pointsAtDeleted(dest)) item->Remove("Dest");
        } else if (TPDFDictionary* action = item->GetDictionary("A")) {
            if (action->GetNameValue("S") == "GoTo" && pointsAtDeleted(action->Get("D"))) item->Remove("A");
        }
        // /Next is pushed before /First so that the children are popped and handled first.
        stack.push_back(item->Get("Next"));
        stack.push_back(item->Get("First"));
    }
}

} // namespace pdfedit
