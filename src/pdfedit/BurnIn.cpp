#include "BurnIn.h"

#include "Brevane.h"
#include "ObjectStore.h"
#include "PageTree.h"
#include "Painter.h"
#include "PdfDocument.h"

namespace pdfedit {

TPDFStream* TBurnIn::clipStream(const std::string& text)
{
    TPDFStream*& s = clips_[text];
    if (!s) {
        TPDFStream* made = doc_->Pool().NewStream(text, false);
        if (!doc_->AddIndirectObject(made, true))
            return nullptr;
        s = made;
    }
    return s;
}

bool TBurnIn::BurnCurrentPage(const std::vector<TUserRect>& patches)
{
    TPDFPageTree& tree = doc_->PageTree();
    TPDFDictionary* page = tree.CurrentPage();
    if (!page)
        return false;
    TPDFPainter painter(*doc_);
    if (!painter.IsolatePageContent())
        return false;
    TPDFArray* contents = page->GetArray("Contents");
    if (!contents || contents->Count() < 2)
        return false;
    // /Contents is [isolation "q", the page's own streams..., the engine stream]: the clip goes
    // right after the "q", so the engine's leading "Q" ends it before the patches are drawn.
    const TPageGeometry g = PageGeometryOf(page);
    const TUserRect media{g.mediaBox[0], g.mediaBox[1], g.mediaBox[2], g.mediaBox[3]};
    TPDFStream* clip = clipStream(ClipOperators(SubtractRects(media, patches)));
    if (!clip)
        return false;
    std::vector<TPDFObject*> items;
    items.reserve(contents->Count() + 1);
    items.push_back(contents->Item(0));
    items.push_back(doc_->Pool().NewReference(clip->objNumber, clip->objGeneration));
    items.insert(items.end(), contents->Items().begin() + 1, contents->Items().end());
    page->Set("Contents", doc_->Pool().NewArray(items));
    return true;
}

} // namespace pdfedit
