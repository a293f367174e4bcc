// The command line's pure parts: the page-range grammar, anchored placement, JSON text and
// the option table's completions.
#include <gtest/gtest.h>

#include "AnchorPlacement.h"
#include "CliArgs.h"
#include "CliSettings.h"
#include "Completion.h"
#include "JsonLine.h"
#include "PageRange.h"
#include "TestSupport.h"

#include <set>
#include <sstream>

using cli::UsageError;

// Each case gives the range text, the page count and the pages expected back, always ascending.
// Worked examples: with 7 pages "r3" counts back from the end to page 5, so "r3-z" is 5..7. The
// ":odd" and ":even" suffixes pick positions in the range's own list, not page parity: "2-10"
// lists 2,3,…,10, so the even positions hold 3,5,7,9. An "x" item removes pages from what the item
// before it chose.
TEST(PageRange, ResolvesLikeQpdf) {
    struct Case {
        const char* text;
        int count;
        std::vector<int> pages;
    };
    const Case cases[] = {
        {"1,3,5-9", 10, {1, 3, 5, 6, 7, 8, 9}},
        {"z", 7, {7}},
        {"r1", 7, {7}},
        {"r3-z", 7, {5, 6, 7}},
        {"7-3", 9, {3, 4, 5, 6, 7}},
        {"z-1", 3, {1, 2, 3}},
        {"2-10:odd", 12, {2, 4, 6, 8, 10}},
        {"2-10:even", 12, {3, 5, 7, 9}},
        {"1-z:even", 5, {2, 4}},
        {"7-3:odd", 9, {3, 5, 7}},                 // positions in the list as written: 7, 5, 3
        {"1-10,x3-4", 10, {1, 2, 5, 6, 7, 8, 9, 10}},
        {"1-10,x3-4,x9", 10, {1, 2, 5, 6, 7, 8, 10}},
        {"1-3,5-7,x2", 7, {1, 2, 3, 5, 6, 7}},     // an exclusion concerns the range before it only
        {"1-z,xr2-z", 6, {1, 2, 3, 4}},
        {"3,3,1-2,2", 4, {1, 2, 3}},               // a set: order and repeats do not matter
        {"1-5,x2-4:odd", 6, {1}},                  // odd positions of 1, 5
    };
    // The stream after EXPECT_EQ names the text and the count, so a failing row is identified
    // among the many checked here.
    for (const Case& c : cases)
        EXPECT_EQ(cli::ParsePageRange("--pages", c.text, c.count), c.pages) << c.text << " of " << c.count;
}

// Each bad range must throw a UsageError whose message holds the fragment and starts with the
// option name passed in, "--keep: ". Fragments quote the offending item as written, e.g. "'1 '":
// spaces are not trimmed. An eleven-digit number must be reported as "is not a page" rather than
// as lying outside the pages.
TEST(PageRange, UsageErrorsNameTheToken) {
    struct Case {
        const char* text;
        int count;
        const char* message;
    };
    const Case cases[] = {
        {"", 5, "is empty"},
        {":odd", 5, "is empty"},
        {"1,,2", 5, "empty item"},
        {"1,", 5, "empty item"},
        {"0", 5, "'0': pages count from 1"},
        {"r0", 5, "'r0': pages count from 1"},
        {"6", 5, "'6' lies outside the document's pages 1-5"},
        {"2-6", 5, "'2-6' lies outside"},
        {"r6", 5, "'r6' lies outside"},
        {"a", 5, "'a' is not a page or a range"},
        {"1-2-3", 5, "'1-2-3' is not a page"},
        {"-3", 5, "'-3' is not a page"},
        {"1 ,2", 5, "'1 ' is not a page"},
        {"x1", 5, "'x1' excludes pages before any were chosen"},
        {"1-3,x1-3", 5, "selects no page"},
        {"1:odd:even", 5, "is not a page"},
        {"2:even", 5, "selects no page"},
        {"99999999999", 5, "is not a page"},
    };
    for (const Case& c : cases) {
        try {
            cli::ParsePageRange("--keep", c.text, c.count);
            // Reached only when parsing did not throw; ADD_FAILURE records the failure and lets
            // the loop go on to the remaining cases.
            ADD_FAILURE() << "accepted '" << c.text << "'";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << ": " << e.what();
            // rfind with start position 0 can only match at the front, so this is a starts-with
            // check for the "--keep: " prefix.
            EXPECT_EQ(std::string(e.what()).rfind("--keep: ", 0), 0u) << e.what();
        }
    }
}

