// The hidden code of each recipient's copy, end to end: copies made with stamp --recipients, each
// passed through what a leaker does to a file without recompressing its images, and traced back to
// its row; files without a code, codes in no log, and marks too small to carry a code.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "BmpFile.h"
#include "TestSupport.h"
#include "TraceCode.h"
#include "TraceCommand.h"
#include "TraceReader.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Runs the built tool with the arguments appended to its quoted path as one shell command, so
// callers must quote every path they pass.
ToolResult vellumark(const std::string& args) { return runTool(shellQuote(VM_VELLUMARK) + " " + args, 300); }

// Standard output only (the messages go elsewhere).
ToolResult trace(const fs::path& suspect, const fs::path& log, const std::string& more = "") {
    // more is appended as written, so it must start with a space, and it goes before the
    // redirection so its options reach trace.
    return vellumark("trace " + shellQuote(suspect.string()) + " --log " + shellQuote(log.string()) + more + " 2>/dev/null");
}

// Finds the line that starts with {"row":N, and the comma keeps row 1 from matching rows 10 to 19.
// Returns an empty string when no line matches.
std::string logLine(const fs::path& log, int row) {
    std::istringstream in(readFile(log));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("{\"row\":" + std::to_string(row) + ",", 0) == 0) return line;
    return {};
}

