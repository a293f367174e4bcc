// ToText: the exact bytes each object writes into a saved file.
#include "PdfObjects.h"

#include "Number.h"
#include "Strings.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace pdfedit {

namespace {
// Each nested array or dictionary passes depth + 1 to its items, and a container past this bound
// writes null instead of recursing.
constexpr int kMaxWriteDepth = 1000;   // deeper nesting can only come from a cycle built in memory
} // namespace

void WriteNumber(std::string& out, double v) { pdfsyntax::AppendRoundedNumber(out, v); }

void WriteExactNumber(std::string& out, double v) { pdfsyntax::AppendExactNumber(out, v); }

void TPDFBoolean::WriteText(std::string& out, int, const TPDFReferenceNumbers*) const { out += value ? "true" : "false"; }
void TPDFNull::WriteText(std::string& out, int, const TPDFReferenceNumbers*) const { out += "null"; }

// With a numbers table, the old number is mapped through it and written with generation 0. A
// number of 0 or less, one past the table, or one mapped to 0 writes null. Example: number 7 with
// (*numbers)[7] == 3 writes "3 0 R".
void TPDFIndRef::WriteText(std::string& out, int, const TPDFReferenceNumbers* numbers) const {
    int32_t n = number, g = generation;
    if (numbers) {
        n = number > 0 && static_cast<size_t>(number) < numbers->size() ? (*numbers)[static_cast<size_t>(number)] : 0;
        if (n == 0) {
            out += "null";
            return;
        }
        g = 0;
    }
    out += std::to_string(n);
    out += ' ';
    out += std::to_string(g);
    out += " R";
}

// Values flagged fromText go through AppendExactNumber, all others through AppendRoundedNumber.
void TPDFNumeric::WriteText(std::string& out, int, const TPDFReferenceNumbers*) const {
    if (fromText)
        WriteExactNumber(out, value);
    else
        WriteNumber(out, value);
}

// Names hold the bytes they stand for: every "#" is written escaped.
void TPDFName::WriteText(std::string& out, int, const TPDFReferenceNumbers*) const { pdfsyntax::AppendName(out, value, pdfsyntax::NameValue::Decoded); }

void TPDFString::WriteText(std::string& out, int, const TPDFReferenceNumbers*) const {
    if (mode == smHex)
        pdfsyntax::AppendHex(out, value);
    else
        pdfsyntax::AppendLiteral(out, value);
}

void TPDFArray::WriteText(std::string& out, int depth, const TPDFReferenceNumbers* numbers) const {
    if (depth > kMaxWriteDepth) {
        out += "null";
        return;
    }
    // lineStart marks where the current output line began. After any item that leaves more than 80
    // bytes past it, a newline starts a new line and the count restarts.
    size_t lineStart = out.size();
    out += "[ ";
    for (TPDFObject* o : items_) {
        o->WriteText(out, depth + 1, numbers);
        // An item that already ends a line, such as a dictionary ending in ">>\n", gets no
        // separating space.
        if (out.back() != '\n') out += ' ';
        if (out.size() - lineStart > 80) {
            out += '\n';
            lineStart = out.size();
        }
    }
    out += ']';
}

void TPDFDictionary::WriteText(std::string& out, int depth, const TPDFReferenceNumbers* numbers) const {
    if (depth > kMaxWriteDepth) {
        out += "null";
        return;
    }
    out += "<<\n";
    for (const Entry& e : entries_) {
        // A missing key or value is written as a one-line PDF comment in place of the entry.
        if (!e.key || !e.value || depth + 1 > kMaxWriteDepth) {
            out += "% bug \n";
            continue;
        }
        e.key->WriteText(out, depth + 1, numbers);
        out += ' ';
        e.value->WriteText(out, depth + 1, numbers);
        if (out.back() != '\n') out += '\n';
    }
    out += ">>\n";
}

void TPDFStream::WriteText(std::string& out, int depth, const TPDFReferenceNumbers* numbers) const {
    // The dictionary's text ends in a newline, so "stream" starts its own line. The 20 reserved
    // bytes cover the keywords around the data.
    dict_->WriteText(out, depth, numbers);
    std::string_view d = Data();
    out.reserve(out.size() + d.size() + 20);
    out += "stream\n";
    out += d;
    out += "\nendstream";
}

} // namespace pdfedit
