/*
 * Turns a byte view into typed tokens. Next calls Read, which hands back pushed-back tokens first.
 * In content mode Read next checks for pending inline image data, and otherwise skips white space
 * and comments and dispatches on the first byte. taken_ records where the tokens handed out end;
 * each token stores it in before, so PushBack can rewind it. In content mode NoteContentToken
 * watches BI … ID for /L or /Length and sets imageDataNext_. The following Read then makes one
 * InlineImageData token and leaves pos_ at EI, which is read next as a keyword.
 */
#include "Tokenizer.h"

#include "CharClass.h"

namespace pdfsyntax {

bool Token::IsUnsignedInteger() const {
    // Only the first byte is checked: ParseNumber accepted the whole word and isInteger rules out
    // a point, so a leading digit leaves no sign.
    return kind == TokenKind::Number && number.isInteger && !text.empty() && IsDigit(static_cast<unsigned char>(text[0]));
}

void Tokenizer::PushBack(const Token& t) {
    // Once kMaxPushBack tokens are held, a further token is not kept.
    if (pushed_ < kMaxPushBack) {
        pending_[pushed_++] = t;
        // Pos goes back to where the tokens before t ended, as though t had not been taken.
        taken_ = t.before;
    }
}

void Tokenizer::Seek(std::size_t pos) {
    // Clamps like the constructor and drops pending inline image data; inImageDict_ and
    // imageLength_ are left as they were.
    pos_ = taken_ = pos < data_.size() ? pos : data_.size();
    pushed_ = 0;
    imageDataNext_ = false;
}

void Tokenizer::SkipWhite() {
    // With tokens pushed back, pos_ already lies past them, so moving taken_ would put Pos beyond
    // tokens not yet retaken.
    if (pushed_) return;
    SkipWhiteAt();
    taken_ = pos_;
}

void Tokenizer::SkipWhiteAt() {
    const char* s = data_.data();
    const std::size_t n = data_.size();
    std::size_t p = pos_;   // a local: the byte reads could otherwise alias the member
    while (p < n) {
        const auto c = static_cast<unsigned char>(s[p]);
        if (IsWhite(c)) {
            ++p;
        } else if (c == '%') {
            while (p < n && !IsEndOfLine(static_cast<unsigned char>(s[p]))) ++p;
        } else {
            break;
        }
    }
    pos_ = p;
}

// Fills t (a fresh token) with the next token.
void Tokenizer::Read(Token& t) {
    if (pushed_) {
        // Pushed-back tokens come out last in, first out. They skip NoteContentToken, so
        // content-mode state sees each token only once.
        t = pending_[--pushed_];
        return;
    }
    if (imageDataNext_) {
        imageDataNext_ = false;
        InlineImage(t);
        return;
    }
    SkipWhiteAt();
    t.begin = pos_;
    const std::size_t n = data_.size();
    // At the end t keeps kind End with empty text, and begin and end equal data.size().
    if (pos_ >= n) {
        t.end = pos_;
        return;
    }
    const auto c = static_cast<unsigned char>(data_[pos_]);
    auto single = [&](TokenKind kind, std::size_t size) {
        t.kind = kind;
        pos_ += size;
        t.end = pos_;
        t.text = Slice(t.begin, size);
    };
    switch (c) {
    case '/': {
        std::size_t e = pos_ + 1;
        while (e < n && IsRegular(static_cast<unsigned char>(data_[e]))) ++e;
        t.kind = TokenKind::Name;
        t.text = Slice(pos_ + 1, e - pos_ - 1);
        pos_ = t.end = e;
        break;
    }
    case '(':
        LiteralString(t);
        break;
    case '<':
        if (pos_ + 1 < n && data_[pos_ + 1] == '<') {
            single(TokenKind::DictOpen, 2);
        } else {
            // A hex string ends at the first '>'; with none, the rest of the data becomes one Bad
            // token.
            const std::size_t close = data_.find('>', pos_ + 1);
            if (close == std::string_view::npos) {
                single(TokenKind::Bad, n - pos_);
            } else {
                t.kind = TokenKind::HexString;
                t.text = Slice(pos_ + 1, close - pos_ - 1);
                pos_ = t.end = close + 1;
            }
        }
        break;
    case '>':
        // Two '>' bytes close a dictionary; a lone '>' is a one-byte Bad token.
        single(pos_ + 1 < n && data_[pos_ + 1] == '>' ? TokenKind::DictClose : TokenKind::Bad,
               pos_ + 1 < n && data_[pos_ + 1] == '>' ? 2 : 1);
        break;
    case ')': single(TokenKind::Bad, 1); break;
    case '[': single(TokenKind::ArrayOpen, 1); break;
    case ']': single(TokenKind::ArrayClose, 1); break;
    case '{': single(TokenKind::BraceOpen, 1); break;
    case '}': single(TokenKind::BraceClose, 1); break;
    default:
        Word(t);
        break;
    }
    if (mode_ == TokenizerMode::Content) NoteContentToken(t);
}

void Tokenizer::Word(Token& t) {
    const char* s = data_.data();
    const std::size_t n = data_.size();
    const std::size_t start = t.begin;
    std::size_t e = start;
    while (e < n && IsRegular(static_cast<unsigned char>(s[e]))) ++e;
    t.end = pos_ = e;
    t.text = Slice(start, e - start);
    const auto c = static_cast<unsigned char>(s[start]);
    const bool numeric = IsDigit(c) || c == '-' || c == '+' || c == '.';
    // Only a word whose first byte could start a number is offered to ParseNumber. A word that it
    // rejects becomes a Keyword.
    t.kind = numeric && ParseNumber(t.text, t.number) ? TokenKind::Number : TokenKind::Keyword;
}

void Tokenizer::LiteralString(Token& t) {
    // The end is found by counting nested parentheses; a backslash hides the byte after it.
    const std::size_t n = data_.size();
    const std::size_t start = t.begin;
    int level = 1;
    std::size_t i = start + 1;
    for (; i < n; ++i) {
        const char c = data_[i];
        // Skipping the escaped byte keeps \( and \) out of the count. i may then pass n, which
        // ends the loop with level still nonzero.
        if (c == '\\') {
            ++i;
        } else if (c == '(') {
            ++level;
        } else if (c == ')' && --level == 0) {
            break;
        }
    }
    // An unterminated string becomes one Bad token covering the rest of the data.
    if (level != 0) {
        t.kind = TokenKind::Bad;
        t.text = Slice(start, n - start);
        t.end = pos_ = n;
        return;
    }
    t.kind = TokenKind::LiteralString;
    // For example, "(a(b)c)": the level goes 1, 2, 1, 0, and the text is "a(b)c" without the outer
    // parentheses.
    t.text = Slice(start + 1, i - start - 1);
    t.end = pos_ = i + 1;
}

// Content mode: remembers what an inline image's dictionary says about its data's length, and
// after ID arranges for the data to come as one token.
void Tokenizer::NoteContentToken(const Token& t) {
    if (t.kind == TokenKind::Keyword) {
        // Each BI starts a fresh dictionary with no length known.
        if (t.text == "BI") {
            inImageDict_ = true;
            lengthKeySeen_ = false;
            imageLength_ = -1;
        } else if (t.text == "ID" && inImageDict_) {
            inImageDict_ = false;
            imageDataNext_ = true;
        }
        // Any keyword clears the flag, so only a Number directly after /L or /Length sets the
        // length.
        lengthKeySeen_ = false;
        return;
    }
    if (!inImageDict_) return;
    if (lengthKeySeen_ && t.kind == TokenKind::Number && t.number.isInteger && t.number.integer >= 0)
        imageLength_ = t.number.integer;
    // For example, "/L 100" sets the flag at /L, and the next token, 100, sets imageLength_ to
    // 100.
    lengthKeySeen_ = t.kind == TokenKind::Name && (t.text == "L" || t.text == "Length");
}

void Tokenizer::InlineImage(Token& t) {
    // One white-space byte separates ID from the data.
    std::size_t start = pos_;
    if (start < data_.size() && IsWhite(static_cast<unsigned char>(data_[start]))) ++start;
    const std::size_t ei = FindInlineImageEnd(data_, start, imageLength_);
    std::size_t end = ei;
    std::size_t afterLength = ei + 1;   // past EI: no length; else where the data would end by the length: only white space up to EI
    // The length is used only when every byte between start + length and EI is white space. For
    // example, with length 4 and data "abcd \nEI", the data ends at start + 4.
    if (imageLength_ >= 0 && static_cast<std::uint64_t>(imageLength_) <= ei - start) {
        afterLength = start + static_cast<std::size_t>(imageLength_);
        for (std::size_t k = afterLength; k < ei; ++k)
            if (!IsWhite(static_cast<unsigned char>(data_[k]))) afterLength = ei + 1;
    }
    if (afterLength <= ei)
        end = afterLength;
    else if (end > start && IsWhite(static_cast<unsigned char>(data_[end - 1])))
        --end;   // the white space before EI belongs to neither
    t.kind = TokenKind::InlineImageData;
    t.begin = start;
    t.end = end;
    t.text = Slice(start, end - start);
    // pos_ stops at EI so the next Read returns it as a keyword. The length is cleared so it
    // cannot apply to a later image.
    pos_ = ei;
    imageLength_ = -1;
}

} // namespace pdfsyntax
