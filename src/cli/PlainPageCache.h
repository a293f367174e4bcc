#pragma once
// Pages rendered once, without annotations and marks, for a run that stamps the same pages of
// one document many times (a copy per recipient): each copy composes its own marks over them
// instead of rendering the page again. Pages are kept up to a memory budget; a page past it, or
// one too large to render whole at the run's PPI, is not kept and the caller renders it as usual.
#include <map>
#include <memory>

#include "Bitmap.h"
#include "PdfRenderer.h"

namespace cli {

class PlainPageCache {
public:
    PlainPageCache(PdfRenderer::FPDF_DOCUMENT document, int ppi, long long budgetBytes = 512LL << 20);

    // Page `index` (0-based) at the run's PPI, or null when it is not kept.
    std::shared_ptr<const imaging::Bitmap> Page(int index);

private:
    PdfRenderer::FPDF_DOCUMENT document_;
    int ppi_;
    long long budget_;
    long long used_ = 0;
    std::map<int, std::shared_ptr<const imaging::Bitmap>> pages_;   // null: not kept
};

} // namespace cli
