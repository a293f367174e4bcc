#pragma once
// TPDFObjectStore: the source bytes of one PDF file, its pool, its trailer and its list of
// indirect objects (TPDFIndObj), with the number index, cross-reference reading (and repair
// by scanning) and lazy loading of each object on first use.
//
// TPDFDocument derives from it and adds the header/version, security, page tree and XMP.
// The store owns its TPDFIndObj entries; the pool owns every object.
#include "PdfStructure.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <vector>

namespace pdfedit {

class TPDFObjectStore;
struct RawObjectHeader;

// One indirect object of the document.
class TPDFIndObj {
public:
    TPDFObjectStore* owner = nullptr;
    int32_t number = 0;
    int32_t generation = 0;
    bool loaded = false;             // object holds the parsed value (or a stand-in null)
    TPDFObject* object = nullptr;    // none before loading; held (not owned) by this entry
    int64_t sourceOffset = 0;        // 0 or less: no source
    int64_t sourceLength = 0;
    bool decrypted = false;          // the decrypt hook has dealt with the object
    bool compressed = false;         // lies in an object stream
    int32_t objStmNumber = 0;
    int32_t objStmIndex = 0;
    bool missing = false;            // could not be found; a null stands in
    int loadingMode = 2;
    bool loading = false;            // being loaded now (guards /Length and object-stream cycles)
};

// A decoded object stream, cached on its TPDFStream.
class TPDFObjectStream {
public:
    std::string data;                           // decoded data
    std::vector<std::pair<int64_t, int64_t>> header;   // (object number, offset) pairs
    int64_t first = 0;
    int64_t n = 0;
};

// One cross-reference entry while reading.
struct TPDFXRefEntry {
    int32_t number = 0;
    int32_t generation = 0;
    int64_t offset = 0;
    bool inUse = false;
    int32_t objStmNumber = 0;
    int32_t objStmIndex = 0;
    bool compressed = false;
};

class TPDFObjectStore {
public:
    TPDFObjectStore();
    virtual ~TPDFObjectStore();
    TPDFObjectStore(const TPDFObjectStore&) = delete;
    TPDFObjectStore& operator=(const TPDFObjectStore&) = delete;

    // --- source ---
    // Takes the complete file. Resets everything (list, trailer, pool).
    void SetSource(std::string bytes);
    const std::string& Source() const { return *source_; }

    TPDFStructure& Pool() { return pool_; }
    TPDFDictionary* Trailer() const { return trailer_; }
    void SetTrailer(TPDFDictionary* t) { trailer_ = t; }

    // --- cross-reference information ---
    // Finds and reads every section (newest first, following /Prev and /XRefStm), applies the
    // repairs, falls back to the rebuild by scanning, and builds the object list and number
    // index. True when a trailer and a usable table were found. Starts from a clean table
    // each time (the set of entered numbers is cleared).
    bool ReadCrossReferences();
    bool WasRebuilt() const { return rebuilt_; }
    // After a rebuild of an encrypted file: object streams could not be read before the keys
    // were known; their members are listed now.
    void IndexObjectStreamsOnceDecrypted();
    int64_t NewestSectionOffset() const { return newestXref_; }
    // Recoverable damage found while reading, one line each (offset and what was repaired).
    const std::vector<std::string>& Warnings() const { return warnings_; }
    // Records a repair made after reading (the page tree's); a line already recorded is not
    // repeated (the tree may be built again on the same objects).
    void AddWarning(const std::string& line);

    // --- object list ---
    // In list order: the source's objects sorted by offset (compressed ones first, offset 0),
    // then objects added with AddIndirectObject.
    const std::vector<TPDFIndObj*>& Objects() const { return list_; }
    size_t ObjectListCount() const { return list_.size(); }
    // Binary search of the number index; nullptr when absent. Does not load.
    TPDFIndObj* FindIndirect(int32_t number) const;
    // Loads (and passes through the decrypt hook) the entry's object; nullptr when there is
    // no entry. An entry that cannot be found in the file gives a TPDFNull (missing set).
    TPDFObject* LookupIndirect(int32_t number);
    // Makes sure entry is loaded and has been through the decrypt hook; returns its object.
    TPDFObject* LoadEntry(TPDFIndObj& entry);
    // Makes obj a new indirect object: number = highest in the list + 1, generation 0;
    // /Size of the trailer becomes number + 1 (a trailer is created when there is none).
    // The index stays current either way (the new number is the highest), so rebuildIndex
    // only exists for symmetry with RemoveIndirectObject.
    TPDFIndObj* AddIndirectObject(TPDFObject* obj, bool rebuildIndex = true);
    // Unlinks the entry from the list and destroys it (its object is released). Without
    // rebuildIndex the index is left empty until RebuildIndex.
    void RemoveIndirectObject(TPDFIndObj* entry, bool rebuildIndex = true);
    // Sorts the numbers of the list (ascending) with their positions.
    void RebuildIndex();
    int32_t HighestListNumber() const;
    // Releases every object, clears list, index and trailer, empties the pool.
    void ResetObjects();

