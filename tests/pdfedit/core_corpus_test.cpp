// Every unencrypted corpus file: its cross-reference information is read (directly or by the
// rebuild), every listed object loads and every stream decodes, with the outcome this table
// records; where qpdf reads the file without complaint, our table equals qpdf's.
#include "ObjectStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace pdfedit;

namespace {

struct Outcome {
    bool read = true;       // ReadCrossReferences succeeds
    bool rebuilt = false;   // ... through the rebuild by scanning
    int missing = 0;        // listed objects that cannot be found (a null stands in)
    int keptFreed = 0;      // objects a newer section frees that stay listed from an older one
    int relocated = 0;      // listed objects found by their header away from where the table says
};

// Files whose outcome differs from "read directly, nothing missing", and why.
const std::map<std::string, Outcome>& Expected() {
    static const std::map<std::string, Outcome> table = {
        {"qpdf-bad1.pdf", {false, false, 0}},                  // five bytes, no PDF at all
        {"qpdf-issue-1503.pdf", {false, false, 0}},            // fuzz file: no trailer anywhere
        {"pdfjs-bug1606566.pdf", {true, false, 0, 0, 5}},            // offsets off: objects found by their headers
        {"pdfjs-issue15690.pdf", {true, false, 5}},            // in-use entries with offset 0
        {"qpdf-bad35.pdf", {true, false, 0}},                  // "object stream" 1 has a wrong /Type
        {"qpdf-xref-compressed-in-compressed.pdf", {true, false, 0, 0, 1}},     // inner object stream found by its header
        {"qpdf-hybrid-xref.pdf", {true, false, 0, 0, 1}},            // table points beside object 109
        {"qpdf-zero-offset.pdf", {true, false, 1}},
        {"qpdf-dangling-bad-xref.pdf", {true, false, 0, 0, 1}},
        {"qpdf-override-compressed-object.pdf", {true, false, 1}},
        {"qpdf-issue-202.pdf", {true, false, 0, 0, 2}},              // offsets off by dozens of bytes
        {"qpdf-delete-and-reuse.pdf", {true, false, 0, 12}},   // free entries never hide older ones
        {"pdfjs-close-path-bug.pdf", {true, true, 0}},
        {"pdfjs-issue15590.pdf", {true, true, 0}},
        {"pdfjs-issue6069.pdf", {true, true, 0}},
        {"pdfjs-xref_command_missing.pdf", {true, true, 0}},
        {"qpdf-append-page-content-damaged.pdf", {true, true, 0}},
        {"qpdf-append-xref-loop.pdf", {true, true, 0}},      // /Prev chain with a cycle
        {"qpdf-bad38.pdf", {true, true, 0}},
        {"qpdf-bad7.pdf", {true, true, 0}},
        {"qpdf-issue-106.pdf", {true, true, 0}},
        {"qpdf-issue-117.pdf", {true, true, 0}},
        {"qpdf-issue-99.pdf", {true, true, 0}},
        {"qpdf-minimal-linearize-pass1.pdf", {true, true, 0}},
        {"qpdf-xref-errors.pdf", {true, true, 0}},
    };
    return table;
}

std::vector<std::string> UnencryptedCorpusFiles() {
    std::vector<std::string> files;
    std::istringstream in(testsupport::readFile(testsupport::corpusFile("MANIFEST.tsv")));
    std::string line;
    std::getline(in, line);   // header
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ls(line);
        std::string c;
        while (std::getline(ls, c, '\t')) cols.push_back(c);
        if (cols.size() > 7 && cols[7] == "none") files.push_back(cols[0]);
    }
    return files;
}

// qpdf's table: number -> "o<offset>" or "s<stream>/<index>". Empty when qpdf complains.
std::map<int, std::string> QpdfTable(const std::string& path) {
    std::map<int, std::string> t;
    auto r = testsupport::runTool("qpdf --show-xref " + testsupport::shellQuote(path), 30);
    if (r.exitCode != 0) return t;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        int num = 0, gen = 0;
        long long off = 0;
        int stream = 0, index = 0;
        if (std::sscanf(line.c_str(), "%d/%d: uncompressed; offset = %lld", &num, &gen, &off) == 3)
            t[num] = "o" + std::to_string(off);
        else if (std::sscanf(line.c_str(), "%d/%d: compressed; stream = %d, index = %d", &num, &gen, &stream, &index) == 4)
            t[num] = "s" + std::to_string(stream) + "/" + std::to_string(index);
    }
    return t;
}

