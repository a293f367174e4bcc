#pragma once
// The document's Info dictionary and its mirror in the XMP packet.
#include <string>
#include <string_view>

namespace pdfedit {

class TPDFDocument;
class TPDFDictionary;

// The trailer's /Info (resolved); with create, an empty dictionary becomes the Info
// dictionary as a new indirect object when there is none.
TPDFDictionary* InfoDictionary(TPDFDocument& doc, bool create);

// Sets a text entry of the Info dictionary (PDFDocEncoding when every character has a code,
// else UTF-16BE with FE FF), mirrors it into the XMP packet (Title, Author, Subject, Keywords,
// Creator, Producer, CreationDate, ModDate) and writes the packet into /Metadata.
// `utf8` is the text as UTF-8.
void SetInfoEntry(TPDFDocument& doc, std::string_view key, const std::string& utf8);

// Writes the XMP packet into the catalog's /Metadata stream (/Type /Metadata, /Subtype /XML,
// uncompressed). Skipped for encrypted documents and when the source's packet did not parse
// (the existing stream is then kept as it is). A document without a packet first gets the
// default packet, filled from its Info dictionary.
void WriteXmpToMetadata(TPDFDocument& doc);

// Makes sure the document holds an XMP packet it can update: the default packet (filled from
// the Info dictionary) when it has none. False when the packet cannot be updated (the source
// packet did not parse, or it has no rdf:RDF element).
bool EnsureXmpPacket(TPDFDocument& doc);

} // namespace pdfedit
