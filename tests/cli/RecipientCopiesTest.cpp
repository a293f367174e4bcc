// vellumark stamp --recipients end to end: the copies, what each shows, the refusals that write
// nothing, a copy that fails alone, and the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "Bitmap.h"
#include "RecipientLog.h"
#include "TestSupport.h"
#include "TraceReader.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// With a fixed clock and random seed, so that two runs can give the same bytes.
ToolResult vellumark(const std::string& args) {
    return runTool("SOURCE_DATE_EPOCH=1700000000 " + shellQuote(VM_VELLUMARK) + " " + args, 300);
}

fs::path sample(const fs::path& dir) {
    const fs::path p = dir / "deck.pdf";
    fs::copy_file(fs::path(VM_EXAMPLES_DIR) / "sample.pdf", p);
    return p;
}

// Page 1 as grey pixels at a low resolution (the marks are pictures in every mode).
std::string pagePixels(const fs::path& pdf) {
    const fs::path out = pdf.parent_path() / (pdf.stem().string() + "-page");
    const ToolResult r = runTool("pdftoppm -r 40 -gray -f 1 -l 1 -singlefile " + shellQuote(pdf.string()) + " " +
                                 shellQuote(out.string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return readFile(out.string() + ".pgm");
}

// The pictures of a PDF that can carry a code, in the file's order.
std::vector<imaging::Bitmap> carrierImages(const fs::path& pdf) {
    std::vector<imaging::Bitmap> out;
    cli::ForEachCarrierImage(readFile(pdf), {}, [&](int, const imaging::Bitmap& b) { out.push_back(b); });
    return out;
}

// The largest difference between two pictures of one size, byte by byte (256: sizes differ).
int largestDifference(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i]))));
    return largest;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A byte-order mark, CR LF, quoting with a separator and a doubled quote inside, non-Latin names.
const char* kList =
    "\xEF\xBB\xBFname,email,company\r\n"
    "\"Núñez, José\",jose@example.es,\"ACME \"\"Big\"\"\"\r\n"
    "李雷,li@example.cn,北京\r\n"
    "O'Brien,ob@example.ie,\r\n"
    "Zoë {x},zoe@example.org,\"two\r\nlines\"\r\n"
    "Ann,ann@example.org,X\r\n";
const std::vector<std::string> kNames = {"Núñez, José", "李雷", "O'Brien", "Zoë {x}", "Ann"};

} // namespace

