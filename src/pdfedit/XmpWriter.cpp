/*
 * Keeps the document's XMP packet in a pugixml document: it builds a default packet, mirrors PDF
 * Info entries into it, and produces the padded text for /Metadata. Elements are matched by local
 * name and by the namespace URI that their prefix is bound to. That binding is resolved by walking
 * xmlns attributes up the ancestors, not by comparing literal prefixes. setXmpInfoProperty looks
 * up its key in kProperties, finds rdf:RDF, removes every existing copy of the property, picks or
 * creates an rdf:Description, and writes the value in the property's form. serializeXmpPacket
 * relies on the xpacket processing instructions being kept in the document.
 */
#include "XmpWriter.h"

#include "Clock.h"

#include <cstring>
#include <sstream>
#include <string_view>

namespace pdfedit {
namespace {

// Simple writes the value as element text. Alt and Seq wrap it in an rdf container with one
// rdf:li, and the Alt item carries xml:lang="x-default".
enum class XmpForm { Simple, Alt, Seq };

// One mirrored Info key: where it goes (namespace URI and local name), how it is written, and
// whether the value is a PDF date to be converted to XMP form.
struct XmpProperty {
    const char* infoKey;
    const char* nsUri;
    const char* prefix;  // the prefix used when the engine declares the namespace itself
    const char* local;
    XmpForm form;
    bool isDate;
};

// The order matters because makeDefaultXmpPacket picks entries by index (1 creator, 2 description,
// 0 title). Each infoKey appears once, so the lookup in setXmpInfoProperty matches at most one
// entry.
constexpr XmpProperty kProperties[] = {
    {"Title", kXmpNsDc, "dc", "title", XmpForm::Alt, false},
    {"Author", kXmpNsDc, "dc", "creator", XmpForm::Seq, false},
    {"Subject", kXmpNsDc, "dc", "description", XmpForm::Alt, false},
    {"Keywords", kXmpNsPdf, "pdf", "Keywords", XmpForm::Simple, false},
    {"Creator", kXmpNsXmp, "xmp", "CreatorTool", XmpForm::Simple, false},
    {"Producer", kXmpNsPdf, "pdf", "Producer", XmpForm::Simple, false},
    {"CreationDate", kXmpNsXmp, "xmp", "CreateDate", XmpForm::Simple, true},
    {"ModDate", kXmpNsXmp, "xmp", "ModifyDate", XmpForm::Simple, true},
};

// Splits at the first colon: "dc:title" gives prefix "dc" and local "title". A name without a
// colon has an empty prefix, and its whole name is the local part.
std::string_view prefixOf(std::string_view qname)
{
    const auto c = qname.find(':');
    return c == std::string_view::npos ? std::string_view() : qname.substr(0, c);
}
std::string_view localOf(std::string_view qname)
{
    const auto c = qname.find(':');
    return c == std::string_view::npos ? qname : qname.substr(c + 1);
}

// The namespace URI bound to `prefix` at `node` (declarations on the node and its ancestors).
std::string_view uriOfPrefix(pugi::xml_node node, std::string_view prefix)
{
    // An empty prefix means the default namespace, declared by a plain xmlns attribute. The walk
    // goes up to the top element and gives an empty view when nothing binds the prefix.
    const std::string attr = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (n.type() != pugi::node_element)
            continue;
        if (pugi::xml_attribute a = n.attribute(attr.c_str()))
            return a.value();
    }
    return {};
}

// Matching goes by bound URI, so "x:title" under xmlns:x set to the dc URI counts as dc:title.
bool isElement(pugi::xml_node n, const char* uri, std::string_view local)
{
    return n.type() == pugi::node_element && localOf(n.name()) == local && uriOfPrefix(n, prefixOf(n.name())) == uri;
}

// rdf:RDF sits two levels down in a packet; the search stops at a modest depth so that a
// hostile, deeply nested packet cannot exhaust the stack.
pugi::xml_node findRdf(pugi::xml_node n, int depth = 0)
{
    if (depth > 16)
        return {};
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (isElement(c, kXmpNsRdf, "RDF"))
            return c;
        // The search is depth-first in document order: an element's subtree is searched before its
        // next sibling, and the first rdf:RDF found is used.
        if (pugi::xml_node found = findRdf(c, depth + 1))
            return found;
    }
    return {};
}

// A prefix bound to `uri` on `node` itself (not inherited), or empty.
std::string declaredPrefix(pugi::xml_node node, const char* uri)
{
    // Only this node's own attributes are checked, and the 6-character "xmlns:" is cut off. A
    // default-namespace xmlns declaration has no colon and is never returned.
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        if (name.substr(0, 6) == "xmlns:" && std::strcmp(a.value(), uri) == 0)
            return std::string(name.substr(6));
    }
    return {};
}

