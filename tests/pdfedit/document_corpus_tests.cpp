// Real files: every corpus file opens (or fails) as the expectation table says, and every
// encryption variant opens with the right password and decrypts to the same content and
// strings as qpdf's decryption of the same file.
#include "DocumentWriter.h"
#include "PdfDocument.h"
#include "PageTree.h"
#include "TestSupport.h"
#include "XmpPacket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace pdfedit;
using namespace testsupport;

namespace {

std::string allContent(TPDFDocument& doc) {
    std::string out;
    for (TPDFStream* s : doc.PageTree().ContentStreams()) out += s->DecodedData() + "\n";
    return out;
}

// String values of the Info dictionary, sorted by key (qpdf writes keys sorted).
std::map<std::string, std::string> infoStrings(TPDFDocument& doc) {
    std::map<std::string, std::string> out;
    TPDFDictionary* info = doc.Trailer() ? doc.Trailer()->GetDictionary("Info") : nullptr;
    if (!info) return out;
    for (const auto& e : info->Entries()) {
        TPDFObject* v = e.value->AsReference() ? e.value->AsReference()->Resolve() : e.value;
        if (v && v->AsString()) out[e.key->value] = v->AsString()->value;
    }
    return out;
}

TEST(DocumentCorpus, EveryFileOpensAsTheTableSays) {
    const auto rows = corpusExpectations();
    ASSERT_GT(rows.size(), 100u);
    for (const auto& row : rows) {
        const std::string name = row.get("file");
        const auto path = corpusFile(name);
        ASSERT_TRUE(std::filesystem::exists(path)) << "corpus file missing: " << path;
        TPDFDocument doc;
        const int result = doc.LoadFromData(readFile(path), "");
        EXPECT_EQ(std::to_string(result), row.get("edit_open")) << name;
        const std::string pages = result == 0 ? std::to_string(doc.PageTree().CountPages()) : "-";
        EXPECT_EQ(pages, row.get("edit_pages")) << name;
    }
}

// Numbers of the indirect objects page n reaches (not through /Parent) that load as something
// other than null, up to a budget.
std::set<int> reachedObjects(TPDFDocument& doc, int n) {
    std::set<int> present;
    TPDFDictionary* page = doc.PageTree().FindPage(n);
    if (!page) return present;
    std::set<const TPDFObject*> seen;
    std::vector<TPDFObject*> stack{page};
    std::size_t budget = 20000;
    while (!stack.empty() && budget-- > 0) {
        TPDFObject* o = stack.back();
        stack.pop_back();
        if (!o || !seen.insert(o).second) continue;
        if (TPDFIndRef* ref = o->AsReference()) {
            TPDFObject* target = doc.LookupIndirect(ref->number);
            if (target && !target->IsNull()) present.insert(ref->number);
            stack.push_back(target);
        } else if (TPDFArray* a = o->AsArray()) {
            for (TPDFObject* item : a->Items()) stack.push_back(item);
        } else if (TPDFDictionary* d = o->AsDictionary()) {
            for (const auto& e : d->Entries())
                if (e.key->value != "Parent") stack.push_back(e.value);
        } else if (TPDFStream* st = o->AsStream()) {
            stack.push_back(const_cast<TPDFDictionary*>(st->Dict()));
        }
    }
    return present;
}

TEST(DocumentCorpus, ResavedFilesKeepEveryObjectTheirPagesReach) {
    for (const auto& row : corpusExpectations()) {
        if (row.get("edit_open") != "0") continue;
        const std::string name = row.get("file");
        TPDFDocument doc;
        ASSERT_EQ(doc.LoadFromData(readFile(corpusFile(name)), ""), lrOpened) << name;
        const int pages = std::min(doc.PageTree().CountPages(), 30);
        std::vector<std::set<int>> before;
        for (int n = 1; n <= pages; ++n) before.push_back(reachedObjects(doc, n));
        std::ostringstream out;
        ASSERT_TRUE(SaveToStream(doc, out).ok) << name;
        TPDFDocument again;
        ASSERT_EQ(again.LoadFromData(out.str(), ""), lrOpened) << name;
        for (int n = 1; n <= pages; ++n) {
            const std::set<int> after = reachedObjects(again, n);
            std::vector<int> lost;
            for (int num : before[static_cast<std::size_t>(n - 1)])
                if (!after.count(num)) lost.push_back(num);
            EXPECT_TRUE(lost.empty()) << name << " page " << n << " lost " << lost.size() << " objects, first "
                                      << (lost.empty() ? 0 : lost.front());
        }
    }
}

struct EncryptedCase {
    const char* file;
    int emptyResult;        // result with the empty password
    const char* password;   // a password that opens it ("" when none is known or needed)
    int passwordResult;
};

// Every encryption variant of the corpus. Files whose user password is empty open without
// one; the others give 1 until their password is given. /Identity stream and string
// filters are not a handler we recognise: 1 whatever the password.
const EncryptedCase kEncrypted[] = {
    {"pypdf-encryption-r2-empty-password.pdf", 0, "", 0},
    {"qpdf-enc-R2_V1.pdf", 0, "", 0},
    {"pdfjs-bug900822.pdf", 0, "", 0},
    {"pypdf-encrypted_doc_no_id.pdf", 0, "", 0},
    {"qpdf-encrypted-40-bit-R3.pdf", 1, "623", 0},
    {"pypdf-encryption-r3-empty-password.pdf", 0, "", 0},
    {"qpdf-enc-R3_V2.pdf", 0, "", 0},
    {"pdfjs-issue17215.pdf", 0, "", 0},
    {"qpdf-leading-junk.pdf", 0, "", 0},
    {"qpdf-invalid-id-xref.pdf", 0, "", 0},
    {"pdfsamples-libreoffice-writer-password.pdf", 1, "openpassword", 0},
    {"pdfsamples-libreoffice-writer-password.pdf", 1, "permissionpassword", 0},  // owner
    {"qpdf-V4.pdf", 0, "", 0},
    {"qpdf-V4-aes.pdf", 0, "", 0},
    {"qpdf-V4-aes-clearmeta.pdf", 0, "", 0},
    {"pdfjs-issue9972-1.pdf", 0, "", 0},
    {"pypdf-encryption-r4-aes-v2-no-key-length.pdf", 0, "", 0},
    {"pypdf-encryption-r5-empty-password.pdf", 0, "", 0},
    {"qpdf-c-r5-in.pdf", 1, "user3", 0},
    {"qpdf-c-r5-in.pdf", 1, "owner3", 0},
    {"qpdf-c-r5-in.pdf", 1, "user4", 1},
    {"pdfjs-issue21579.pdf", 1, "p\xC3\xA4sswo\xCC\x88rt", 1},  // decomposed umlaut: not the password
    {"pdfjs-issue21579.pdf", 1, "p\xC3\xA4ssw\xC3\xB6rt", 0},
    {"pypdf-encryption-r6-empty-password.pdf", 0, "", 0},
    {"qpdf-enc-XI-R6_V5_O-master.pdf", 0, "", 0},
    {"pdfjs-empty_protected.pdf", 0, "", 0},
    {"qpdf-encrypted-positive-P.pdf", 0, "", 0},
    {"pypdf-encryption-r6-both-passwords.pdf", 1, "foo", 0},
    {"pypdf-encryption-r6-both-passwords.pdf", 1, "bar", 0},  // owner
    {"pdfjs-pr6531_2.pdf", 1, "asdfasdf", 0},  // its empty password is the owner's: not accepted
    {"qpdf-nontrivial-crypt-filter.pdf", 1, "asdfqwer", 1},
};

TEST(DocumentCorpus, EncryptedFilesDecryptLikeQpdf) {
    ASSERT_TRUE(toolAvailable("qpdf"));
    const auto dir = makeTempDir("decrypt");
    for (const auto& c : kEncrypted) {
        const auto path = corpusFile(c.file);
        ASSERT_TRUE(std::filesystem::exists(path)) << "corpus file missing: " << path;
        const std::string bytes = readFile(path);
        TPDFDocument plain;
        EXPECT_EQ(plain.LoadFromData(bytes, ""), c.emptyResult) << c.file;
        TPDFDocument doc;
        const int result = doc.LoadFromData(bytes, c.password);
        EXPECT_EQ(result, c.passwordResult) << c.file << " with " << c.password;
        if (result != 0) continue;

        // qpdf's decryption of the same file, read back by our engine without encryption.
        const auto out = dir / (std::string(c.file) + ".dec.pdf");
        const ToolResult r = runTool("qpdf --decrypt --password=" + shellQuote(c.password) + " " +
                                     shellQuote(path.string()) + " " + shellQuote(out.string()), 60);
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 3) << c.file << ": " << r.output;
        TPDFDocument reference;
        ASSERT_EQ(reference.LoadFromData(readFile(out), ""), 0) << c.file;
        EXPECT_EQ(reference.SecurityState(), ssNotEncrypted);
        EXPECT_EQ(allContent(doc), allContent(reference)) << c.file;
        EXPECT_EQ(infoStrings(doc), infoStrings(reference)) << c.file;
        EXPECT_EQ(doc.PageTree().CountPages(), reference.PageTree().CountPages()) << c.file;
    }
}

