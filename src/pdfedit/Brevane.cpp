/*
 * Implements the engine facade: each call works on the selected DocumentEntry's TPDFDocument and
 * turns exceptions and failures into integer results. Handles come from HandleOf, which records
 * each (kind, object) pair once in registry_ and keeps liveHandles_ as the reverse index. Lookup,
 * FindDocument and SelectImage turn a handle back into an object, and MarkDead retires the slots
 * of a closing document so its old handles stop matching. Selection lives in selected_ and
 * selectedImage_, which Select keeps together. Page geometry is read from /MediaBox, /CropBox and
 * /Rotate inherited through /Parent, and MakeBlankDocument builds the one-page document that the
 * constructor and NewDocument start from.
 */
#include "Brevane.h"

#include "Clock.h"
#include "DocumentWriter.h"
#include "ImageXObject.h"
#include "InfoDict.h"
#include "ObjectStore.h"
#include "PageTree.h"
#include "Painter.h"
#include "PdfDocument.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <unordered_set>

namespace pdfedit {

const char* const kBrevaneProducer = "Brevane PDF Engine 16.12 (https://www.vadoriv.example)";

// Owns one open document and the images added to it. The entry's address is the object that a
// document handle's registry slot records, and selected_ always points at one of these.
struct TBrevane::DocumentEntry {
    std::unique_ptr<TPDFDocument> doc;
    TPDFImageList images;
    // The pictures added in this session by content: the same patch stamped on many pages is
    // one XObject that every page's resources refer to.
    TPDFImageCache imageCache;
};

namespace {

// A value is taken as a handle only when every bit of kHandleBase is set in it.
constexpr std::int32_t kHandleMask = 0x58000000;
// The low 27 bits carry the registry position: handle 0x58000003 gives position 3.
constexpr std::int32_t kPositionMask = 0x7FFFFFF;

// Reads a box array of four numbers (references resolved), normalised so that left <= right
// and bottom <= top. False when it is not an array of four numbers.
bool ReadBox(TPDFObject* obj, double box[4])
{
    TPDFArray* a = obj ? obj->AsArray() : nullptr;
    if (!a || a->Count() != 4)
        return false;
    double v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        TPDFObject* item = a->ItemResolved(i);
        TPDFNumeric* n = item ? item->AsNumeric() : nullptr;
        // A non-numeric item, or an infinite or NaN value, rejects the whole box, so the caller
        // keeps its default.
        if (!n || !std::isfinite(n->value))
            return false;
        v[i] = n->value;
    }
    // Corners given in either order give the same box: [612 792 0 0] becomes [0 0 612 792].
    box[0] = std::min(v[0], v[2]);
    box[1] = std::min(v[1], v[3]);
    box[2] = std::max(v[0], v[2]);
    box[3] = std::max(v[1], v[3]);
    return true;
}

// The value of an inheritable page attribute: the page's own, else the nearest ancestor's
// through /Parent (a loop in the chain ends the walk).
TPDFObject* Inherited(TPDFDictionary* page, std::string_view key)
{
    std::unordered_set<const TPDFDictionary*> seen;
    // seen.insert fails on a dictionary already visited, which ends the walk on a /Parent loop; a
    // node without /Parent ends it after its own look-up.
    for (TPDFDictionary* node = page; node && seen.insert(node).second; node = node->GetDictionary("Parent")) {
        if (TPDFObject* v = node->Get(key, true))
            return v;
    }
    return nullptr;
}

} // namespace

double TPageGeometry::DisplayWidth() const
{
    const double w = cropBox[2] - cropBox[0], h = cropBox[3] - cropBox[1];
    // Odd quarter turns show the page on its side: crop 0 0 612 792 with one turn gives width 792.
    return quarterTurns % 2 ? h : w;
}

double TPageGeometry::DisplayHeight() const
{
    const double w = cropBox[2] - cropBox[0], h = cropBox[3] - cropBox[1];
    return quarterTurns % 2 ? w : h;
}

