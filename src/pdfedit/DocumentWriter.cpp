#include "DocumentWriter.h"

#include "Clock.h"
#include "CountingSink.h"
#include "ObjectStore.h"
#include "PageTree.h"
#include "PdfDocument.h"

#include <algorithm>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <exception>
#include <fstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pdfedit {
namespace {

// Object numbers above this are refused: the table would hold a line for every number below,
// and readers do not accept more objects than this either.
constexpr std::int32_t kMaxObjectNumber = 8388607;
// Free records a save keeps the source's numbers with (20 bytes each); beyond this, and beyond the
// number of objects, it numbers densely.
constexpr std::size_t kSparseFreeRecords = 65536;

bool IsXrefStream(TPDFObject* obj)
{
    TPDFStream* s = obj ? obj->AsStream() : nullptr;
    return s && s->Dict()->TypeName() == "XRef";
}

bool IsObjectStream(TPDFObject* obj)
{
    TPDFStream* s = obj ? obj->AsStream() : nullptr;
    return s && s->Dict()->TypeName() == "ObjStm";
}

// Makes /Length tell the size of the data as it stands: encryption changes the size (AES adds
// an initialisation vector and padding), and decryption changes it back.
void SyncLength(TPDFObject* obj)
{
    TPDFStream* s = obj ? obj->AsStream() : nullptr;
    if (!s)
        return;
    const double size = static_cast<double>(s->DataSize());
    TPDFObject* len = s->Dict()->Get("Length", false);
    TPDFNumeric* n = len ? len->AsNumeric() : nullptr;
    if (n && n->value == size)
        return;
    const bool wasChanged = s->changed;
    if (n)
        n->value = size;
    else
        s->Dict()->Set("Length", s->Owner()->NewNumber(size));
    s->changed = wasChanged;
}

// "oooooooooo ggggg n \n": a 10-digit offset and a 5-digit generation, zero-padded (an
// offset past 10 digits keeps its low digits, as the table has no room for more).
void XrefEntry(char* line, std::uint64_t offset, std::uint16_t generation) {
    for (int i = 9; i >= 0; --i, offset /= 10) line[i] = static_cast<char>('0' + offset % 10);
    line[10] = ' ';
    unsigned g = generation;
    for (int i = 15; i >= 11; --i, g /= 10) line[i] = static_cast<char>('0' + g % 10);
    std::memcpy(line + 16, " n \n", 4);
}

// Engine content streams longer than this are not compared with others.
constexpr std::size_t kSharedStreamLimit = 64 * 1024;

// The engine's content streams that equal an earlier one word for word (the same watermark
// drawing on many pages): each number maps to the first one's, which alone is written. Only
// objects already in memory are compared; the document itself is not changed, so drawing on
// after the save still goes into each page's own stream.
std::unordered_map<std::int32_t, std::int32_t> SameEngineStreams(TPDFDocument& doc, const std::vector<TPDFIndObj*>& list,
                                                                 const std::unordered_set<std::int32_t>& leftOut)
{
    std::unordered_map<std::int32_t, std::int32_t> aliases;
    std::unordered_map<std::string, std::int32_t> first;
    for (const TPDFIndObj* e : list) {
        if (!e->loaded || !e->object || e->number <= 0 || leftOut.count(e->number) || doc.FindIndirect(e->number) != e)
            continue;
        const TPDFStream* s = e->object->AsStream();
        if (!s || !TPDFPageTree::IsEngineStream(s) || s->DataSize() > kSharedStreamLimit)
            continue;
        const auto [at, added] = first.emplace(s->ToText(), e->number);
        if (!added)
            aliases.emplace(e->number, at->second);
    }
    return aliases;
}

// The object an entry writes, loaded; nullptr when the entry writes nothing: its number is left
// out or merged into another, a second entry of one number (found by a rebuild scan: references
// resolve to the other one, which alone is written), or the source's structure rather than its
// content (cross-reference streams are replaced by the new table, object streams by their
// members written as plain objects; one no entry uses any more, left by an incremental update,
// holds nothing the copy needs).
TPDFObject* ObjectToWrite(TPDFDocument& doc, TPDFIndObj& e, const std::unordered_set<std::int32_t>& leftOut,
                          const std::unordered_map<std::int32_t, std::int32_t>& aliases)
{
    if (e.number <= 0 || leftOut.count(e.number) || aliases.count(e.number))
        return nullptr;
    if (const TPDFIndObj* indexed = doc.FindIndirect(e.number); indexed && indexed != &e)
        return nullptr;
    TPDFObject* obj = doc.LoadEntry(e);
    if (!obj || IsXrefStream(obj) || IsObjectStream(obj))
        return nullptr;
    return obj;
}

// The numbers a compact save gives the objects it writes: 1, 2, 3, ... in writing order, so
// the table holds no free records; a merged engine stream takes the number of the one it
// equals. Old numbers without an object in the output map to 0.
TPDFReferenceNumbers DenseNumbers(TPDFDocument& doc, const std::vector<TPDFIndObj*>& list, std::int32_t highest,
                                         const std::unordered_set<std::int32_t>& leftOut,
                                         const std::unordered_map<std::int32_t, std::int32_t>& aliases)
{
    TPDFReferenceNumbers table(static_cast<std::size_t>(highest) + 1, 0);
    std::int32_t next = 0;
    for (TPDFIndObj* e : list)
        if (ObjectToWrite(doc, *e, leftOut, aliases))
            table[static_cast<std::size_t>(e->number)] = ++next;
    for (const auto& [from, to] : aliases)
        table[static_cast<std::size_t>(from)] = table[static_cast<std::size_t>(to)];
    return table;
}

} // namespace

