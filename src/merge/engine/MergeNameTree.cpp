/*
 * Reads the key/value pairs of a source document's name and number trees, and turns tree keys into
 * plain bytes. ForEachTreeEntry walks the tree depth first from its root, reporting each node's
 * leaf pairs before descending into its /Kids. KeyBytes decodes a name's #xx escapes or a hex
 * string's digits. LiteralString wraps bytes back into a non-hex string object.
 */
#include "MergeNameTree.h"

#include <unordered_set>

namespace quilla {

namespace {

// A bound on the /Kids nesting of a tree, so a very deep tree cannot exhaust the stack.
constexpr int kMaxTreeDepth = 64;

// The value 0 to 15 of one hex digit in either case, or -1 for any other character.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void ForEachTreeEntry(const TQuilla& doc, TQuillaObject* root, const char* leafKey,
                      const std::function<void(TQuillaObject*, TQuillaObject*)>& visit)
{
    // Nodes already entered, by resolved dictionary, so a node reached twice is skipped the second
    // time.
    std::unordered_set<const TQuillaObject*> seen;
    std::function<void(TQuillaObject*, int)> walk = [&](TQuillaObject* at, int depth) {
        TQuillaDictionaryObject* node = doc.ResolveDictionary(at);
        if (!node || depth > kMaxTreeDepth || !seen.insert(node).second)
            return;
        // The leaf array alternates key and value; an odd last key without a value is not
        // reported, and only the key is resolved here.
        if (auto* pairs = AsArray(doc.Resolve(node->FindStandard(leafKey))))
            for (std::size_t k = 0; k + 1 < pairs->Count(); k += 2)
                visit(doc.Resolve(pairs->ItemAt(k)), pairs->ItemAt(k + 1));
        if (auto* kids = AsArray(doc.Resolve(node->FindStandard("Kids"))))
            for (std::size_t k = 0; k < kids->Count(); ++k)
                walk(kids->ItemAt(k), depth + 1);
    };
    walk(root, 0);
}

std::string KeyBytes(const TQuillaObject* key)
{
    std::string out;
    if (!key)
        return out;
    if (key->Kind() == TQuillaKind::qkName) {
        const std::string& v = static_cast<const TQuillaNameObject*>(key)->Value;
        for (std::size_t k = 0; k < v.size(); ++k) {
            // An escape is decoded only when two hex digits follow the '#'; for example "A#20B"
            // gives "A B", while a bare "#" or "#G1" is kept as written.
            if (v[k] == '#' && k + 2 < v.size() && HexValue(v[k + 1]) >= 0 && HexValue(v[k + 2]) >= 0) {
                out += static_cast<char>(HexValue(v[k + 1]) * 16 + HexValue(v[k + 2]));
                k += 2;
            } else {
                out += v[k];
            }
        }
        return out;
    }
    if (key->Kind() != TQuillaKind::qkString)
        return out;
    auto* s = static_cast<const TQuillaStringObject*>(key);
    // A literal string's bytes are its value as held.
    if (!s->IsHex)
        return s->Value;
    // High holds the first digit of a pair until its second arrives; for example "4 1 4" gives
    // 0x41 and then, from the odd last digit, 0x40.
    int high = -1;
    for (char c : s->Value) {
        int v = HexValue(c);
        if (v < 0)
            continue;  // white space between digits
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    if (high >= 0)
        out += static_cast<char>(high * 16);  // an odd last digit stands for digit and 0
    return out;
}

std::unique_ptr<TQuillaStringObject> LiteralString(std::string bytes)
{
    return std::make_unique<TQuillaStringObject>(std::move(bytes), false);
}

} // namespace quilla
