#pragma once
// Burning marks into a page: after the patches are drawn over the current page, what the page's
// own content drew under them leaves the file. Glyphs wholly inside the patches are removed from
// the content (replaced by the advance they took, so the rest of the text stays in place), and
// the page's own content is clipped to the page minus the patches, so paths, images, shadings and
// the glyphs that cross a patch edge draw only outside the patches. Deleting the patch images
// from such a file leaves blank holes, not the page.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ContentClip.h"

namespace pdfedit {

class TPDFDocument;
class TPDFStream;

class TBurnIn {
public:
    explicit TBurnIn(TPDFDocument& doc) : doc_(&doc) {}

    // Burns the union of `patches` (default user space, /Rotate not applied) into the current
    // page. The page must already have been drawn on by the painter (its own content isolated).
    // False when there is no current page or its content cannot be reached.
    bool BurnCurrentPage(const std::vector<TUserRect>& patches);

    // Fonts whose glyphs could not be measured on the pages burnt so far (their text stays,
    // clipped), by name, each once.
    const std::set<std::string>& UnmeasuredFonts() const { return unmeasured_; }
    // Glyphs removed on the pages burnt so far.
    long RemovedGlyphs() const { return removed_; }

private:
    TPDFStream* clipStream(const std::string& text);

    TPDFDocument* doc_;
    std::map<std::string, TPDFStream*> clips_;   // clip streams by their text: pages with the same patches share one
    std::set<std::string> unmeasured_;
    long removed_ = 0;
};

} // namespace pdfedit
