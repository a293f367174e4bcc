#pragma once
// Draws overlay marks over the pages of one document opened in the editing engine. Each distinct
// picture is stored once, with its soft mask. The marks of a page (their pictures, places and
// graphics states) are drawn by one form XObject: pages with the same marks at the same places
// name the same form, so a page costs one resource entry (or a reference to a shared resource
// dictionary) and one "Do".
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Bitmap.h"
#include "ImageXObject.h"
#include "OverlayMarks.h"
#include "Painter.h"
#include "PdfOutput.h"
#include "SoftMaskedImage.h"

namespace pdfedit {
class TBrevane;
class TPDFDictionary;
class TPDFStream;
} // namespace pdfedit

namespace output {

class OverlayStamper {
public:
    explicit OverlayStamper(pdfedit::TBrevane& engine) : engine_(engine) {}

    // The page selected in the engine gets the marks of page `index` (o.overlay), made for its
    // displayed size at o.ppi. Throws OutputError naming o.outputPath when the objects cannot be
    // made.
    void stampSelectedPage(const StampOptions& o, int index);

private:
    // The name the selected page draws `form` by, registered in its resources (empty: none).
    std::string formName(pdfedit::TPDFStream& form);
    pdfedit::TPDFImage* imageFor(const std::shared_ptr<const imaging::Bitmap>& picture, const std::string& outputPath);
    pdfedit::TPDFDictionary* darkenState(int opacity, const std::string& outputPath);

    pdfedit::TBrevane& engine_;
    // One painter for the document (made once it is open): pages that share their content are
    // read once.
    std::optional<pdfedit::TPDFPainter> painter_;
    pdfedit::TPDFImageList images_;
    pdfedit::TSoftMaskedImageCache cache_;
    std::map<std::shared_ptr<const imaging::Bitmap>, pdfedit::TPDFImage*> byPicture_;
    std::map<int, pdfedit::TPDFDictionary*> darken_;
    std::map<std::string, pdfedit::TPDFStream*> forms_;   // by their content
    std::map<const pdfedit::TPDFStream*, pdfedit::TPDFDictionary*> sharedNames_;   // form -> << /Name form >>
};

} // namespace output