TEST(RecipientCopies, EachCopyCarriesItsRowInEveryMode) {
    for (const char* mode : {"patch", "overlay", "burn-in"}) {
        SCOPED_TRACE(mode);
        const fs::path dir = makeTempDir("recipients");
        const fs::path in = sample(dir);
        writeFile(dir / "list.csv", kList);
        const std::string common = std::string(" --mode ") + mode + " --all-pages --text-alpha 255 --text-y 300";
        const ToolResult r = vellumark("stamp " + shellQuote(in.string()) + " --recipients " +
                                       shellQuote((dir / "list.csv").string()) + " --output-dir " +
                                       shellQuote((dir / "out").string()) + " --name '{row} {name}.pdf'" +
                                       " --text 'For {name} <{email}>\\n{page}/{pages}'" + common);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("5 of 5 copies written"), std::string::npos) << r.output;

        std::vector<std::string> seen;
        for (size_t k = 0; k < kNames.size(); ++k) {
            const fs::path copy = dir / "out" / (std::to_string(k + 1) + " " + kNames[k] + ".pdf");
            ASSERT_TRUE(fs::exists(copy)) << copy;
            const ToolResult check = runTool("qpdf --check " + shellQuote(copy.string()));
            EXPECT_EQ(check.exitCode, 0) << check.output;
            // The same page as one stamp with the row's text typed in.
            const fs::path reference = dir / ("reference" + std::to_string(k) + ".pdf");
            const std::vector<std::string> emails = {"jose@example.es", "li@example.cn", "ob@example.ie",
                                                     "zoe@example.org", "ann@example.org"};
            // The row's braces are text; the marks' own variables keep their meaning.
            std::string name = kNames[k];
            for (size_t at = 0; (at = name.find_first_of("{}", at)) != std::string::npos; at += 2) name.insert(at, 1, name[at]);
            const ToolResult one = vellumark("stamp " + shellQuote(in.string()) + " -o " + shellQuote(reference.string()) +
                                             " --text " + shellQuote("For " + name + " <" + emails[k] + ">\\n{page}/{pages}") + common);
            ASSERT_EQ(one.exitCode, 0) << one.output;
            // The copy's marks also carry its hidden code, one level at most off the single stamp.
            const std::string pixels = pagePixels(copy);
            EXPECT_LE(largestDifference(pixels, pagePixels(reference)), 1) << "row " << k + 1;
            seen.push_back(pixels);
            // The first copy draws the same random numbers as the single stamp: the pages rendered
            // once for every copy give the same mark pictures as a page rendered for one, but for
            // the code, measured here on the pictures themselves.
            if (k == 0) {
                const std::vector<imaging::Bitmap> mine = carrierImages(copy), single = carrierImages(reference);
                ASSERT_EQ(mine.size(), single.size());
                ASSERT_FALSE(mine.empty());
                for (size_t i = 0; i < mine.size(); ++i) {
                    ASSERT_EQ(mine[i].width(), single[i].width());
                    ASSERT_EQ(mine[i].height(), single[i].height());
                    const auto& a = mine[i].bgrData();
                    const auto& b = single[i].bgrData();
                    int largest = 0;
                    double total = 0;
                    for (size_t j = 0; j < a.size(); ++j) {
                        const int d = std::abs(int(a[j]) - int(b[j]));
                        largest = std::max(largest, d);
                        total += d;
                    }
                    EXPECT_LE(largest, 2) << "picture " << i;
                    EXPECT_LE(total / a.size(), 0.5) << "picture " << i;
                    EXPECT_GT(total, 0) << "picture " << i << " carries no code";
                }
            }
        }
        for (size_t k = 1; k < seen.size(); ++k) EXPECT_NE(seen[k], seen[0]) << "rows 1 and " << k + 1 << " look alike";
    }
}

TEST(RecipientCopies, ABadListWritesNothingAndNamesTheRows) {
    const fs::path dir = makeTempDir("refused");
    const fs::path in = sample(dir);
    struct Case {
        std::string list;
        std::string extra;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"name,page\nA,1\n", "", {"column 2: 'page' is a built-in variable"}},
        {"name,email\nA,a\nB\nC,c,x\n", "",
         {"row 2 (line 3): 1 field where the first row names 2", "row 3 (line 4): 3 fields", "2 problems"}},
        {"name\nAnn\nBob\nann\nAnn\n", "--name '{name}.pdf'", {"rows 1 and 4 both give the output name 'Ann.pdf'"}},
        {"name\nA\n", "--name '{nmae}.pdf'", {"--name: unknown variable {nmae}"}},
    };
    for (const Case& c : cases) {
        writeFile(dir / "list.csv", c.list);
        const fs::path out = dir / "out";
        const ToolResult r = vellumark("stamp " + shellQuote(in.string()) + " --recipients " +
                                       shellQuote((dir / "list.csv").string()) + " --output-dir " +
                                       shellQuote(out.string()) + " " + c.extra);
        EXPECT_EQ(r.exitCode, 2) << c.list << r.output;
        for (const std::string& m : c.messages) EXPECT_NE(r.output.find(m), std::string::npos) << m << "\n" << r.output;
        EXPECT_FALSE(fs::exists(out)) << c.list;
    }
}

