/*
 * Builds a graphics-state dictionary with the Darken blend mode as a new indirect object, and adds
 * a graphics state to the current page's /ExtGState resources through the shared page-resource
 * helper.
 */
#include "ExtGState.h"

#include "ObjectStore.h"
#include "PageResourceName.h"
#include "PdfDocument.h"

namespace pdfedit {

TPDFDictionary* NewDarkenGraphicsState(TPDFDocument& doc, double opacity)
{
    TPDFStructure& pool = doc.Pool();
    TPDFDictionary* d = pool.NewDictionary();
    d->Set("Type", pool.SharedName("ExtGState"));
    d->Set("BM", pool.SharedName("Darken"));
    d->Set("ca", pool.NewNumber(opacity));
    // When the object cannot be added, the caller gets nullptr, not the dictionary.
    if (!doc.AddIndirectObject(d, true))
        return nullptr;
    return d;
}

std::string AddGraphicsStateToPage(TPDFDocument& doc, const TPDFDictionary& state, const std::string& preferred)
{
    return AddResourceToPage(doc, "ExtGState", state, preferred);
}

} // namespace pdfedit
