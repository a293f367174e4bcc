#pragma once
// TPDFXMPPacket: the document's XMP metadata packet, held as a pugixml document parsed with
// parse_default | parse_pi | parse_declaration (so the xpacket instructions survive), and the
// properties read from its rdf:Description elements when it was loaded. The writing side
// (default packet, Info mirroring, packet text) lives in XmpWriter.h and works on Document().
#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace pdfedit {

struct XmpProperties {
    std::string title;            // dc:title (x-default entry of the rdf:Alt, else the first)
    std::string creator;          // dc:creator (first entry of the rdf:Seq or rdf:Bag)
    std::string description;      // dc:description
    std::string keywords;         // pdf:Keywords
    std::string creatorTool;      // xmp:CreatorTool
    std::string producer;         // pdf:Producer
    std::string createDate;       // xmp:CreateDate
    std::string modifyDate;       // xmp:ModifyDate (or the older xmp:ModificationDate)
    std::string pdfaPart;         // pdfaid:part
    std::string pdfaConformance;  // pdfaid:conformance
    std::string subject;          // dc:subject entries, joined with ", "
    std::string mmSubject;        // xmpMM:subject entries, joined with ", "
};

class TPDFXMPPacket {
public:
    // Parses the packet text and reads the properties. False (and properties empty, the
    // document empty, ParseFailed set) when the text is not well-formed XML.
    bool Load(std::string_view text);
    // Back to the state of a new document: no packet, no properties.
    void Clear();
    // A packet exists but is not read (too large to decode): like a packet that did not
    // parse, the document's existing /Metadata is kept as it is.
    void LeaveUnread() {
        Clear();
        parseFailed_ = true;
    }

    // True when a packet was given to Load and did not parse: the document's existing
    // /Metadata must then be kept as it is.
    bool ParseFailed() const { return parseFailed_; }
    // True when a packet was loaded successfully.
    bool Loaded() const { return loaded_; }
    // Set when no XML support is available; every XMP operation then does nothing. pugixml
    // is linked in, so this stays false; kept for callers that check it.
    bool Failed() const { return false; }

    pugi::xml_document& Document() { return doc_; }
    const pugi::xml_document& Document() const { return doc_; }
    const XmpProperties& Properties() const { return props_; }

    // The parse options every packet of the engine uses.
    static constexpr unsigned kParseOptions =
        pugi::parse_default | pugi::parse_pi | pugi::parse_declaration;

private:
    void ReadProperties();

    pugi::xml_document doc_;
    XmpProperties props_;
    bool parseFailed_ = false;
    bool loaded_ = false;
};

} // namespace pdfedit
