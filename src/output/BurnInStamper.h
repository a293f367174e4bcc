#pragma once
// Burn-in marks: the patches are stamped as in patch mode, then what the page drew under them
// leaves the file (see TBurnIn). Fonts whose glyphs cannot be measured keep their text, clipped;
// the stamper tells `o.burnInNote` about each such font once per document.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BurnIn.h"
#include "PatchPlacement.h"
#include "PdfOutput.h"

namespace pdfedit {
class TBrevane;
}

namespace output {

class BurnInStamper {
public:
    explicit BurnInStamper(pdfedit::TBrevane& engine) : engine_(engine) {}

    // Burns the patches drawn on the selected page (`patches`, in the page's default user
    // space) into it. Throws OutputError naming o.outputPath when the page cannot be edited.
    void burnSelectedPage(const StampOptions& o, const std::vector<UserRect>& patches);

private:
    pdfedit::TBrevane& engine_;
    std::optional<pdfedit::TBurnIn> burn_;   // made once the document is open
    std::set<std::string> told_;
};

} // namespace output