// With a 100 × 50 outline on a 600 × 800 page, right and bottom anchors measure the offset inward
// from that edge. For "tr" with 10,20, x = 600 − 100 − 10 = 490. For "c", x = (600 − 100) / 2 =
// 250 and y = (800 − 50) / 2 = 375. Percentages are of the page size: for "br" with 10%,5%, x =
// 600 − 100 − 60 = 440 and y = 800 − 50 − 40 = 710.
TEST(AnchorPlacement, PositionsFromEachAnchor) {
    // A 600 × 800 pt page at 72 PPI is 600 × 800 pixels; the mark's outline is 100 × 50.
    const cli::DrawnOutline mark{0, 0, 100, 50};
    struct Case {
        const char* anchor;
        const char* offset;
        int x, y;
    };
    const Case cases[] = {
        {"tl", "0,0", 0, 0},
        {"tl", "10,20", 10, 20},
        {"tr", "10,20", 490, 20},
        {"br", "10,20", 490, 730},
        {"bl", "0,0", 0, 750},
        {"c", "0,0", 250, 375},
        {"c", "10,-20", 260, 355},       // centre: positive goes right and down
        {"tc", "5,5", 255, 5},
        {"cr", "5,5", 495, 380},
        {"br", "10%,5%", 440, 710},      // 10 % of 600 pt, 5 % of 800 pt
    };
    for (const Case& c : cases) {
        // A fresh Placement for every case keeps one row's anchor or offset from carrying into the
        // next.
        cli::Placement p;
        p.anchor = cli::ParseAnchor("--image-pos", c.anchor);
        cli::ParseOffset("--image-offset", c.offset, p);
        // The arguments are the page size in points, the page size in pixels, the outline and the
        // PPI; at 72 PPI points and pixels coincide.
        const auto at = cli::AnchoredPosition(p, 600, 800, 600, 800, mark, 72);
        EXPECT_EQ(at.x, c.x) << c.anchor << " " << c.offset;
        EXPECT_EQ(at.y, c.y) << c.anchor << " " << c.offset;
    }
    // mm: 25.4 mm = 72 pt = 96 px at 96 PPI. A position off the page stays as computed.
    cli::Placement p;
    cli::ParseOffset("--text-offset", "25.4mm,-30pt", p);
    // At 96 PPI the page is 800 × 1067 px (800 pt × 96 / 72 ≈ 1066.7). The default Placement
    // yields x = 96 and y = −40, so its offset is measured from the top-left corner. −30 pt × 96 /
    // 72 gives −40 px, and the negative value is not clamped to the page.
    const auto at = cli::AnchoredPosition(p, 600, 800, 800, 1067, mark, 96);
    EXPECT_EQ(at.x, 96);
    EXPECT_EQ(at.y, -40);
    // A turned layer: the outline, not the layer's own rectangle, sits at the anchor.
    const cli::DrawnOutline turned = cli::LayerOutline(100, 50, 90);
    EXPECT_EQ(turned.width, 50);
    EXPECT_EQ(turned.height, 100);
    p = cli::Placement{};
    p.anchor = cli::Anchor::TopLeft;
    const auto t = cli::AnchoredPosition(p, 600, 800, 600, 800, turned, 72);
    EXPECT_EQ(t.x + turned.offsetX, 0);
    EXPECT_EQ(t.y + turned.offsetY, 0);
}

