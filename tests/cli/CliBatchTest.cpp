// vellumark for batch work, end to end: several files with one bad among them, the same bytes
// whatever -j is, passwords, JSON results, repair reports and their exit status, standard input
// and output, folders searched for PDFs, presets, and watermarks placed by anchor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "Bitmap.h"
#include "FontAliases.h"
#include "PageSource.h"
#include "PdfRenderer.h"
#include "TestSupport.h"
#include "../output/PatchCount.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Creates this program's one QApplication on the first call, then installs the font aliases and
// starts the renderer library; the static lambda runs once, so later calls do nothing. argc and
// argv are static because QApplication must be able to use them for its whole life. Only the
// anchor test calls this, because it renders pages in this process; the other tests run vellumark
// as a separate process.
void app() {
    static int argc = 1;
    static char name[] = "cli_batch_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        auto* a = new QApplication(argc, argv);
        watermark::InstallFontAliases();
        PdfRenderer::FPDF_InitLibrary();
        return a;
    }();
    (void)instance;
}

// Passes the path's native string through shellQuote, so names with spaces or bytes that are not
// UTF-8 reach the tool's command line unchanged.
std::string q(const fs::path& p) { return shellQuote(p.string()); }

// Runs vellumark through the shell; stdout and stderr apart.
struct ToolRun {
    // exitCode is the status runTool reports for the whole shell line; out and err hold everything
    // the tool wrote to each stream.
    int exitCode;
    std::string out, err;
};
// env is put in front of the command, so "NAME=value" pairs set variables for this one run only.
// Each call redirects the two streams into files in its own fresh temp folder, so stderr never
// mixes into stdout and runs do not share files.
ToolRun vellumark(const std::string& args, const std::string& env = {}) {
    const fs::path dir = makeTempDir("run");
    const auto r = runTool(env + " " + shellQuote(VM_VELLUMARK) + " " + args + " >" + q(dir / "out") + " 2>" +
                               q(dir / "err"),
                           120);
    return ToolRun{r.exitCode, readFile(dir / "out"), readFile(dir / "err")};
}

// Creates the folder if needed and copies the example sample.pdf there under `name`.
// std::filesystem::copy_file throws if the target already exists, so a name can be used once per
// folder.
fs::path sampleIn(const fs::path& dir, const std::string& name) {
    fs::create_directories(dir);
    const fs::path p = dir / name;
    fs::copy_file(fs::path(VM_EXAMPLES_DIR) / "sample.pdf", p);
    return p;
}