TEST(DocumentCorpus, EncryptionWithoutIdIsRemovedAndANewIdGiven) {
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(readFile(corpusFile("pypdf-encrypted_doc_no_id.pdf")), ""), 0);
    EXPECT_EQ(doc.SecurityState(), ssNotEncrypted);
    EXPECT_FALSE(doc.CryptsObjects());
    EXPECT_FALSE(doc.Trailer()->Has("Encrypt"));
    TPDFArray* id = doc.Trailer()->GetArray("ID");
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(id->Count(), 2u);
    for (int i = 0; i < 2; ++i) {
        TPDFString* s = id->Item(i)->AsString();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->value.size(), 16u);
        EXPECT_EQ(s->mode, TPDFString::smHex);
    }
    EXPECT_EQ(id->Item(0)->AsString()->value, id->Item(1)->AsString()->value);
    // No object of the list is the old encryption dictionary any more.
    for (TPDFIndObj* e : doc.Objects()) {
        TPDFObject* o = doc.LoadEntry(*e);
        if (o && o->AsDictionary()) {
            EXPECT_NE(o->AsDictionary()->GetNameValue("Filter"), "Standard");
        }
    }
}

TEST(DocumentCorpus, EncryptionWithIdIsKeptForSaving) {
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(readFile(corpusFile("pypdf-encryption-r2-empty-password.pdf")), ""), 0);
    EXPECT_EQ(doc.SecurityState(), ssRecognised);
    ASSERT_TRUE(doc.CryptsObjects());
    ASSERT_NE(doc.EncryptObjectNumber(), 0);
    TPDFIndObj* encEntry = doc.FindIndirect(doc.EncryptObjectNumber());
    ASSERT_NE(encEntry, nullptr);
    EXPECT_FALSE(doc.CryptsEntry(*encEntry));

    // Encrypting an object for saving and decrypting it again gives the loaded text back.
    TPDFStream* content = doc.PageTree().ContentStreams().front();
    ASSERT_TRUE(content->indirect);
    TPDFIndObj* entry = doc.FindIndirect(content->objNumber);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(doc.CryptsEntry(*entry));
    const std::string clear = std::string(content->Data());
    doc.CryptObject(content, entry->number, entry->generation, true);
    EXPECT_NE(std::string(content->Data()), clear);
    doc.CryptObject(content, entry->number, entry->generation, false);
    EXPECT_EQ(std::string(content->Data()), clear);
}