    // --- reading callbacks (used by TPDFXRefReader and the rebuild) ---
    void EntryFound(const TPDFXRefEntry& e);
    void TrailerFound(TPDFDictionary* trailer);
    void SectionStarted(int64_t offset);
    void SectionFailed(int64_t offset);

protected:
    // Called once per loaded entry before its object is handed out (the security handler
    // decrypts here). Must set entry.decrypted when done; the default just sets it.
    // Members of object streams reach this hook with decrypted already set; objects loaded
    // while ReadCrossReferences runs reach it only on their next lookup.
    virtual void DecryptEntry(TPDFIndObj& entry);

private:
    friend class TPDFXRefReader;
    void LoadFromSource(TPDFIndObj& entry);
    void LoadFromObjectStream(TPDFIndObj& entry);
    // Parses the object whose body starts at body (after "obj"), with its stream data.
    void ParseEntryAt(TPDFIndObj& entry, size_t body);
    // An object not found where the table says: looked for by its header anywhere in the
    // file (the last definition wins), as a rebuild by scanning would find it.
    bool LoadFromScan(TPDFIndObj& entry);
    // The newest scanned trailer with a usable /Root (keys it lacks taken from the others),
    // else a trailer made for the last catalog object of the file.
    void ChooseRebuiltTrailer(const std::vector<RawObjectHeader>& headers);
    // The last catalog object (/Type /Catalog with /Pages) of the list, or nullptr.
    TPDFIndObj* FindCatalogObject();
    // Whether the trailer's /Root is a dictionary or a reference to a listed object.
    bool RootUsable();
    // A trailer reference (/Root, /Info, /Encrypt) resolves by number alone; one whose
    // generation differs from the object it reaches (/Root 1 65536 R for object 1 0) is made
    // to name that object, so the written copy points where this reader went. Each correction
    // is recorded as a repair.
    void AlignTrailerReferences();
    // Numbers that references in the file use; new objects are numbered above them.
    void ComputeReferenceFloor();
    TPDFObject* ParseStreamAfterDictionary(TPDFDictionary* dict, size_t dictEnd, size_t& end);
    bool ReadSections();
    bool RebuildByScanning();
    void BuildObjectList();
    void ClearReadingState();
    void IndexObjectStreamMembers();
    void FillObjectStream(const TPDFStream& stream, TPDFObjectStream& os) const;

    // Positions of "stream", "endstream" and "endobj" in the source, found in one pass when a
    // damaged stream first needs them, so repairs never rescan the file per object.
    struct KeywordIndex {
        bool built = false;
        std::vector<size_t> stream, endstream, endobj;
    };
    const KeywordIndex& Keywords();
    static size_t NextKeyword(const std::vector<size_t>& positions, size_t from);

    TPDFStructure pool_;
    std::shared_ptr<const std::string> source_;
    size_t headerPos_ = 0;                                  // where "%PDF-" stands (offsets may count from it)
    bool scanBuilt_ = false;                                // scanned_ filled (once, on first need)
    std::unordered_map<int32_t, std::vector<int64_t>> scanned_;   // object headers by number, file order
    bool floorReady_ = false;
    int32_t referenceFloor_ = 0;                            // highest number a reference uses
    KeywordIndex keywords_;
    TPDFDictionary* trailer_ = nullptr;
    std::vector<TPDFIndObj*> list_;
    std::vector<std::pair<int32_t, uint32_t>> index_;     // (number, list position), sorted
    // Reading state
    std::vector<TPDFXRefEntry> entries_;
    std::vector<int64_t> sectionOffsets_;
    std::unordered_set<int32_t> entered_;                   // numbers already entered
    int32_t maxNumber_ = 0;                                 // highest number in the list
    int32_t highestSeen_ = 0;
    int64_t newestXref_ = -1;
    bool rebuilt_ = false;
    bool reading_ = false;                                 // inside ReadCrossReferences
    int loadDepth_ = 0;                                    // nesting of /Length and ObjStm loads
    std::vector<std::string> warnings_;
};

} // namespace pdfedit
