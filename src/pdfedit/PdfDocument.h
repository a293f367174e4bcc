#pragma once
// TPDFDocument: one PDF document of the editing engine. It extends the object store (source
// bytes, pool, trailer, object list) with the open sequence (header and version, the
// cross-reference information, the standard security handler, catalog and page tree root,
// linearization, XMP metadata), the security state used to decrypt objects on load and to
// encrypt them again on save, the page tree and the settings the drawing and saving code read.
#include "ObjectStore.h"
#include "SecurityHandler.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pdfedit {

class TPDFPageTree;
class TPDFXMPPacket;

// Results of LoadFromData.
enum : std::uint8_t {
    lrOpened = 0,          // the document is open
    lrNeedsPassword = 1,   // encrypted, and no password fits (or the handler is not recognised)
    lrNotPdf = 2,          // the bytes cannot be read as a PDF
};

// Security state as other parts of the engine query it.
enum : int {
    ssNotEncrypted = 0,
    ssRecognised = 1,      // encrypted with the standard handler we understand
    ssUnrecognised = 2,    // encrypted with a handler we do not understand
};

class TPDFDocument : public TPDFObjectStore {
public:
    explicit TPDFDocument(int loadingMode = 2);
    ~TPDFDocument() override;

    // --- opening ---
    // Reads the whole stream from position 0 and opens it with the password (empty
    // password first). On 1 and 2 the document is reset to empty. Never throws.
    std::uint8_t LoadFromData(std::istream& stream, std::string_view password);
    std::uint8_t LoadFromData(std::string bytes, std::string_view password);
    // Empty pool, empty object list, no trailer, empty page tree and XMP packet, no security,
    // version "1.4".
    void Reset();

    int LoadingMode() const { return loadingMode_; }

    // --- header ---
    // The version text of the header ("1.4" for a new document), written back on save.
    std::string version = "1.4";

    // --- catalog and pages ---
    TPDFDictionary* Catalog() const { return catalog_; }
    TPDFDictionary* PagesRoot() const { return pagesRoot_; }
    // Builds the page tree on a root dictionary (blank documents; the open sequence does
    // it itself) and selects page 1. The catalog is remembered for the outline clean-up.
    void AttachPageTree(TPDFDictionary* catalog, TPDFDictionary* pagesRoot);
    TPDFPageTree& PageTree() { return *pageTree_; }
    const TPDFPageTree& PageTree() const { return *pageTree_; }

    // Deletes count pages from first as the facade does it: range checks and cuts, the last
    // page always kept, resources and content of the deleted pages cleaned, outline items
    // that point at them unlinked, /Outlines created or corrected, page 1 selected. Returns
    // the new page count, or 0 when nothing was deleted or the count does not add up.
    std::int32_t DeletePageRange(std::int32_t first, std::int32_t count);
    // The same for a set of page numbers (any order; repeats and numbers of no page are
    // ignored; when every page is named the last one stays), in one pass whatever their
    // number. Returns the new page count, or 0 as above.
    std::int32_t DeletePages(const std::vector<std::int32_t>& pages);

    // Numbers of the objects a save leaves out: those the deleted pages led to that nothing
    // alive reaches any more without passing through a deleted page (a link or named
    // destination into a deleted page is left dangling, which readers take as null, as it is
    // when other tools extract pages). Objects unreachable before any deletion are kept.
    std::unordered_set<std::int32_t> ObjectsLeftOut();

    // --- linearization ---
    bool linearized = false;
    // The numbers of the source's linearization parameter dictionary (emptied on load) and of
    // its hint stream when found; empty for a source that is not linearized.
    const std::vector<std::int32_t>& LinearizationObjects() const { return linearizationObjects_; }

    // --- XMP ---
    TPDFXMPPacket& Xmp() { return *xmp_; }

    // --- security ---
    int SecurityState() const;
    bool IsEncrypted() const { return encrypted_; }
    // Object number of the /Encrypt dictionary (0 when it is direct in the trailer).
    std::int32_t EncryptObjectNumber() const { return encryptObjectNumber_; }
    const StandardSecurityHandler& Security() const { return security_; }
    // True when a recognised handler accepted a password: objects are decrypted on load and
    // must be encrypted on save.
    bool CryptsObjects() const { return encrypted_ && security_.recognised() && security_.accepted(); }
    // Whether the object of an entry takes part in encryption (false for the /Encrypt
    // dictionary itself and when CryptsObjects() is false).
    bool CryptsEntry(const TPDFIndObj& entry) const;
    // Encrypts (encrypt = true) or decrypts every string and stream datum inside obj in
    // place, with the keys of object number/generation. Cross-reference streams are never
    // touched, nor, with /EncryptMetadata false, the data of /Metadata streams. AES
    // encryption draws its initialisation vectors from ivSource (crypto::randomBytes
    // when empty). Changed flags are left as they were.
    using IvSource = std::function<std::string()>;
    void CryptObject(TPDFObject* obj, std::int32_t number, std::int32_t generation, bool encrypt,
                     const IvSource& ivSource = {}) const;

    // --- settings and counters read by drawing and saving ---
    std::int32_t drawingOrigin = 0;
    double scale = 1.0;
    std::int32_t imageCompression = 0;
    std::int32_t imageCounter = 0;

    // Sets the trailer's /ID to [<d> <d>] with d the MD5 of a text of the current date and
    // time (engine clock), written in hexadecimal form.
    void SetNewIdentifier();

protected:
    void DecryptEntry(TPDFIndObj& entry) override;

private:
    std::uint8_t Open(std::string_view password);
    bool ReadHeader();
    std::uint8_t SetUpSecurity(std::string_view password);
    void RemoveEncryption();
    bool FindCatalogAndRoot();
    void ReadLinearization();
    void LoadXmp();
    void ResetSecurity();
    void CleanOutlines(const std::vector<std::pair<std::int32_t, std::int32_t>>& deletedPages);
    std::int32_t FinishDeletion(std::int32_t total, std::int32_t count,
                                const std::vector<std::pair<std::int32_t, std::int32_t>>& deleted);

    int loadingMode_;
    TPDFDictionary* catalog_ = nullptr;
    TPDFDictionary* pagesRoot_ = nullptr;
    std::unique_ptr<TPDFPageTree> pageTree_;
    std::unique_ptr<TPDFXMPPacket> xmp_;
    std::unordered_set<std::int32_t> deletedPagesObjects_;  // what deleted pages led to, and the
                                                             // destinations into them removed
    std::unordered_set<std::int32_t> deletedPageNumbers_;   // the deleted page objects
    std::vector<std::int32_t> linearizationObjects_;

    bool encrypted_ = false;
    bool securityReady_ = false;      // keys known: loaded objects can be decrypted
    std::int32_t encryptObjectNumber_ = 0;
    StandardSecurityHandler security_;
};

} // namespace pdfedit
