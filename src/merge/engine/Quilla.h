#pragma once
// TQuilla: one document of the merge engine. A source document is loaded from a classic PDF
// file (QuillaReader.cpp); a destination document is started with BeginDoc, takes copied
// pages with ImportPage (QuillaImport.cpp) and is written as a new PDF 1.4 file
// (QuillaWriter.cpp). Every failure is an EQuillaError whose message is the text to show.
#include "QuillaObjects.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quilla {

enum TQuillaCompressionMethod { cmNone, cmFlateDecode };
enum TQuillaPageLayout { plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };
enum TQuillaPageMode { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen, pmUseAttachments };

struct TQuillaPageEntry {
    TQuillaDictionaryObject* Page = nullptr;
    std::int32_t Number = 0;
    std::int32_t Generation = 0;
};

// A moment of local time, as written into /CreationDate and /ModDate.
struct TQuillaLocalTime {
    int Year = 1970, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
};
using TQuillaClock = std::function<TQuillaLocalTime()>;

class TQuillaPage;
struct TQuillaCarried;

class TQuilla {
public:
    TQuilla();
    ~TQuilla();
    TQuilla(const TQuilla&) = delete;
    TQuilla& operator=(const TQuilla&) = delete;

    // ---- properties
    bool AutoLaunch = false;  // opening the written file with the desktop is never done here
    bool ShowInfo = true;
    std::string Author;
    std::string Title;
    std::string Subject;
    std::string Keywords;
    std::string FileName;
    TQuillaCompressionMethod Compression = cmFlateDecode;
    TQuillaPageLayout PageLayout = plSinglePage;
    TQuillaPageMode PageMode = pmUseNone;
    int Version = 4;
    TQuillaClock Clock;  // nil: the system's local time

    // ---- object store
    const std::vector<TQuillaObjectPtr>& ObjectList() const { return objects_; }
    std::int32_t NextObjectNumber() const { return nextObjectNumber_; }
    TQuillaDictionaryObject* NewIndirectDictionary();
    TQuillaStreamObject* NewIndirectStream();
    // The first listed object with this number and generation (deleted ones too), or nil.
    TQuillaObject* FindObject(TQuillaRef ref) const;
    TQuillaObject* FindObject(const TQuillaLink& link) const { return FindObject(link.Target()); }
    // Follows links (and chains of them) to the object they name; nil for a missing target.
    TQuillaObject* Resolve(TQuillaObject* o) const;
    TQuillaDictionaryObject* ResolveDictionary(TQuillaObject* o) const { return AsDictionary(Resolve(o)); }

    // ---- reading
    int LoadFromFile(const std::string& path);
    int LoadFromStream(std::istream& in);
    int LoadFromBytes(std::string bytes);
    bool IsEncrypted() const { return isEncrypted_; }
    bool IsLoadedDocument() const { return isLoadedDocument_; }

    int PagesCount() const { return static_cast<int>(pageTable_.size()); }
    const std::vector<TQuillaPageEntry>& PageTable() const { return pageTable_; }
    TQuillaDictionaryObject* Catalog() const;
    TQuillaDictionaryObject* Info() const;
    TQuillaDictionaryObject* PagesRoot() const;

    // ---- assembly
    void BeginDoc();
    int AddPage();
    // Copies page sourceIndex of source into this document before page destIndex, then makes
    // it the current page. Objects the source's pages share are copied once per source.
    void ImportPage(TQuilla& source, int sourceIndex, int destIndex);
    // A deep copy of one object of source into this document: a direct object, or a link to
    // the indirect copy. Nil when the object is left out (another page, a dropped link).
    TQuillaObjectPtr CopyObject(TQuilla& source, TQuillaObject* object);
    int CurrentPageIndex() const { return currentPageIndex_; }
    void SetCurrentPageIndex(int index);
    void DeletePage(int index);
    void MarkDeleted(TQuillaObject* object, bool deep);
    // Carries what a source holds beyond its pages: its outline (below one entry titled with
    // its /Title, else `name`, UTF-8), named destinations, page labels and form fields; its
    // language and viewer preferences when no earlier source had them; and, for the first
    // source, its open action and XMP metadata. Called once per source, after its pages.
    void ImportCarried(TQuilla& source, const std::string& name);
    // Rewrites the carried XMP metadata so that it tells what the information dictionary now
    // says; called once the information dictionary is final.
    void SyncMetadataWithInfo();

    // ---- writing
    // Closes the open page, rebuilds the page list and refreshes the catalog and the
    // information dictionary: everything before the bytes are written.
    void FinishDocument();
    // Writes the whole file (header, objects renumbered from 1, cross-reference table,
    // trailer). The document itself is not changed, so it can be written twice.
    void SaveToStream(std::ostream& out) const;
    void SaveToFile(const std::string& path) const;
    // FinishDocument, then SaveToFile(FileName).
    void EndDoc();