TEST(AnchorPlacement, PointsBecomePixelsRoundingHalvesToEven) {
    EXPECT_EQ(cli::PointsToPixels(1.5, 72), 2);
    EXPECT_EQ(cli::PointsToPixels(2.5, 72), 2);
    EXPECT_EQ(cli::PointsToPixels(-2.5, 72), -2);
    EXPECT_EQ(cli::PointsToPixels(0.375, 96), 0);   // 0.5 px
    EXPECT_EQ(cli::PointsToPixels(1.125, 96), 2);   // 1.5 px
    EXPECT_EQ(cli::PointsToPixels(72, 300), 300);
}

TEST(AnchorPlacement, BadAnchorsAndOffsetsAreUsageErrors) {
    EXPECT_THROW(cli::ParseAnchor("--image-pos", "middle"), UsageError);
    cli::Placement p;
    // An offset must be exactly two comma-separated values, each with a unit the parser knows.
    // Here one value, three values, letters, a "px" suffix, an empty first value and "1e9" must
    // each throw.
    for (const char* bad : {"10", "10,20,30", "a,b", "10px,5", ",5", "1e9,0"})
        EXPECT_THROW(cli::ParseOffset("--image-offset", bad, p), UsageError) << bad;
}

TEST(JsonLine, EscapesAndKeepsNonUtf8NamesValid) {
    EXPECT_EQ(cli::JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
    EXPECT_EQ(cli::JsonString("水印.pdf"), "\"水印.pdf\"");
    // A byte outside valid UTF-8 becomes the lone surrogate U+DCXX; valid characters stay.
    EXPECT_EQ(cli::JsonString("caf\xE9.pdf"), "\"caf\\uDCE9.pdf\"");       // Latin-1 é
    EXPECT_EQ(cli::JsonString("\xE6\xB0\xB4\xFF"), "\"\xE6\xB0\xB4\\uDCFF\"");   // 水 and a stray byte
    EXPECT_EQ(cli::JsonString("\xE6\xB0"), "\"\\uDCE6\\uDCB0\"");               // cut short: each byte
    // UTF-8 that encodes a surrogate counts as invalid, so all three bytes are escaped one by one.
    EXPECT_EQ(cli::JsonString("\xED\xA0\x80"), "\"\\uDCED\\uDCA0\\uDC80\"");      // an encoded surrogate
    EXPECT_FALSE(cli::IsValidUtf8("\xC0\x80"));     // overlong
    EXPECT_FALSE(cli::IsValidUtf8("\xED\xA0\x80")); // surrogate
    EXPECT_FALSE(cli::IsValidUtf8("\xE6\xB0"));     // cut short
    // The builder writes keys in call order with no spaces; an empty optional text becomes null,
    // and texts() writes an array of JSON strings.
    const std::string line = cli::JsonLine().text("a", std::nullopt).number("n", 3).texts("l", {"x", "y"}).str();
    EXPECT_EQ(line, "{\"a\":null,\"n\":3,\"l\":[\"x\",\"y\"]}");
}

// Options with no help text are skipped; every other option's name must appear somewhere in both
// generated scripts. The bash script must offer the nine anchor words for --image-pos, and a shell
// other than bash or zsh must be refused with a UsageError.
TEST(OptionTable, EveryOptionParsesAndIsCompleted) {
    const std::string bash = cli::CompletionScript("bash");
    const std::string zsh = cli::CompletionScript("zsh");
    for (const cli::OptionSpec& o : cli::OptionTable()) {
        if (!o.help) continue;
        EXPECT_NE(bash.find(o.name), std::string::npos) << o.name;
        EXPECT_NE(zsh.find(o.name), std::string::npos) << o.name;
    }
    EXPECT_NE(bash.find("--image-pos) COMPREPLY=( $(compgen -W \"tl tc tr cl c cr bl bc br\""), std::string::npos);
    EXPECT_NE(zsh.find("#compdef vellumark"), std::string::npos);
    EXPECT_THROW(cli::CompletionScript("fish"), UsageError);
}

// Completing in a real bash: what the script offers after `vellumark WORDS...`.
std::set<std::string> bashCompletes(const std::string& script, const std::string& words) {
    // Sources the script in a real bash process and sets COMP_WORDS to "vellumark" plus the given
    // words. COMP_CWORD is set to the last index, so completion applies to the final word. It then
    // calls _vellumark and prints each COMPREPLY entry on its own line. The words are spliced in
    // unquoted, so callers pass "''" for an empty current word.
    const auto dir = testsupport::makeTempDir("comp");
    testsupport::writeFile(dir / "vellumark.bash", script);
    const testsupport::ToolResult r = testsupport::runTool(
        "bash -c " + testsupport::shellQuote("source " + (dir / "vellumark.bash").string() + "; COMP_WORDS=(vellumark " +
                                             words + "); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); _vellumark; " +
                                             "printf '%s\\n' \"${COMPREPLY[@]}\""));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::set<std::string> offered;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) offered.insert(line);
    return offered;
}