TEST(DocumentCorpus, MetadataIsReadWhetherEncryptedOrNot) {
    for (const char* f : {"qpdf-V4-aes.pdf", "qpdf-V4-aes-clearmeta.pdf"}) {
        TPDFDocument doc;
        ASSERT_EQ(doc.LoadFromData(readFile(corpusFile(f)), ""), 0) << f;
        EXPECT_EQ(doc.Security().params().encryptMetadata, std::string(f) == "qpdf-V4-aes.pdf") << f;
        EXPECT_TRUE(doc.Xmp().Loaded()) << f;
        EXPECT_FALSE(doc.Xmp().ParseFailed()) << f;
        // On save the metadata stream is enciphered only when /EncryptMetadata allows it.
        TPDFStream* meta = doc.Catalog()->GetStream("Metadata");
        ASSERT_NE(meta, nullptr) << f;
        const std::string clear(meta->Data());
        doc.CryptObject(meta, meta->objNumber, meta->objGeneration, true);
        EXPECT_EQ(std::string(meta->Data()) == clear, !doc.Security().params().encryptMetadata) << f;
        doc.CryptObject(meta, meta->objNumber, meta->objGeneration, false);
        EXPECT_EQ(std::string(meta->Data()), clear) << f;
    }
}

TEST(DocumentCorpus, LinearizedFileHasItsParameterDictionaryEmptied) {
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(readFile(corpusFile("qpdf-minimal-linearized.pdf")), ""), 0);
    EXPECT_TRUE(doc.linearized);
    bool foundEmpty = false;
    for (TPDFIndObj* e : doc.Objects()) {
        TPDFObject* o = doc.LoadEntry(*e);
        if (o && o->AsDictionary()) {
            EXPECT_FALSE(o->AsDictionary()->Has("Linearized"));
            foundEmpty = foundEmpty || o->AsDictionary()->Count() == 0;
        }
    }
    EXPECT_TRUE(foundEmpty);
}

