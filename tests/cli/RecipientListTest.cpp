// Lists of recipients: reading CSV and TSV, the copies' names, the checks made before anything
// is written, the mark's text per row and the log's lines.
#include <gtest/gtest.h>

#include "CliArgs.h"
#include "OutputNameTemplate.h"
#include "RecipientList.h"
#include "RecipientLog.h"
#include "RecipientPlan.h"
#include "RecipientVariables.h"

using namespace cli;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Keeps only each row's fields and drops its number and line, so a case can state the rows it
// expects as a plain table of strings.
Rows fieldsOf(const RecipientList& list) {
    Rows rows;
    for (const RecipientRow& r : list.rows) rows.push_back(r.fields);
    return rows;
}

// Ends every line with a newline so a failure message shows each problem on its own line; an empty
// vector gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

} // namespace

// Each case is raw bytes with the separator to use, checked for no problems, for the trimmed
// column names and for every row's fields in order.
TEST(RecipientList, ReadsQuotingBomLineEndsAndTabs) {
    struct Case {
        const char* what;
        std::string bytes;
        char separator;
        std::vector<std::string> columns;
        Rows rows;
    };
    // Blank lines are skipped, with or without a CR, but a line holding only a separator is a row
    // of two empty fields. In a one-column list a quoted empty field is a row while a blank line
    // is not. A quoted line break stays in the field together with its CR LF.
    const Case cases[] = {
        {"plain, no final line break", "name,email\nAnn,a@x\nBob,b@x", ',', {"name", "email"}, {{"Ann", "a@x"}, {"Bob", "b@x"}}},
        {"byte-order mark and CR LF", "\xEF\xBB\xBFname,email\r\nAnn,a@x\r\n", ',', {"name", "email"}, {{"Ann", "a@x"}}},
        {"quoted separator, doubled quote, apostrophe",
         "name,company\n\"Núñez, José\",\"the \"\"big\"\" one\"\nO'Brien,\"\"\n", ',', {"name", "company"},
         {{"Núñez, José", "the \"big\" one"}, {"O'Brien", ""}}},
        {"a line break inside quotes", "name,address\n李雷,\"Line 1\r\nLine 2\"\n", ',', {"name", "address"},
         {{"李雷", "Line 1\r\nLine 2"}}},
        {"empty lines skipped, empty fields kept", "a,b\n\n,\n\r\nx,\n", ',', {"a", "b"}, {{"", ""}, {"x", ""}}},
        {"column names trimmed", " name , email\nA,B\n", ',', {"name", "email"}, {{"A", "B"}}},
        {"tabs, commas are text", "name\tnote\nAnn\ta, b\n", '\t', {"name", "note"}, {{"Ann", "a, b"}}},
        {"one column, a quoted empty row is a row", "name\n\"\"\nAnn\n", ',', {"name"}, {{""}, {"Ann"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        // The parser reports through the vector it is given, and a case passes only if that vector
        // stays empty.
        const RecipientList list = ParseRecipientList(c.bytes, c.separator, problems);
        EXPECT_TRUE(problems.empty()) << c.what << ": " << joined(problems);
        EXPECT_EQ(list.columns, c.columns) << c.what;
        EXPECT_EQ(fieldsOf(list), c.rows) << c.what;
    }
}

TEST(RecipientList, RowsKnowTheirNumberAndFirstLine) {
    std::vector<std::string> problems;
    const RecipientList list = ParseRecipientList("n,a\n\nA,\"x\ny\"\nB,z\n", ',', problems);
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0].number, 1);
    EXPECT_EQ(list.rows[0].line, 3);
    EXPECT_EQ(list.rows[1].number, 2);
    EXPECT_EQ(list.rows[1].line, 5);
}

TEST(RecipientList, SeparatorFollowsTheExtension) {
    // Only the extension picks the separator, in any letter case: .TSV gives a tab, and a folder
    // named .tsv does not count, so people.txt stays comma-separated.
    EXPECT_EQ(RecipientListSeparator("people.csv"), ',');
    EXPECT_EQ(RecipientListSeparator("people.TSV"), '\t');
    EXPECT_EQ(RecipientListSeparator("dir.tsv/people.txt"), ',');
}

TEST(RecipientPlan, RefusesBadListsNamingTheRows) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string nameTemplate;
        std::string problem;   // a part of the one expected problem
    };
    const Case cases[] = {
        {"built-in variable as a column", "name,page\nA,1\n", kDefaultOutputNameTemplate,
         "first row, column 2: 'page' is a built-in variable ({page})"},
        {"{row} as a column", "row,name\n1,A\n", kDefaultOutputNameTemplate, "'row' is a built-in variable"},
        {"empty column name", "name,,email\nA,B,C\n", kDefaultOutputNameTemplate, "column 2: the column has no name"},
        {"duplicate column name", "name,email,name\nA,B,C\n", kDefaultOutputNameTemplate,
         "column 3: the name 'name' is also the name of column 1"},
        {"brace in a column name", "na{me\nA\n", kDefaultOutputNameTemplate, "cannot be a variable"},
        {"too few fields", "name,email\nA,a\nB\n", kDefaultOutputNameTemplate,
         "row 2 (line 3): 1 field where the first row names 2"},
        {"too many fields", "name,email\nA,a,x\n", kDefaultOutputNameTemplate, "row 1 (line 2): 3 fields"},
        {"unclosed quote", "name\nA\n\"B\nC\n", kDefaultOutputNameTemplate,
         "row 2 (line 3): a quoted field opened on line 3 is never closed"},
        {"text after a closing quote", "name,email\n\"A\"x,a\n", kDefaultOutputNameTemplate,
         "row 1 (line 2): text after the closing quote of field 1"},
        {"not UTF-8", "name\nJos\xE9\n", kDefaultOutputNameTemplate, "row 1 (line 2): not UTF-8 text"},
        {"no rows", "name,email\n", kDefaultOutputNameTemplate, "holds no recipient"},
        {"empty file", "\xEF\xBB\xBF\n", kDefaultOutputNameTemplate, "the list is empty"},
        {"two rows, one name", "name\nAnn\nBob\nAnn\n", "{name}.pdf", "rows 1 and 3 both give the output name 'Ann.pdf'"},
        {"names equal once cleaned", "name\na/b\na:b\n", "{name}.pdf", "rows 1 and 2 both give the output name 'a_b.pdf'"},
        {"an empty name", "name\n\n\"\"\n", "{name}", "row 1 (line 3): output name '': the name is empty"},
        {"the log's name", "name\nrecipients-log\n", "{name}.jsonl", "is the log's name"},
    };
    for (const Case& c : cases) {
        // Every case names its input report and passes the default log name as a name no copy may
        // take, which the last case's output name hits.
        const RecipientPlan plan = PlanRecipientCopies(c.bytes, "list.csv", c.nameTemplate, "report", {kDefaultRecipientLogName});
        // Exactly one problem is expected, so a bad list may not report the same fault twice or
        // add a follow-on problem.
        ASSERT_EQ(plan.problems.size(), 1u) << c.what << ": " << joined(plan.problems);
        // The problem is matched as a substring, so a case states only the part that names the
        // row, column or value.
        EXPECT_NE(plan.problems[0].find(c.problem), std::string::npos) << c.what << ": " << plan.problems[0];
    }
}