TPageGeometry PageGeometryOf(TPDFDictionary* page)
{
    TPageGeometry g;
    // A null page gets the defaults, 612 x 792 with no rotation.
    if (!page)
        return g;
    double media[4];
    if (ReadBox(Inherited(page, "MediaBox"), media))
        std::copy(media, media + 4, g.mediaBox);
    double crop[4];
    // The CropBox starts as the MediaBox, so a missing, malformed or disjoint CropBox leaves the
    // whole MediaBox visible.
    std::copy(g.mediaBox, g.mediaBox + 4, g.cropBox);
    if (ReadBox(Inherited(page, "CropBox"), crop)) {
        // The CropBox is cut to the MediaBox: crop -10 -10 300 900 on media 0 0 612 792 gives 0 0
        // 300 792.
        const double l = std::max(crop[0], g.mediaBox[0]), b = std::max(crop[1], g.mediaBox[1]);
        const double r = std::min(crop[2], g.mediaBox[2]), t = std::min(crop[3], g.mediaBox[3]);
        // An intersection with no area keeps the MediaBox instead.
        if (r > l && t > b) {
            g.cropBox[0] = l;
            g.cropBox[1] = b;
            g.cropBox[2] = r;
            g.cropBox[3] = t;
        }
    }
    if (TPDFObject* rot = Inherited(page, "Rotate")) {
        if (TPDFNumeric* n = rot->AsNumeric()) {
            // Rotate counts whole quarter turns toward zero: 45 gives 0, 450 gives 5.
            const double q = std::trunc(n->value / 90.0);
            // The bound keeps the conversion to long long in range; a non-finite or huge value
            // leaves the rotation at 0.
            if (std::isfinite(q) && std::fabs(q) < 1e9) {
                int turns = static_cast<int>(static_cast<long long>(q) % 4);
                // C++ % keeps the sign of the left operand, so -90 gives -1 here, which becomes 3.
                if (turns < 0)
                    turns += 4;
                g.quarterTurns = turns;
            }
        }
    }
    return g;
}

TBrevane::TBrevane()
{
    // Document() dereferences selected_ without a check, so construction must end with one listed
    // and selected entry whatever happens.
    try {
        documents_.push_back(MakeBlankDocument());
    } catch (...) {
        // A blank document that cannot be made leaves an empty one, so the instance still
        // holds a selected document.
        auto entry = std::make_unique<DocumentEntry>();
        entry->doc = std::make_unique<TPDFDocument>(loadingMode_);
        documents_.push_back(std::move(entry));
    }
    // No handle is made for this first document here; SelectedDocument creates one when it is
    // first asked for.
    Select(documents_.back().get());
    SelectPage(1);
}

TBrevane::~TBrevane() = default;

TPDFDocument& TBrevane::Document()
{
    // Never null after construction: CloseDocument replaces the last document before removing it.
    return *selected_->doc;
}