TEST(DocumentCorpus, PageTreeOddities) {
    // A page listed twice gets its own copy; stamping one never shows on the other.
    TPDFDocument dup;
    ASSERT_EQ(dup.LoadFromData(readFile(corpusFile("qpdf-duplicate-page-inherited.pdf")), ""), 0);
    ASSERT_EQ(dup.PageTree().CountPages(), 2);
    EXPECT_NE(dup.PageTree().FindPage(1), dup.PageTree().FindPage(2));
    ASSERT_TRUE(dup.PageTree().SelectTreePage(2));
    dup.PageTree().ContentText() += "0 0 1 rg";
    dup.PageTree().StoreContent();
    ASSERT_TRUE(dup.PageTree().SelectTreePage(1));
    EXPECT_EQ(allContent(dup).find("0 0 1 rg"), std::string::npos);

    // Loops in the tree and in the outlines are broken input: deletion still finishes.
    for (const char* f : {"qpdf-pages-loop.pdf", "qpdf-outlines-with-loop.pdf", "pdfjs-Pages-tree-refs.pdf"}) {
        TPDFDocument doc;
        ASSERT_EQ(doc.LoadFromData(readFile(corpusFile(f)), ""), 0) << f;
        const int before = doc.PageTree().CountPages();
        if (before > 1) {
            EXPECT_EQ(doc.DeletePageRange(1, 1), before - 1) << f;
        }
    }
}

} // namespace

#include "Clock.h"
#include "DocumentWriter.h"

#include <sstream>

namespace {

// Every encryption variant that opens survives a save: the saved file is encrypted the same
// way (or, without /ID, not at all), opens with the same password, carries the stamp drawn
// on page 1 and the original content, and qpdf can decrypt it.
TEST(DocumentCorpus, EncryptedFilesSaveEncryptedAndReopen) {
    ASSERT_TRUE(toolAvailable("qpdf"));
    const auto dir = makeTempDir("resave");
    engine_clock::ScopedFixedClock fixed(LocalTime{2024, 5, 6, 7, 8, 9, 0}, 7);
    for (const auto& c : kEncrypted) {
        if (c.passwordResult != 0) continue;
        TPDFDocument doc;
        ASSERT_EQ(doc.LoadFromData(readFile(corpusFile(c.file)), c.password), 0) << c.file;
        const std::string before = allContent(doc);
        const int security = doc.SecurityState();
        doc.PageTree().ContentText() += "0 0 1 rg 10 10 20 20 re f";
        doc.PageTree().StoreContent();
        std::ostringstream out;
        ASSERT_TRUE(SaveToStream(doc, out).ok) << c.file;

        const auto saved = dir / (std::string(c.file) + ".saved.pdf");
        writeFile(saved, out.str());
        TPDFDocument again;
        ASSERT_EQ(again.LoadFromData(out.str(), c.password), 0) << c.file;
        EXPECT_EQ(again.SecurityState(), security) << c.file;
        const std::string after = allContent(again);
        EXPECT_NE(after.find("0 0 1 rg 10 10 20 20 re f"), std::string::npos) << c.file;
        EXPECT_EQ(after.substr(0, before.size() - 1), before.substr(0, before.size() - 1)) << c.file;
        if (security == ssRecognised && c.password[0] == '\0') {
            TPDFDocument other;
            EXPECT_EQ(other.LoadFromData(out.str(), "wrong"), 0) << c.file;  // empty user password still works
        }

        const ToolResult check = runTool("qpdf --check --password=" + shellQuote(c.password) + " " +
                                         shellQuote(saved.string()), 60);
        EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 3) << c.file << ": " << check.output;
        EXPECT_EQ(check.output.find("invalid password"), std::string::npos) << c.file;
    }
}

} // namespace