TEST(RecipientPlan, ListsEveryProblemAtOnce) {
    // A reserved column, two rows of the wrong width, and two good rows that share a name.
    const RecipientPlan plan =
        PlanRecipientCopies("name,date\nA\nC,3\nB,1,2\nC,4\n", "list.csv", "{name}.pdf", "r");
    // Four problems come in this order: the reserved date column, row 1 with one field, row 3 with
    // three fields, and last the name C.pdf shared by rows 2 and 4.
    ASSERT_EQ(plan.problems.size(), 4u) << joined(plan.problems);
    EXPECT_NE(plan.problems[3].find("rows 2 and 4 both give the output name 'C.pdf'"), std::string::npos)
        << plan.problems[3];
    // A template naming a column the list lacks follows from the list's own problem.
    EXPECT_EQ(PlanRecipientCopies("name,,x\nA,B,C\n", "list.csv", "{email}.pdf", "r").problems.size(), 1u);
}

TEST(RecipientPlan, NamesEachCopyAndSaysWhatItReplaced) {
    std::string bytes = "name,email\n";
    // Twelve rows P1 to P12 come first, then a thirteenth whose quoted name holds a slash and a
    // colon; 13 rows make {row} two digits wide.
    for (int k = 1; k <= 12; ++k) bytes += "P" + std::to_string(k) + ",p" + std::to_string(k) + "@x\n";
    bytes += "\"a/b:c\",q@x\n";
    const RecipientPlan plan = PlanRecipientCopies(bytes, "list.csv", kDefaultOutputNameTemplate, "report");
    ASSERT_TRUE(plan.problems.empty()) << joined(plan.problems);
    ASSERT_EQ(plan.copies.size(), 13u);
    // The default template fills the file and the padded row, so row 1 of 13 becomes
    // report_01.pdf. It uses no column, so nothing is replaced and no note is made.
    EXPECT_EQ(plan.copies[0].outputName, "report_01.pdf");
    EXPECT_EQ(plan.copies[12].outputName, "report_13.pdf");
    EXPECT_TRUE(plan.notes.empty());

    const RecipientPlan named = PlanRecipientCopies(bytes, "list.csv", "{row}-{name}.pdf", "report");
    EXPECT_EQ(named.copies[12].outputName, "13-a_b_c.pdf");
    ASSERT_EQ(named.notes.size(), 1u);
    EXPECT_NE(named.notes[0].find("row 13 (line 14)"), std::string::npos) << named.notes[0];
}