std::unique_ptr<TBrevane::DocumentEntry> TBrevane::MakeBlankDocument()
{
    auto entry = std::make_unique<DocumentEntry>();
    entry->doc = std::make_unique<TPDFDocument>(loadingMode_);
    TPDFDocument& doc = *entry->doc;
    // A blank file starts at version 1.4; AddImageStream raises it to 1.5 for 16-bit images.
    doc.version = "1.4";
    TPDFStructure& pool = doc.Pool();
    if (!doc.Trailer())
        doc.SetTrailer(pool.NewDictionary());

    // The Pages root is added before its page because the page's /Parent needs the root's object
    // number, and /Kids is filled in only once the page's number exists.
    TPDFDictionary* root = pool.NewDictionary();
    root->Set("Type", pool.SharedName("Pages"));
    root->Set("Count", pool.NewNumber(1));
    const TPDFIndObj* rootEntry = doc.AddIndirectObject(root, true);

    TPDFDictionary* page = pool.NewDictionary();
    page->Set("Type", pool.SharedName("Page"));
    page->Set("Parent", pool.NewReference(rootEntry->number, rootEntry->generation));
    page->Set("MediaBox", pool.NewIntArray({0, 0, 612, 792}));
    page->Set("CropBox", pool.NewIntArray({0, 0, 612, 792}));
    TPDFDictionary* resources = pool.NewDictionary();
    resources->Set("ProcSet", pool.NewArray({pool.SharedName("PDF"), pool.SharedName("Text"),
                                             pool.SharedName("ImageB"), pool.SharedName("ImageC"),
                                             pool.SharedName("ImageI")}));
    page->Set("Resources", resources);
    const TPDFIndObj* pageEntry = doc.AddIndirectObject(page, true);
    root->Set("Kids", pool.NewArray({pool.NewReference(pageEntry->number, pageEntry->generation)}));

    TPDFDictionary* catalog = pool.NewDictionary();
    catalog->Set("Type", pool.SharedName("Catalog"));
    catalog->Set("Pages", pool.NewReference(rootEntry->number, rootEntry->generation));
    const TPDFIndObj* catalogEntry = doc.AddIndirectObject(catalog, true);

    TPDFDictionary* info = pool.NewDictionary();
    const TPDFIndObj* infoEntry = doc.AddIndirectObject(info, true);

    // /Root names the catalog and /Info names the empty information dictionary that the
    // SetInfoEntry calls below fill.
    TPDFDictionary* trailer = doc.Trailer();
    trailer->Set("Root", pool.NewReference(catalogEntry->number, catalogEntry->generation));
    trailer->Set("Info", pool.NewReference(infoEntry->number, infoEntry->generation));
    doc.SetNewIdentifier();

    // The page tree is attached before a page is selected in it, and one timestamp is used so
    // /CreationDate and /ModDate agree.
    doc.AttachPageTree(catalog, root);
    const std::string now = pdfDateNow();
    SetInfoEntry(doc, "Producer", kBrevaneProducer);
    SetInfoEntry(doc, "Creator", kBrevaneProducer);
    SetInfoEntry(doc, "CreationDate", now);
    SetInfoEntry(doc, "ModDate", now);
    doc.PageTree().SelectTreePage(1);
    return entry;
}

std::int32_t TBrevane::HandleOf(HandleKind kind, const void* object)
{
    // try_emplace offers the position the new slot would take. When the pair is already live, its
    // existing position comes back and nothing is added, so one object of one kind has one handle
    // while it lives.
    const auto [it, added] = liveHandles_.try_emplace({kind, object}, registry_.size());
    if (added) {
        try {
            registry_.push_back({kind, object});
        } catch (...) {
            liveHandles_.erase(it);
            throw;
        }
    }
    // The handle is the base plus the position: the fourth slot, position 3, gives 0x58000003.
    return kHandleBase + static_cast<std::int32_t>(it->second);
}

const TBrevane::HandleSlot* TBrevane::Lookup(std::int32_t handle) const
{
    if ((handle & kHandleMask) != kHandleMask)
        return nullptr;
    const std::size_t pos = static_cast<std::size_t>(handle & kPositionMask);
    // A well-formed handle beyond the slots made so far names nothing.
    if (pos >= registry_.size())
        return nullptr;
    return &registry_[pos];
}

TBrevane::DocumentEntry* TBrevane::FindDocument(std::int32_t handle)
{
    const HandleSlot* slot = Lookup(handle);
    // Dead slots fail this kind test, and the scan of the list confirms the entry is still open
    // before its pointer is used.
    if (!slot || slot->kind != HandleKind::Document)
        return nullptr;
    for (auto& d : documents_)
        if (d.get() == slot->object)
            return d.get();
    return nullptr;
}

std::size_t TBrevane::IndexOf(const DocumentEntry* entry) const
{
    for (std::size_t i = 0; i < documents_.size(); ++i)
        if (documents_[i].get() == entry)
            return i;
    // documents_.size() means the entry is not listed.
    return documents_.size();
}

void TBrevane::Select(DocumentEntry* entry)
{
    selected_ = entry;
    // Changing the document also changes the selected image, since each image belongs to one
    // document's list.
    selectedImage_ = entry && !entry->images.empty() ? entry->images.front() : nullptr;
}

