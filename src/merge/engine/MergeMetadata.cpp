// Document metadata of a merge: /Lang and /ViewerPreferences from the first source that has
// them, the first source's open action when it goes to a place in the document, and the first
// source's XMP packet, rewritten when the document is finished so that its title, author,
// subject, keywords, creator tool, producer and dates say what the information dictionary
// says, and without PDF/A or PDF/UA identification (a merged file no longer meets either).
#include "Quilla.h"
#include "MergeNameTree.h"
#include "QuillaFilters.h"
#include "QuillaCarried.h"
#include "Unicode.h"

#include <pugixml.hpp>

#include <cstdio>
#include <sstream>

namespace quilla {

namespace {

constexpr const char* kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr const char* kDc = "http://purl.org/dc/elements/1.1/";
constexpr const char* kXmp = "http://ns.adobe.com/xap/1.0/";
constexpr const char* kPdf = "http://ns.adobe.com/pdf/1.3/";
constexpr const char* kPdfaId = "http://www.aiim.org/pdfa/ns/id/";
constexpr const char* kPdfuaId = "http://www.aiim.org/pdfua/ns/id/";

// The stream's data decoded by its filters; false when a filter is not one the engine knows.
bool DecodedData(const TQuilla& doc, TQuillaStreamObject& stream, std::string& out)
{
    out.assign(stream.Data.View());
    TQuillaObject* filter = doc.Resolve(stream.Dictionary->FindStandard("Filter"));
    std::vector<std::string> names;
    if (auto* n = AsName(filter))
        names.push_back(n->Value);
    else if (auto* a = AsArray(filter))
        for (auto& item : a->Items)
            if (auto* n = AsName(doc.Resolve(item.get())))
                names.push_back(n->Value);
    for (const std::string& name : names) {
        std::string next;
        DecodeStreamData(out, next, name);
        if (next.empty() && !out.empty())
            return false;
        out = std::move(next);
    }
    return true;
}

std::string_view PrefixOf(std::string_view qualified)
{
    std::size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}

std::string_view LocalOf(std::string_view qualified)
{
    std::size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The namespace a qualified element or attribute name is in, from the declarations in scope.
std::string NamespaceOf(pugi::xml_node node, std::string_view qualified, bool attribute)
{
    std::string_view prefix = PrefixOf(qualified);
    if (prefix.empty() && attribute)
        return {};
    const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
    for (pugi::xml_node n = node; n; n = n.parent())
        if (pugi::xml_attribute a = n.attribute(declaration.c_str()))
            return a.value();
    return {};
}

struct Property {
    const char* Namespace;
    const char* Name;
};
constexpr Property kRewritten[] = {
    {kDc, "title"},         {kDc, "creator"},       {kDc, "description"},  {kPdf, "Keywords"},
    {kPdf, "Producer"},     {kXmp, "CreatorTool"},  {kXmp, "CreateDate"},  {kXmp, "ModifyDate"},
    {kXmp, "MetadataDate"},
};

bool IsDropped(const std::string& ns, std::string_view local)
{
    if (ns == kPdfaId || ns == kPdfuaId)
        return true;
    for (const Property& p : kRewritten)
        if (ns == p.Namespace && local == p.Name)
            return true;
    return false;
}

// A text string of the information dictionary as UTF-8: UTF-16BE with its byte-order mark,
// else PDFDocEncoding, read as Latin-1 (they differ only in a few punctuation marks).
std::string Utf8Of(const TQuillaObject* text)
{
    const std::string bytes = KeyBytes(text);
    std::string out;
    auto put = [&](unsigned cp) { pdfsyntax::AppendUtf8(out, cp); };
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        for (std::size_t k = 2; k + 1 < bytes.size(); k += 2) {
            unsigned u = (static_cast<unsigned char>(bytes[k]) << 8) | static_cast<unsigned char>(bytes[k + 1]);
            if (u >= 0xD800 && u < 0xDC00 && k + 3 < bytes.size()) {
                unsigned low = (static_cast<unsigned char>(bytes[k + 2]) << 8) | static_cast<unsigned char>(bytes[k + 3]);
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                k += 2;
            }
            put(u);
        }
        return out;
    }
    for (unsigned char c : bytes)
        put(c);
    return out;
}

// "D:YYYYMMDDHHmmSS" with an optional offset as an XMP date; missing fields take their first
// value (January, the first, midnight).
std::string XmpDate(const std::string& pdfDate)
{
    std::size_t k = pdfDate.rfind("D:", 0) == 0 ? 2 : 0;
    char digits[15] = "00000101000000";
    std::size_t n = 0;
    for (; n < 14 && k < pdfDate.size() && pdfDate[k] >= '0' && pdfDate[k] <= '9'; ++n, ++k)
        digits[n] = pdfDate[k];
    if (n < 4)
        return {};
    char text[40];
    std::snprintf(text, sizeof text, "%.4s-%.2s-%.2sT%.2s:%.2s:%.2s", digits, digits + 4, digits + 6, digits + 8,
                  digits + 10, digits + 12);
    std::string out = text;
    if (k < pdfDate.size() && (pdfDate[k] == 'Z' || pdfDate[k] == 'z')) {
        out.push_back('Z');
    } else if (k + 3 <= pdfDate.size() && (pdfDate[k] == '+' || pdfDate[k] == '-')) {
        char minutes[3] = "00";
        std::size_t m = 0;
        for (std::size_t at = k + 3; at < pdfDate.size() && m < 2; ++at)
            if (pdfDate[at] >= '0' && pdfDate[at] <= '9')
                minutes[m++] = pdfDate[at];
        if (m < 2)
            minutes[0] = minutes[1] = '0';
        std::snprintf(text, sizeof text, "%c%c%c:%s", pdfDate[k], pdfDate[k + 1], pdfDate[k + 2], minutes);
        out += text;
    }
    return out;
}

} // namespace

void TQuilla::ImportCatalogEntries(TQuilla& source, SourceState& state)
{
    TQuillaDictionaryObject* catalog = source.Catalog();
    if (!catalog)
        return;
    TQuillaCarried& carried = Carried();
    if (TQuillaObject* lang = catalog->FindStandard("Lang"); lang && !carried.HaveLang) {
        carried.HaveLang = true;
        catalog_->SetItem("Lang", CopyValue(source, state, lang, 0));
    }
    if (TQuillaObject* prefs = catalog->FindStandard("ViewerPreferences"); prefs && !carried.HaveViewerPreferences) {
        carried.HaveViewerPreferences = true;
        catalog_->SetItem("ViewerPreferences", CopyValue(source, state, prefs, 0));
    }
    if (state.Number != 1)
        return;
    // The merged file opens where the first source opened, when that is a place in it; other
    // open actions (scripts, addresses) were written for that file alone.
    TQuillaObject* open = source.Resolve(catalog->FindStandard("OpenAction"));
    auto* action = AsDictionary(open);
    auto* kind = action ? AsName(source.Resolve(action->FindStandard("S"))) : nullptr;
    if (AsArray(open) || (kind && kind->Value == "GoTo")) {
        catalog_->SetItem("OpenAction", CopyValue(source, state, catalog->FindStandard("OpenAction"), 0));
        if (auto* copy = catalog_->Find("OpenAction"); copy && !AsLink(copy))
            state.Created.push_back(copy);  // a direct one: its destination names are rewritten with the others
    }
    if (auto* xmp = AsStream(source.Resolve(catalog->FindStandard("Metadata"))))
        try {
            carried.HaveXmp = DecodedData(source, *xmp, carried.Xmp);
        } catch (const EQuillaError&) {
            carried.HaveXmp = false;  // damaged data: the merged file goes without
        }
    FinishDeferred(source, state);
}

void TQuilla::SyncMetadataWithInfo()
{
    TQuillaCarried& carried = Carried();
    if (!carried.HaveXmp || !catalog_)
        return;
    pugi::xml_document xml;
    const unsigned options = pugi::parse_default | pugi::parse_pi | pugi::parse_declaration;
    pugi::xml_node rdf;
    if (xml.load_buffer(carried.Xmp.data(), carried.Xmp.size(), options, pugi::encoding_utf8)) {
        std::vector<pugi::xml_node> work{xml};
        while (!work.empty() && !rdf) {
            pugi::xml_node n = work.back();
            work.pop_back();
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element)
                    continue;
                if (LocalOf(c.name()) == "RDF" && NamespaceOf(c, c.name(), false) == kRdf) {
                    rdf = c;
                    break;
                }
                work.push_back(c);
            }
        }
    }
    catalog_->RemoveItem("Metadata");
    if (!rdf)
        return;  // not a packet we can bring up to date: a stale one would contradict the file

    const std::string rdfPrefix(PrefixOf(rdf.name()));
    const std::string rdfName = rdfPrefix.empty() ? "" : rdfPrefix + ":";
    for (pugi::xml_node description = rdf.first_child(); description; description = description.next_sibling()) {
        if (description.type() != pugi::node_element)
            continue;
        for (pugi::xml_attribute a = description.first_attribute(); a;) {
            pugi::xml_attribute next = a.next_attribute();
            std::string_view name = a.name();
            if (name.rfind("xmlns", 0) != 0 && IsDropped(NamespaceOf(description, name, true), LocalOf(name)))
                description.remove_attribute(a);
            a = next;
        }
        for (pugi::xml_node p = description.first_child(); p;) {
            pugi::xml_node next = p.next_sibling();
            if (p.type() == pugi::node_element && IsDropped(NamespaceOf(p, p.name(), false), LocalOf(p.name())))
                description.remove_child(p);
            p = next;
        }
    }

    pugi::xml_node fresh = rdf.append_child((rdfName + "Description").c_str());
    fresh.append_attribute((rdfName + "about").c_str()) = "";
    fresh.append_attribute("xmlns:dc") = kDc;
    fresh.append_attribute("xmlns:xmp") = kXmp;
    fresh.append_attribute("xmlns:pdf") = kPdf;
    auto text = [&](const char* key) -> std::string {
        return info_ ? Utf8Of(Resolve(info_->FindStandard(key))) : std::string();
    };
    auto simple = [&](const char* element, const std::string& value) {
        if (!value.empty())
            fresh.append_child(element).text() = value.c_str();
    };
    auto list = [&](const char* element, const char* container, const std::string& value, bool language) {
        if (value.empty())
            return;
        pugi::xml_node item =
            fresh.append_child(element).append_child((rdfName + container).c_str()).append_child((rdfName + "li").c_str());
        if (language)
            item.append_attribute("xml:lang") = "x-default";
        item.text() = value.c_str();
    };
    list("dc:title", "Alt", text("Title"), true);
    list("dc:creator", "Seq", text("Author"), false);
    list("dc:description", "Alt", text("Subject"), true);
    simple("pdf:Keywords", text("Keywords"));
    simple("pdf:Producer", text("Producer"));
    simple("xmp:CreatorTool", text("Creator"));
    simple("xmp:CreateDate", XmpDate(text("CreationDate")));
    simple("xmp:ModifyDate", XmpDate(text("ModDate")));
    simple("xmp:MetadataDate", XmpDate(text("ModDate")));

    std::ostringstream out;
    xml.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    TQuillaStreamObject* stream = NewIndirectStream();
    stream->Dictionary->AddName("Type", "Metadata");
    stream->Dictionary->AddName("Subtype", "XML");
    stream->Data = TQuillaData(out.str());
    stream->Dictionary->AddNumber("Length", static_cast<std::int64_t>(stream->Data.Size()));
    catalog_->SetItem("Metadata", stream);
}

} // namespace quilla