// Splits on '\n' and parses each piece as a JSON object; any piece that is not valid JSON fails
// the current test. A final newline ends the loop because start then equals text.size(): "a\nb\n"
// gives two objects, not a third empty one, and empty text gives none. Text without a final
// newline still yields its last piece, because find returns npos and substr takes the rest.
std::vector<QJsonObject> jsonLines(const std::string& text) {
    std::vector<QJsonObject> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        lines.push_back(doc.object());
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The search resumes at at + 1, so overlapping matches are counted too. Callers pass whole lines
// ending in '\n', so the result is a count of lines.
int countLines(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

} // namespace

// A file that cannot be read does not stop the others. The run exits with 1, writes outputs only
// for the good files, and prints one JSON line per input, in argument order, even with two jobs.
TEST(CliBatch, OneBadFileAmongSeveral) {
    const fs::path dir = makeTempDir("batch");
    sampleIn(dir, "a.pdf");
    writeFile(dir / "b.pdf", "not a PDF at all");
    sampleIn(dir, "c.pdf");
    const auto s = vellumark("stamp " + q(dir / "a.pdf") + " " + q(dir / "b.pdf") + " " + q(dir / "c.pdf") +
                             " --output-dir " + q(dir / "out") + " --json --no-text -j 2");
    EXPECT_EQ(s.exitCode, 1) << s.err;
    EXPECT_TRUE(fs::exists(dir / "out/a_watermarked.pdf"));
    EXPECT_TRUE(fs::exists(dir / "out/c_watermarked.pdf"));
    EXPECT_FALSE(fs::exists(dir / "out/b_watermarked.pdf"));
    EXPECT_EQ(patchImagesPerPage(dir / "out/c_watermarked.pdf"), (std::vector<int>{1, 1}));
    EXPECT_EQ(countLines(s.err, "b.pdf: not a readable PDF file\n"), 1) << s.err;
    EXPECT_NE(s.err.find("vellumark: 3 files: 2 done, 1 failed\n"), std::string::npos) << s.err;
    // rfind starts at size() - 2, so it skips the final newline and substr gives the last line.
    // The summary must be the last thing on stderr, after any message from a worker.
    EXPECT_EQ(s.err.substr(s.err.rfind('\n', s.err.size() - 2) + 1), "vellumark: 3 files: 2 done, 1 failed\n");

    const auto lines = jsonLines(s.out);
    ASSERT_EQ(lines.size(), 3u) << s.out;
    const char* names[] = {"a.pdf", "b.pdf", "c.pdf"};
    for (size_t i = 0; i < 3; ++i) {
        const QJsonObject& o = lines[i];
        EXPECT_TRUE(o["input"].toString().endsWith(names[i])) << i;
        // Every line carries all seven keys, the failed file's line included, so a reader can rely
        // on one fixed set of fields.
        for (const char* key : {"input", "output", "pages", "stamped_pages", "bytes", "repairs", "error"})
            EXPECT_TRUE(o.contains(key)) << key;
    }
    EXPECT_TRUE(lines[0]["error"].isNull());
    EXPECT_EQ(lines[0]["pages"].toInt(), 2);
    EXPECT_EQ(lines[0]["stamped_pages"].toInt(), 2);
    // "bytes" is the size of the file actually written.
    EXPECT_EQ(lines[0]["bytes"].toInteger(), static_cast<qint64>(fs::file_size(dir / "out/a_watermarked.pdf")));
    EXPECT_TRUE(lines[0]["output"].toString().endsWith("out/a_watermarked.pdf"));
    // For the failed input, "output" is null and "error" carries the reason.
    EXPECT_TRUE(lines[1]["output"].isNull());
    EXPECT_NE(lines[1]["error"].toString().indexOf("not a readable PDF"), -1);
}

TEST(CliBatch, ParallelRunWritesWhatASerialRunWrites) {
    const fs::path dir = makeTempDir("parallel");
    std::string inputs;
    for (const char* name : {"one.pdf", "two.pdf", "three.pdf", "four.pdf"}) inputs += " " + q(sampleIn(dir / "in", name));
    // With SOURCE_DATE_EPOCH set, a time written into the output comes from the environment and
    // not from the clock, so the two runs can be compared byte for byte.
    const std::string env = "SOURCE_DATE_EPOCH=1765700000";
    std::map<int, std::map<std::string, std::string>> files;
    std::map<int, ToolRun> runs;
    for (int jobs : {1, 2}) {
        // The output folder is emptied before each run, so files[jobs] holds only that run's
        // files.
        fs::remove_all(dir / "out");
        runs[jobs] = vellumark("stamp" + inputs + " --output-dir " + q(dir / "out") + " --pages 2 --json -j " +
                               std::to_string(jobs), env);
        ASSERT_EQ(runs[jobs].exitCode, 0) << runs[jobs].err;
        // Keyed by file name; comparing the two maps checks the set of names and each file's full
        // contents.
        for (const auto& e : fs::directory_iterator(dir / "out")) files[jobs][e.path().filename()] = readFile(e.path());
    }
    EXPECT_EQ(files[1].size(), 4u);
    EXPECT_EQ(files[1], files[2]);
    // stdout and stderr must also be identical, so neither the order of the messages nor their
    // text depends on the number of jobs.
    EXPECT_EQ(runs[1].out, runs[2].out);
    EXPECT_EQ(runs[1].err, runs[2].err);
}

// The bytes a JSON text stands for: valid characters as UTF-8, a lone surrogate U+DCXX as byte XX.
std::string bytesOfJsonText(const QString& text) {
    std::string bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A lone low surrogate from U+DC80 to U+DCFF stands for one byte from 0x80 to 0xFF; for
        // example U+DCE9 gives byte 0xE9. Bytes below 0x80 are always valid ASCII, so they never
        // need this form. The check on the previous unit keeps the second half of a real surrogate
        // pair out of this branch.
        if (u >= 0xDC80 && u <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate())) {
            bytes += static_cast<char>(u - 0xDC00);
        } else {
            // A high surrogate takes its partner with it, so a surrogate pair such as an emoji is
            // converted to UTF-8 as one character; i then skips the partner.
            const qsizetype n = QChar::isHighSurrogate(u) && i + 1 < text.size() ? 2 : 1;
            bytes += text.mid(i, n).toStdString();
            i += n - 1;
        }
    }
    return bytes;
}