// Completing an empty first word must offer every verb. For each verb, completing "--" must offer
// exactly the options with help text that VerbTakes allows, no more and no fewer. The zsh script
// must hold each verb's 'name:summary' entry and its own _arguments branch.
TEST(Completion, EveryCommandAndOnlyTheOptionsItTakes) {
    const std::string bash = cli::CompletionScript("bash");
    const std::string zsh = cli::CompletionScript("zsh");
    const std::set<std::string> verbs = bashCompletes(bash, "''");
    for (const cli::VerbSpec& v : cli::VerbTable()) {
        EXPECT_TRUE(verbs.count(v.name)) << v.name;
        EXPECT_NE(zsh.find(std::string("'") + v.name + ":" + v.summary + "'"), std::string::npos) << v.name;
        EXPECT_NE(zsh.find(std::string("    ") + v.name + ")\n      _arguments"), std::string::npos) << v.name;
        std::set<std::string> takes;
        for (const cli::OptionSpec& o : cli::OptionTable())
            if (o.help && cli::VerbTakes(v, o)) takes.insert(o.name);
        std::set<std::string> longOffered;
        for (const std::string& w : bashCompletes(bash, std::string(v.name) + " --"))
            longOffered.insert(w);
        EXPECT_EQ(longOffered, takes) << v.name;
    }
    EXPECT_TRUE(verbs.count("merge"));
    // zsh descriptions keep colons and apostrophes; brackets are escaped for _arguments.
    EXPECT_NE(zsh.find("1-z:odd]"), std::string::npos);
    // The apostrophe is written as '\'' so it closes and reopens the single-quoted zsh string, and
    // the brackets are backslash-escaped.
    EXPECT_NE(zsh.find("read the window'\\''s settings file (\\[Form1\\] and \\[word\\])"), std::string::npos);
    // A value's message ends at a colon: the one in a value name is escaped.
    EXPECT_EQ(zsh.find(":X:Y:"), std::string::npos);
}

// Each verb is paired with every option that has help text, skipping --version. A value "1" is
// added when the option requires one. A UsageError whose message says " does not take " must come
// exactly when VerbTakes is false. Other usage errors, such as a missing input, are allowed for
// options the verb does take.
TEST(CliArgs, EachCommandRefusesTheOptionsItDoesNotTake) {
    for (const cli::VerbSpec& v : cli::VerbTable()) {
        for (const cli::OptionSpec& o : cli::OptionTable()) {
            if (!o.help || std::string(o.name) == "--version") continue;
            std::vector<std::string> args{v.name, o.name};
            if (o.valueName && !o.valueOptional) args.push_back("1");
            try {
                cli::ParseArguments(args);
                EXPECT_TRUE(cli::VerbTakes(v, o)) << v.name << " " << o.name << " accepted";
            } catch (const UsageError& e) {
                const bool refused = std::string(e.what()).find(" does not take ") != std::string::npos;
                EXPECT_EQ(refused, !cli::VerbTakes(v, o)) << v.name << " " << o.name << ": " << e.what();
            }
        }
        // Its help lists exactly the options it takes.
        const std::string help = cli::UsageText(v.name);
        for (const cli::OptionSpec& o : cli::OptionTable()) {
            if (!o.help) continue;
            // A name counts as listed only when preceded by a space or "(" and followed by a
            // space, newline, "[=" or ")". A longer option that merely begins with this name
            // therefore does not count.
            const bool listed = help.find(std::string(" ") + o.name + " ") != std::string::npos ||
                                help.find(std::string(" ") + o.name + "\n") != std::string::npos ||
                                help.find(std::string(" ") + o.name + "[=") != std::string::npos ||
                                help.find(std::string("(") + o.name + ")") != std::string::npos;
            EXPECT_EQ(listed, cli::VerbTakes(v, o)) << v.name << " --help and " << o.name;
        }
    }
}

