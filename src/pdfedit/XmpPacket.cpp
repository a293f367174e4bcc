/*
 * Parses an XMP packet with pugixml and fills XmpProperties with a fixed set of document
 * properties. Elements and attributes are matched by namespace URI, resolved through xmlns
 * declarations, so any prefix bound to the right namespace works. Load clears earlier state,
 * parses, and on success calls ReadProperties. ReadProperties gathers the rdf:Description elements
 * and, for each entry of kProperties, takes the first non-empty value found in them.
 */
#include "XmpPacket.h"

#include <cstring>
#include <vector>

namespace pdfedit {
namespace {

constexpr const char* kNsRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr const char* kNsDc = "http://purl.org/dc/elements/1.1/";
constexpr const char* kNsXmp = "http://ns.adobe.com/xap/1.0/";
constexpr const char* kNsPdf = "http://ns.adobe.com/pdf/1.3/";
constexpr const char* kNsPdfaId = "http://www.aiim.org/pdfa/ns/id/";
constexpr const char* kNsXmpMM = "http://ns.adobe.com/xap/1.0/mm/";

// No colon means no prefix, and the whole name is then the local part.
std::string_view prefixOf(std::string_view qname) {
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view localOf(std::string_view qname) {
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// The namespace URI a prefix stands for at node, from the xmlns declarations on the node
// and its ancestors.
std::string namespaceOf(pugi::xml_node node, std::string_view prefix) {
    // An empty prefix looks up the default namespace declaration. With no declaration on the node
    // or any ancestor the result is empty, which matches none of the namespaces used here.
    const std::string attr = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (pugi::xml_node n = node; n; n = n.parent())
        if (pugi::xml_attribute a = n.attribute(attr.c_str())) return a.value();
    return {};
}

bool isElement(pugi::xml_node node, const char* ns, std::string_view local) {
    if (node.type() != pugi::node_element) return false;
    const std::string_view qname = node.name();
    return localOf(qname) == local && namespaceOf(node, prefixOf(qname)) == ns;
}

enum class Pick { pkText, pkDefaultLang, pkFirst, pkJoin };

// The text of a property element: plain text, or the entries of its rdf:Alt / rdf:Seq /
// rdf:Bag as the pick asks.
std::string propertyValue(pugi::xml_node element, Pick pick) {
    pugi::xml_node container;
    for (pugi::xml_node c : element.children()) {
        if (isElement(c, kNsRdf, "Alt") || isElement(c, kNsRdf, "Seq") || isElement(c, kNsRdf, "Bag")) {
            container = c;
            break;
        }
    }
    // Without an rdf:Alt, Seq or Bag child, the element's own text is the value.
    if (!container) return element.text().get();
    std::vector<pugi::xml_node> items;
    for (pugi::xml_node li : container.children())
        if (isElement(li, kNsRdf, "li")) items.push_back(li);
    // A container with no rdf:li items gives an empty value, so ReadProperties goes on to the next
    // description.
    if (items.empty()) return {};
    // Example: a Bag holding "a" and "b" gives "a, b".
    if (pick == Pick::pkJoin) {
        std::string out;
        for (const auto& li : items) {
            if (!out.empty()) out += ", ";
            out += li.text().get();
        }
        return out;
    }
    if (pick == Pick::pkDefaultLang)
        for (const auto& li : items)
            if (std::strcmp(li.attribute("xml:lang").value(), "x-default") == 0) return li.text().get();
    // pkFirst and pkText, and pkDefaultLang without an x-default entry, take the first item.
    return items.front().text().get();
}

struct PropertySpec {
    const char* ns;
    const char* local;
    Pick pick;
    std::string XmpProperties::*field;
};

// Several entries may fill one field, and a field is skipped once set. The earlier entry therefore
// wins, so ModifyDate takes precedence over ModificationDate.
const PropertySpec kProperties[] = {
    {kNsDc, "title", Pick::pkDefaultLang, &XmpProperties::title},
    {kNsDc, "creator", Pick::pkFirst, &XmpProperties::creator},
    {kNsDc, "description", Pick::pkDefaultLang, &XmpProperties::description},
    {kNsPdf, "Keywords", Pick::pkText, &XmpProperties::keywords},
    {kNsXmp, "CreatorTool", Pick::pkText, &XmpProperties::creatorTool},
    {kNsPdf, "Producer", Pick::pkText, &XmpProperties::producer},
    {kNsXmp, "CreateDate", Pick::pkText, &XmpProperties::createDate},
    {kNsXmp, "ModifyDate", Pick::pkText, &XmpProperties::modifyDate},
    {kNsXmp, "ModificationDate", Pick::pkText, &XmpProperties::modifyDate},
    {kNsPdfaId, "part", Pick::pkText, &XmpProperties::pdfaPart},
    {kNsPdfaId, "conformance", Pick::pkText, &XmpProperties::pdfaConformance},
    {kNsDc, "subject", Pick::pkJoin, &XmpProperties::subject},
    {kNsXmpMM, "subject", Pick::pkJoin, &XmpProperties::mmSubject},
};

// Collects Description elements in document order without looking inside them; the depth cap stops
// runaway nesting.
void collectDescriptions(pugi::xml_node node, std::vector<pugi::xml_node>& out, int depth) {
    if (depth > 64) return;
    for (pugi::xml_node c : node.children()) {
        if (c.type() != pugi::node_element) continue;
        if (isElement(c, kNsRdf, "Description")) out.push_back(c);
        else collectDescriptions(c, out, depth + 1);
    }
}

} // namespace

bool TPDFXMPPacket::Load(std::string_view text) {
    // Clearing first means a failed parse leaves no properties from an earlier packet.
    Clear();
    const pugi::xml_parse_result r = doc_.load_buffer(text.data(), text.size(), kParseOptions);
    if (!r) {
        doc_.reset();
        parseFailed_ = true;
        return false;
    }
    loaded_ = true;
    ReadProperties();
    return true;
}

void TPDFXMPPacket::Clear() {
    doc_.reset();
    props_ = XmpProperties();
    parseFailed_ = false;
    loaded_ = false;
}

void TPDFXMPPacket::ReadProperties() {
    std::vector<pugi::xml_node> descriptions;
    collectDescriptions(doc_, descriptions, 0);
    for (const PropertySpec& property : kProperties) {
        std::string& field = props_.*property.field;
        if (!field.empty()) continue;
        for (pugi::xml_node d : descriptions) {
            // Attribute form: <rdf:Description pdf:Producer="...">
            for (pugi::xml_attribute a : d.attributes()) {
                const std::string_view qname = a.name();
                const std::string_view prefix = prefixOf(qname);
                // Unprefixed attributes and namespace declarations cannot be properties here and
                // are skipped.
                if (prefix.empty() || prefix == "xmlns" || localOf(qname) != property.local) continue;
                if (namespaceOf(d, prefix) == property.ns) {
                    field = a.value();
                    break;
                }
            }
            // Within one description the attribute form is tried before child elements. An empty
            // value keeps the search going in later descriptions.
            if (!field.empty()) break;
            for (pugi::xml_node c : d.children()) {
                if (isElement(c, property.ns, property.local)) {
                    field = propertyValue(c, property.pick);
                    break;
                }
            }
            if (!field.empty()) break;
        }
    }
}

} // namespace pdfedit