TEST(CliBatch, JsonStaysValidForNamesThatAreNotUtf8) {
    const fs::path dir = makeTempDir("latin1");
    const fs::path in = sampleIn(dir, "caf\xE9.pdf");  // a Latin-1 name
    const auto r = vellumark("info --json " + q(in));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("caf\\uDCE9.pdf"), std::string::npos) << r.out;
    const auto lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    // The name maps back to its bytes, whatever mix of valid and invalid UTF-8 it is.
    EXPECT_EQ(bytesOfJsonText(lines[0]["input"].toString()), in.string());
    // Valid two-byte ü, then 0xFF, then a lone lead byte 0xC3 with no continuation byte, then a
    // valid four-byte emoji.
    const fs::path mixed = sampleIn(dir, "\xC3\xBC-\xFF\xC3-\xF0\x9F\x98\x80.pdf");   // ü, two stray bytes, an emoji
    const auto m = vellumark("info --json " + q(mixed));
    ASSERT_EQ(m.exitCode, 0) << m.err;
    // Valid sequences pass through as raw UTF-8; only the two invalid bytes become escapes.
    EXPECT_NE(m.out.find("\xC3\xBC-\\uDCFF\\uDCC3-\xF0\x9F\x98\x80.pdf"), std::string::npos) << m.out;
    ASSERT_EQ(jsonLines(m.out).size(), 1u);
    EXPECT_EQ(bytesOfJsonText(jsonLines(m.out)[0]["input"].toString()), mixed.string());
    // A range the file's pages do not fit: usage, naming the file, and still a JSON line.
    const auto range = vellumark("stamp --json --pages 3 " + q(in) + " -o " + q(dir / "o.pdf"));
    // The sample has two pages, so --pages 3 is a usage error: status 2. The JSON line is still
    // written, with a non-null error.
    EXPECT_EQ(range.exitCode, 2);
    EXPECT_NE(range.err.find(".pdf: --pages: '3' lies outside the document's pages 1-2"), std::string::npos) << range.err;
    ASSERT_EQ(jsonLines(range.out).size(), 1u);
    EXPECT_FALSE(jsonLines(range.out)[0]["error"].isNull());
}

