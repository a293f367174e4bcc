// The TQuilla object store, a new document (BeginDoc, AddPage) and the current page.
#include "Quilla.h"
#include "QuillaFilters.h"
#include "QuillaPage.h"
#include "QuillaCarried.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace quilla {

namespace {
// Each TQuilla takes its serial_ from this process-wide counter, and the import code keys its
// per-source state on serial_. The counter is atomic, so instances made on different threads still
// get different serials.
std::atomic<std::uint64_t> nextSerial{1};

// Reads the wall clock as local calendar fields through POSIX localtime_r. tm counts years from
// 1900 and months from 0, which is why the two fields are adjusted.
TQuillaLocalTime SystemNow()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}
} // namespace

// RefreshInfo copies whatever these fields hold when it runs. Because of the post-increment, the
// first instance gets serial 1.
TQuilla::TQuilla()
    : Author("ZelVellumark"), Title("ZelVellumark"), Keywords("ZelVellumark, PDF merge"), serial_(nextSerial++)
{
}

TQuilla::~TQuilla() = default;

// The raw pointer is taken before the move, since object is empty afterwards. objects_ owns the
// object, and index_ finds it by reference.
void TQuilla::AddObject(TQuillaObjectPtr object)
{
    TQuillaObject* raw = object.get();
    objects_.push_back(std::move(object));
    IndexObject(raw);
}

void TQuilla::IndexObject(TQuillaObject* object)
{
    index_.emplace(object->Ref().Key(), object);  // the first object with a number is the one found
}

// The pre-increment gives each new indirect object a number one above the last one used. The
// document keeps ownership of the returned object.
TQuillaDictionaryObject* TQuilla::NewIndirectDictionary()
{
    auto d = std::make_unique<TQuillaDictionaryObject>();
    d->ObjectNumber = ++nextObjectNumber_;
    d->IsIndirect = true;
    TQuillaDictionaryObject* raw = d.get();
    AddObject(std::move(d));
    return raw;
}

TQuillaStreamObject* TQuilla::NewIndirectStream()
{
    auto s = std::make_unique<TQuillaStreamObject>();
    s->ObjectNumber = ++nextObjectNumber_;
    s->IsIndirect = true;
    TQuillaStreamObject* raw = s.get();
    AddObject(std::move(s));
    return raw;
}

// Streams are shared by exact block text: asking again for the same text returns the first stream
// and clears IsDeleted. The placeholder Length must exist, because SetStreamLength throws without
// one.
TQuillaStreamObject* TQuilla::StateBlockStream(const std::string& block)
{
    if (auto it = stateBlocks_.find(block); it != stateBlocks_.end()) {
        it->second->IsDeleted = false;
        return it->second;
    }
    TQuillaStreamObject* stream = NewIndirectStream();
    stream->Dictionary->AddNumber("Length", 0);
    if (Compression == cmFlateDecode) {
        auto filter = std::make_unique<TQuillaArrayObject>();
        filter->AddName("FlateDecode");
        stream->Dictionary->SetItem("Filter", std::move(filter));
        stream->Data = TQuillaData(DeflateBest(block));
    } else {
        stream->Data = TQuillaData(block);
    }
    // The stored size becomes Length, so a deflated block records its compressed size.
    stream->SetStreamLength(static_cast<std::int64_t>(stream->Data.Size()));
    stateBlocks_.emplace(block, stream);
    stateBlockRefs_.insert(stream->Ref().Key());
    return stream;
}

TQuillaObject* TQuilla::FindObject(TQuillaRef ref) const
{
    auto it = index_.find(ref.Key());
    return it == index_.end() ? nullptr : it->second;
}

// A non-link comes back unchanged, and null or a link to a missing object gives null. Up to 33
// links in a row are followed.
TQuillaObject* TQuilla::Resolve(TQuillaObject* o) const
{
    for (int hops = 0; o && o->Kind() == TQuillaKind::qkLink; ++hops) {
        if (hops > 32)
            return nullptr;  // a chain of links that loops
        o = FindObject(*static_cast<TQuillaLink*>(o));
    }
    return o;
}

TQuillaDictionaryObject* TQuilla::Catalog() const { return catalog_; }
TQuillaDictionaryObject* TQuilla::Info() const { return info_; }
TQuillaDictionaryObject* TQuilla::PagesRoot() const { return pagesRoot_; }

std::string TQuilla::DateText() const
{
    // When Clock is set, it supplies the time. Fields are zero-padded, so month 3 prints as 03.
    TQuillaLocalTime t = Clock ? Clock() : SystemNow();
    char text[32];
    std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second);
    return text;
}

