#pragma once
// TBrevane: the facade of the PDF editing engine, the one class the rest of the program uses.
//
// An instance holds a list of open documents, one of them selected, and the selected image.
// Every operation works on the selected document. Documents and images are named by integer
// handles: 0x58000000 + the object's position in the instance's handle registry (which never
// shrinks). Operations return integers, 0 meaning failure unless said otherwise; no exception
// ever leaves the facade. LastErrorCode() is 401 (not a readable PDF) or 404 (encrypted and no
// password fits) after a failed OpenFromStream, 0 after the operations that reset it.
//
// One instance is used by one thread.
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pdfedit {

class TPDFDocument;
class TPDFImage;
class TPDFDictionary;

// The geometry of a page as a viewer shows it. Boxes are [left, bottom, right, top] in PDF
// units with left <= right and bottom <= top.
struct TPageGeometry {
    double mediaBox[4] = {0, 0, 612, 792};  // inherited /MediaBox (612 x 792 when none)
    double cropBox[4] = {0, 0, 612, 792};   // inherited /CropBox cut to the MediaBox (the MediaBox when absent or empty)
    int quarterTurns = 0;                   // inherited /Rotate: (Rotate / 90 truncated) mod 4, 0..3 clockwise
    // Size of the visible box in the displayed orientation (width and height swapped for odd quarter turns).
    double DisplayWidth() const;
    double DisplayHeight() const;
};

class TBrevane {
public:
    static constexpr std::int32_t kHandleBase = 0x58000000;
    static constexpr std::int32_t kErrorUnreadable = 401;
    static constexpr std::int32_t kErrorPassword = 404;

    // Creates a blank document (one 612 x 792 page), lists and selects it, selects page 1.
    TBrevane();
    ~TBrevane();
    TBrevane(const TBrevane&) = delete;
    TBrevane& operator=(const TBrevane&) = delete;

    // A new blank document, listed and selected, page 1 selected. Its handle, or 0.
    std::int32_t NewDocument();
    // Handle of the selected document.
    std::int32_t SelectedDocument();
    // Selects a listed document; its first image (or none) becomes the selected image. 1, else 0.
    std::int32_t SelectDocument(std::int32_t handle);
    // Closes a listed document (the only one is first replaced by a new blank document; a
    // selected one passes the selection to the document before it, or to the second when it
    // is the first). 1 when closed, 0 for a handle that names no listed document.
    std::int32_t CloseDocument(std::int32_t handle);

    // Reads the whole stream from position 0 and opens it with the password (the empty
    // password is tried first). 1: opened, listed and selected. 0: LastErrorCode is 404
    // (encrypted, no password fits) or 401 (not a readable PDF); the selection stays.
    std::int32_t OpenFromStream(std::istream& stream, const std::string& password);
    // The same for bytes in memory.
    std::int32_t OpenFromData(std::string bytes, const std::string& password);

    // 0 bottom left (PDF's own), 1 top left, 2 top right, 3 bottom right; anything else is 0.
    // Always 1.
    std::int32_t SetDrawingOrigin(std::int32_t origin);
    // Makes page `page` (1-based) current. 1 when it is now current, 0 when out of range.
    std::int32_t SelectPage(std::int32_t page);
    // Number of pages of the selected document.
    std::int32_t DocumentPageCount();

    // Adds an image (BMP or JPEG bytes) to the selected document as an image XObject; it
    // becomes the selected image. Its handle, or 0 when the data is not a usable image.
    // `option` 0 is what the program passes. A picture whose pixels, format and compression
    // setting equal one added to this document before reuses that image's XObject (usually
    // the same handle), so a patch stamped on every page is stored once.
    std::int32_t AddImageStream(const std::string& bytes, std::int32_t option);
    // Selects an image of the selected document. 1, else 0.
    std::int32_t SelectImage(std::int32_t handle);
    // Draws the selected image on the current page at (left, top) with the given size, in
    // the document's units measured from the drawing origin. 1, or 0 without a selected image.
    std::int32_t DrawSelectedImage(double left, double top, double width, double height);

    // Deletes `count` pages from `first` (1-based; ranges past the end are cut, the last page
    // always remains). The new page count, or 0.
    std::int32_t DeletePageRange(std::int32_t first, std::int32_t count);
    // Deletes a set of pages (1-based, any order) in one pass, with the same rules; the same
    // result as deleting them one by one. The new page count, or 0.
    std::int32_t DeletePages(const std::vector<std::int32_t>& pages);

    // Sets /ModDate, then writes the selected document as a complete file at `path` (UTF-8).
    // 1 written, 0 not (a partial file may remain).
    std::int32_t SaveDocumentToFile(const std::string& path);

    // Geometry of the selected page of the selected document (inherited boxes and rotation).
    // 1, or 0 when there is no selected page.
    std::int32_t SelectedPageGeometry(TPageGeometry& geometry);

    std::int32_t LastErrorCode() const { return lastErrorCode_; }

    // The selected document (for callers that need the engine below the facade, and tests).
    TPDFDocument& Document();

private:
    struct DocumentEntry;
    enum class HandleKind { Document, Image, Dead };
    struct HandleSlot {
        HandleKind kind;
        const void* object;
    };
    // The live (not dead) slot of an object of a kind, found in one look-up.
    struct HandleKey {
        HandleKind kind;
        const void* object;
        bool operator==(const HandleKey&) const = default;
    };
    struct HandleKeyHash {
        std::size_t operator()(const HandleKey& k) const
        {
            return std::hash<const void*>{}(k.object) ^ static_cast<std::size_t>(k.kind);
        }
    };

    std::int32_t HandleOf(HandleKind kind, const void* object);
    const HandleSlot* Lookup(std::int32_t handle) const;
    DocumentEntry* FindDocument(std::int32_t handle);
    std::size_t IndexOf(const DocumentEntry* entry) const;
    void Select(DocumentEntry* entry);
    std::unique_ptr<DocumentEntry> MakeBlankDocument();
    void MarkDead(const DocumentEntry& entry);

    std::vector<std::unique_ptr<DocumentEntry>> documents_;
    std::vector<HandleSlot> registry_;
    std::unordered_map<HandleKey, std::size_t, HandleKeyHash> liveHandles_;  // position in registry_
    DocumentEntry* selected_ = nullptr;
    TPDFImage* selectedImage_ = nullptr;
    std::int32_t lastErrorCode_ = 0;
    int loadingMode_ = 2;
};

// The engine's identification text written as /Producer and /Creator of blank documents.
extern const char* const kBrevaneProducer;

// Geometry of a page dictionary (boxes and /Rotate inherited through /Parent).
TPageGeometry PageGeometryOf(TPDFDictionary* page);

} // namespace pdfedit