TEST(OutputNameTemplate, FillsVariablesAndCleansValues) {
    struct Case {
        std::string nameTemplate;
        int row, rowCount;
        std::vector<std::string> fields;   // name, email
        std::string name;
        bool replaced;
    };
    // The width of the row follows the row count: 7 of 9 gives 7, and 7 of 100 gives 007. Angle
    // brackets and tabs become underscores and set replaced. Doubled braces in the template give
    // literal braces, and braces inside a value are kept without counting as a replacement.
    const Case cases[] = {
        {"{file}_{row}.pdf", 7, 9, {"A", "a"}, "deck_7.pdf", false},
        {"{file}_{row}.pdf", 7, 100, {"A", "a"}, "deck_007.pdf", false},
        {"{name} <{email}>.pdf", 1, 1, {"李雷", "l@x"}, "李雷 _l@x_.pdf", true},
        {"{{{name}}}.pdf", 1, 1, {"x{y}", ""}, "{x{y}}.pdf", false},
        {"{name}.pdf", 1, 1, {"tab\there", ""}, "tab_here.pdf", true},
        {"{name}.pdf", 1, 1, {"José Núñez", ""}, "José Núñez.pdf", false},
    };
    for (const Case& c : cases) {
        // Fields are matched to the columns by position, so the first field fills {name} and the
        // second fills {email}.
        const OutputNameTemplate t(c.nameTemplate, {"name", "email"});
        const OutputName name = t.For("deck", c.row, c.rowCount, c.fields);
        EXPECT_EQ(name.name, c.name) << c.nameTemplate;
        EXPECT_EQ(name.replaced, c.replaced) << c.nameTemplate;
    }
}

