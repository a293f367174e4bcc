/*
 * Reads a classic cross-reference table from pos_, which every call shares and advances.
 * NextSubsection reads a "first count" header or reports that the trailer is reached. NextRow
 * reads one entry, by column positions in FixedWidth format or through a Tokenizer otherwise.
 * FindTrailer looks for the "trailer" keyword within kTrailerReach bytes of pos_.
 */
#include "XrefTable.h"

#include "CharClass.h"
#include "Tokenizer.h"

namespace pdfsyntax {

namespace {

// 18 decimal digits reach at most 10^18 - 1, below the 2^63 limit of int64_t.
constexpr std::size_t kMaxDigits = 18;   // keeps every number inside 64 bits
// 10-digit offset, separator, 5-digit generation, separator, type byte. The line end after it is
// skipped separately, so one- or two-byte line ends both work.
constexpr std::size_t kFixedRowSize = 18;

// An unsigned decimal number at pos after spaces and tabs; false when there is none.
bool ReadUnsigned(std::string_view s, std::size_t& pos, std::int64_t& v) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    const std::size_t start = pos;
    v = 0;
    // At most 18 digits are read; any further digits are left at pos.
    while (pos < s.size() && IsDigit(static_cast<unsigned char>(s[pos])) && pos - start < kMaxDigits) {
        v = v * 10 + (s[pos] - '0');
        ++pos;
    }
    return pos > start;
}

// A fixed-width digit field; false when a byte is no digit.
bool DigitField(std::string_view s, std::size_t pos, std::size_t width, std::int64_t& v) {
    v = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if (!IsDigit(c)) return false;
        v = v * 10 + (c - '0');
    }
    return true;
}

void SkipWhiteAt(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && IsWhite(static_cast<unsigned char>(s[pos]))) ++pos;
}

} // namespace

XrefTableScanner::Header XrefTableScanner::NextSubsection(std::int64_t& first, std::int64_t& count) {
    SkipWhiteAt(data_, pos_);
    // Only the first 30 bytes up to the line end are examined for the trailer test.
    std::string_view line = data_.substr(pos_, 30);
    const std::size_t eol = line.find_first_of("\r\n");
    if (eol != std::string_view::npos) line = line.substr(0, eol);
    // The end of the data, "trailer" anywhere in those bytes, or '%' in the first three bytes all
    // count as the end of the subsections.
    if (pos_ >= data_.size() || line.find("trailer") != std::string_view::npos ||
        line.substr(0, 3).find('%') != std::string_view::npos)
        return Header::Trailer;
    std::size_t p = pos_;
    // Reading into the local p leaves pos_ unchanged when the header is Malformed.
    if (!ReadUnsigned(data_, p, first) || !ReadUnsigned(data_, p, count)) return Header::Malformed;
    pos_ = p;
    SkipWhiteAt(data_, pos_);
    return Header::Subsection;
}

XrefTableScanner::Row XrefTableScanner::NextRow(XrefRow& row) {
    return format_ == XrefRowFormat::FixedWidth ? FixedWidthRow(row) : TokenRow(row);
}

XrefTableScanner::Row XrefTableScanner::FixedWidthRow(XrefRow& row) {
    if (pos_ + kFixedRowSize > data_.size() || data_.compare(pos_, 7, "trailer") == 0) return Row::Ended;
    // The offset lies at bytes 0..9, the generation at 11..15 and the type at 17; the separator
    // bytes 10 and 16 are not checked.
    if (!DigitField(data_, pos_, 10, row.offset) || !DigitField(data_, pos_ + 11, 5, row.generation))
        return Row::Malformed;
    const char type = data_[pos_ + 17];
    if (type != 'n' && type != 'f') return Row::Malformed;
    row.inUse = type == 'n';
    pos_ += kFixedRowSize;
    while (pos_ < data_.size() && (data_[pos_] == '\n' || data_[pos_] == '\r' || data_[pos_] == ' ')) ++pos_;
    return Row::Read;
}

XrefTableScanner::Row XrefTableScanner::TokenRow(XrefRow& row) {
    // A fresh Tokenizer in object mode starts at pos_ for each row, so nothing carries over
    // between rows.
    Tokenizer tokens(data_, pos_);
    const Token offset = tokens.Next();
    if (offset.kind == TokenKind::End || offset.IsKeyword("trailer")) return Row::Ended;
    const Token generation = tokens.Next();
    const Token type = tokens.Next();
    // Digit strings longer than kMaxDigits are rejected, keeping both values within the same bound
    // as FixedWidth rows.
    if (!offset.IsUnsignedInteger() || offset.text.size() > kMaxDigits || !generation.IsUnsignedInteger() ||
        generation.text.size() > kMaxDigits || type.kind != TokenKind::Keyword || type.text.size() != 1 ||
        (type.text[0] != 'n' && type.text[0] != 'f'))
        return Row::Malformed;
    row.offset = offset.number.integer;
    row.generation = generation.number.integer;
    row.inUse = type.text[0] == 'n';
    pos_ = type.end;
    SkipWhiteAt(data_, pos_);
    return Row::Read;
}

std::size_t XrefTableScanner::FindTrailer() const {
    // reach is clamped to the data size, so a match must end within kTrailerReach bytes of pos_.
    const std::size_t reach = pos_ + kTrailerReach < data_.size() ? pos_ + kTrailerReach : data_.size();
    return data_.substr(0, reach).find("trailer", pos_);
}

} // namespace pdfsyntax