void TBrevane::MarkDead(const DocumentEntry& entry)
{
    // A handle of a closed document or of one of its images names nothing from now on; an object
    // made later at the same address gets a new handle.
    auto kill = [this](HandleKind kind, const void* object) {
        const auto it = liveHandles_.find({kind, object});
        if (it == liveHandles_.end())
            return;
        // The slot stays in registry_, so the positions of later slots, and with them their
        // handles, do not move.
        registry_[it->second].kind = HandleKind::Dead;
        liveHandles_.erase(it);
    };
    kill(HandleKind::Document, &entry);
    for (const auto& img : entry.images)
        kill(HandleKind::Image, img.get());
}

std::int32_t TBrevane::NewDocument()
{
    lastErrorCode_ = 0;
    try {
        std::unique_ptr<DocumentEntry> entry = MakeBlankDocument();
        DocumentEntry* raw = entry.get();
        documents_.push_back(std::move(entry));
        Select(raw);
        SelectPage(1);
        return HandleOf(HandleKind::Document, raw);
    } catch (...) {
        return 0;
    }
}

std::int32_t TBrevane::SelectedDocument()
{
    return HandleOf(HandleKind::Document, selected_);
}

std::int32_t TBrevane::SelectDocument(std::int32_t handle)
{
    DocumentEntry* entry = FindDocument(handle);
    if (!entry)
        return 0;
    Select(entry);
    return 1;
}

std::int32_t TBrevane::CloseDocument(std::int32_t handle)
{
    lastErrorCode_ = 0;
    DocumentEntry* entry = FindDocument(handle);
    if (!entry)
        return 0;
    // Replacing the only document first means the list never becomes empty. NewDocument also
    // selects the replacement, so in that case the branch below is skipped.
    if (documents_.size() == 1 && NewDocument() == 0)
        return 0;
    if (selected_ == entry) {
        const std::size_t i = IndexOf(entry);
        // The entry before takes the selection. When the closed entry is first, index 1 exists
        // because the list holds at least two entries here.
        Select(documents_[i > 0 ? i - 1 : 1].get());
    }
    MarkDead(*entry);
    // The index is looked up again here, and erasing the unique_ptr destroys the document together
    // with its images.
    documents_.erase(documents_.begin() + static_cast<std::ptrdiff_t>(IndexOf(entry)));
    return 1;
}

std::int32_t TBrevane::OpenFromStream(std::istream& stream, const std::string& password)
{
    lastErrorCode_ = 0;
    try {
        // Flags left from earlier use are cleared so that the seeks below can work.
        stream.clear();
        std::string bytes;
        stream.seekg(0, std::ios::end);
        const std::streamoff size = stream.tellg();
        stream.seekg(0, std::ios::beg);
        // tellg gives -1 on a stream that cannot seek. That case, and size 0, take the second
        // path, which reads to the end through the stream buffer.
        if (size > 0 && stream) {
            bytes.resize(static_cast<std::size_t>(size));
            stream.read(bytes.data(), size);
            // A shorter read trims the buffer to the bytes actually received.
            bytes.resize(static_cast<std::size_t>(stream.gcount()));
        } else {
            stream.clear();
            stream.seekg(0, std::ios::beg);
            bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        }
        return OpenFromData(std::move(bytes), password);
    } catch (...) {
        lastErrorCode_ = kErrorUnreadable;
        return 0;
    }
}

std::int32_t TBrevane::OpenFromData(std::string bytes, const std::string& password)
{
    lastErrorCode_ = 0;
    try {
        auto entry = std::make_unique<DocumentEntry>();
        entry->doc = std::make_unique<TPDFDocument>(loadingMode_);
        // The entry is listed only when loading succeeds; on any other result it is destroyed when
        // this scope ends and the selection does not change.
        const std::uint8_t r = entry->doc->LoadFromData(std::move(bytes), password);
        if (r != lrOpened) {
            // Only the password result maps to 404; every other failure gives 401.
            lastErrorCode_ = r == lrNeedsPassword ? kErrorPassword : kErrorUnreadable;
            return 0;
        }
        DocumentEntry* raw = entry.get();
        documents_.push_back(std::move(entry));
        Select(raw);
        // No handle is returned here; SelectedDocument gives the new document's handle.
        return 1;
    } catch (...) {
        lastErrorCode_ = kErrorUnreadable;
        return 0;
    }
}