    // The current time as "D:YYYYMMDDHHmmSS".
    std::string DateText() const;

private:
    friend class TQuillaPage;
    // What the import keeps per source document: the map from source objects to their
    // copies (objects the source's pages share are copied once), copies whose filling was
    // put off to bound the recursion, and the source's optional-content settings.
    struct SourceState {
        std::unordered_map<std::uint64_t, TQuillaObject*> Map;
        std::vector<std::pair<TQuillaObject*, TQuillaObject*>> Deferred;
        bool OcCaptured = false;
        std::vector<TQuillaRef> OcGroups, OcOn, OcOff;
        TQuillaObjectPtr OcOrder;  // the source's /Order, links still in source numbers
        int Number = 0;            // the source's place among the sources, from 1
        std::unordered_map<std::uint64_t, TQuillaDictionaryObject*> PageCopies;  // source page -> copy
        std::vector<TQuillaObject*> Created;  // objects made for it beside the copies
        std::unordered_map<std::string, std::string> DestRenames;  // its destination names taken already
    };
    // Where a copied page came from.
    struct PageOrigin {
        SourceState* Source = nullptr;
        int Index = 0;
    };

    void AddObject(TQuillaObjectPtr object);
    void IndexObject(TQuillaObject* object);
    // The stream holding a closed page's state block: one per distinct block, shared by every
    // page that gets it (a block left out with a deleted page is used again).
    TQuillaStreamObject* StateBlockStream(const std::string& block);
    bool IsStateBlock(TQuillaRef ref) const { return stateBlockRefs_.count(ref.Key()) > 0; }
    void LoadFromBuffer(std::shared_ptr<const std::string> buffer);
    void FlattenPageTree();
    void RefreshInfo();
    void ClosePageIfOpen();
    SourceState& StateFor(TQuilla& source);
    TQuillaObjectPtr CopyValue(TQuilla& source, SourceState& state, TQuillaObject* x, int depth);
    bool FillCopy(TQuilla& source, SourceState& state, TQuillaObject* from, TQuillaObject* to, int depth);
    void FinishDeferred(TQuilla& source, SourceState& state);
    void CaptureOptionalContent(TQuilla& source, SourceState& state);
    void BuildOptionalContent();
    bool IsPageDictionary(const TQuilla& source, const TQuillaObject* o) const;
    // Page targets: a link to a source page is held as a placeholder until the document is
    // finished, then leads to that page's copy, or its destination goes when there is none.
    TQuillaObjectPtr PageTargetLink(SourceState& state, TQuillaRef sourcePage);
    void SettlePageTargets();
    bool SettleValue(TQuillaObject* x);
    bool IsUnsettledTarget(const TQuillaObject* x) const;
    // What a merge carries besides pages, one file each.
    TQuillaCarried& Carried();
    void ImportOutline(TQuilla& source, SourceState& state, const std::string& name);
    void BuildOutlines();
    void ImportNamedDestinations(TQuilla& source, SourceState& state);
    void BuildNamedDestinations();
    void ImportPageLabels(TQuilla& source, SourceState& state);
    void BuildPageLabels();
    void ImportForm(TQuilla& source, SourceState& state);
    void BuildForm();
    void ImportCatalogEntries(TQuilla& source, SourceState& state);
    void BuildCarried();
    std::unordered_set<const TQuillaObject*> ReachableFromPagesExcept(int index) const;
    void MarkDeletedExcept(TQuillaObject* object, bool deep, const std::unordered_set<const TQuillaObject*>& keep);

    std::vector<TQuillaObjectPtr> objects_;
    std::unordered_map<std::uint64_t, TQuillaObject*> index_;  // number/generation -> first object
    std::int32_t nextObjectNumber_ = 0;

    bool isLoadedDocument_ = false;
    bool isEncrypted_ = false;
    bool begun_ = false;
    TQuillaRef rootReference_;
    TQuillaRef infoReference_;
    TQuillaDictionaryObject* catalog_ = nullptr;
    TQuillaDictionaryObject* info_ = nullptr;
    TQuillaDictionaryObject* pagesRoot_ = nullptr;
    bool hasRootMediaBox_ = false;
    double rootMediaBox_[4] = {0, 0, 595, 842};

    std::vector<TQuillaPageEntry> pageTable_;
    std::unordered_set<const TQuillaObject*> pageSet_;  // the page dictionaries of a loaded file
    int currentPageIndex_ = -1;
    std::unique_ptr<TQuillaPage> openPage_;
    std::unordered_map<std::string, TQuillaStreamObject*> stateBlocks_;
    std::unordered_set<std::uint64_t> stateBlockRefs_;

    std::uint64_t serial_;  // tells source documents apart even when one is freed and another made
    std::unordered_map<std::uint64_t, std::unique_ptr<SourceState>> sources_;
    std::vector<SourceState*> sourceOrder_;
    std::unordered_map<const TQuillaObject*, PageOrigin> pageOrigins_;
    std::vector<std::pair<SourceState*, std::uint64_t>> pageTargets_;  // placeholder k: -(k + 1)
    std::unordered_set<const TQuillaObject*> failedTargets_;  // indirect destinations that went
    std::unique_ptr<TQuillaCarried> carried_;
};

// Convenience for callers: every page of source copied into dest at destIndex, destIndex + 1,
// and so on. progress is called before each page with (page number from 1, page count).
// Returns the destination index after the last page copied.
int ImportAllPages(TQuilla& dest, TQuilla& source, int destIndex,
                   const std::function<void(int, int)>& progress = {});

} // namespace quilla
