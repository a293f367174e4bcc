#include "PlainPageCache.h"

#include "PageComposer.h"
#include "PageRendering.h"

namespace cli {

PlainPageCache::PlainPageCache(PdfRenderer::FPDF_DOCUMENT document, int ppi, long long budgetBytes)
    : document_(document), ppi_(ppi), budget_(budgetBytes) {}

std::shared_ptr<const imaging::Bitmap> PlainPageCache::Page(int index) {
    if (const auto found = pages_.find(index); found != pages_.end()) return found->second;
    std::shared_ptr<const imaging::Bitmap> kept;
    if (used_ < budget_) {
        int usedPpi = 0;
        auto page = std::make_shared<imaging::Bitmap>(
            watermark::RenderPlainPage(document_, index, ppi_, output::kPatchRenderFlags, &usedPpi));
        const long long bytes = 3LL * page->width() * page->height();
        // A page that came at a lower PPI is left to the usual way, which keeps the run's PPI
        // wherever the patches fit.
        if (usedPpi == ppi_ && page->width() > 0 && used_ + bytes <= budget_) {
            used_ += bytes;
            kept = std::move(page);
        }
    }
    pages_[index] = kept;
    return kept;
}

} // namespace cli
