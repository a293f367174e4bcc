/*
 * Builds a form XObject stream whose /Resources dictionary is assembled from the given category,
 * name and object entries, each becoming an indirect reference. The stream is then added as a new
 * indirect object.
 */
#include "FormXObject.h"

#include "ObjectStore.h"
#include "PdfDocument.h"

namespace pdfedit {

TPDFStream* NewFormXObject(TPDFDocument& doc, const std::string& content, const double (&bbox)[4],
                           const std::vector<TFormResource>& resources)
{
    TPDFStructure& pool = doc.Pool();
    TPDFDictionary* res = pool.NewDictionary();
    for (const TFormResource& r : resources) {
        // A null or direct resource stops the build before any stream is made.
        if (!r.object || !r.object->indirect)
            return nullptr;
        TPDFDictionary* category = res->GetDictionary(r.category);
        // A category subdictionary is created on first use, so several resources of one category
        // share it.
        if (!category) {
            category = pool.NewDictionary();
            res->Set(r.category, category);
        }
        category->Set(r.name, pool.NewReference(r.object->objNumber, r.object->objGeneration));
    }
    TPDFDictionary* dict = pool.NewDictionary();
    dict->Set("Type", pool.SharedName("XObject"));
    dict->Set("Subtype", pool.SharedName("Form"));
    std::vector<TPDFObject*> box;
    for (double v : bbox)
        box.push_back(pool.NewNumber(v));
    dict->Set("BBox", pool.NewArray(box));
    dict->Set("Resources", res);
    TPDFStream* stream = pool.NewStreamWithDict(dict);
    stream->SetData(content, false);
    if (!doc.AddIndirectObject(stream, true))
        return nullptr;
    return stream;
}

} // namespace pdfedit
