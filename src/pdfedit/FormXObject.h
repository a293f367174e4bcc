#pragma once
// Form XObjects the engine draws with: content and resources of their own, drawn by "Do" in one
// operation wherever a page names them. A form without a transparency group paints as if its
// content stood in the page's content at that place, blend modes included.
#include <string>
#include <vector>

namespace pdfedit {

class TPDFDocument;
class TPDFObject;
class TPDFStream;

// A name in one category of the form's resources ("XObject", "ExtGState", ...) for an indirect object.
struct TFormResource {
    std::string category;
    std::string name;
    const TPDFObject* object = nullptr;
};

// << /Type /XObject /Subtype /Form /BBox [llx lly urx ury] /Resources << ... >> >> with `content`
// (stored as it is) as a new indirect stream object; the form's matrix is the identity, so its
// content draws in the coordinate system of whoever draws it. Nullptr when a resource is not an
// indirect object or the stream cannot be added.
TPDFStream* NewFormXObject(TPDFDocument& doc, const std::string& content, const double (&bbox)[4],
                           const std::vector<TFormResource>& resources);

} // namespace pdfedit
