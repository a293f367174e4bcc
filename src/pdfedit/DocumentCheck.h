#pragma once
// The check a document passes before the page renderer may see it. The renderer is not
// hardened against hostile structure: it can loop forever on a page tree with a cycle or a very
// deep chain of nodes, walk 2^30 pages of a tree whose nodes are listed twice, and inflate a
// tiny stream to gigabytes. The check loads the bytes with this engine and
//   - walks the page tree as the engine does (visited nodes, a depth bound) and compares every
//     node's /Count with the pages found below it;
//   - measures what each stream decodes to (content, forms, fonts, object streams, ...) against
//     a budget, metadata against a smaller one, and sizes images from their dimensions without
//     decoding them.
// A sound document is passed on as it is. A document whose page tree is not sound is passed on
// as a repaired copy written by the engine (one flat /Pages node listing the pages found, each
// page carrying its inherited attributes itself), which is also how oversized metadata is
// dropped. A stream or image past its budget, or bytes the engine cannot open, refuse the
// document with the cause.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdfedit {

class TPDFDictionary;
class TPDFDocument;

struct DocumentCheckLimits {
    // Decoded size of one stream, and of all content streams of one page together.
    std::size_t streamBudget = std::size_t(256) << 20;
    // Decoded size of an XMP metadata stream; a larger one is dropped from the repaired copy.
    std::size_t metadataBudget = std::size_t(16) << 20;
    // Bytes one image needs once decoded (width × height × components × bits, or 4 bytes per
    // pixel as the renderer holds it, whichever is larger).
    std::size_t imageBudget = std::size_t(512) << 20;
    // Page trees deeper than this are flattened (real trees are a few levels deep).
    int maxCleanDepth = 32;
};

enum class CheckOutcome { coClean, coRepaired, coRefused };

enum class CheckCause {
    ccNone,
    ccNotPdf,            // the engine cannot read the bytes as a PDF
    ccPassword,          // encrypted, and the password given does not open it
    ccStreamTooLarge,    // a stream (or a page's content) decodes past the stream budget
    ccImageTooLarge,     // an image needs more than the image budget
    ccRepairFailed,      // the page tree needed a repair the engine could not write
};

struct DocumentCheckResult {
    CheckOutcome outcome = CheckOutcome::coRefused;
    CheckCause cause = CheckCause::ccNone;
    // For a refusal: the cause in words, naming the object ("object 12 decodes to more than
    // 256 MiB"). For a repair: what was repaired, one item per line.
    std::string detail;
    // The pages found in the page tree (leaves), never /Count alone.
    std::int32_t pageCount = 0;
    // coRepaired: the repaired document the renderer reads instead of the file's bytes.
    std::string repaired;
    // The signed signature fields found while the document was open for the check (see
    // SignatureFields.h), so a caller needs no second load to know it is signed.
    std::vector<std::string> signedFields;
};

// Never throws (an allocation failure refuses the document).
DocumentCheckResult CheckDocument(std::string_view bytes, std::string_view password = {},
                                  const DocumentCheckLimits& limits = {});

// What the check found for one page: ccNone when the page may be rendered, else the cause
// (ccStreamTooLarge, ccImageTooLarge) and the detail in the words of DocumentCheckResult.
struct PageCheckResult {
    CheckCause cause = CheckCause::ccNone;
    std::string detail;
};

// The same check in stages, so a long document can show its first page without measuring every
// stream first. Opening loads the bytes, checks (and repairs) the page tree as CheckDocument
// does, and measures what every page may lead the renderer to: the streams the document reaches
// without going through a page (the catalog's forms, names, outlines, metadata), the object and
// cross-reference streams, and page 1's streams. Each other page's streams (its content, its own
// or inherited resources, annotation appearances, and whatever those lead to, other pages aside)
// are measured by CheckPage, which the caller must pass before that page is rendered. A stream
// shared by several pages is measured once. Streams no page and no catalog entry reaches are not
// measured: the renderer never reads them.
class StagedDocumentCheck {
public:
    StagedDocumentCheck(std::string_view bytes, std::string_view password, const DocumentCheckLimits& limits = {});
    ~StagedDocumentCheck();
    StagedDocumentCheck(const StagedDocumentCheck&) = delete;
    StagedDocumentCheck& operator=(const StagedDocumentCheck&) = delete;

    // The outcome of opening, as CheckDocument reports it (a fault of page 1 refuses the
    // document). The caller may move `repaired` out.
    DocumentCheckResult& Opening();
    // Whether page `index` (0-based, in the order of the pages found) may be rendered. The first
    // call measures, later ones answer from memory. After a refused opening, and for an index
    // out of range, every page is refused. Never throws.
    const PageCheckResult& CheckPage(std::int32_t index);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The page-tree part of the check on a document open in the engine: when the tree is not sound,
// it is rebuilt in place as one flat /Pages node listing the pages found (so a file written
// from the document has a sound tree). Returns true when it repaired; `faults` receives what
// was wrong, one item per line.
bool RepairPageTree(TPDFDocument& doc, std::string* faults = nullptr);

// What a stream of this dictionary and raw data decodes to, counted without keeping more than
// the budget: a result above `limit` means "past the budget" (the exact figure is not known).
// Image codecs (DCT, JPX, JBIG2, CCITT) are not decoded: their input size is counted.
std::size_t MeasureDecodedSize(const TPDFDictionary& dict, std::string_view raw, std::size_t limit);

} // namespace pdfedit