// A two-page source whose second page is turned a quarter (its patches are stored turned).
fs::path source(const fs::path& dir) {
    const fs::path p = dir / "deck.pdf";
    // Page 2 is turned by 90 degrees. EXPECT is used because ASSERT cannot end a function that
    // returns a value.
    const ToolResult r = runTool("qpdf --rotate=+90:2 " + shellQuote(std::string(VM_EXAMPLES_DIR) + "/sample.pdf") + " " +
                                 shellQuote(p.string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return p;
}

// What a leaker may do to a copy without recompressing its images: IN is the copy, OUT the
// result, OTHER another document.
struct Transformation {
    const char* name;
    const char* command;
};
// IN, OUT, OTHER and the tool's own name are placeholders that expand fills. The encrypted line
// writes OUT.enc and then decrypts it into OUT.
const Transformation kTransformations[] = {
    {"as written", "cp IN OUT"},
    {"qpdf re-save", "qpdf IN OUT"},
    {"qpdf object streams, recompressed", "qpdf --object-streams=generate --recompress-flate --compression-level=9 IN OUT"},
    {"mutool clean -gggg", "mutool clean -gggg IN OUT"},
    {"qpdf --pages: the turned page alone", "qpdf --empty --pages IN 2 -- OUT"},
    {"pdfseparate: the first page alone", "pdfseparate -f 1 -l 1 IN OUT"},
    {"merged by vellumark", "VELLUMARK merge OTHER IN -o OUT"},
    {"merged by qpdf", "qpdf --empty --pages OTHER IN -- OUT"},
    {"encrypted, then decrypted", "qpdf --encrypt u o 256 -- IN OUT.enc && qpdf --decrypt --password=u OUT.enc OUT"},
};

std::string expand(std::string command, const fs::path& in, const fs::path& out, const fs::path& other) {
    // Each placeholder becomes a quoted path. A .enc that follows OUT joins the quoted path,
    // because the shell concatenates quoted and unquoted text.
    const std::pair<std::string, std::string> names[] = {
        {"VELLUMARK", shellQuote(VM_VELLUMARK)}, {"OTHER", shellQuote(other.string())}, {"IN", shellQuote(in.string())},
        {"OUT", shellQuote(out.string())}};
    for (const auto& [name, value] : names)
        for (size_t at = 0; (at = command.find(name, at)) != std::string::npos; at += value.size())
            command.replace(at, name.size(), value);
    return command;
}

} // namespace

TEST(TraceCopies, EachCopyIsTracedToItsRowAfterWhatALeakerDoes) {
    struct Run {
        const char* mode;
        int rows;
    };
    // Patch makes 20 copies, so the names need two digits; overlay and burn-in make 3 each.
    for (const Run run : {Run{"patch", 20}, Run{"overlay", 3}, Run{"burn-in", 3}}) {
        SCOPED_TRACE(run.mode);
        const fs::path dir = makeTempDir("trace");
        const fs::path in = source(dir);
        std::string list = "name,email\n";
        for (int r = 1; r <= run.rows; ++r) list += "Person " + std::to_string(r) + ",p" + std::to_string(r) + "@example.org\n";
        writeFile(dir / "list.csv", list);
        const fs::path out = dir / "out", log = out / "recipients-log.jsonl";
        // The text holds {name}, so the mark differs from copy to copy, and --all-pages puts it on
        // the turned page too.
        const ToolResult made = vellumark("stamp " + shellQuote(in.string()) + " --recipients " +
                                          shellQuote((dir / "list.csv").string()) + " --output-dir " + shellQuote(out.string()) +
                                          " --all-pages --text 'For {name}' --mode " + run.mode);
        ASSERT_EQ(made.exitCode, 0) << made.output;

        std::set<std::string> codes;
        for (int r = 1; r <= run.rows; ++r) {
            const std::string line = logLine(log, r);
            const size_t at = line.find("\"code\":\"");
            ASSERT_NE(at, std::string::npos) << line;
            // The code is the 16 characters after "code":", which is 8 characters long.
            codes.insert(line.substr(at + 8, 16));
            // Names pad the row to the width of the row count: row 5 of 20 is deck_05.pdf, and row
            // 3 of 3 is deck_3.pdf.
            const fs::path copy = out / ("deck_" + std::string(run.rows >= 10 && r < 10 ? "0" : "") + std::to_string(r) + ".pdf");
            ASSERT_TRUE(fs::exists(copy)) << copy;
            for (const Transformation& t : kTransformations) {
                const fs::path leaked = dir / "leaked.pdf";
                // Removing the last result keeps a failed transformation from leaving an older
                // leaked file to be traced.
                fs::remove(leaked);
                // OTHER is the unstamped source, so the merges add pages that carry no code.
                const ToolResult done = runTool(expand(t.command, copy, leaked, in));
                ASSERT_EQ(done.exitCode, 0) << t.name << ": " << done.output;
                const ToolResult found = trace(leaked, log);
                EXPECT_EQ(found.exitCode, 0) << t.name << ", row " << r;
                // Tracing prints the copy's log line exactly, so a match proves both the code and
                // the row.
                EXPECT_EQ(found.output, line + "\n") << t.name << ", row " << r;
            }
        }
        // An equal size means no two rows were given the same code.
        EXPECT_EQ(codes.size(), static_cast<size_t>(run.rows)) << "each copy has a code of its own";
    }
}

TEST(TraceCopies, FilesWithoutACodeAndCodesInNoLog) {
    const fs::path dir = makeTempDir("nocode");
    const fs::path in = source(dir);
    writeFile(dir / "list.csv", "name\nAnn\n");
    // There is one stamped copy, Ann's, with its log in the output folder, and the later checks
    // trace it.
    const fs::path log = dir / "out" / "recipients-log.jsonl";
    ASSERT_EQ(vellumark("stamp " + shellQuote(in.string()) + " --recipients " + shellQuote((dir / "list.csv").string()) +
                        " --output-dir " + shellQuote((dir / "out").string()) + " --text 'For {name}'")
                  .exitCode,
              0);
    // A stamp without a list carries no code, in any mode.
    for (const char* mode : {"patch", "overlay", "burn-in"}) {
        const fs::path plain = dir / (std::string(mode) + ".pdf");
        // This file is stamped with -o and no list, so it has no log line.
        const ToolResult r = vellumark("stamp " + shellQuote(in.string()) + " -o " + shellQuote(plain.string()) +
                                       " --all-pages --text Ann --mode " + mode);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // This call goes directly rather than through trace, so the message on the other stream
        // stays in the output.
        const ToolResult found = vellumark("trace " + shellQuote(plain.string()) + " --log " + shellQuote(log.string()));
        EXPECT_EQ(found.exitCode, 1) << mode;
        EXPECT_NE(found.output.find("no code found"), std::string::npos) << found.output;
        const ToolResult json = trace(plain, log, " --json");
        // With --json the answer is one object holding the input path and a null code.
        EXPECT_EQ(json.output, "{\"input\":\"" + plain.string() + "\",\"code\":null}\n");
    }
    // Ann's copy against a log that does not list it: the code is told, the exit status is 1.
    const std::string ann = logLine(log, 1);
    const std::string code = ann.substr(ann.find("\"code\":\"") + 8, 16);
    // This log lists a single other code, so deck_1's code matches none of its lines.
    writeFile(dir / "other.jsonl", "{\"row\":1,\"code\":\"0000000000000000\"}\n");
    const ToolResult stranger = trace(dir / "out" / "deck_1.pdf", dir / "other.jsonl");
    EXPECT_EQ(stranger.exitCode, 1);
    EXPECT_EQ(stranger.output, code + "\n");
    const ToolResult json = trace(dir / "out" / "deck_1.pdf", dir / "other.jsonl", " --json");
    // In JSON, a code found in no log gives a null copy.
    EXPECT_NE(json.output.find("\"code\":\"" + code + "\",\"copy\":null}"), std::string::npos) << json.output;
    // Several logs: the one that lists the copy is found, and named with the line.
    const ToolResult both = trace(dir / "out" / "deck_1.pdf", dir / "other.jsonl", " " + shellQuote(log.string()) + " --json");
    EXPECT_EQ(both.exitCode, 0);
    EXPECT_EQ(both.output, "{\"input\":\"" + (dir / "out" / "deck_1.pdf").string() + "\",\"code\":\"" + code +
                               "\",\"log\":\"" + log.string() + "\",\"line\":1,\"copy\":" + ann + "}\n");
    // A copy encrypted with a user password is read with it.
    const fs::path locked = dir / "locked.pdf";
    ASSERT_EQ(runTool("qpdf --encrypt secret o 256 -- " + shellQuote((dir / "out" / "deck_1.pdf").string()) + " " +
                      shellQuote(locked.string()))
                  .exitCode,
              0);
    // Without the password the copy cannot be read, and the exit status is 1.
    EXPECT_EQ(trace(locked, log).exitCode, 1);
    const ToolResult unlocked = trace(locked, log, " --password secret");
    EXPECT_EQ(unlocked.exitCode, 0);
    EXPECT_EQ(unlocked.output, ann + "\n");
    // A file that is no PDF, a log that is missing.
    writeFile(dir / "junk.pdf", "not a pdf");
    EXPECT_EQ(trace(dir / "junk.pdf", log).exitCode, 1);
    EXPECT_EQ(trace(dir / "out" / "deck_1.pdf", dir / "missing.jsonl").exitCode, 1);
}

TEST(TraceCopies, NoCorpusFileCarriesACode) {
    int read = 0;
    // Every readable PDF in the corpus must yield no code. Files that throw are skipped, and only
    // the files that were read are counted.
    for (const auto& entry : fs::directory_iterator(corpusDir())) {
        if (entry.path().extension() != ".pdf") continue;
        try {
            const auto found = cli::FindTraceCodes(readFile(entry.path()));
            // The message is built only when the expectation fails, so front() is reached only
            // when found is not empty.
            EXPECT_TRUE(found.empty()) << entry.path().filename() << ": " << imaging::TraceCodeHex(found.front().code);
            ++read;
        } catch (const std::exception&) {
            // Unreadable or password-protected files have no images to read.
        }
    }
    // Requiring more than 50 files read keeps the test from passing on a corpus that is missing or
    // mostly unreadable.
    EXPECT_GT(read, 50);
}

TEST(TraceCopies, AMarkTooSmallForACodeIsRefused) {
    const fs::path dir = makeTempDir("small");
    const fs::path in = source(dir);
    // An 8 by 8 image is 64 pixels, below the 512 the message asks for, and --no-text leaves the
    // image as the whole mark.
    const std::vector<std::uint8_t> bmp = imaging::writeBmp(imaging::Bitmap(8, 8, 200, 0, 0));
    writeFile(dir / "dot.bmp", std::string(bmp.begin(), bmp.end()));
    writeFile(dir / "list.csv", "name\nAnn\n");
    const ToolResult r = vellumark("stamp " + shellQuote(in.string()) + " --recipients " + shellQuote((dir / "list.csv").string()) +
                                   " --output-dir " + shellQuote((dir / "out").string()) + " --image " +
                                   shellQuote((dir / "dot.bmp").string()) + " --no-text");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("too small to carry a trace code"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("at least 512 pixels"), std::string::npos) << r.output;
    // No copy is written, and the log exists but stays empty.
    EXPECT_FALSE(fs::exists(dir / "out" / "deck_1.pdf"));
    EXPECT_EQ(readFile(dir / "out" / "recipients-log.jsonl"), "");

    // A copy of an earlier run under the same name stays as it was: the refusal comes before the
    // copy is written.
    writeFile(dir / "out" / "deck_1.pdf", "the earlier copy");
    const ToolResult again = vellumark("stamp " + shellQuote(in.string()) + " --recipients " +
                                       shellQuote((dir / "list.csv").string()) + " --output-dir " +
                                       shellQuote((dir / "out").string()) + " --image " +
                                       shellQuote((dir / "dot.bmp").string()) + " --no-text");
    EXPECT_EQ(again.exitCode, 1) << again.output;
    EXPECT_EQ(readFile(dir / "out" / "deck_1.pdf"), "the earlier copy");

    // A short name alone, in the default font, is large enough.
    const ToolResult name = vellumark("stamp " + shellQuote(in.string()) + " --recipients " +
                                      shellQuote((dir / "list.csv").string()) + " --output-dir " +
                                      shellQuote((dir / "named").string()) + " --text '{name}' --no-image");
    ASSERT_EQ(name.exitCode, 0) << name.output;
    EXPECT_EQ(trace(dir / "named" / "deck_1.pdf", dir / "named" / "recipients-log.jsonl").exitCode, 0);
}

TEST(TraceCopies, TheLogLineIsFoundByItsWholeCodeMember) {
    // Row 1's fields hold aa as a value while its code is bb, and its line ends in CR LF. Only the
    // code member may match.
    const std::string log = "{\"row\":1,\"fields\":{\"note\":\"00000000000000aa\"},\"code\":\"00000000000000bb\"}\r\n"
                            "{\"row\":2,\"fields\":{},\"code\":\"00000000000000aa\"}\n";
    int line = -1;
    // The returned text is row 2's whole line, without its newline.
    EXPECT_EQ(cli::FindLoggedCopy(log, "00000000000000aa", line), "{\"row\":2,\"fields\":{},\"code\":\"00000000000000aa\"}");
    EXPECT_EQ(line, 2);
    // Only the start of row 1's line is checked, since that line ended in CR LF.
    EXPECT_EQ(cli::FindLoggedCopy(log, "00000000000000bb", line).rfind("{\"row\":1,", 0), 0u);
    EXPECT_EQ(line, 1);
    // An unknown code gives an empty string and sets line to 0; lines that are found are counted
    // from 1.
    EXPECT_EQ(cli::FindLoggedCopy(log, "00000000000000cc", line), "");
    EXPECT_EQ(line, 0);
}