SaveResult SaveToStream(TPDFDocument& doc, std::ostream& out)
{
    SaveResult result;
    TPDFPageTree& tree = doc.PageTree();
    const std::int32_t currentPage = tree.CurrentPageNumber();
    pdfsyntax::CountingSink w(out);
    try {
        // The number index decides which of two objects of one number references reach; it is
        // brought up to date first (additions may have deferred it).
        doc.RebuildIndex();
        const std::vector<TPDFIndObj*>& list = doc.Objects();
        // Objects only deleted pages used are not written.
        std::unordered_set<std::int32_t> leftOut = doc.ObjectsLeftOut();
        std::int32_t highest = 0;
        for (const TPDFIndObj* e : list)
            highest = std::max(highest, e->number);
        if (highest > kMaxObjectNumber) {
            if (currentPage > 0)
                tree.SelectTreePage(currentPage);
            return result;
        }

        std::string header = "%PDF-" + doc.version + "\n%";
        header += "\xE2\xE3\xCF\xD3\n";
        w.Put(header);

        const bool crypt = doc.CryptsObjects();
        const TPDFDocument::IvSource iv = [] {
            std::string bytes(16, '\0');
            engine_clock::randomBytes(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
            return bytes;
        };

        // Identical engine streams are written once; references to the others name that copy.
        const std::unordered_map<std::int32_t, std::int32_t> aliases = SameEngineStreams(doc, list, leftOut);
        // A save that leaves objects out (deleted pages, merged streams) would leave runs of free
        // records, 20 bytes each, often more than the kept pages themselves: such a save
        // numbers what it writes densely. A save that leaves nothing out keeps every number,
        // so a document saved again without changes keeps its layout.
        // Numbers far apart (a reference to object 5000000 in a file of four objects) would give
        // a table of millions of free records from a few bytes: such a save is dense as well.
        const std::size_t freeRecords = static_cast<std::size_t>(highest) + 1 - std::min(list.size(), static_cast<std::size_t>(highest) + 1);
        const bool sparse = freeRecords > std::max<std::size_t>(kSparseFreeRecords, list.size());
        const bool dense = !leftOut.empty() || !aliases.empty() || sparse;
        TPDFReferenceNumbers numbers;
        if (dense) {
            // The source's linearization objects describe a layout the copy does not have.
            leftOut.insert(doc.LinearizationObjects().begin(), doc.LinearizationObjects().end());
            numbers = DenseNumbers(doc, list, highest, leftOut, aliases);
        }
        // References in what is written name the new numbers.
        const TPDFReferenceNumbers* renumber = dense ? &numbers : nullptr;

        // One record per number: the object's offset (0: free) and generation.
        const std::size_t recordCount = dense ? static_cast<std::size_t>(*std::max_element(numbers.begin(), numbers.end())) + 1
                                              : static_cast<std::size_t>(highest) + 1;
        std::vector<std::uint64_t> offsets(recordCount, 0);
        std::vector<std::uint16_t> generations(recordCount, 0);

        std::string text;
        for (TPDFIndObj* e : list) {
            TPDFObject* obj = ObjectToWrite(doc, *e, leftOut, aliases);
            if (!obj)
                continue;
            const std::int32_t number = dense ? numbers[static_cast<std::size_t>(e->number)] : e->number;
            const std::int32_t generation = dense ? 0 : e->generation;
            const bool cryptThis = crypt && doc.CryptsEntry(*e);
            text.clear();
            text += std::to_string(number);
            text += ' ';
            text += std::to_string(generation);
            text += " obj\n";
            const std::size_t bodyStart = text.size();
            if (cryptThis) {
                // The object keys follow the number and generation written.
                doc.CryptObject(obj, number, generation, true, iv);
                SyncLength(obj);
                try {
                    obj->AppendText(text, renumber);
                } catch (...) {
                    doc.CryptObject(obj, number, generation, false);
                    SyncLength(obj);
                    throw;
                }
                doc.CryptObject(obj, number, generation, false);
                SyncLength(obj);
            } else {
                SyncLength(obj);
                obj->AppendText(text, renumber);
            }
            if (text.size() == bodyStart) {
                if (!dense)
                    continue;  // nothing to write: the record stays free
                text += "null";  // the number is taken: references to it read null
            }
            if (text.back() != '\n')
                text += '\n';
            text += "endobj\n";
            offsets[static_cast<std::size_t>(number)] = w.Written();
            generations[static_cast<std::size_t>(number)] = static_cast<std::uint16_t>(std::clamp(generation, 0, 65535));
            w.Put(text);
        }
        const std::uint64_t xrefOffset = w.Written();
        // Written in pieces so that a large table needs no second copy in memory.
        text = "xref\n0 " + std::to_string(recordCount) + "\n0000000000 65535 f \n";
        char line[32];
        for (std::size_t i = 1; i < recordCount; ++i) {
            if (offsets[i] != 0)
                XrefEntry(line, offsets[i], generations[i]);
            else
                std::memcpy(line, "0000000000 00000 f \n", 21);
            text.append(line, 20);
            if (text.size() >= (1u << 20)) {
                w.Put(text);
                text.clear();
            }
        }
        w.Put(text);

        TPDFStructure& pool = doc.Pool();
        TPDFDictionary* trailer = doc.Trailer();
        if (!trailer) {
            trailer = pool.NewDictionary();
            doc.SetTrailer(trailer);
        }
        trailer->RemoveAndRelease("XRefStm");
        trailer->RemoveAndRelease("Prev");
        if (TPDFNumeric* size = trailer->Get("Size", false) ? trailer->Get("Size", false)->AsNumeric() : nullptr)
            size->SetValue(static_cast<double>(recordCount));
        else
            trailer->Set("Size", pool.NewNumber(static_cast<double>(recordCount)));
        text = "trailer\n";
        trailer->AppendText(text, renumber);
        text += "startxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
        w.Put(text);
        w.Flush();
        out.flush();
        result.ok = w.Good();
    } catch (const std::exception&) {
        result.ok = false;
    } catch (...) {
        result.ok = false;
    }
    result.bytesWritten = w.Written();
    if (currentPage > 0)
        tree.SelectTreePage(currentPage);
    return result;
}

bool SaveToFile(TPDFDocument& doc, const std::string& path)
{
    // A large buffer keeps the many small object writes cheap (set before the file opens).
    std::vector<char> buffer(1 << 20);
    std::ofstream file;
    file.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    file.open(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    const SaveResult r = SaveToStream(doc, file);
    file.close();
    return r.ok && !file.fail();
}

} // namespace pdfedit