// A prefix bound to `uri` in scope at `node` (nearest declaration wins), or empty.
std::string prefixInScope(pugi::xml_node node, const char* uri)
{
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (n.type() != pugi::node_element)
            continue;
        const std::string p = declaredPrefix(n, uri);
        // A prefix found on an ancestor may be rebound lower down. Example: the ancestor has
        // xmlns:a=U and the node has xmlns:a=V; "a" is rejected because at `node` it resolves to
        // V.
        if (!p.empty() && uriOfPrefix(node, p) == uri)
            return p;
    }
    return {};
}

std::string qualified(std::string_view prefix, std::string_view local)
{
    return std::string(prefix) + ":" + std::string(local);
}

// Both forms are removed from every rdf:Description: child elements and shorthand attributes.
// `next` is taken before a removal so the walk continues past the removed node.
void removeProperty(pugi::xml_node rdf, const XmpProperty& prop)
{
    for (pugi::xml_node d = rdf.first_child(); d; d = d.next_sibling()) {
        if (!isElement(d, kXmpNsRdf, "Description"))
            continue;
        for (pugi::xml_node c = d.first_child(); c;) {
            pugi::xml_node next = c.next_sibling();
            if (isElement(c, prop.nsUri, prop.local))
                d.remove_child(c);
            c = next;
        }
        for (pugi::xml_attribute a = d.first_attribute(); a;) {
            pugi::xml_attribute next = a.next_attribute();
            const std::string_view name = a.name();
            // Only prefixed, non-xmlns attributes whose prefix resolves to the property's
            // namespace are removed. Example: pdf:Producer="x" with xmlns:pdf bound to the pdf URI
            // goes, while an unprefixed Producer attribute stays.
            if (localOf(name) == prop.local && !prefixOf(name).empty() && prefixOf(name) != "xmlns" &&
                uriOfPrefix(d, prefixOf(name)) == prop.nsUri)
                d.remove_attribute(a);
            a = next;
        }
    }
}

// True when a direct child element of the Description is in the namespace `uri`. Deeper
// descendants are not checked.
bool holdsNamespace(pugi::xml_node description, const char* uri)
{
    for (pugi::xml_node c = description.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && uriOfPrefix(c, prefixOf(c.name())) == uri)
            return true;
    return false;
}

// The rdf:Description a property of `uri` goes into, and the prefix to write it with.
pugi::xml_node descriptionFor(pugi::xml_node rdf, const XmpProperty& prop, std::string& prefix)
{
    // The choice is made in order. First, the first Description that declares the namespace
    // itself, with the binding still valid. Next, the first Description that already holds an
    // element of the namespace, if a prefix is in scope there. Then, the first Description where
    // the namespace is in scope through an ancestor. Otherwise a new Description is created.
    // Example: rdf:RDF declares xmlns:dc and its only Description holds xmp children; the third
    // step picks that Description with prefix "dc".
    const std::string rdfPrefix(prefixOf(rdf.name()));
    pugi::xml_node firstInScope, firstHolding;
    for (pugi::xml_node d = rdf.first_child(); d; d = d.next_sibling()) {
        if (!isElement(d, kXmpNsRdf, "Description"))
            continue;
        const std::string own = declaredPrefix(d, prop.nsUri);
        if (!own.empty() && uriOfPrefix(d, own) == prop.nsUri) {
            prefix = own;
            return d;
        }
        if (!firstInScope && !prefixInScope(d, prop.nsUri).empty())
            firstInScope = d;
        if (!firstHolding && holdsNamespace(d, prop.nsUri))
            firstHolding = d;
    }
    if (firstHolding && !prefixInScope(firstHolding, prop.nsUri).empty()) {
        prefix = prefixInScope(firstHolding, prop.nsUri);
        return firstHolding;
    }
    if (firstInScope) {
        prefix = prefixInScope(firstInScope, prop.nsUri);
        return firstInScope;
    }
    // The new Description reuses rdf:RDF's own prefix so its rdf names resolve the same way. It
    // declares the property's usual prefix itself, so the first step finds it next time.
    pugi::xml_node d = rdf.append_child(qualified(rdfPrefix, "Description").c_str());
    d.append_attribute(qualified(rdfPrefix, "about").c_str()) = "";
    d.append_attribute(("xmlns:" + std::string(prop.prefix)).c_str()) = prop.nsUri;
    prefix = prop.prefix;
    return d;
}