std::int32_t TBrevane::SetDrawingOrigin(std::int32_t origin)
{
    // Values outside 0..3, such as 5 or -1, fall back to 0.
    Document().drawingOrigin = origin < 0 || origin > 3 ? 0 : origin;
    return 1;
}

std::int32_t TBrevane::SelectPage(std::int32_t page)
{
    try {
        TPDFPageTree& tree = Document().PageTree();
        // Checked first so the tree is never asked for a page it does not have.
        if (page < 1 || page > tree.CountPages())
            return 0;
        // Success also requires the tree to report the requested page as current afterwards.
        return tree.SelectTreePage(page) && tree.CurrentPageNumber() == page ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

std::int32_t TBrevane::DocumentPageCount()
{
    try {
        return Document().PageTree().CountPages();
    } catch (...) {
        return 0;
    }
}

std::int32_t TBrevane::AddImageStream(const std::string& bytes, std::int32_t option)
{
    try {
        TPDFDocument& doc = Document();
        // The image goes into the selected document's list and cache. A cache hit returns the
        // earlier image, and HandleOf then gives back that image's existing handle.
        TPDFImage* image = AddImage(doc, selected_->images, bytes, option, &selected_->imageCache);
        if (!image)
            return 0;
        // 16-bit samples need at least version 1.5: a 1.4 blank document is raised to 1.5, and a
        // higher version stays as it is.
        if (image->has16BitSamples && doc.version < "1.5")
            doc.version = "1.5";
        selectedImage_ = image;
        return HandleOf(HandleKind::Image, image);
    } catch (...) {
        return 0;
    }
}

std::int32_t TBrevane::SelectImage(std::int32_t handle)
{
    const HandleSlot* slot = Lookup(handle);
    if (!slot || slot->kind != HandleKind::Image)
        return 0;
    // The image must also belong to the selected document, so a live handle of another document's
    // image is refused.
    TPDFImage* image = selected_->images.Find(slot->object);
    if (!image)
        return 0;
    selectedImage_ = image;
    return 1;
}

std::int32_t TBrevane::DrawSelectedImage(double left, double top, double width, double height)
{
    if (!selectedImage_)
        return 0;
    try {
        TPDFDocument& doc = Document();
        TPDFPageTree& tree = doc.PageTree();
        if (!tree.CurrentPage())
            return 0;
        // The image is attached to the current page before the painter draws it.
        AddImageToPage(doc, *selectedImage_);
        // A zero scale counts as 1 so the size division below cannot divide by zero; with scale 2,
        // a width of 100 becomes 50 PDF units.
        const double scale = doc.scale != 0 ? doc.scale : 1.0;
        const int origin = doc.drawingOrigin;
        const double x = ConvertX(origin, scale, tree.PageWidth(), left);
        const double y = ConvertY(origin, scale, tree.PageHeight(), top);
        TPDFPainter painter(doc);
        painter.DrawImage(*selectedImage_, x, y, width / scale, height / scale);
        return 1;
    } catch (...) {
        return 0;
    }
}

std::int32_t TBrevane::DeletePageRange(std::int32_t first, std::int32_t count)
{
    try {
        return Document().DeletePageRange(first, count);
    } catch (...) {
        return 0;
    }
}

std::int32_t TBrevane::DeletePages(const std::vector<std::int32_t>& pages)
{
    try {
        return Document().DeletePages(pages);
    } catch (...) {
        return 0;
    }
}

std::int32_t TBrevane::SaveDocumentToFile(const std::string& path)
{
    lastErrorCode_ = 0;
    try {
        TPDFDocument& doc = Document();
        // ModDate is refreshed before writing, so it changes even when the write then fails.
        SetInfoEntry(doc, "ModDate", pdfDateNow());
        return SaveToFile(doc, path) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

std::int32_t TBrevane::SelectedPageGeometry(TPageGeometry& geometry)
{
    try {
        TPDFDictionary* page = Document().PageTree().CurrentPage();
        // geometry is left untouched on every 0 result.
        if (!page)
            return 0;
        geometry = PageGeometryOf(page);
        return 1;
    } catch (...) {
        return 0;
    }
}

} // namespace pdfedit
