// The merged form. The sources' field trees are kept (their widgets came with their pages) and
// listed in one /Fields array; the default resources (/DR) are merged, and a resource name that
// two sources define differently is renamed in the later one and in its fields' /DA; a source's
// own default appearance and quadding (/DA, /Q) go into its top-level fields that lack them
// when they differ from the merged form's; /NeedAppearances is set when any source asked for
// it. Two sources with a top-level field of the same name would make one field of two (filling
// one fills the other): the later one is renamed. Values and appearances stay as they were,
// signature values too (they show what was signed), but /SigFlags is not written: the
// signatures it protected no longer hold in the merged file.
#include "Quilla.h"
#include "MergeNameTree.h"
#include "QuillaCarried.h"

#include <unordered_set>

namespace quilla {

namespace {

bool IsDelimiter(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0' || c == '(' || c == ')'
        || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' || c == '%';
}

// A default-appearance string with its resource names renamed.
std::string RenameInAppearance(const std::string& da, const std::unordered_map<std::string, std::string>& renames)
{
    if (renames.empty())
        return da;
    std::string out;
    for (std::size_t k = 0; k < da.size();) {
        if (da[k] != '/') {
            out += da[k++];
            continue;
        }
        std::size_t end = k + 1;
        while (end < da.size() && !IsDelimiter(da[end]))
            ++end;
        const std::string name = da.substr(k + 1, end - k - 1);
        auto it = renames.find(name);
        out += '/';
        out += it == renames.end() ? name : it->second;
        k = end;
    }
    return out;
}

// Whether two objects of two documents hold the same content, links followed. A budget bounds
// the work; running out counts as different, which only costs a rename.
bool SameContent(const TQuilla& a, TQuillaObject* x, const TQuilla& b, TQuillaObject* y, int& budget, int depth)
{
    if (--budget < 0 || depth > 32)
        return false;
    x = a.Resolve(x);
    y = b.Resolve(y);
    if (!x || !y)
        return !x && !y;
    if (x->Kind() != y->Kind())
        return false;
    switch (x->Kind()) {
    case TQuillaKind::qkBoolean:
        return static_cast<TQuillaBooleanObject*>(x)->Value == static_cast<TQuillaBooleanObject*>(y)->Value;
    case TQuillaKind::qkNumeric:
        return AsNumber(x)->AsDouble() == AsNumber(y)->AsDouble();
    case TQuillaKind::qkString:
        return KeyBytes(x) == KeyBytes(y);
    case TQuillaKind::qkName:
        return AsName(x)->Value == AsName(y)->Value;
    case TQuillaKind::qkArray: {
        auto *p = AsArray(x), *q = AsArray(y);
        if (p->Count() != q->Count())
            return false;
        for (std::size_t k = 0; k < p->Count(); ++k)
            if (!SameContent(a, p->ItemAt(k), b, q->ItemAt(k), budget, depth + 1))
                return false;
        return true;
    }
    case TQuillaKind::qkDictionary: {
        auto *p = AsDictionary(x), *q = AsDictionary(y);
        if (p->Count() != q->Count())
            return false;
        for (std::size_t k = 0; k < p->Count(); ++k) {
            TQuillaObject* other = q->Find(p->KeyAt(k));
            if (!other || !SameContent(a, p->ValueAt(k), b, other, budget, depth + 1))
                return false;
        }
        return true;
    }
    case TQuillaKind::qkStream: {
        auto *p = AsStream(x), *q = AsStream(y);
        return p->Data.View() == q->Data.View()
            && SameContent(a, p->Dictionary.get(), b, q->Dictionary.get(), budget, depth + 1);
    }
    default:
        return true;
    }
}

// A field name with a suffix numbering its source, in the name's own encoding.
std::string WithSuffix(const std::string& bytes, const std::string& suffix)
{
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        std::string out = bytes;
        for (char c : suffix) {
            out += '\0';
            out += c;
        }
        return out;
    }
    return bytes + suffix;
}

} // namespace

