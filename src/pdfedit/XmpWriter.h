#pragma once
// Writing the XMP metadata packet: the default packet, mirroring Info entries into it, and the
// packet text stored in the catalog's /Metadata stream (with its 1024 bytes of padding).
//
// Works on the pugixml document that holds the packet (parsed with
// parse_default | parse_pi | parse_declaration so the xpacket instructions survive).
#include <pugixml.hpp>

#include <string>

namespace pdfedit {

// Namespace URIs of the schemas the engine writes.
inline constexpr const char* kXmpNsMeta = "adobe:ns:meta/";
inline constexpr const char* kXmpNsRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr const char* kXmpNsDc = "http://purl.org/dc/elements/1.1/";
inline constexpr const char* kXmpNsXmp = "http://ns.adobe.com/xap/1.0/";
inline constexpr const char* kXmpNsPdf = "http://ns.adobe.com/pdf/1.3/";

// Replaces the document by the default packet: xpacket begin (byte order mark, fixed id),
// x:xmpmeta, rdf:RDF, one rdf:Description each for dc (format application/pdf, creator as
// rdf:Seq, description and title as rdf:Alt with x-default), xmp (CreatorTool, CreateDate,
// ModifyDate) and pdf (Keywords, Producer), all texts empty; xpacket end="w".
void makeDefaultXmpPacket(pugi::xml_document& doc);

// True when the document looks like a packet the engine can update (it has an rdf:RDF element).
bool xmpHasRdf(const pugi::xml_document& doc);

// Mirrors one Info entry into the packet. Keys: Title (dc:title), Author (dc:creator),
// Subject (dc:description), Keywords (pdf:Keywords), Creator (xmp:CreatorTool),
// Producer (pdf:Producer), CreationDate (xmp:CreateDate), ModDate (xmp:ModifyDate); other keys
// are ignored (false). Dates are given in PDF form and written in XMP form. Every existing
// copy of the property (element or attribute form, in any rdf:Description) is removed and the
// element written again in the rdf:Description that declares the namespace, created under
// rdf:RDF when there is none. `utf8` is the value as UTF-8 text.
bool setXmpInfoProperty(pugi::xml_document& doc, const std::string& infoKey, const std::string& utf8);

// The packet text for /Metadata: serialised indented with an XML declaration, everything before
// "<?xpacket" cut when the text starts with "<?xml", and 1023 spaces plus one LF inserted just
// before the "<?xpacket end=" instruction (appended at the end when there is none).
std::string serializeXmpPacket(const pugi::xml_document& doc);

} // namespace pdfedit