// Example for title: <dc:title><rdf:Alt><rdf:li
// xml:lang="x-default">value</rdf:li></rdf:Alt></dc:title>, appended as the Description's last
// child.
void writeProperty(pugi::xml_node description, const std::string& prefix, const std::string& rdfPrefix,
                   const XmpProperty& prop, const std::string& value)
{
    pugi::xml_node e = description.append_child(qualified(prefix, prop.local).c_str());
    if (prop.form == XmpForm::Simple) {
        e.text().set(value.c_str());
        return;
    }
    pugi::xml_node container =
        e.append_child(qualified(rdfPrefix, prop.form == XmpForm::Alt ? "Alt" : "Seq").c_str());
    pugi::xml_node li = container.append_child(qualified(rdfPrefix, "li").c_str());
    if (prop.form == XmpForm::Alt)
        li.append_attribute("xml:lang") = "x-default";
    li.text().set(value.c_str());
}

} // namespace

void makeDefaultXmpPacket(pugi::xml_document& doc)
{
    // reset drops every existing node, so nothing of an earlier packet survives.
    doc.reset();
    pugi::xml_node begin = doc.append_child(pugi::node_pi);
    begin.set_name("xpacket");
    begin.set_value("begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"");
    pugi::xml_node meta = doc.append_child("x:xmpmeta");
    meta.append_attribute("xmlns:x") = kXmpNsMeta;
    pugi::xml_node rdf = meta.append_child("rdf:RDF");
    rdf.append_attribute("xmlns:rdf") = kXmpNsRdf;

    auto description = [&](const char* prefix, const char* uri) {
        pugi::xml_node d = rdf.append_child("rdf:Description");
        d.append_attribute("rdf:about") = "";
        d.append_attribute((std::string("xmlns:") + prefix).c_str()) = uri;
        return d;
    };
    // Each schema gets its own Description that declares its namespace. Later writes for that
    // namespace are then placed there by the first step of descriptionFor.
    pugi::xml_node dc = description("dc", kXmpNsDc);
    dc.append_child("dc:format").text().set("application/pdf");
    // An empty value still builds the rdf:Seq or rdf:Alt with one empty rdf:li, so the container
    // shape exists before any Info value is mirrored.
    writeProperty(dc, "dc", "rdf", kProperties[1], "");
    writeProperty(dc, "dc", "rdf", kProperties[2], "");
    writeProperty(dc, "dc", "rdf", kProperties[0], "");
    pugi::xml_node xmp = description("xmp", kXmpNsXmp);
    // The simple properties start as empty elements without text.
    xmp.append_child("xmp:CreatorTool");
    xmp.append_child("xmp:CreateDate");
    xmp.append_child("xmp:ModifyDate");
    pugi::xml_node pdf = description("pdf", kXmpNsPdf);
    pdf.append_child("pdf:Keywords");
    pdf.append_child("pdf:Producer");

    pugi::xml_node end = doc.append_child(pugi::node_pi);
    end.set_name("xpacket");
    end.set_value("end=\"w\"");
}

bool xmpHasRdf(const pugi::xml_document& doc)
{
    return static_cast<bool>(findRdf(doc));
}

bool setXmpInfoProperty(pugi::xml_document& doc, const std::string& infoKey, const std::string& utf8)
{
    const XmpProperty* prop = nullptr;
    // A linear scan. An unknown key leaves prop null and returns false without touching the
    // document.
    for (const XmpProperty& p : kProperties)
        if (infoKey == p.infoKey)
            prop = &p;
    if (!prop)
        return false;
    pugi::xml_node rdf = findRdf(doc);
    // Without an rdf:RDF element nothing is written, and the packet stays as it is.
    if (!rdf)
        return false;
    // Removal comes first, so after writing exactly one copy exists, even when earlier copies sat
    // in other Descriptions or in attribute form.
    removeProperty(rdf, *prop);
    std::string prefix;
    pugi::xml_node d = descriptionFor(rdf, *prop, prefix);
    // Only the two date keys go through pdfDateToXmp; other values are written unchanged.
    writeProperty(d, prefix, std::string(prefixOf(rdf.name())), *prop, prop->isDate ? pdfDateToXmp(utf8) : utf8);
    return true;
}

std::string serializeXmpPacket(const pugi::xml_document& doc)
{
    std::ostringstream os;
    doc.save(os, "  ", pugi::format_indent, pugi::encoding_utf8);
    std::string text = os.str();
    // When the text opens with a declaration, everything before the first xpacket instruction is
    // cut. If there is no xpacket instruction at all, the declaration stays.
    if (text.compare(0, 5, "<?xml") == 0) {
        const auto at = text.find("<?xpacket");
        if (at != std::string::npos)
            text.erase(0, at);
    }
    // 1023 spaces and one line feed: 1024 bytes of padding.
    std::string padding(1023, ' ');
    padding += '\n';
    const auto end = text.find("<?xpacket end=");
    // The padding goes just before the end instruction. When that instruction is missing, it is
    // appended at the end of the text.
    if (end != std::string::npos)
        text.insert(end, padding);
    else
        text += padding;
    return text;
}

} // namespace pdfedit