void TQuilla::BeginDoc()
{
    // A second call does nothing, so a new document never gets a second blank page.
    if (begun_)
        return;
    begun_ = true;
    if (isLoadedDocument_) {
        // A loaded document keeps its structure: page 0 becomes current, the dates refresh.
        if (!info_) {
            info_ = NewIndirectDictionary();
            infoReference_ = info_->Ref();
        }
        RefreshInfo();
        if (PagesCount() > 0)
            SetCurrentPageIndex(0);
        return;
    }
    catalog_ = NewIndirectDictionary();
    rootReference_ = catalog_->Ref();
    catalog_->AddName("Type", "Catalog");

    info_ = NewIndirectDictionary();
    infoReference_ = info_->Ref();
    RefreshInfo();

    // The Pages root must exist before AddPage, because each page's Parent links to pagesRoot_.
    pagesRoot_ = NewIndirectDictionary();
    catalog_->SetItem("Pages", pagesRoot_);
    PageLayout = plOneColumn;
    pagesRoot_->AddName("Type", "Pages");
    pagesRoot_->SetItem("Kids", std::make_unique<TQuillaArrayObject>());
    pagesRoot_->AddNumber("Count", 0);
    AddPage();
}

void TQuilla::RefreshInfo()
{
    // One DateText call feeds both dates, so they match. AddString replaces existing keys, so a
    // refresh overwrites entries rather than duplicating them.
    std::string now = DateText();
    info_->AddString("CreationDate", now);
    info_->AddString("Creator", "ZelVellumark merge engine");
    info_->AddString("Author", Author);
    info_->AddString("Title", Title);
    info_->AddString("Keywords", Keywords);
    info_->AddString("Subject", Subject);
    info_->AddString("ModDate", now);
}

int TQuilla::AddPage()
{
    if (!begun_)
        throw EQuillaError("AddPage needs BeginDoc first.");
    // Each page is appended last with a fixed media box, an empty XObject dictionary and its own
    // empty content stream.
    TQuillaDictionaryObject* page = NewIndirectDictionary();
    page->AddName("Type", "Page");
    page->SetItem("Parent", pagesRoot_);
    hasRootMediaBox_ = false;
    rootMediaBox_[0] = 0;
    rootMediaBox_[1] = 0;
    rootMediaBox_[2] = 595;
    rootMediaBox_[3] = 842;
    auto box = std::make_unique<TQuillaArrayObject>();
    for (int v : {0, 0, 595, 842})
        box->AddNumber(v);
    page->SetItem("MediaBox", std::move(box));
    auto resources = std::make_unique<TQuillaDictionaryObject>();
    auto procSet = std::make_unique<TQuillaArrayObject>();
    for (const char* n : {"PDF", "Text", "ImageC"})
        procSet->AddName(n);
    resources->SetItem("ProcSet", std::move(procSet));
    resources->SetItem("XObject", std::make_unique<TQuillaDictionaryObject>());
    page->SetItem("Resources", std::move(resources));
    TQuillaStreamObject* content = NewIndirectStream();
    page->SetItem("Contents", content);
    content->Dictionary->AddNumber("Length", 0);
    content->Dictionary->SetItem("Filter", std::make_unique<TQuillaArrayObject>());
    content->Dictionary->SetItem("DecodeParms", std::make_unique<TQuillaArrayObject>());

    // The entry must be in pageTable_ before SetCurrentPageIndex, which reads pageTable_ at the
    // new index.
    pageTable_.push_back({page, page->ObjectNumber, page->Generation});
    AsArray(pagesRoot_->Find("Kids"))->Add(page);
    pagesRoot_->AddNumber("Count", PagesCount());
    SetCurrentPageIndex(PagesCount() - 1);
    return PagesCount() - 1;
}

void TQuilla::ClosePageIfOpen()
{
    // openPage_ is already empty while ClosePage runs, and the page is destroyed when the local
    // goes out of scope.
    if (openPage_) {
        std::unique_ptr<TQuillaPage> page = std::move(openPage_);
        page->ClosePage();
    }
}

void TQuilla::SetCurrentPageIndex(int index)
{
    // Selecting the current index is a no-op, so callers that need a reopen set currentPageIndex_
    // to -1 first. An encrypted document ignores every call, even one with an out-of-range index.
    if (isEncrypted_ || index == currentPageIndex_)
        return;
    if (index < 0 || index >= PagesCount())
        throw EQuillaError("Invalid page number.");
    // The old page closes before the new one opens, and currentPageIndex_ is set before
    // AddInitialStateLines runs.
    ClosePageIfOpen();
    auto page = std::make_unique<TQuillaPage>(*this, pageTable_[static_cast<std::size_t>(index)].Page);
    page->OpenPage();
    currentPageIndex_ = index;
    page->AddInitialStateLines();
    openPage_ = std::move(page);
}

} // namespace quilla