TEST(OutputNameTemplate, RefusesUnknownVariablesAndFolders) {
    struct Case {
        std::string nameTemplate;
        std::string message;
    };
    // Only {file}, {row} and the column names are known here. {page} is refused, a format suffix
    // is reported as {name:...}, and either kind of slash is refused.
    const Case cases[] = {
        {"{nmae}.pdf", "--name: unknown variable {nmae} (known: {file} {row} {name})"},
        {"{page}.pdf", "unknown variable {page}"},
        {"{name:%Y}.pdf", "unknown variable {name:...}"},
        {"out/{name}.pdf", "holds a folder separator"},
        {"out\\{name}.pdf", "holds a folder separator"},
    };
    for (const Case& c : cases) {
        try {
            // The temporary exists only for its constructor's check; getting past that check means
            // the template was accepted.
            OutputNameTemplate(c.nameTemplate, {"name"});
            ADD_FAILURE() << c.nameTemplate << " was taken";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(RecipientVariables, FillsTheRowsColumnsAndLeavesTheRest) {
    const std::vector<std::string> columns = {"name", "email"};
    struct Case {
        std::string text;
        std::vector<std::string> fields;
        std::string filled;
    };
    // Only the list's own columns are filled. {page}, {pages}, {date:%Y}, unknown names, doubled
    // braces, a format suffix and an unclosed brace all stay as written. Braces inside a value are
    // doubled, so a later pass reads a{page}b} as text.
    const Case cases[] = {
        {"For {name} <{email}>", {"José Núñez", "j@x"}, "For José Núñez <j@x>"},
        {"{name}\n{page}/{pages} {date:%Y}", {"李雷", ""}, "李雷\n{page}/{pages} {date:%Y}"},
        {"{{name}} {unknown} {name", {"A", ""}, "{{name}} {unknown} {name"},
        {"{name}", {"a{page}b}", ""}, "a{{page}}b}}"},   // a value's braces are text, not variables
        {"{name:x} {email}", {"A", "B"}, "{name:x} B"},
    };
    for (const Case& c : cases) EXPECT_EQ(FillRecipientFields(c.text, columns, c.fields), c.filled) << c.text;
}

TEST(RecipientLog, OneJsonObjectPerCopy) {
    CopyRecord r;
    r.row = 3;
    r.fields = {{"name", "O'Brien \"Bob\""}, {"city", "北京"}};
    r.source = "in.pdf";
    r.sourceSha256 = "aa";
    r.output = "out/in_3.pdf";
    r.outputSha256 = "bb";
    r.mode = "overlay";
    r.time = "2026-12-14T21:30:05+01:00";
    // Keys come in a fixed order and fields in their given order. Quotes are escaped with a
    // backslash, non-ASCII text is kept as it is, and code is written as null because this record
    // sets none.
    EXPECT_EQ(RecipientLogLine(r),
              "{\"row\":3,\"fields\":{\"name\":\"O'Brien \\\"Bob\\\"\",\"city\":\"北京\"},\"source\":\"in.pdf\","
              "\"source_sha256\":\"aa\",\"output\":\"out/in_3.pdf\",\"output_sha256\":\"bb\",\"mode\":\"overlay\","
              "\"time\":\"2026-12-14T21:30:05+01:00\",\"code\":null}");
    // Sha256Hex gives the digest as 64 lowercase hex digits.
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(RecipientArguments, RefusesWhatDoesNotFitACopyPerRow) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each refusal is a UsageError whose message names the option at fault. --name and --log need
    // --recipients, and --recipients needs --output-dir. It also cannot go with -o or --suffix,
    // takes one named input file and not -, and is only for stamp.
    const Case cases[] = {
        {{"stamp", "in.pdf", "--output-dir", "d", "--name", "{row}.pdf"}, "--name goes with --recipients LIST"},
        {{"stamp", "in.pdf", "--output-dir", "d", "--log", "l"}, "--log goes with --recipients LIST"},
        {{"stamp", "in.pdf", "--recipients", "l.csv"}, "--recipients needs --output-dir DIR"},
        {{"stamp", "in.pdf", "--recipients", "l.csv", "--suffix", "_x", "--output-dir", "d"}, "it excludes -o and --suffix"},
        {{"stamp", "a.pdf", "b.pdf", "--recipients", "l.csv", "--output-dir", "d"}, "copies of one input file"},
        {{"stamp", "-", "--recipients", "l.csv", "--output-dir", "d"}, "copies of one input file"},
        {{"page", "in.pdf", "1", "--recipients", "l.csv"}, "page does not take --recipients"},
    };
    for (const Case& c : cases) {
        try {
            // Any return from the parser counts as a failure of the case.
            ParseArguments(c.args);
            ADD_FAILURE() << c.message << ": taken";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A valid set of options keeps the list path and the template exactly as given.
    const Arguments a = ParseArguments({"stamp", "in.pdf", "--recipients", "l.tsv", "--output-dir", "d", "--name", "{name}.pdf"});
    EXPECT_EQ(a.recipients, "l.tsv");
    EXPECT_EQ(a.nameTemplate, "{name}.pdf");
}
