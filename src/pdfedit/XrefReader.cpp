// Cross-reference reading: the newest section, classic tables, cross-reference streams,
// /Prev chains and hybrid files. Entries and trailers go to the object store, which keeps
// the newest entry for every number.
#include "XrefReader.h"

#include "CharClass.h"
#include "Filters.h"
#include "ObjectStore.h"
#include "StreamData.h"
#include "XrefTable.h"

#include <algorithm>

namespace pdfedit {

namespace {

using pdfsyntax::IsDigit;
using pdfsyntax::IsWhite;


// Reads an unsigned decimal number at pos (after spaces and tabs); false when there is none.
bool ReadUInt(std::string_view s, size_t& pos, int64_t& v) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    // start is taken after the skipped spaces and tabs, so a run of blanks with no digit gives
    // false. The cap of 18 digits keeps v within int64 (at most 10^18 - 1). A longer number stops
    // with pos on its 19th digit, which a caller checking pos against the end sees as not fully
    // read.
    size_t start = pos;
    v = 0;
    while (pos < s.size() && IsDigit(static_cast<unsigned char>(s[pos])) && pos - start < 18) {
        v = v * 10 + (s[pos] - '0');
        ++pos;
    }
    return pos > start;
}

// The bytes are read most significant first. A width of 0 gives 0, and up to 8 bytes fit the
// uint64. Example: bytes 01 2C with width 2 give 300.
uint64_t BigEndian(const unsigned char* p, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
}

} // namespace

// Only a view of the file is kept, so the file bytes must outlive the reader.
TPDFXRefReader::TPDFXRefReader(TPDFObjectStore& store, std::string_view source) : store_(store), src_(source) {}