TEST(RecipientCopies, AFailedCopyLeavesNoFileAndTheLogListsWhatExists) {
    const fs::path dir = makeTempDir("failed");
    const fs::path in = sample(dir);
    writeFile(dir / "list.tsv", "name\temail\nAnn\ta@x\nBob\tb@x\nCy\tc@x\n");
    const fs::path out = dir / "out";
    // Bob's copy cannot be written: a folder holds its name.
    fs::create_directories(out / "deck_2.pdf");
    const fs::path log = dir / "logs.jsonl";
    const std::string args = "stamp " + shellQuote(in.string()) + " --recipients " + shellQuote((dir / "list.tsv").string()) +
                             " --output-dir " + shellQuote(out.string()) + " --log " + shellQuote(log.string()) +
                             " --text 'To {name}' --mode overlay";
    const ToolResult r = vellumark(args);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("row 2:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("2 of 3 copies written"), std::string::npos) << r.output;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"deck_1.pdf", "deck_2.pdf", "deck_3.pdf"}));   // no temporary file left
    EXPECT_TRUE(fs::is_directory(out / "deck_2.pdf"));

    const std::string sourceSha = cli::Sha256Hex(readFile(in));
    std::vector<std::string> logged = lines(readFile(log));
    ASSERT_EQ(logged.size(), 2u) << readFile(log);
    const std::pair<int, const char*> expected[] = {{1, "{\"name\":\"Ann\",\"email\":\"a@x\"}"}, {3, "{\"name\":\"Cy\",\"email\":\"c@x\"}"}};
    for (size_t k = 0; k < 2; ++k) {
        const std::string& line = logged[k];
        const fs::path copy = out / ("deck_" + std::to_string(expected[k].first) + ".pdf");
        EXPECT_EQ(line.rfind("{\"row\":" + std::to_string(expected[k].first) + ",\"fields\":" + expected[k].second, 0), 0u) << line;
        EXPECT_NE(line.find("\"source_sha256\":\"" + sourceSha + "\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"output\":\"" + copy.string() + "\",\"output_sha256\":\"" + cli::Sha256Hex(readFile(copy)) + "\""),
                  std::string::npos) << line;
        EXPECT_NE(line.find("\"mode\":\"overlay\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"code\":\""), std::string::npos) << line;
    }

    // A second run appends to the log; nothing of the first is lost.
    fs::remove(out / "deck_2.pdf");
    EXPECT_EQ(vellumark(args).exitCode, 0);
    logged = lines(readFile(log));
    ASSERT_EQ(logged.size(), 5u);
    EXPECT_EQ(logged[3].rfind("{\"row\":2,", 0), 0u) << logged[3];
}

TEST(RecipientCopies, SeveralProcessesShareTheRows) {
    const fs::path dir = makeTempDir("jobs");
    const fs::path in = sample(dir);
    writeFile(dir / "list.csv", kList);
    const fs::path out = dir / "out";
    const ToolResult r = vellumark("stamp " + shellQuote(in.string()) + " --recipients " +
                                   shellQuote((dir / "list.csv").string()) + " --output-dir " + shellQuote(out.string()) +
                                   " --name '{name}.pdf' --text 'For {name}' --mode overlay -j 3 --json");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("5 of 5 copies written"), std::string::npos) << r.output;
    // The results come in the rows' order whatever process made them; the log has each row once.
    size_t at = 0;
    for (size_t k = 0; k < kNames.size(); ++k) {
        at = r.output.find("\"row\":" + std::to_string(k + 1) + ",", at);
        ASSERT_NE(at, std::string::npos) << "row " << k + 1 << "\n" << r.output;
        EXPECT_TRUE(fs::exists(out / (kNames[k] + ".pdf"))) << kNames[k];
    }
    std::vector<std::string> rows;
    for (const std::string& line : lines(readFile(out / "recipients-log.jsonl"))) rows.push_back(line.substr(0, line.find(',')));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"{\"row\":1", "{\"row\":2", "{\"row\":3", "{\"row\":4", "{\"row\":5"}));
}