// A null error means the arguments must parse; otherwise the thrown message must contain that
// fragment.
TEST(CliArgs, ManyFilesAndTheirOptions) {
    struct Case {
        std::vector<std::string> args;
        const char* error;   // nullptr: accepted
    };
    const Case cases[] = {
        {{"stamp", "a.pdf", "b.pdf"}, nullptr},
        {{"stamp", "a.pdf", "b.pdf", "-o", "x.pdf"}, "-o names one output"},
        {{"stamp", "a.pdf", "-o", "x.pdf", "--output-dir", "d"}, "excludes --output-dir"},
        {{"stamp", "a.pdf", "--suffix", "_m"}, nullptr},
        {{"stamp", "-", "b.pdf"}, "standard input (-) can only be the one input"},
        {{"stamp", "-", "-o", "-", "--json"}, "choose one"},
        {{"stamp", "a.pdf", "-o", "x.pdf", "--pages", "1", "--page", "2"}, "exclude each other"},
        {{"stamp", "a.pdf", "-o", "x.pdf", "--pages", "1,,2"}, "--pages: empty item"},
        {{"stamp", "a.pdf", "-o", "x.pdf", "-j", "0"}, "outside the range 1..256"},
        {{"stamp", "a.pdf", "-o", "x.pdf", "--password", "p", "--password-file", "f"}, "exclude each other"},
        {{"stamp", "-", "-o", "x.pdf", "--password-file", "-"}, "cannot both come from standard input"},
        {{"page", "--page", "2", "a.pdf", "b.pdf"}, nullptr},
        {{"page", "a.pdf", "2", "--suffix", "_p"}, nullptr},
        {{"bmp", "a.pdf", "b.pdf"}, "needs --folder DIR or --output-dir DIR"},
        {{"bmp", "a.pdf", "-o", "x.bmp", "--pages", "2"}, "--pages and --keep go with --folder"},
        {{"bmp", "a.pdf", "-o", "x.bmp", "--keep", "2"}, "--pages and --keep go with --folder"},
        {{"page", "a.pdf", "2", "-o", "x.pdf", "--keep", "1"}, "page does not take --keep"},
        {{"resave", "a.pdf", "--pages", "1"}, "resave does not take --pages"},
        {{"info", "a.pdf", "-o", "x"}, "info does not take -o"},
        {{"resave", "a.pdf", "b.pdf", "-j4"}, nullptr},
        {{"info", "--recursive", "folder"}, nullptr},
        {{"info"}, "expects at least one input"},
        {{"info", "a.pdf", "--renderer"}, nullptr},
        {{"resave", "a.pdf", "--renderer"}, "resave does not take --renderer"},
        {{"trace", "s.pdf", "--log", "a.jsonl", "--log", "b.jsonl", "--json"}, nullptr},
        {{"trace", "s.pdf", "a.jsonl"}, nullptr},
        {{"trace", "s.pdf"}, "trace needs --log LOG"},
        {{"trace", "--log", "a.jsonl"}, "trace expects a PDF"},
        {{"trace", "s.pdf", "--log", "a.jsonl", "-o", "x.pdf"}, "trace does not take -o"},
        {{"stamp", "a.pdf", "-o", "x.pdf", "--log", "a.jsonl"}, "--log goes with --recipients"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& s : c.args) joined += s + " ";
        try {
            const cli::Arguments a = cli::ParseArguments(c.args);
            EXPECT_EQ(c.error, nullptr) << joined << "accepted";
        } catch (const UsageError& e) {
            // ASSERT stops this test before the find below could be handed a null fragment when an
            // accepted-only case throws.
            ASSERT_NE(c.error, nullptr) << joined << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << joined << e.what();
        }
    }
    // The options a batch hands on to each file's process, in their long form.
    const cli::Arguments a =
        cli::ParseArguments({"stamp", "a.pdf", "-j2", "--pages", "1-z", "--output-dir", "d", "--shadow", "--text=x y"});
    EXPECT_EQ(a.optionTokens,
              (std::vector<std::string>{"--jobs=2", "--pages=1-z", "--output-dir=d", "--shadow", "--text=x y"}));
}

