#pragma once
// Writing a document as a complete new PDF file: every indirect object written again from its
// in-memory form, one classic cross-reference table, a trailer.
#include <cstdint>
#include <ostream>
#include <string>

namespace pdfedit {

class TPDFDocument;

struct SaveResult {
    bool ok = false;
    std::uint64_t bytesWritten = 0;
};

// Writes the whole file to `out`:
//   "%PDF-" version LF, "%" E2 E3 CF D3 LF;
//   each object of the list in list order as "n g obj" LF, its text, LF (unless the text
//   ends with one), "endobj" LF; object streams and cross-reference streams of the source
//   (every stream typed /ObjStm or /XRef) are left out (members of object streams are written
//   as plain objects), engine content streams equal to one written before are left out too
//   (references to them name that one), and so are objects only deleted pages used; with
//   encryption every object but the /Encrypt dictionary is encrypted for writing (under the
//   number and generation it is written with) and decrypted again;
//   "xref" LF, "0 " count LF, one 20-byte line per number from 0 to the highest (numbers
//   without an object are free);
//   "trailer" LF and the trailer (without /XRefStm and /Prev, /Size = the record count);
//   "startxref" LF offset LF "%%EOF" LF.
// When the save leaves objects out (deleted pages, merged engine streams) the objects written
// are numbered 1, 2, 3, ... in writing order with generation 0, so the table has no free
// records, and a reference to an object not written becomes null; the source's linearization
// dictionary and hint stream are left out too. Otherwise every object keeps its number and
// generation.
// The current page is selected again afterwards. False when an exception occurred or the
// stream failed; what was written stays.
SaveResult SaveToStream(TPDFDocument& doc, std::ostream& out);

// Creates (or truncates) the file at `path` (UTF-8) and writes the document into it.
// False when the file cannot be created or writing fails (a partial file may remain).
bool SaveToFile(TPDFDocument& doc, const std::string& path);

} // namespace pdfedit
