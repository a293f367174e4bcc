/*
 * Lists the dotted names of signature fields that hold a value by walking the /Fields tree of the
 * catalog's /AcroForm. FieldWalk goes depth first, handing the inherited /FT and /V and the name
 * built so far to each level, and appends to found in tree order. One visited set spans the whole
 * walk. The file variant opens the bytes and then takes the same walk.
 */
#include "SignatureFields.h"

#include <set>

#include "PdfDocument.h"
#include "PdfObjects.h"
#include "TextEncoding.h"

namespace pdfedit {

namespace {

// Form trees are shallow; anything deeper is damage, not a form.
constexpr int kMaxFieldDepth = 64;

// What a field passes down to its kids: a kid without its own /FT or /V keeps the parent's.
struct Inherited {
    std::string type;                       // /FT
    const TPDFDictionary* value = nullptr;  // /V when it is a dictionary
};

class FieldWalk {
public:
    std::vector<std::string> found;

    void walk(const TPDFArray* kids, const std::string& parentName, const Inherited& parent, int depth) {
        if (!kids || depth > kMaxFieldDepth) return;
        for (size_t i = 0; i < kids->Count(); ++i) {
            const TPDFObject* item = kids->ItemResolved(i);
            const TPDFDictionary* field = item ? item->AsDictionary() : nullptr;
            // A dictionary reached a second time is skipped, so a cycle ends and a shared field is
            // reported once.
            if (!field || !visited_.insert(field).second) continue;
            visit(*field, parentName, parent, depth);
        }
    }

private:
    void visit(const TPDFDictionary& field, const std::string& parentName, const Inherited& parent, int depth) {
        Inherited own = parent;
        if (const TPDFName* type = field.GetName("FT")) own.type = type->value;
        // A /V that is not a dictionary clears the inherited value, so that field does not count
        // as signed.
        if (const TPDFObject* v = field.Get("V")) own.value = v->AsDictionary();
        std::string name = parentName;
        if (const TPDFString* t = field.GetString("T")) {
            const std::string partial = decodePdfTextString(t->value);
            // Example: parent name "form" and /T "sig1" give "form.sig1"; a field without /T keeps
            // its parent's name.
            name = parentName.empty() ? partial : parentName + "." + partial;
        }
        // Kids with a name of their own are fields; kids without one are only its widgets.
        const TPDFArray* kids = field.GetArray("Kids");
        bool hasChildFields = false;
        if (kids)
            for (size_t i = 0; i < kids->Count() && !hasChildFields; ++i) {
                const TPDFObject* kid = kids->ItemResolved(i);
                hasChildFields = kid && kid->AsDictionary() && kid->AsDictionary()->Has("T");
            }
        // When any kid has /T, every kid is walked as a field and this node itself is not
        // reported; otherwise it is a terminal field.
        if (hasChildFields) {
            walk(kids, name, own, depth + 1);
            return;
        }
        if (own.type == "Sig" && own.value) found.push_back(name);
    }

    std::set<const TPDFDictionary*> visited_;
};

} // namespace

std::vector<std::string> SignedSignatureFields(const TPDFDocument& document) {
    const TPDFDictionary* catalog = document.Catalog();
    if (!catalog) return {};
    const TPDFDictionary* form = catalog->GetDictionary("AcroForm");
    if (!form) return {};
    FieldWalk walk;
    walk.walk(form->GetArray("Fields"), std::string(), Inherited{}, 0);
    return walk.found;
}

std::vector<std::string> SignedSignatureFieldsOfFile(std::string bytes) {
    TPDFDocument document;
    if (document.LoadFromData(std::move(bytes), "") != lrOpened) return {};
    return SignedSignatureFields(document);
}

} // namespace pdfedit