TEST(CliBatch, PasswordsOpenProtectedFilesAndAreNeverShown) {
    const fs::path in = copyCorpusFile("qpdf-encrypted-40-bit-R3.pdf");  // user password 623
    const fs::path dir = in.parent_path();
    writeFile(dir / "pw", "623\n");
    struct Case {
        std::string how, env;
    };
    // The user password is given four ways: as an option, as a file, as a file read from standard
    // input through "-", and through the environment.
    const Case right[] = {{"--password 623", ""},
                          {"--password-file " + q(dir / "pw"), ""},
                          {"--password-file - < " + q(dir / "pw"), ""},
                          {"", "VELLUMARK_PASSWORD=623"}};
    int n = 0;
    for (const Case& c : right) {
        const fs::path out = dir / ("out" + std::to_string(n++) + ".pdf");
        const auto r = vellumark("stamp " + q(in) + " -o " + q(out) + " " + c.how, c.env);
        ASSERT_EQ(r.exitCode, 0) << c.how << c.env << r.err;
        // The output keeps the source's encryption and opens with the same password.
        EXPECT_EQ(runTool("qpdf --check --password=623 " + q(out)).exitCode, 0) << c.how;
        // Without the password the check must fail, which shows the output is still encrypted.
        EXPECT_NE(runTool("qpdf --check " + q(out)).exitCode, 0) << "not encrypted any more: " << c.how;
    }
    // For each verb, a wrong password gives status 1 and the message, and no part of it appears in
    // either stream. The right password, given through the environment, is then accepted, and its
    // value is not echoed either.
    for (const std::string& verb : std::vector<std::string>{"info", "resave -o " + q(dir / "r.pdf"), "bmp --folder " + q(dir)}) {
        const auto r = vellumark(verb + " " + q(in) + " --json --password s3cr3t-wrong");
        EXPECT_EQ(r.exitCode, 1) << verb;
        EXPECT_NE(r.err.find("the password does not open the PDF"), std::string::npos) << verb << r.err;
        EXPECT_EQ((r.out + r.err).find("s3cr3t"), std::string::npos) << verb << r.out << r.err;
        const auto ok = vellumark(verb + " " + q(in) + " --json", "VELLUMARK_PASSWORD=623");
        EXPECT_EQ(ok.exitCode, 0) << verb << ok.err;
        EXPECT_EQ((ok.out + ok.err).find("623"), std::string::npos) << ok.out;
    }
    // Several files: the password reaches each file's process.
    const fs::path second = dir / "second.pdf";
    fs::copy_file(in, second);
    // Two inputs share one --password, and both JSON lines report the source's encryption.
    const auto many = vellumark("info --json --password 623 " + q(in) + " " + q(second));
    EXPECT_EQ(many.exitCode, 0) << many.err;
    for (const QJsonObject& o : jsonLines(many.out)) EXPECT_EQ(o["encryption"].toString(), "RC4-40 (V1 R3)");
}

TEST(CliBatch, RepairsAreReportedWithExitThree) {
    const fs::path damaged = copyCorpusFile("qpdf-issue-106.pdf");
    const fs::path clean = copyCorpusFile("qpdf-minimal.pdf");
    auto r = vellumark("resave --json " + q(damaged));
    // Status 3 means the file was read only after repair; the reason is printed as a line naming
    // the file, and "error" stays null.
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("qpdf-issue-106.pdf: repaired: cross-reference information unusable; rebuilt by scanning\n"),
              std::string::npos)
        << r.err;
    const auto lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GE(lines[0]["repairs"].toArray().size(), 1);
    EXPECT_TRUE(lines[0]["error"].isNull());
    // Resaved, the file is sound: no repair the second time.
    EXPECT_EQ(vellumark("resave " + q(damaged)).exitCode, 0);

    // --warning-exit-0 turns the repair status into 0. A fresh copy is used because the resaves
    // above leave the first copy repaired.
    EXPECT_EQ(vellumark("resave --warning-exit-0 " + q(copyCorpusFile("qpdf-issue-106.pdf"))).exitCode, 0);
    r = vellumark("resave " + q(clean));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A clean file gives status 0 and nothing at all on stderr.
    EXPECT_EQ(r.err, "");
    // Stamping a damaged file reports what its reader repaired too; with clean files beside it
    // the batch ends with 3.
    r = vellumark("stamp " + q(clean) + " " + q(copyCorpusFile("qpdf-issue-106.pdf")) + " --no-text --suffix _m");
    // When every file succeeds but one needed repair, the batch still exits with 3, and the
    // summary counts the repaired file.
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("2 files: 2 done (1 repaired), 0 failed"), std::string::npos) << r.err;
}