TEST(CoreCorpus, EveryUnencryptedFileReadsAsRecorded) {
    std::vector<std::string> files = UnencryptedCorpusFiles();
    ASSERT_GT(files.size(), 80u);
    bool haveQpdf = testsupport::toolAvailable("qpdf");
    int compared = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        std::string path = testsupport::corpusFile(name).string();
        TPDFObjectStore store;
        store.SetSource(testsupport::readFile(path));
        Outcome want;
        if (auto it = Expected().find(name); it != Expected().end()) want = it->second;
        Outcome got;
        got.read = store.ReadCrossReferences();
        got.rebuilt = store.WasRebuilt();
        for (TPDFIndObj* e : store.Objects()) {
            TPDFObject* o = store.LoadEntry(*e);
            ASSERT_NE(o, nullptr);
            if (e->missing) ++got.missing;
            if (TPDFStream* s = o->AsStream()) (void)s->DecodedData();
        }
        EXPECT_EQ(got.read, want.read);
        EXPECT_EQ(got.rebuilt, want.rebuilt);
        for (const std::string& w : store.Warnings())
            if (w.find("not where the table says") != std::string::npos) ++got.relocated;
        EXPECT_EQ(got.missing, want.missing);
        EXPECT_EQ(got.relocated, want.relocated);
        if (got.read) {
            EXPECT_NE(store.Trailer(), nullptr);
        }

        if (!haveQpdf || !got.read || got.rebuilt || want.missing || want.relocated) continue;
        std::map<int, std::string> theirs = QpdfTable(path);
        if (theirs.empty()) continue;
        std::map<int, std::string> ours;
        for (TPDFIndObj* e : store.Objects())
            ours[e->number] = e->compressed ? "s" + std::to_string(e->objStmNumber) + "/" + std::to_string(e->objStmIndex)
                                            : "o" + std::to_string(e->sourceOffset);
        int extra = 0;
        for (auto& [num, where] : ours) {
            auto it = theirs.find(num);
            if (it == theirs.end()) ++extra;
            else EXPECT_EQ(where, it->second) << "object " << num;
        }
        EXPECT_EQ(ours.size() - extra, theirs.size());
        EXPECT_EQ(extra, want.keptFreed);
        ++compared;
    }
    if (haveQpdf) {
        EXPECT_GT(compared, 50);
    }
}

std::string Base64Decode(std::string_view in) {
    std::string out;
    uint32_t buf = 0;
    int bits = 0;
    for (char c : in) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        buf = (buf << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            out += static_cast<char>((buf >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    }
    return out;
}

// Stream data as qpdf gives it (decoded where qpdf decodes the filters): number -> (data,
// whether qpdf still lists a /Filter). Read from qpdf's JSON without a JSON library: each
// object starts with "obj:N G R" and the stream's "data" and "dict" follow inside it.
std::map<int, std::pair<std::string, bool>> QpdfStreams(const std::string& path) {
    std::map<int, std::pair<std::string, bool>> result;
    auto r = testsupport::runTool("qpdf --json --json-key=qpdf --json-stream-data=inline --decode-level=generalized " +
                                      testsupport::shellQuote(path) + " 2>/dev/null",
                                  60);
    if (r.exitCode != 0) return result;
    const std::string& j = r.output;
    for (size_t p = j.find("\"obj:"); p != std::string::npos;) {
        size_t next = j.find("\"obj:", p + 5);
        std::string_view obj(j.data() + p, (next == std::string::npos ? j.size() : next) - p);
        int num = std::atoi(j.c_str() + p + 5);
        size_t st = obj.find("\"stream\": {");
        size_t d = obj.find("\"data\": \"");
        if (st != std::string_view::npos && d != std::string_view::npos) {
            size_t e = obj.find('"', d + 9);
            size_t dict = obj.find("\"dict\": {");
            bool filtered = dict != std::string_view::npos && obj.find("\"/Filter\"", dict) != std::string_view::npos;
            result[num] = {Base64Decode(obj.substr(d + 9, e - d - 9)), filtered};
        }
        p = next;
    }
    return result;
}

// Where qpdf decodes a stream, our decoded data equals qpdf's; where neither has a filter, the
// raw data (found through /Length or the repair) is the same.
TEST(CoreCorpus, DecodedStreamsMatchQpdf) {
    ASSERT_TRUE(testsupport::toolAvailable("qpdf"));
    int compared = 0;
    for (const std::string& name : UnencryptedCorpusFiles()) {
        SCOPED_TRACE(name);
        std::string path = testsupport::corpusFile(name).string();
        TPDFObjectStore store;
        store.SetSource(testsupport::readFile(path));
        if (!store.ReadCrossReferences() || store.WasRebuilt()) continue;
        auto theirs = QpdfStreams(path);
        for (auto& [num, qs] : theirs) {
            if (qs.second) continue;                      // qpdf left it encoded
            TPDFObject* o = store.LookupIndirect(num);
            TPDFStream* s = o ? o->AsStream() : nullptr;
            if (!s) continue;
            EXPECT_EQ(s->DecodedData(), qs.first) << "object " << num;
            ++compared;
        }
    }
    EXPECT_GT(compared, 1000);
}

} // namespace