int64_t TPDFXRefReader::FindNewestSection() const {
    const size_t n = src_.size();
    if (n == 0) return -1;
    size_t endMarker = std::string_view::npos;
    // A truncated end marker at the very end ("%%E", "%%EO").
    size_t tailStart = n >= 10 ? n - 10 : 0;
    std::string_view tail = src_.substr(tailStart);
    size_t e = tail.rfind("%%E");
    // Example: a file ending "startxref\n1234\n%%EO" has "%%EO" in its last 10 bytes but no full
    // "%%EOF", so the marker is placed there. When the tail holds a complete "%%EOF", the last
    // "%%EOF" of the whole file is used instead.
    if (e != std::string_view::npos && tail.substr(e, 5) != "%%EOF") endMarker = tailStart + e;
    if (endMarker == std::string_view::npos) endMarker = src_.rfind("%%EOF");
    if (endMarker == std::string_view::npos) endMarker = n;        // no marker: read to the end
    // rfind from endMarker finds the last "startxref" that begins at or before the marker.
    size_t sx = src_.rfind("startxref", endMarker);
    if (sx == std::string_view::npos) return -1;
    // 9 is the length of "startxref". When the marker sits too close to it, the view is empty.
    std::string_view between = src_.substr(sx + 9, endMarker > sx + 9 ? endMarker - sx - 9 : 0);
    // Lines between "startxref" and the marker; comments cut; the last non-empty one counts.
    int64_t result = -1;
    size_t ls = 0;
    // The `<=` also reads a last line with no line end. An empty range gives one empty line, and
    // the result stays -1.
    while (ls <= between.size()) {
        size_t le = between.find_first_of("\r\n", ls);
        if (le == std::string_view::npos) le = between.size();
        std::string_view line = between.substr(ls, le - ls);
        size_t pc = line.find('%');
        if (pc != std::string_view::npos) line = line.substr(0, pc);
        while (!line.empty() && IsWhite(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
        while (!line.empty() && IsWhite(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        if (!line.empty()) {
            size_t p = 0;
            int64_t v = 0;
            // Each non-empty line replaces the result, and a line that is not purely digits gives
            // -1. Example: "\n1234\n" gives 1234, while "12 34" gives -1 because ReadUInt stops at
            // position 2 of 5.
            result = (ReadUInt(line, p, v) && p == line.size()) ? v : -1;
        }
        ls = le + 1;
    }
    return result;
}

bool TPDFXRefReader::AlreadyRead(int64_t offset) const {
    return visited_.count(offset) != 0;
}

bool TPDFXRefReader::ReadChain(int64_t offset) {
    lastPrev_ = -1;
    int64_t next = offset;
    while (next >= 0) {
        // ReadSection records every offset it tries, so a /Prev that points back to an earlier
        // section ends the chain here with a warning.
        if (AlreadyRead(next)) {
            store_.warnings_.push_back("cross-reference chain returns to offset " + std::to_string(next));
            return false;
        }
        int64_t prev = -1;
        if (!ReadSection(next, prev)) {
            // Bytes before the header: the file's offsets may count from the header.
            const int64_t shifted = next + static_cast<int64_t>(store_.headerPos_);
            // Example: junk puts the header at byte 16 and offset 500 fails, so 516 is tried. No
            // retry happens when the header is at byte 0 or 516 was already tried.
            if (store_.headerPos_ == 0 || AlreadyRead(shifted) || !ReadSection(shifted, prev)) return false;
            store_.warnings_.push_back("cross-reference section found at its offset counted from the header");
        }
        lastPrev_ = prev;
        // The chain ends when a section has no /Prev, since prev is then -1.
        next = prev;
    }
    return true;
}

bool TPDFXRefReader::ReadSection(int64_t offset, int64_t& prev) {
    prev = -1;
    // The offset is marked as read before parsing, so even a section that fails is never tried
    // again.
    if (offset < 0 || static_cast<uint64_t>(offset) >= src_.size()) return false;
    visited_.insert(offset);
    size_t off = static_cast<size_t>(offset);
    // The search window starts up to 10 bytes before the offset and spans 40 bytes. An offset that
    // lands a few bytes past the keyword still finds it.
    size_t ws = off >= 10 ? off - 10 : 0;

    auto classify = [&](size_t winStart, size_t& xrefAt, size_t& objAt) {
        std::string_view w = src_.substr(winStart, 40);
        xrefAt = std::string_view::npos;
        // The first "xref" not preceded by 't' is taken. " obj" marks an object header such as "12
        // 0 obj" that opens a cross-reference stream.
        for (size_t p = w.find("xref"); p != std::string_view::npos; p = w.find("xref", p + 1)) {
            if (p > 0 && w[p - 1] == 't') continue;      // the end of "startxref"
            xrefAt = winStart + p;
            break;
        }
        size_t o = w.find(" obj");
        objAt = o == std::string_view::npos ? o : winStart + o;
        return xrefAt != std::string_view::npos || objAt != std::string_view::npos;
    };
    size_t xrefAt, objAt;
    bool found = classify(ws, xrefAt, objAt);
    if (!found) {
        // The offset may point at padding before the section: skip leading NUL and line ends
        // (at most 10 windows of growing size) and look again.
        std::string_view chunk = src_.substr(off, 2048 * 10);
        size_t k = 0;
        while (k < chunk.size() && (chunk[k] == '\0' || chunk[k] == '\n' || chunk[k] == '\r' || chunk[k] == ' ')) ++k;
        // Only when padding bytes precede the section is the window classified again, shifted by
        // the k skipped bytes.
        if (k > 0) found = classify(ws + k, xrefAt, objAt);
    }
    // Each section that passed the range check is reported to the store as started, and also as
    // failed when it cannot be read.
    store_.SectionStarted(offset);
    bool ok = false;
    // A table is read when "xref" comes before any " obj". A stream is read only when there is no
    // "xref" at all. With " obj" before "xref", neither is read and the section fails.
    if (xrefAt != std::string_view::npos && (objAt == std::string_view::npos || xrefAt < objAt)) {
        // The offset + 4 skips "xref" for the table and " obj" for the stream.
        ok = ReadTable(xrefAt + 4, prev);
    } else if (xrefAt == std::string_view::npos && objAt != std::string_view::npos) {
        ok = ReadXRefStream(objAt + 4, prev);
    }
    if (!ok) store_.SectionFailed(offset);
    return ok;
}

bool TPDFXRefReader::ReadTable(size_t pos, int64_t& prev) {
    const size_t n = src_.size();
    pdfsyntax::XrefTableScanner table(src_, pos, pdfsyntax::XrefRowFormat::FixedWidth);
    int64_t start = 0, count = 0;
    for (;;) {
        const auto header = table.NextSubsection(start, count);
        if (header == pdfsyntax::XrefTableScanner::Header::Trailer) break;
        // A subsection whose first number exceeds the int32 range rejects the whole table.
        if (header == pdfsyntax::XrefTableScanner::Header::Malformed || start > 0x7FFFFFFF) return false;
        // "xref 0 0": an empty subsection (hybrid files); a table that breaks off ends its
        // subsection (truncated files).
        for (int64_t i = 0; i < count; ++i) {
            pdfsyntax::XrefRow row;
            const auto got = table.NextRow(row);
            if (got == pdfsyntax::XrefTableScanner::Row::Ended) break;
            if (got == pdfsyntax::XrefTableScanner::Row::Malformed) return false;
            // Example: "xref\n1 5\n0000000000 65535 f" lists object 0's free head under a start of
            // 1. Numbering restarts at 0, so the next four rows become objects 1 to 4.
            if (i == 0 && start == 1 && row.offset == 0 && row.generation == 65535 && !row.inUse) {
                start = 0;    // the free head listed under a subsection that claims to start at 1
                store_.warnings_.push_back("table subsection starting at 1 renumbered from 0");
            }
            int64_t num = start + i;
            // Row numbers beyond the int32 range end the subsection without being reported.
            if (num > 0x7FFFFFFF) break;
            TPDFXRefEntry e;
            e.number = static_cast<int32_t>(num);
            e.generation = static_cast<int32_t>(row.generation);
            e.offset = row.offset;
            e.inUse = row.inUse;
            // Entries are reported in reading order: rows in file order, sections from newest to
            // oldest along the chain.
            store_.EntryFound(e);
        }
    }
    const size_t t = table.FindTrailer();
    if (t == std::string_view::npos) return false;
    TPDFStructure& pool = store_.Pool();
    size_t consumed = 0;
    // The offset t + 7 skips the word "trailer".
    TPDFObject* obj = pool.ParseObject(src_, t + 7, consumed);
    TPDFDictionary* trailer = obj->AsDictionary();
    if (!trailer) {
        obj->Release();
        return false;
    }
    // A missing /Prev gives -1, which ends the chain after this section.
    prev = trailer->Has("Prev") ? trailer->GetInteger("Prev", -1) : -1;
    int64_t xrefStm = trailer->Has("XRefStm") ? trailer->GetInteger("XRefStm", -1) : -1;
    store_.TrailerFound(trailer);
    // In a hybrid file, the /XRefStm stream is read only once, since it is marked as read. Its own
    // /Prev is ignored, and the table's /Prev drives the chain. The table's trailer reaches the
    // store before the stream's entries.
    if (xrefStm >= 0 && !AlreadyRead(xrefStm)) {
        // Hybrid file: the stream lists the objects that live in object streams.
        if (static_cast<uint64_t>(xrefStm) >= n) return false;
        visited_.insert(xrefStm);
        size_t o = static_cast<size_t>(xrefStm);
        size_t ob = src_.substr(o, 40).find(" obj");
        if (ob == std::string_view::npos) return false;
        int64_t ignoredPrev = -1;
        store_.SectionStarted(xrefStm);
        if (!ReadXRefStream(o + ob + 4, ignoredPrev)) {
            store_.SectionFailed(xrefStm);
            return false;
        }
    }
    return true;
}

bool TPDFXRefReader::ReadXRefStream(size_t pos, int64_t& prev) {
    const size_t n = src_.size();
    TPDFStructure& pool = store_.Pool();
    size_t consumed = 0;
    TPDFObject* obj = pool.ParseObject(src_, pos, consumed);
    TPDFDictionary* dict = obj->AsDictionary();
    auto fail = [&] {
        obj->Release();
        return false;
    };
    // Only dictionaries with /Type /XRef and a numeric /Size are accepted. /Size becomes the
    // single subsection when /Index is absent.
    if (!dict || dict->TypeName() != "XRef") return fail();
    TPDFObject* sizeObj = dict->Get("Size", false);
    if (!sizeObj || !sizeObj->AsNumeric()) return fail();
    int64_t size = sizeObj->AsNumeric()->AsInt();
    // The flag is set once these checks pass and stays set even if later steps fail.
    readXRefStream_ = true;

    // Stream data.
    size_t dictEnd = pos + consumed;
    size_t s = src_.find("stream", dictEnd);
    // The "stream" keyword must follow the dictionary within 1024 bytes.
    if (s == std::string_view::npos || s - dictEnd > 1024) return fail();
    bool lineEnd = false;
    const size_t d = pdfsyntax::StreamDataStart(src_, s + 6, lineEnd);
    TPDFObject* lenObj = dict->Get("Length", false);
    int64_t len = (lenObj && lenObj->AsNumeric()) ? lenObj->AsNumeric()->AsInt() : -1;
    // /Length is used only when the end keyword follows the data at that length. Otherwise the
    // data runs up to the bytes before "endstream", or to the end of the file when there is no
    // such keyword.
    if (len < 0 || pdfsyntax::EndWordAfterLength(src_, d, static_cast<uint64_t>(len)) == std::string_view::npos) {
        const size_t es = src_.find("endstream", d);
        len = static_cast<int64_t>((es == std::string_view::npos ? n : pdfsyntax::DataEndBeforeKeyword(src_, d, es)) - d);
    }
    std::string data = filters::DecodeData(*dict, src_.substr(d, static_cast<size_t>(len)));

    // Field widths.
    int w[3] = {0, 0, 0};
    TPDFArray* wa = dict->GetArray("W");
    // /W needs three entries. A numeric width outside 0..8 rejects the section. A non-numeric
    // entry only skips entry reading, and the trailer is still reported.
    bool haveW = wa && wa->Count() >= 3;
    if (haveW) {
        for (int i = 0; i < 3; ++i) {
            TPDFObject* it = wa->ItemResolved(static_cast<size_t>(i));
            if (!it || !it->AsNumeric()) haveW = false;
            else w[i] = it->AsNumeric()->AsInt();
            if (w[i] < 0 || w[i] > 8) return fail();
        }
    }
    if (haveW) {
        std::vector<std::pair<int64_t, int64_t>> sections;
        TPDFArray* idx = dict->GetArray("Index");
        if (idx) {
            // /Index holds (first, count) pairs, and an odd last item is ignored. Example: [0 3 10
            // 2] reads objects 0, 1, 2, 10 and 11 from consecutive rows.
            for (size_t i = 0; i + 1 < idx->Count(); i += 2)
                sections.push_back({static_cast<int64_t>(idx->NumberAt(i, 0)), static_cast<int64_t>(idx->NumberAt(i + 1, 0))});
        } else {
            sections.push_back({0, size});
        }
        // Example: W [1 2 1] gives 4-byte rows, so row 02 00 0C 03 is type 2, object stream 12,
        // index 3.
        const size_t entryWidth = static_cast<size_t>(w[0] + w[1] + w[2]);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
        size_t at = 0;
        for (auto [first, count] : sections) {
            if (first < 0 || count < 0) continue;
            for (int64_t i = 0; i < count; ++i) {
                // When the data runs out, every later row stops here too, because `at` no longer
                // advances.
                if (entryWidth == 0 || at + entryWidth > data.size()) break;   // counts checked against the data
                int64_t num = first + i;
                if (num > 0x7FFFFFFF) break;
                // A zero first width makes each row type 1, and a zero third width makes the third
                // field 0.
                uint64_t type = w[0] ? BigEndian(p + at, w[0]) : 1;
                uint64_t f2 = BigEndian(p + at + w[0], w[1]);
                uint64_t f3 = w[2] ? BigEndian(p + at + w[0] + w[1], w[2]) : 0;
                at += entryWidth;
                TPDFXRefEntry e;
                e.number = static_cast<int32_t>(num);
                if (type == 0) {
                    e.inUse = false;
                } else if (type == 1) {
                    e.inUse = true;
                    // Oversized values are clamped, not wrapped.
                    e.offset = static_cast<int64_t>(std::min<uint64_t>(f2, INT64_MAX));
                    e.generation = static_cast<int32_t>(std::min<uint64_t>(f3, 0x7FFFFFFF));
                } else if (type == 2) {
                    e.inUse = true;
                    e.compressed = true;
                    e.objStmNumber = static_cast<int32_t>(std::min<uint64_t>(f2, 0x7FFFFFFF));
                    e.objStmIndex = static_cast<int32_t>(std::min<uint64_t>(f3, 0x7FFFFFFF));
                } else {
                    // A row of unknown type still consumes its bytes but adds no entry.
                    continue;     // unknown entry types are ignored
                }
                store_.EntryFound(e);
            }
        }
    }
    // A cross-reference stream's dictionary is also its trailer.
    prev = dict->Has("Prev") ? dict->GetInteger("Prev", -1) : -1;
    store_.TrailerFound(dict);
    return true;
}

} // namespace pdfedit