// Objects are read as the writer reaches them: damage found then (a stream whose "endstream"
// keyword is damaged) is reported like damage found on opening, by every verb that saves.
TEST(CliBatch, RepairsFoundWhileWritingAreReported) {
    // Builds a one-page PDF by hand: four objects numbered 1 to 4. Each object's offset is
    // recorded before it is appended, so each xref entry points at its "N 0 obj" line.
    const std::string content = "BT /F1 12 Tf 72 720 Td (Potato) Tj ET";
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (const std::string& body :
         {std::string("<< /Type /Catalog /Pages 2 0 R >>"), std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
          std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"),
          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstre\xA7m"}) {
        offsets.push_back(pdf.size());
        // After the push, offsets.size() is the new object's number, so the first body becomes "1
        // 0 obj".
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[24];
        // Each xref entry is exactly 20 bytes: a ten-digit offset, a space, a five-digit
        // generation, a space, 'n', a space and a newline. The 24-byte buffer holds that plus the
        // terminator.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    // startxref gives the byte offset of the "xref" keyword, taken before the table was appended.
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const fs::path dir = makeTempDir("endstream");
    writeFile(dir / "damaged.pdf", pdf);

    // Every verb that writes a PDF from the engine reports it, once.
    for (const std::string verb : {"resave", "stamp --no-text --no-image", "page --page 1 --no-text --no-image"}) {
        SCOPED_TRACE(verb);
        fs::remove(dir / "out.pdf");
        const auto r = vellumark(verb + " --json " + q(dir / "damaged.pdf") + " -o " + q(dir / "out.pdf"));
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find("damaged.pdf: repaired: stream at offset "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("damaged \"endstream\" keyword"), std::string::npos) << r.err;
        const auto lines = jsonLines(r.out);
        ASSERT_EQ(lines.size(), 1u);
        // Exactly one repair per verb, so the damage is not reported twice when it is met again.
        EXPECT_EQ(lines[0]["repairs"].toArray().size(), 1);
        // The output's stream ends with a proper "endstream" right after the content, so the
        // writer wrote the keyword anew.
        EXPECT_NE(readFile(dir / "out.pdf").find(content + "\nendstream"), std::string::npos);
    }
}

TEST(CliBatch, StandardInputAndOutput) {
    const fs::path dir = makeTempDir("stdio");
    const fs::path in = sampleIn(dir, "in.pdf");
    const fs::path piped = dir / "piped.pdf";
    // "-" as input and as output means standard input and standard output; the cats on either side
    // make both ends pipes, not files.
    auto r = runTool("cat " + q(in) + " | " + shellQuote(VM_VELLUMARK) + " stamp - -o - --text 管道 | cat > " + q(piped));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(runTool("qpdf --check " + q(piped)).exitCode, 0);
    // With --text, two patch images are expected on each of the two pages; the --no-text batch
    // above expected one on each.
    EXPECT_EQ(patchImagesPerPage(piped), (std::vector<int>{2, 2}));

    // A failure puts nothing on standard output and names the input.
    const auto bad = vellumark("stamp " + q(dir / "missing.pdf") + " -o -");
    EXPECT_EQ(bad.exitCode, 1);
    // A failure writes nothing to stdout, so a program reading the pipe gets no partial PDF.
    EXPECT_EQ(bad.out, "");
    writeFile(dir / "junk.pdf", "junk");
    const auto junk = runTool("cat " + q(dir / "junk.pdf") + " | " + shellQuote(VM_VELLUMARK) + " resave - -o - 2>" +
                              q(dir / "err") + " | wc -c");
    // stderr goes to a file, and wc -c counts the bytes that reached stdout; the count must be
    // zero.
    EXPECT_EQ(junk.output, "0\n");
    EXPECT_EQ(readFile(dir / "err"), "vellumark: pdf文件打开失败! - (not a readable PDF file)\n");
}

TEST(CliBatch, FoldersAreSearchedWithoutFollowingLinks) {
    const fs::path dir = makeTempDir("tree");
    sampleIn(dir / "in", "a.pdf");
    sampleIn(dir / "in/sub", "B.PDF");
    writeFile(dir / "in/sub/notes.txt", "x");
    sampleIn(dir / "elsewhere", "linked.pdf");
    fs::create_directory_symlink(dir / "elsewhere", dir / "in/link");
    // --recursive must find a.pdf and sub/B.PDF (an upper-case extension counts), skip notes.txt,
    // and not enter the folder reached through the symlink.
    const auto r = vellumark("stamp --recursive " + q(dir / "in") + " --output-dir " + q(dir / "out") + " --json -q");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> inputs;
    for (const QJsonObject& o : jsonLines(r.out))
        inputs.insert(fs::path(o["input"].toString().toStdString()).lexically_relative(dir / "in").string());
    EXPECT_EQ(inputs, (std::set<std::string>{"a.pdf", "sub/B.PDF"}));
    EXPECT_TRUE(fs::exists(dir / "out/a_watermarked.pdf"));
    // The output folder repeats the input's subfolders.
    EXPECT_TRUE(fs::exists(dir / "out/sub/B_watermarked.pdf"));
    EXPECT_NE(r.err.find("2 files: 2 done, 0 failed"), std::string::npos) << r.err;

    // Two inputs that would land on one output are refused before anything runs.
    sampleIn(dir / "other", "a.pdf");
    // Both inputs are named a.pdf, so both would map to clash/a_watermarked.pdf; the run must fail
    // with 2 and write nothing.
    const auto clash = vellumark("stamp " + q(dir / "in/a.pdf") + " " + q(dir / "other/a.pdf") + " --output-dir " +
                                 q(dir / "clash"));
    EXPECT_EQ(clash.exitCode, 2);
    EXPECT_NE(clash.err.find("would both be written to"), std::string::npos) << clash.err;
    EXPECT_FALSE(fs::exists(dir / "clash/a_watermarked.pdf"));
    const auto pictures = vellumark("bmp " + q(dir / "in/a.pdf") + " " + q(dir / "other/a.pdf") + " --output-dir " +
                                    q(dir / "clash"));
    EXPECT_EQ(pictures.exitCode, 2);
    // The picture verb runs the same check on its own output names.
    EXPECT_NE(pictures.err.find("a_n.bmp"), std::string::npos) << pictures.err;
}

TEST(CliBatch, PresetsSaveWhatTheOptionsSay) {
    const fs::path dir = makeTempDir("preset");
    const fs::path in = sampleIn(dir, "in.pdf");
    // XDG_CONFIG_HOME points into the temp folder, so the preset is saved there and not in the
    // user's configuration.
    const std::string env = "SOURCE_DATE_EPOCH=1765700000 XDG_CONFIG_HOME=" + q(dir / "config");
    const std::string options =
        "--text 预设 --text-alpha 120 --image-pos br --image-offset 5mm,5mm --image-width 20 --mode overlay --patch-scale 4";
    // --save-preset needs no input file; it only stores the options.
    ASSERT_EQ(vellumark("stamp --save-preset house " + options, env).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir / "config/vellumark-presets/house.ini"));
    ASSERT_EQ(vellumark("stamp " + q(in) + " -o " + q(dir / "given.pdf") + " " + options, env).exitCode, 0);
    ASSERT_EQ(vellumark("stamp " + q(in) + " -o " + q(dir / "preset.pdf") + " --settings house", env).exitCode, 0);
    // The same options given directly or through the preset must produce byte-identical files;
    // SOURCE_DATE_EPOCH keeps any time-dependent bytes equal.
    EXPECT_EQ(readFile(dir / "given.pdf"), readFile(dir / "preset.pdf"));
    EXPECT_NE(readFile(dir / "config/vellumark-presets/house.ini").find("cb_mark_mode=1"), std::string::npos);
    const auto missing = vellumark("stamp " + q(in) + " -o " + q(dir / "x.pdf") + " --settings nosuch", env);
    // A name that is neither a file nor a saved preset is a usage error, status 2.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("neither a settings file nor a saved preset"), std::string::npos);
}

TEST(CliBatch, VersionHelpAndCompletion) {
    const auto v = vellumark("--version");
    EXPECT_EQ(v.exitCode, 0);
    // rfind with position 0 checks only for a prefix.
    EXPECT_EQ(v.out.rfind("vellumark ", 0), 0u);
    const auto help = vellumark("stamp --help");
    EXPECT_NE(help.out.find("visible to other users"), std::string::npos);
    const auto bash = vellumark("--completion bash");
    EXPECT_EQ(bash.exitCode, 0);
    // bash -n parses the completion script without running it, so status 0 means its syntax is
    // valid.
    EXPECT_EQ(runTool("bash -n -c " + shellQuote(bash.out)).exitCode, 0);
}

namespace {

// The rectangle of magenta pixels on a page rendered at 96 PPI: where the mark was drawn.
struct Box {
    // left and top start very large and right and bottom at -1, so the first matching pixel sets
    // all four; right == -1 after a scan means no magenta was found. width and height hold the
    // size of the rendered page.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, width = 0, height = 0;
};
// Renders page `index` at 96 PPI and scans every pixel; right and bottom are exclusive, so right -
// left is the mark's width in pixels.
Box markBox(PdfRenderer::FPDF_DOCUMENT doc, int index) {
    imaging::Bitmap page;
    EXPECT_TRUE(RenderPageBitmap(doc, index, 96, PdfRenderer::kWindowRenderFlags, page));
    Box b;
    b.width = page.width();
    b.height = page.height();
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const std::uint8_t* p = page.pixel(x, y);  // B, G, R
            // Red and blue above 220 and green below 40 accept the magenta mark even where edges
            // are blended.
            if (p[2] > 220 && p[1] < 40 && p[0] > 220) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
        }
    return b;
}

// Owns a loaded document and closes it on destruction; a failed load is recorded by EXPECT_NE, and
// the test goes on.
struct Rendered {
    PdfRenderer::FPDF_DOCUMENT doc;
    explicit Rendered(const fs::path& p) : doc(PdfRenderer::FPDF_LoadDocument(p.string(), "")) { EXPECT_NE(doc, 0); }
    ~Rendered() { PdfRenderer::FPDF_CloseDocument(doc); }
};

fs::path markPicture(const fs::path& dir) {
    // 40 by 20 pixels of pure magenta; the test below expects exactly this size.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    const fs::path p = dir / "magenta.png";
    EXPECT_TRUE(image.save(QString::fromStdString(p.string())));
    return p;
}

} // namespace

