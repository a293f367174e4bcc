/*
 * Turns the patches drawn on the selected page into corner rectangles and burns them in through a
 * TBurnIn created on first use, noting each unmeasurable font once.
 */
#include "BurnInStamper.h"

#include "Brevane.h"

namespace output {

void BurnInStamper::burnSelectedPage(const StampOptions& o, const std::vector<UserRect>& patches) {
    if (patches.empty()) return;
    if (!burn_) burn_.emplace(engine_.Document());
    std::vector<pdfedit::TUserRect> holes;
    holes.reserve(patches.size());
    // x 10 with width 5 spans 10..15.
    for (const UserRect& r : patches) holes.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
    if (!burn_->BurnCurrentPage(holes))
        throw OutputError(std::string("水印图像写入pdf失败!") + "\r\n" + o.outputPath);
    for (const std::string& font : burn_->UnmeasuredFonts())
        if (told_.insert(font).second && o.burnInNote) o.burnInNote(font);
}

} // namespace output
