/*
 * Registers an indirect object under a name in one category dictionary of the current page's
 * resources, reusing a name that already points at it or else taking the first free one.
 */
#include "PageResourceName.h"

#include "ObjectStore.h"
#include "PageTree.h"
#include "PdfDocument.h"

namespace pdfedit {

namespace {

// Returns null only when the page tree gives no resources. When GetDictionary finds no dictionary
// under the category, a new empty one is set there.
TPDFDictionary* PageCategory(TPDFDocument& doc, const std::string& category)
{
    TPDFDictionary* resources = doc.PageTree().PageResources();
    if (!resources)
        return nullptr;
    if (TPDFDictionary* existing = resources->GetDictionary(category))
        return existing;
    TPDFDictionary* d = doc.Pool().NewDictionary();
    resources->Set(category, d);
    return d;
}

bool Names(const TPDFObject* value, const TPDFObject& object)
{
    const TPDFIndRef* ref = value ? value->AsReference() : nullptr;
    return ref && ref->number == object.objNumber && ref->generation == object.objGeneration;
}

} // namespace

std::string AddResourceToPage(TPDFDocument& doc, const std::string& category, const TPDFObject& object,
                              const std::string& preferred)
{
    if (!doc.PageTree().CurrentPage() || !object.indirect)
        return {};
    TPDFDictionary* names = PageCategory(doc, category);
    if (!names)
        return {};
    // Tries preferred, then preferred1, preferred2 and so on. Example: "Im" naming another object
    // and "Im1" unused gives "Im1".
    for (int n = 0;; ++n) {
        const std::string name = n == 0 ? preferred : preferred + std::to_string(n);
        const TPDFObject* existing = names->Get(name, false);
        if (Names(existing, object))
            return name;
        if (!existing) {
            names->Set(name, doc.Pool().NewReference(object.objNumber, object.objGeneration));
            return name;
        }
    }
}

} // namespace pdfedit