namespace {

// Every corpus file that opens: stamp every page, delete page 2 (when there is one), save.
// The saved file reopens with the page count we had before saving, qpdf counts one page less
// than in the source when a page went, and it passes qpdf --check as well as its source does.
// Sources qpdf itself rejects with errors (exit 2, for example loops in the page tree, which
// are kept as they are) or crashes on are not checked with qpdf.
TEST(DocumentCorpus, StampDeleteAndSaveEveryFile) {
    ASSERT_TRUE(toolAvailable("qpdf"));
    const auto dir = makeTempDir("delete");
    for (const auto& row : corpusExpectations()) {
        if (row.get("edit_open") != "0") continue;
        const std::string name = row.get("file");
        const auto source = corpusFile(name);
        TPDFDocument doc;
        ASSERT_EQ(doc.LoadFromData(readFile(source), ""), 0) << name;
        const int pages = doc.PageTree().CountPages();
        for (int p = 1; p <= pages; ++p) {
            if (!doc.PageTree().SelectTreePage(p)) continue;
            doc.PageTree().ContentText() += "0 0 1 rg 10 10 20 20 re f";
            doc.PageTree().StoreContent();
        }
        const int deleted = pages >= 2 ? doc.DeletePageRange(2, 1) : 0;
        const int after = doc.PageTree().CountPages();
        if (deleted) {
            EXPECT_EQ(after, pages - 1) << name;
        }
        std::ostringstream out;
        ASSERT_TRUE(SaveToStream(doc, out).ok) << name;
        const auto saved = dir / name;
        writeFile(saved, out.str());

        TPDFDocument again;
        ASSERT_EQ(again.LoadFromData(out.str(), ""), 0) << name;
        EXPECT_EQ(again.PageTree().CountPages(), after) << name;

        if (pages < 2) continue;  // qpdf checks only where a page was deleted (keeps the suite quick)
        // One shell for the three qpdf runs: the output's check status, then the page counts
        // of source and output (-1 when qpdf cannot count).
        const ToolResult r = runTool("qpdf --check " + shellQuote(saved.string()) + " >/dev/null 2>&1; echo $?; " +
                                     "n=$(qpdf --show-npages " + shellQuote(source.string()) + " 2>/dev/null); echo ${n:--1}; " +
                                     "n=$(qpdf --show-npages " + shellQuote(saved.string()) + " 2>/dev/null); echo ${n:--1}", 120);
        std::istringstream lines(r.output);
        int check = -1, sourcePages = -1, savedPages = -1;
        lines >> check >> sourcePages >> savedPages;
        if (check != 0) {
            // Only as good as the source: a source with warnings may give warnings (3); a
            // source qpdf rejects (2) or crashes on is not checked.
            const ToolResult sourceCheck = runTool("qpdf --check " + shellQuote(source.string()), 60);
            if (sourceCheck.exitCode != 0 && sourceCheck.exitCode != 3) continue;
            EXPECT_TRUE(sourceCheck.exitCode == 3 && check == 3) << name << ": " << check;
        }
        if (sourcePages >= 0) {
            EXPECT_EQ(savedPages, deleted ? sourcePages - 1 : sourcePages) << name;
        }
    }
}

// Keeping one page of a long document in one pass writes that page and what the catalog
// keeps (outlines, names, metadata), not the other pages: checked by qpdf.
TEST(DocumentCorpus, KeepingOnePageWritesOnlyWhatItUses) {
    ASSERT_TRUE(toolAvailable("qpdf"));
    const auto dir = makeTempDir("keepone");
    const auto source = corpusFile("pdfsamples-GeoTopo-komprimiert.pdf");
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(readFile(source), ""), 0);
    const int pages = doc.PageTree().CountPages();
    ASSERT_GT(pages, 100);
    std::vector<std::int32_t> gone;
    for (int p = 2; p <= pages; ++p) gone.push_back(p);
    ASSERT_EQ(doc.DeletePages(gone), 1);
    std::ostringstream out;
    ASSERT_TRUE(SaveToStream(doc, out).ok);
    const auto saved = dir / "one.pdf";
    writeFile(saved, out.str());
    const ToolResult r = runTool("qpdf --check " + shellQuote(saved.string()) + " >/dev/null 2>&1; echo $?; qpdf --show-npages " +
                                 shellQuote(saved.string()), 120);
    std::istringstream lines(r.output);
    int check = -1, savedPages = -1;
    lines >> check >> savedPages;
    EXPECT_TRUE(check == 0 || check == 3) << r.output;  // warnings only as the source has them
    EXPECT_EQ(savedPages, 1);
    const std::string file = out.str();
    EXPECT_LT(file.size(), std::filesystem::file_size(source) / 5);
    std::size_t pageObjects = 0;
    for (std::size_t p = file.find("/Type /Page\n"); p != std::string::npos; p = file.find("/Type /Page\n", p + 1))
        ++pageObjects;
    EXPECT_EQ(pageObjects, 1u);
    EXPECT_NE(file.find("/Outlines"), std::string::npos);
}

} // namespace
