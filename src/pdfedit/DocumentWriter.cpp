#include "DocumentWriter.h"

#include "Clock.h"
#include "ObjectStore.h"
#include "PageTree.h"
#include "PdfDocument.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <unordered_set>
#include <vector>

namespace pdfedit {
namespace {

struct XrefRecord {
    std::uint64_t offset = 0;
    std::int32_t generation = 0;
    bool inUse = false;
};

class CountingWriter {
public:
    explicit CountingWriter(std::ostream& out) : out_(out) {}
    void write(std::string_view s)
    {
        out_.write(s.data(), static_cast<std::streamsize>(s.size()));
        pos_ += s.size();
    }
    std::uint64_t pos() const { return pos_; }
    bool good() const { return static_cast<bool>(out_); }

private:
    std::ostream& out_;
    std::uint64_t pos_ = 0;
};

bool IsXrefStream(TPDFObject* obj)
{
    TPDFStream* s = obj ? obj->AsStream() : nullptr;
    return s && s->Dict()->TypeName() == "XRef";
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

} // namespace

SaveResult SaveToStream(TPDFDocument& doc, std::ostream& out)
{
    SaveResult result;
    TPDFPageTree& tree = doc.PageTree();
    const std::int32_t currentPage = tree.CurrentPageNumber();
    CountingWriter w(out);
    try {
        std::string header = "%PDF-" + doc.version + "\n%";
        header += "\xE2\xE3\xCF\xD3\n";
        w.write(header);

        const std::vector<TPDFIndObj*>& list = doc.Objects();
        std::int32_t highest = 0;
        std::unordered_set<std::int32_t> objectStreams;
        for (const TPDFIndObj* e : list) {
            if (e->number > highest)
                highest = e->number;
            if (e->compressed)
                objectStreams.insert(e->objStmNumber);
        }
        std::vector<XrefRecord> records(static_cast<std::size_t>(highest) + 1);

        const bool crypt = doc.CryptsObjects();
        const TPDFDocument::IvSource iv = [] {
            std::string bytes(16, '\0');
            engine_clock::randomBytes(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
            return bytes;
        };

        std::string text;
        for (TPDFIndObj* e : list) {
            if (e->number < 0)
                continue;
            XrefRecord& rec = records[static_cast<std::size_t>(e->number)];
            if (objectStreams.count(e->number))
                continue;  // an object stream of the source: its members are written instead
            if (doc.FindIndirect(e->number) != e)
                continue;  // a second object of one number (found by a rebuild scan): references
                           // resolve to the other one, which alone is written
            TPDFObject* obj = doc.LoadEntry(*e);
            if (!obj || IsXrefStream(obj))
                continue;  // cross-reference streams are replaced by the new table
            const bool cryptThis = crypt && doc.CryptsEntry(*e);
            text.clear();
            char head[40];
            const int n = std::snprintf(head, sizeof head, "%d %d obj\n", e->number, e->generation);
            text.append(head, static_cast<std::size_t>(n));
            const std::size_t bodyStart = text.size();
            if (cryptThis) {
                doc.CryptObject(obj, e->number, e->generation, true, iv);
                SyncLength(obj);
                try {
                    obj->AppendText(text);
                } catch (...) {
                    doc.CryptObject(obj, e->number, e->generation, false);
                    SyncLength(obj);
                    throw;
                }
                doc.CryptObject(obj, e->number, e->generation, false);
                SyncLength(obj);
            } else {
                SyncLength(obj);
                obj->AppendText(text);
            }
            if (text.size() == bodyStart)
                continue;  // nothing to write: the record stays free
            if (text.back() != '\n')
                text += '\n';
            text += "endobj\n";
            rec.offset = w.pos();
            rec.generation = e->generation < 0 ? 0 : e->generation;
            rec.inUse = true;
            w.write(text);
        }

        const std::uint64_t xrefOffset = w.pos();
        text.clear();
        text += "xref\n0 " + std::to_string(records.size()) + "\n";
        text.reserve(text.size() + records.size() * 20);
        char line[32];
        for (std::size_t i = 0; i < records.size(); ++i) {
            const XrefRecord& r = records[i];
            if (i == 0)
                std::snprintf(line, sizeof line, "0000000000 65535 f \n");
            else
                std::snprintf(line, sizeof line, "%010llu %05d %c \n",
                              static_cast<unsigned long long>(r.inUse ? r.offset : 0),
                              r.inUse ? r.generation : 0, r.inUse ? 'n' : 'f');
            text.append(line, 20);
        }
        w.write(text);

        TPDFStructure& pool = doc.Pool();
        TPDFDictionary* trailer = doc.Trailer();
        if (!trailer) {
            trailer = pool.NewDictionary();
            doc.SetTrailer(trailer);
        }
        trailer->RemoveAndRelease("XRefStm");
        trailer->RemoveAndRelease("Prev");
        if (TPDFNumeric* size = trailer->Get("Size", false) ? trailer->Get("Size", false)->AsNumeric() : nullptr)
            size->SetValue(static_cast<double>(records.size()));
        else
            trailer->Set("Size", pool.NewNumber(static_cast<double>(records.size())));
        text = "trailer\n";
        trailer->AppendText(text);
        text += "startxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
        w.write(text);
        out.flush();
        result.ok = w.good();
    } catch (const std::exception&) {
        result.ok = false;
    } catch (...) {
        result.ok = false;
    }
    result.bytesWritten = w.pos();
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
