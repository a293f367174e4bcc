/*
 * Wraps a copy's page composers so every picture they hand to the PDF writer carries the copy's
 * trace code when it is large enough. Composed pages send their patch, or their flat picture
 * turned into a patch source, through marked(). Overlay pages have each distinct mark picture
 * marked once, and that picture is reused for every page. The shared TraceMarking counts the
 * carriers, and RequireTraceCarried checks it once the copy is written.
 */
#include "TraceMarks.h"

#include <map>

#include "PageView.h"
#include "TraceCode.h"

namespace cli {

namespace {

// The picture with the code when it can carry it; recorded in `marking` either way.
imaging::Bitmap marked(imaging::Bitmap picture, std::uint64_t code, TraceMarking& marking) {
    if (imaging::CanCarryTraceCode(picture)) {
        imaging::EmbedTraceCode(picture, code);
        ++marking.carriers;
    } else if (static_cast<long long>(picture.width()) * picture.height() >
               static_cast<long long>(marking.largestWidth) * marking.largestHeight) {
        marking.largestWidth = picture.width();
        marking.largestHeight = picture.height();
    }
    return picture;
}

} // namespace

void MarkPicturesWithTraceCode(output::StampOptions& o, std::uint64_t code, const std::shared_ptr<TraceMarking>& marking) {
    if (o.compose) {
        o.compose = [inner = o.compose, code, marking](int index) {
            output::ComposedPage page = inner(index);
            if (page.patchImage) {
                page.patchImage = [picture = page.patchImage, code, marking](const imaging::Rect& r) {
                    return marked(picture(r), code, *marking);
                };
            } else if (!page.flat.empty()) {
                // Shared so every copy of the closure uses one picture rather than copying its
                // pixels.
                auto flat = std::make_shared<const imaging::Bitmap>(std::move(page.flat));
                page.flat = imaging::Bitmap();
                page.patchImage = [flat, code, marking](const imaging::Rect& r) {
                    return marked(imaging::WatermarkPatch(*flat, r), code, *marking);
                };
            }
            return page;
        };
    }
    if (o.overlay) {
        // A picture drawn on many pages stays one picture (one image in the file): it is marked
        // once and the marked picture stands for it on every page.
        auto done = std::make_shared<std::map<std::shared_ptr<const imaging::Bitmap>, std::shared_ptr<const imaging::Bitmap>>>();
        o.overlay = [inner = o.overlay, code, marking, done](int index, int width, int height) {
            output::OverlayPage page = inner(index, width, height);
            for (output::OverlayMark& mark : page.marks) {
                if (!mark.picture) continue;
                auto found = done->find(mark.picture);
                if (found == done->end())
                    found = done->emplace(mark.picture,
                                          std::make_shared<const imaging::Bitmap>(marked(*mark.picture, code, *marking)))
                                .first;
                mark.picture = found->second;
            }
            return page;
        };
    }
}

void RequireTraceCarried(const TraceMarking& m) {
    if (m.carriers > 0) return;
    // A positive width means some picture was seen but too small; otherwise no picture was drawn
    // at all.
    if (m.largestWidth > 0) throw imaging::TraceCarrierTooSmall(m.largestWidth, m.largestHeight);
    throw std::runtime_error("no mark to carry a trace code: a copy needs a mark of at least " +
                             std::to_string(imaging::kTraceMinPixels) + " pixels (32 x 16, for instance)");
}

} // namespace cli
