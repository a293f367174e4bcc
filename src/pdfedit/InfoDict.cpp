/*
 * Keeps the trailer's Info dictionary and the XMP packet in the catalog's /Metadata stream in
 * step. InfoDictionary finds or makes /Info. SetInfoEntry writes a text entry there and, for the
 * keys in kMirroredKeys, copies the same text into the packet and calls WriteXmpToMetadata. Both
 * writers go through EnsureXmpPacket, which takes up a /Metadata stream not yet loaded or builds a
 * default packet from Info before anything is changed.
 */
#include "InfoDict.h"

#include "ObjectStore.h"
#include "PdfDocument.h"
#include "TextEncoding.h"
#include "XmpPacket.h"
#include "XmpWriter.h"

namespace pdfedit {
namespace {

// These are the Info keys that SetInfoEntry copies into XMP and that a default packet is filled
// from. The comparison is exact, so "title" is not mirrored.
constexpr const char* kMirroredKeys[] = {"Title",   "Author",   "Subject",      "Keywords",
                                         "Creator", "Producer", "CreationDate", "ModDate"};

bool IsMirrored(std::string_view key)
{
    for (const char* k : kMirroredKeys)
        if (key == k)
            return true;
    return false;
}

} // namespace

TPDFDictionary* InfoDictionary(TPDFDocument& doc, bool create)
{
    TPDFStructure& pool = doc.Pool();
    TPDFDictionary* trailer = doc.Trailer();
    if (!trailer) {
        if (!create)
            return nullptr;
        trailer = pool.NewDictionary();
        doc.SetTrailer(trailer);
    }
    if (TPDFDictionary* info = trailer->GetDictionary("Info"))
        return info;
    if (!create)
        return nullptr;
    TPDFDictionary* info = pool.NewDictionary();
    TPDFIndObj* entry = doc.AddIndirectObject(info, true);
    trailer->Set("Info", pool.NewReference(entry->number, entry->generation));
    return info;
}

bool EnsureXmpPacket(TPDFDocument& doc)
{
    TPDFXMPPacket& xmp = doc.Xmp();
    if (xmp.Failed() || xmp.ParseFailed())
        return false;
    pugi::xml_document& xml = xmp.Document();
    // This runs only while no packet is held. After a load or an earlier default packet, the
    // packet already in memory is the one updated.
    if (!xml.first_child() && !xmp.Loaded()) {
        // A /Metadata stream the loader passed over (no /Type or /Subtype, say) still holds
        // the document's packet: take it rather than overwrite it; one that does not parse is
        // kept as it is.
        TPDFDictionary* catalog = doc.Catalog();
        if (TPDFStream* existing = catalog ? catalog->GetStream("Metadata") : nullptr) {
            const std::string text = existing->DecodedData();
            // An empty stream falls through to the default packet. A stream that fails to load
            // returns false before anything is written, so the caller leaves it as it is.
            if (!text.empty() && !xmp.Load(text))
                return false;
        }
    }
    if (!xml.first_child()) {
        // Info is read here. SetInfoEntry updates Info first, so a packet built during that call
        // already carries the new value.
        makeDefaultXmpPacket(xml);
        if (TPDFDictionary* info = InfoDictionary(doc, false)) {
            for (const char* key : kMirroredKeys)
                if (TPDFString* s = info->GetString(key))
                    setXmpInfoProperty(xml, key, decodePdfTextString(s->value));
        }
    }
    return xmpHasRdf(xml);
}

void SetInfoEntry(TPDFDocument& doc, std::string_view key, const std::string& utf8)
{
    TPDFDictionary* info = InfoDictionary(doc, true);
    TPDFStructure& pool = doc.Pool();
    std::string bytes = encodePdfTextString(utf8);
    TPDFObject* value = info->Get(key, true);
    // An existing string is changed in place, and both it and the dictionary are marked changed.
    // Anything else, a stream included, is replaced by a new literal string.
    if (value && value->AsString()) {
        value->AsString()->value = std::move(bytes);
        value->changed = true;
        info->changed = true;
    } else {
        if (value && value->AsStream())
            value->AsStream()->SetData(std::string(), false);
        info->Set(key, pool.NewString(std::move(bytes), TPDFString::smLiteral));
    }
    if (IsMirrored(key) && EnsureXmpPacket(doc)) {
        setXmpInfoProperty(doc.Xmp().Document(), std::string(key), utf8);
        WriteXmpToMetadata(doc);
    }
}

void WriteXmpToMetadata(TPDFDocument& doc)
{
    if (doc.IsEncrypted() || doc.CryptsObjects())
        return;
    if (!EnsureXmpPacket(doc))
        return;
    TPDFDictionary* catalog = doc.Catalog();
    if (!catalog)
        return;
    const std::string packet = serializeXmpPacket(doc.Xmp().Document());
    TPDFStructure& pool = doc.Pool();
    TPDFStream* stream = catalog->GetStream("Metadata");
    if (!stream) {
        stream = pool.NewStream(std::string(), false);
        TPDFIndObj* entry = doc.AddIndirectObject(stream, true);
        catalog->Set("Metadata", pool.NewReference(entry->number, entry->generation));
    }
    TPDFDictionary* dict = stream->Dict();
    dict->Set("Type", pool.SharedName("Metadata"));
    dict->Set("Subtype", pool.SharedName("XML"));
    // Decode parameters left from the stream's earlier data would not describe the packet written
    // next.
    dict->RemoveAndRelease("DecodeParms");
    stream->SetData(packet, false);
}

} // namespace pdfedit