void TQuilla::ImportForm(TQuilla& source, SourceState& state)
{
    TQuillaDictionaryObject* catalog = source.Catalog();
    TQuillaDictionaryObject* form = catalog ? source.ResolveDictionary(catalog->FindStandard("AcroForm")) : nullptr;
    if (!form)
        return;
    TQuillaCarried& carried = Carried();
    carried.AnyForm = true;
    if (auto* need = As<TQuillaBooleanObject, TQuillaKind::qkBoolean>(source.Resolve(form->FindStandard("NeedAppearances"))))
        carried.NeedAppearances = carried.NeedAppearances || need->Value;

    // Default resources, category by category (/Font, /XObject, ...).
    std::unordered_map<std::string, std::string> renames;
    if (auto* resources = source.ResolveDictionary(form->FindStandard("DR"))) {
        for (std::size_t c = 0; c < resources->Count(); ++c) {
            const std::string& category = resources->KeyAt(c);
            auto* group = source.ResolveDictionary(resources->ValueAt(c));
            TQuillaObject* have = carried.Resources->Find(category);
            if (!group) {
                if (!have)
                    carried.Resources->AppendUnique(category, CopyValue(source, state, resources->ValueAt(c), 0));
                continue;
            }
            if (!AsDictionary(have)) {
                carried.Resources->SetItem(category, std::make_unique<TQuillaDictionaryObject>());
                have = carried.Resources->Find(category);
            }
            auto* merged = AsDictionary(have);
            for (std::size_t k = 0; k < group->Count(); ++k) {
                const std::string& name = group->KeyAt(k);
                TQuillaObject* existing = merged->Find(name);
                int budget = 20000;
                if (existing && SameContent(*this, existing, source, group->ValueAt(k), budget, 0))
                    continue;
                std::string fresh = name;
                if (existing) {
                    for (int n = state.Number;; ++n) {
                        fresh = name + "_" + std::to_string(n);
                        if (!merged->Find(fresh) && !group->Find(fresh))
                            break;
                    }
                    renames[name] = fresh;
                }
                merged->AppendUnique(fresh, CopyValue(source, state, group->ValueAt(k), 0));
                FinishDeferred(source, state);
            }
        }
    }

    auto* daString = AsString(source.Resolve(form->FindStandard("DA")));
    const bool hasDA = daString != nullptr;
    const std::string da = hasDA ? RenameInAppearance(KeyBytes(daString), renames) : std::string();
    auto* qNumber = AsNumber(source.Resolve(form->FindStandard("Q")));
    const std::int64_t q = qNumber ? qNumber->AsInteger() : 0;
    if (hasDA && !carried.HaveDA) {
        carried.HaveDA = true;
        carried.DA = da;
    }
    if (qNumber && !carried.HaveQ) {
        carried.HaveQ = true;
        carried.Q = q;
    }

    std::set<std::string> names;
    auto* fields = AsArray(source.Resolve(form->FindStandard("Fields")));
    for (std::size_t k = 0; fields && k < fields->Count(); ++k) {
        TQuillaObjectPtr copy = CopyValue(source, state, fields->ItemAt(k), 0);
        FinishDeferred(source, state);
        TQuillaDictionaryObject* field = copy ? ResolveDictionary(copy.get()) : nullptr;
        if (!field)
            continue;
        if (auto* t = AsString(field->FindStandard("T"))) {
            std::string name = KeyBytes(t);
            if (carried.FieldNames.count(name)) {
                std::string fresh;
                for (int n = state.Number;; ++n) {
                    fresh = WithSuffix(name, "_" + std::to_string(n));
                    if (!carried.FieldNames.count(fresh) && !names.count(fresh))
                        break;
                }
                name = fresh;
                field->SetItem("T", LiteralString(name));
            }
            names.insert(name);
        }
        if (hasDA && (!carried.HaveDA || da != carried.DA) && !field->FindStandard("DA"))
            field->SetItem("DA", LiteralString(da));
        if (qNumber && q != carried.Q && !field->FindStandard("Q"))
            field->AddNumber("Q", q);

        // The field's tree: resource names renamed in every /DA.
        std::unordered_set<const TQuillaObject*> seen;
        std::vector<TQuillaDictionaryObject*> work{field};
        while (!renames.empty() && !work.empty()) {
            TQuillaDictionaryObject* node = work.back();
            work.pop_back();
            if (!node || !seen.insert(node).second)
                continue;
            if (auto* nodeDA = AsString(node->FindStandard("DA")))
                node->SetItem("DA", LiteralString(RenameInAppearance(KeyBytes(nodeDA), renames)));
            if (auto* kids = AsArray(Resolve(node->FindStandard("Kids"))))
                for (std::size_t c = 0; c < kids->Count(); ++c)
                    work.push_back(ResolveDictionary(kids->ItemAt(c)));
        }
        carried.Fields->Add(std::move(copy));
    }
    carried.FieldNames.insert(names.begin(), names.end());

    if (auto* order = AsArray(source.Resolve(form->FindStandard("CO"))))
        for (std::size_t k = 0; k < order->Count(); ++k) {
            carried.CalculationOrder->Add(CopyValue(source, state, order->ItemAt(k), 0));
            FinishDeferred(source, state);
        }
}

void TQuilla::BuildForm()
{
    TQuillaCarried& carried = Carried();
    if (!carried.AnyForm)
        return;
    auto form = std::make_unique<TQuillaDictionaryObject>();
    form->SetItem("Fields", std::move(carried.Fields));
    if (carried.NeedAppearances)
        form->AddBoolean("NeedAppearances", true);
    if (carried.CalculationOrder->Count() > 0)
        form->SetItem("CO", std::move(carried.CalculationOrder));
    if (carried.Resources->Count() > 0)
        form->SetItem("DR", std::move(carried.Resources));
    if (carried.HaveDA)
        form->SetItem("DA", LiteralString(carried.DA));
    if (carried.HaveQ)
        form->AddNumber("Q", carried.Q);
    catalog_->SetItem("AcroForm", std::move(form));
}

} // namespace quilla