// Mixed page sizes and pages turned and cropped: the mark sits at the same place relative to
// what the reader sees, and equals the pixel form at the position it computes.
TEST(CliAnchors, MarkSitsAtItsAnchorOnEveryDisplayedPage) {
    app();
    const fs::path dir = makeTempDir("anchor");
    const fs::path picture = markPicture(dir);
    // --image-alpha 255 makes the mark opaque, so its pixels pass the magenta threshold.
    const std::string mark = " --no-text --image " + q(picture) + " --image-alpha 255 ";
    struct Case {
        const char* file;
        std::string placement;
    };
    const Case cases[] = {
        {"pypdf-two-different-pages.pdf", "--image-pos br --image-offset 10,20"},
        {"qpdf-boxes.pdf", "--image-pos br --image-offset 10,20"},
        {"qpdf-boxes.pdf", "--image-pos tc --image-offset 0,10mm"},
        {"qpdf-boxes.pdf", "--image-pos c --image-offset -10%,0"},
    };
    for (const Case& c : cases) {
        const fs::path in = copyCorpusFile(c.file);
        const fs::path out = dir / "anchored.pdf";
        const auto r = vellumark("stamp " + q(in) + " -o " + q(out) + mark + c.placement);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Rendered plain(in), stamped(out);
        const int pages = PdfRenderer::FPDF_GetPageCount(plain.doc);
        const int w = 40, h = 20;
        for (int i = 0; i < pages; ++i) {
            const Box b = markBox(stamped.doc, i);
            const Box page = markBox(plain.doc, i);
            // The page must contain no magenta of its own, so any match comes from the mark.
            ASSERT_EQ(page.right, -1) << "the page itself has magenta";
            // The renderer may tint one more pixel column or row at an edge.
            EXPECT_NEAR(b.right - b.left, w, 1) << c.file << " page " << i + 1;
            EXPECT_NEAR(b.bottom - b.top, h, 1) << c.file << " page " << i + 1;
            int left = 0, top = 0;
            const std::string p = c.placement;
            if (p.find("br") != std::string::npos) {
                // At 96/72 pixels per point, a 612 by 792 pt page renders at 816 by 1056 px. Then
                // left = 816 - 13 - 40 = 763 and top = 1056 - 27 - 20 = 1009.
                left = b.width - 13 - w;   // 10 pt = 13.33 px
                top = b.height - 27 - h;   // 20 pt = 26.67 px
            } else if (p.find("tc") != std::string::npos) {
                left = (b.width - w) / 2;
                top = 38;                  // 10 mm = 28.35 pt = 37.8 px
            } else {
                // -10 % of the displayed width, in points, then pixels.
                double widthPt = 0;
                const auto handle = PdfRenderer::FPDF_LoadPage(plain.doc, i);
                widthPt = PdfRenderer::FPDF_GetPageWidth(handle);
                PdfRenderer::FPDF_ClosePage(handle);
                // For a page 612 pt wide: -0.1 × 612 × 96 / 72 = -81.6, which rounds to -82, so
                // left = (816 - 40) / 2 - 82 = 306.
                left = (b.width - w) / 2 + static_cast<int>(std::nearbyint(-0.1 * widthPt * 96 / 72));
                top = (b.height - h) / 2;
            }
            // On a page turned upside down the renderer may tint the row or column before the mark.
            EXPECT_NEAR(b.left, left, 1) << c.file << " " << p << " page " << i + 1;
            EXPECT_NEAR(b.top, top, 1) << c.file << " " << p << " page " << i + 1;
        }
    }
    // The pixel form at the computed position gives the same page.
    const fs::path in = copyCorpusFile("pypdf-two-different-pages.pdf");
    const fs::path anchored = dir / "mixed.pdf";
    // Stamps at the anchor once more; the box found on each page then gives pixel coordinates for
    // a second run with --image-x and --image-y, and the two renders must match.
    ASSERT_EQ(vellumark("stamp " + q(in) + " -o " + q(anchored) + mark + "--image-pos br --image-offset 10,20").exitCode, 0);
    Rendered a(anchored);
    for (int i = 0; i < 2; ++i) {
        const Box b = markBox(a.doc, i);
        const fs::path pixel = dir / ("pixel" + std::to_string(i) + ".pdf");
        ASSERT_EQ(vellumark("stamp " + q(in) + " -o " + q(pixel) + mark + "--image-x " + std::to_string(b.left) +
                            " --image-y " + std::to_string(b.top) + " --all-pages")
                      .exitCode,
                  0);
        Rendered p(pixel);
        imaging::Bitmap fromAnchor, fromPixels;
        RenderPageBitmap(a.doc, i, 96, PdfRenderer::kWindowRenderFlags, fromAnchor);
        RenderPageBitmap(p.doc, i, 96, PdfRenderer::kWindowRenderFlags, fromPixels);
        // Widths must match before rows are compared. A different height counts as a mismatch
        // without comparing rows.
        ASSERT_EQ(fromAnchor.width(), fromPixels.width());
        bool same = fromAnchor.height() == fromPixels.height();
        // Compares each row's first width × 3 bytes from pixel(0, y) and stops at the first row
        // that differs.
        for (int y = 0; same && y < fromAnchor.height(); ++y)
            same = std::memcmp(fromAnchor.pixel(0, y), fromPixels.pixel(0, y), static_cast<size_t>(fromAnchor.width()) * 3) == 0;
        EXPECT_TRUE(same) << "page " << i + 1;
    }
}
