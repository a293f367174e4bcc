#include "ExtGState.h"

#include "ObjectStore.h"
#include "PageTree.h"
#include "PdfDocument.h"

namespace pdfedit {

TPDFDictionary* NewDarkenGraphicsState(TPDFDocument& doc, double opacity)
{
    TPDFStructure& pool = doc.Pool();
    TPDFDictionary* d = pool.NewDictionary();
    d->Set("Type", pool.SharedName("ExtGState"));
    d->Set("BM", pool.SharedName("Darken"));
    d->Set("ca", pool.NewNumber(opacity));
    if (!doc.AddIndirectObject(d, true))
        return nullptr;
    return d;
}

namespace {

// The current page's /ExtGState dictionary: created when absent, resolved when a reference,
// replaced by an empty one when it is something else.
TPDFDictionary* PageGraphicsStates(TPDFDocument& doc)
{
    TPDFDictionary* resources = doc.PageTree().PageResources();
    if (!resources)
        return nullptr;
    if (TPDFDictionary* existing = resources->GetDictionary("ExtGState"))
        return existing;
    TPDFDictionary* d = doc.Pool().NewDictionary();
    resources->Set("ExtGState", d);
    return d;
}

bool Names(const TPDFObject* value, const TPDFDictionary& state)
{
    const TPDFIndRef* ref = value ? value->AsReference() : nullptr;
    return ref && ref->number == state.objNumber && ref->generation == state.objGeneration;
}

} // namespace

std::string AddGraphicsStateToPage(TPDFDocument& doc, const TPDFDictionary& state, const std::string& preferred)
{
    if (!doc.PageTree().CurrentPage() || !state.indirect)
        return {};
    TPDFDictionary* states = PageGraphicsStates(doc);
    if (!states)
        return {};
    for (int n = 0;; ++n) {
        const std::string name = n == 0 ? preferred : preferred + std::to_string(n);
        const TPDFObject* existing = states->Get(name, false);
        if (Names(existing, state))
            return name;
        if (!existing) {
            states->Set(name, doc.Pool().NewReference(state.objNumber, state.objGeneration));
            return name;
        }
    }
}

} // namespace pdfedit
