#pragma once
// Digital signatures of a document: the signature fields of its interactive form that hold a
// signature. Any change written to such a file (stamped patches, deleted pages, a re-save in
// the engine's layout) makes the signature invalid, so the commands ask before they write.
#include <string>
#include <vector>

namespace pdfedit {

class TPDFDocument;

// The fully qualified names ("parent.child") of the signed signature fields, in form order:
// fields whose type is /Sig (possibly inherited from a parent field) and whose value /V is a
// signature dictionary. An empty /Sig field (no /V) and /SigFlags alone are not signatures.
// A damaged form (cycles, very deep nesting, wrong kinds) is walked as far as it is sound.
std::vector<std::string> SignedSignatureFields(const TPDFDocument& document);

// The same for the bytes of a PDF file, opened with the empty password; empty when the bytes
// do not open.
std::vector<std::string> SignedSignatureFieldsOfFile(std::string bytes);

} // namespace pdfedit
