// Writing a TQuilla document as a complete new PDF 1.4 file in the engine's fixed layout:
// objects renumbered from 1 in list order, a classic cross-reference table and trailer.
// Dictionary and stream headers end with LF, array and scalar headers with CR LF, the table
// and trailer with CR LF.
#include "Quilla.h"
#include "QuillaPage.h"

#include "CountingSink.h"
#include "Number.h"
#include "Strings.h"

#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>

namespace quilla {

namespace {

// Turns one direct object into PDF text, writing each link as the new number that SaveToStream
// gave its target. It keeps only a reference to that table, so the table must outlive the writer.
class ObjectWriter {
public:
    ObjectWriter(const std::unordered_map<std::uint64_t, std::int32_t>& renumber) : renumber_(renumber) {}

    void Value(std::string& out, const TQuillaObject& o) const;

private:
    const std::unordered_map<std::uint64_t, std::int32_t>& renumber_;
};

} // namespace

std::string NumberText(const TQuillaNumericObject& n);
std::string NameText(std::string_view name);
std::string StringText(const TQuillaStringObject& s);

std::string NumberText(const TQuillaNumericObject& n)
{
    // Integers are written in plain decimal, and reals go through AppendExactNumber.
    if (n.IsInteger)
        return std::to_string(n.IntValue);
    std::string out;
    pdfsyntax::AppendExactNumber(out, n.RealValue);
    return out;
}

// Names hold their text as the file wrote it: an escape "#xx" in the value stays one.
std::string NameText(std::string_view name)
{
    // Only leading and trailing spaces are trimmed, not other whitespace: " Type " is written as
    // the name Type.
    std::size_t b = 0, e = name.size();
    while (b < e && name[b] == ' ')
        ++b;
    while (e > b && name[e - 1] == ' ')
        --e;
    std::string out;
    pdfsyntax::AppendName(out, name.substr(b, e - b), pdfsyntax::NameValue::AsWritten);
    return out;
}

// Hexadecimal strings hold their digits as the file wrote them.
std::string StringText(const TQuillaStringObject& s)
{
    // The hex digits go out between angle brackets unchanged, and literal strings take their
    // escaping from AppendLiteral.
    if (s.IsHex)
        return "<" + s.Value + ">";
    std::string out;
    pdfsyntax::AppendLiteral(out, s.Value);
    return out;
}

void ObjectWriter::Value(std::string& out, const TQuillaObject& o) const
{
    switch (o.Kind()) {
    case TQuillaKind::qkBoolean:
        out += static_cast<const TQuillaBooleanObject&>(o).Value ? "true" : "false";
        return;
    case TQuillaKind::qkNumeric:
        out += NumberText(static_cast<const TQuillaNumericObject&>(o));
        return;
    case TQuillaKind::qkString:
        out += StringText(static_cast<const TQuillaStringObject&>(o));
        return;
    case TQuillaKind::qkName:
        out += NameText(static_cast<const TQuillaNameObject&>(o).Value);
        return;
    case TQuillaKind::qkNull:
        out += "null";
        return;
    case TQuillaKind::qkLink: {
        // A link to an object that is not written would name another object of the new
        // file: it is written as null.
        auto& l = static_cast<const TQuillaLink&>(o);
        // A link is looked up by its target's key. Every written object has generation 0, so a
        // found link becomes "N 0 R".
        auto it = renumber_.find(l.Target().Key());
        if (it == renumber_.end())
            out += "null";
        else
            out += std::to_string(it->second) + " 0 R";
        return;
    }
    case TQuillaKind::qkArray: {
        auto& a = static_cast<const TQuillaArrayObject&>(o);
        out += "[ ";
        // lineStart points at the "[" so that the bracket and its space count toward the first
        // line's length. A nested array keeps its own lineStart.
        std::size_t lineStart = out.size() - 2;
        bool first = true;
        for (auto& item : a.Items) {
            if (item->IsDeleted)
                continue;
            if (!first)
                out += ' ';
            // The check comes after the separating space. Once the current line holds 100 or more
            // characters, the next item starts after a CR LF, so the line ends in a space. Deleted
            // items add neither a separator nor a break.
            if (out.size() - lineStart >= 100) {
                out += "\r\n";
                lineStart = out.size();
            }
            first = false;
            Value(out, *item);
        }
        out += " ]";
        return;
    }
    case TQuillaKind::qkDictionary: {
        auto& d = static_cast<const TQuillaDictionaryObject&>(o);
        out += "<< ";
        for (auto& e : d.Items) {
            if (e.Value->IsDeleted)
                continue;
            out += NameText(e.Key);
            out += ' ';
            Value(out, *e.Value);
            // Strings end with ")" or ">", and dictionaries end with ">> ", which already separate
            // them from the next key. Every other value, arrays included, gets a trailing space.
            if (e.Value->Kind() != TQuillaKind::qkString && e.Value->Kind() != TQuillaKind::qkDictionary)
                out += ' ';
        }
        out += ">> ";
        return;
    }
    case TQuillaKind::qkStream:
        out += "null";  // streams are always indirect; a direct one has no valid form
        return;
    }
}

void TQuilla::FinishDocument()
{
    // Both the catalog and the pages root must be present before anything is changed.
    if (!catalog_ || !pagesRoot_)
        throw EQuillaError("Invalid pages object.");
    // A document without an Info dictionary gets an empty indirect one, and its reference is
    // recorded for the trailer.
    if (!info_) {
        info_ = NewIndirectDictionary();
        infoReference_ = info_->Ref();
    }
    // PageLayout must be 0..3 and PageMode 0..4, because these tables are indexed without a range
    // check.
    static const char* layouts[] = {"SinglePage", "OneColumn", "TwoColumnLeft", "TwoColumnRight"};
    static const char* modes[] = {"UseNone", "UseOutlines", "UseThumbs", "FullScreen", "UseAttachments"};
    // The entry is removed and then added, so each key is left with a single value.
    catalog_->RemoveItem("PageLayout");
    catalog_->AddName("PageLayout", layouts[PageLayout]);
    catalog_->RemoveItem("PageMode");
    catalog_->AddName("PageMode", modes[PageMode]);
    if (!catalog_->FindStandard("AA"))
        catalog_->SetItem("AA", std::make_unique<TQuillaDictionaryObject>());

    ClosePageIfOpen();

    auto* kids = AsArray(pagesRoot_->FindStandard("Kids"));
    if (!kids || !pagesRoot_->FindStandard("Count"))
        throw EQuillaError("Invalid pages object.");
    // Kids is rebuilt from pageTable_ in table order, leaving out deleted pages. Any page still
    // open is closed just before this.
    kids->Items.clear();
    for (auto& e : pageTable_)
        if (!e.Page->IsDeleted)
            kids->Add(e.Page);
    // The key text stored at Count's index is reused, so the existing entry receives PagesCount().
    pagesRoot_->SetItem(pagesRoot_->KeyAt(static_cast<std::size_t>(pagesRoot_->IndexOfStandard("Count"))),
                        TQuillaNumericObject::Integer(PagesCount()));

    BuildCarried();
    RefreshInfo();
    if (!sourceOrder_.empty())
        BuildOptionalContent();
}

void TQuilla::SaveToStream(std::ostream& stream) const
{
    pdfsyntax::CountingSink out(stream);
    out.Put("%PDF-1.4\n%gWmK\n");

    std::unordered_map<std::uint64_t, std::int32_t> renumber;
    renumber.reserve(objects_.size());
    // n is incremented even when emplace keeps an earlier entry for the same key. It therefore
    // counts every object the second loop writes, and the two loops number objects the same way.
    std::int32_t n = 0;
    for (auto& o : objects_)
        if (!o->IsDeleted)
            renumber.emplace(o->Ref().Key(), ++n);  // the first object with a number wins

    ObjectWriter writer(renumber);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(static_cast<std::size_t>(n));
    std::string text;
    std::int32_t number = 0;
    for (auto& o : objects_) {
        if (o->IsDeleted)
            continue;
        ++number;
        // The offset is the sink's running byte count, header included, taken before the "N 0 obj"
        // line.
        offsets.push_back(out.Written());
        text.clear();
        text += std::to_string(number);
        text += " 0 obj";
        switch (o->Kind()) {
        case TQuillaKind::qkDictionary: {
            // In a dictionary object each entry is written on its own LF-ended line.
            text += "\n<< \n";
            for (auto& e : static_cast<const TQuillaDictionaryObject&>(*o).Items) {
                if (e.Value->IsDeleted)
                    continue;
                text += NameText(e.Key);
                text += ' ';
                writer.Value(text, *e.Value);
                if (e.Value->Kind() != TQuillaKind::qkString && e.Value->Kind() != TQuillaKind::qkDictionary)
                    text += ' ';
                text += '\n';
            }
            text += ">> \nendobj\n";
            out.Put(text);
            break;
        }
        case TQuillaKind::qkStream: {
            auto& s = static_cast<const TQuillaStreamObject&>(*o);
            // /Length is the size of the data as held.
            TQuillaDictionaryObject dict;
            bool haveLength = false;
            for (auto& e : s.Dictionary->Items) {
                if (!haveLength && SameTextIgnoringCase(e.Key, "Length")) {
                    haveLength = true;
                    dict.Items.push_back({e.Key, TQuillaNumericObject::Integer(static_cast<std::int64_t>(s.Data.Size()))});
                } else {
                    dict.Items.push_back({e.Key, CloneDirect(*e.Value)});
                }
            }
            if (!haveLength)
                dict.AddNumber("Length", static_cast<std::int64_t>(s.Data.Size()));
            text += '\n';
            writer.Value(text, dict);
            text += "\nstream\n";
            out.Put(text);
            // The data bytes go out exactly as held, so the /Length above matches them.
            out.PutLarge(s.Data.View());
            out.Put("\nendstream\nendobj\n");
            break;
        }
        default:
            // Arrays, scalars and links use CR LF around their value.
            text += "\r\n";
            writer.Value(text, *o);
            text += "\r\nendobj\r\n";
            out.Put(text);
            break;
        }
    }

    // startxref must name the byte where "xref" begins, so the count is taken before writing it.
    std::uint64_t xref = out.Written();
    char line[64];
    // There is one subsection from object 0, whose free entry carries generation 65535, followed
    // by one entry for each written object.
    out.Put("xref\r\n0 " + std::to_string(n + 1) + "\r\n0000000000 65535 f\r\n");
    for (std::uint64_t off : offsets) {
        // Each entry is exactly 20 bytes: offset 15 gives "0000000015 00000 n\r\n".
        std::snprintf(line, sizeof line, "%010llu 00000 n\r\n", static_cast<unsigned long long>(off));
        out.Put(line);
    }
    // A reference to an object that was not written yields number 0.
    auto numberOf = [&](TQuillaRef r) {
        auto it = renumber.find(r.Key());
        return it == renumber.end() ? std::string("0") : std::to_string(it->second);
    };
    out.Put("trailer\r\n<<\r\n/Size " + std::to_string(n + 1) + "\r\n");
    // When there is no catalog object, the stored root reference is used instead, and Info follows
    // the same rule.
    out.Put("/Root " + numberOf(catalog_ ? catalog_->Ref() : rootReference_) + " 0 R\r\n");
    out.Put("/Info " + numberOf(info_ ? info_->Ref() : infoReference_) + " 0 R\r\n");
    out.Put(">>\r\nstartxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n");
    out.Flush();
}

void TQuilla::SaveToFile(const std::string& path) const
{
    // Binary mode keeps the CR LF sequences and the stream bytes unchanged, and trunc discards any
    // previous contents.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        throw EQuillaError("Cannot create file \"" + path + "\": " + std::strerror(errno));
    SaveToStream(file);
    file.close();
    // Closing flushes the file, so write failures are detected only after close. The errno text is
    // appended to the message.
    if (!file)
        throw EQuillaError("Cannot write file \"" + path + "\": " + std::strerror(errno));
    // Opening the written file with the desktop (AutoLaunch) is not done by the engine.
}

void TQuilla::EndDoc()
{
    // The document is finished, changing the catalog, pages and Info, before the file name is
    // checked, so an empty name throws with those changes already made.
    FinishDocument();
    if (FileName.empty())
        throw EQuillaError("Invalid filename.");
    SaveToFile(FileName);
}

} // namespace quilla