// Tiling from the options, a settings file (the window's keys) and a preset, later ones winning;
// --tile-gap and --tile-stagger turn it on unless --no-tile says otherwise.
TEST(CliSettings, TilingFromOptionsSettingsFilesAndPresets) {
    const auto dir = testsupport::makeTempDir("tile");
    const std::string ini = (dir / "tiles.ini").string();
    // The file uses the [Form1] section and the window's key names; its gap of 5000 is above the
    // control's range.
    testsupport::writeFile(ini, "[Form1]\nchk_tile=1\ne_tile_gap=5000\nchk_tile_stagger=1\n");
    struct Case {
        std::vector<std::string> options;
        bool enabled;
        int gap;
        bool stagger;
    };
    // A gap of −1 means no gap was given. In the last row the file turns tiling on with gap 1000
    // and stagger. The later --no-tile and --tile-gap 0 override the first two, while stagger
    // stays from the file.
    const Case cases[] = {
        {{}, false, -1, false},
        {{"--tile"}, true, -1, false},
        {{"--tile-gap", "10"}, true, 10, false},
        {{"--tile-stagger"}, true, -1, true},
        {{"--no-tile", "--tile-gap", "10"}, false, 10, false},
        {{"--settings", ini}, true, 1000, true},   // the gap clamped to the control's range
        {{"--settings", ini, "--no-tile", "--tile-gap", "0"}, false, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"stamp", "a.pdf", "-o", "x.pdf"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // ParseArguments only collects the sources; ResolveWatermarkSettings merges options,
        // settings file and preset into the final tile settings.
        const watermark::TileSettings t = cli::ResolveWatermarkSettings(cli::ParseArguments(args).watermark).settings.tile;
        const std::string what = ::testing::PrintToString(c.options);
        EXPECT_EQ(t.enabled, c.enabled) << what;
        EXPECT_EQ(t.gapPoints, c.gap) << what;
        EXPECT_EQ(t.stagger, c.stagger) << what;
    }
    // A negative gap is refused while parsing, before any settings are resolved.
    EXPECT_THROW(cli::ParseArguments({"stamp", "a.pdf", "-o", "x.pdf", "--tile-gap", "-3"}), UsageError);
    EXPECT_EQ(cli::ResolveWatermarkSettings(cli::ParseArguments({"stamp", "a.pdf", "-o", "x.pdf", "--tile", "--ppi", "150"}).watermark)
                  .settings.tile.ppi,
              150);

    // Saving a preset needs no input file or -o. The same --settings option then loads it by name,
    // yielding the saved gap of 7 with stagger, and tiling switched on by --tile-gap.
    cli::SavePreset("tiled", cli::ParseArguments({"stamp", "--save-preset", "tiled", "--tile-gap", "7", "--tile-stagger"}).watermark);
    const watermark::TileSettings p =
        cli::ResolveWatermarkSettings(cli::ParseArguments({"stamp", "a.pdf", "-o", "x.pdf", "--settings", "tiled"}).watermark).settings.tile;
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.gapPoints, 7);
    EXPECT_TRUE(p.stagger);
}
