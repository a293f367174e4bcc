#pragma once
// A copy's trace code written into the pictures its marks put into the PDF: the patches (patch
// and burn-in modes) or the mark pictures (overlay mode), each as it is drawn, so every page of
// the copy, shared with other copies or not, carries this copy's code.
#include <cstdint>
#include <memory>

#include "PdfOutput.h"

namespace cli {

// What the marking saw: how many pictures carry the code, and the largest picture (by pixels)
// among those too small to.
struct TraceMarking {
    int carriers = 0;
    int largestWidth = 0;
    int largestHeight = 0;
};

// Wraps the options' composers so that each picture large enough to carry a code carries `code`;
// smaller ones (a thin band of a turned mark) are drawn as they are and counted in `marking`.
void MarkPicturesWithTraceCode(output::StampOptions& options, std::uint64_t code,
                               const std::shared_ptr<TraceMarking>& marking);

// After a copy is written: throws std::runtime_error, stating the minimum area, when none of
// its pictures carries the code (the caller removes the copy).
void RequireTraceCarried(const TraceMarking& marking);

} // namespace cli
