/*
 * Turns the command line into an Arguments value from two tables. Each option row holds a setter
 * lambda, and each command lists the long option names it accepts. ParseArguments first handles
 * the leading --help, --version and --completion forms and then looks up the command. It walks the
 * tokens, splits --name=value and -jN/-oFILE, checks each option against the command's list and
 * applies it. Afterwards it rejects option combinations and operand counts the command does not
 * allow. UsageText builds help from the same tables, so an option's row appears only under the
 * commands that take it.
 */
#include "CliArgs.h"

#include <algorithm>
#include <charconv>

#include "PageRange.h"

#ifndef VM_VERSION
// When the build does not define VM_VERSION, VersionText yields "vellumark 0".
#define VM_VERSION "0"
#endif

namespace cli {

// from_chars must consume the whole string: "12a" stops early and fails, "" fails, and "+5" fails
// because from_chars accepts no plus sign. A value beyond int range also fails as "not a whole
// number". For example, ParseWholeNumber("--jobs", "300", 1, 256) parses 300 and then throws
// "--jobs: 300 is outside the range 1..256".
int ParseWholeNumber(const std::string& option, const std::string& value, int min, int max) {
    int result = 0;
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    auto [ptr, ec] = std::from_chars(begin, end, result);
    if (value.empty() || ec != std::errc() || ptr != end)
        throw UsageError(option + ": '" + value + "' is not a whole number");
    if (result < min || result > max)
        throw UsageError(option + ": " + value + " is outside the range " + std::to_string(min) + ".." +
                         std::to_string(max));
    return result;
}

namespace {

// The upper bound for --image-x/-y and --text-x/-y.
constexpr int kPositionMax = 3000;

// The test !(result > 0) rejects zero and negative values, and NaN as well, since every comparison
// with NaN is false. "inf" fails the result > 1000 test. For example, "0.5" is accepted and "0"
// throws.
double parsePercent(const std::string& option, const std::string& value) {
    double result = 0;
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() || !(result > 0) || result > 1000)
        throw UsageError(option + ": '" + value + "' is not a percentage within 0..1000");
    return result;
}

// One row per option. Keep rows of a group together: the help lists them in this order.
const std::vector<OptionSpec> kOptions = {
    {"--help", "-h", nullptr, false, "show the help of the tool or of a command", Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string&) { a.help = true; }},
    {"--version", nullptr, nullptr, false, "show the version", Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string&) { a.version = true; }},
    {"--completion", nullptr, "SHELL", false, nullptr, Completion::Words, "bash zsh",
     [](Arguments& a, const std::string&, const std::string& v) { a.completion = v; }},
    {"--output", "-o", "FILE", false, "output file (- = standard output, written once all went well)",
     Completion::File, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.output = v; }, true},
    {"--page", nullptr, "N", false, "the page that gets the watermarks (stamp, bmp) or is saved (page)",
     Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.page = ParseWholeNumber(n, v, 1, 1000000000); }},
    {"--all-pages", nullptr, nullptr, false, "every page gets the watermarks", Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string&) { a.allPages = true; }},
    {"--pages", nullptr, "RANGE", false, "the pages that get the watermarks, like 1,3,5-9 or z-r3 or 1-z:odd",
     Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) {
         // The syntax check throws on a malformed range before anything is stored. a.pages keeps
         // the original text, not a parsed form, so "z-r3" is stored as written.
         ParsePageRangeSyntax(n, v);
         a.pages = v;
     }},
    {"--keep", nullptr, "RANGE", false, "keep only these pages (stamp) or write only these pages (bmp --folder)",
     Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) {
         // As with --pages, only the syntax is checked here and the raw text is kept.
         ParsePageRangeSyntax(n, v);
         a.keep = v;
     }},
    {"--folder", nullptr, "DIR", false, "bmp: write the pages as DIR/NAME_n.bmp", Completion::Directory, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.folder = v; }, true},
    {"--json", nullptr, nullptr, false, "one JSON object per file on standard output", Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string&) { a.json = true; }},
    {"--renderer", nullptr, nullptr, false,
     "info: also open the file in the renderer and show its page count and page sizes", Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string&) { a.renderer = true; }},
    {"--quiet", "-q", nullptr, false, "no progress on standard error", Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string&) { a.quiet = true; }},
    {"--warning-exit-0", nullptr, nullptr, false, "exit 0 (not 3) when a damaged file was repaired",
     Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string&) { a.warningExit0 = true; }},
    {"--allow-breaking-signature", nullptr, nullptr, false,
     "write a digitally signed input all the same (its signatures become invalid)", Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string&) { a.allowBreakingSignature = true; }},
    {"--output-dir", nullptr, "DIR", false, "write each output into DIR (several files)", Completion::Directory,
     nullptr, [](Arguments& a, const std::string&, const std::string& v) { a.outputDir = v; }, true},
    {"--suffix", nullptr, "TEXT", false,
     "added to each output's base name (default _watermarked for stamp, _pageN for page)", Completion::None,
     nullptr, [](Arguments& a, const std::string&, const std::string& v) { a.suffix = v; }, true},
    {"--recursive", "-r", nullptr, false, "a folder given as input is searched for *.pdf files",
     Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string&) { a.recursive = true; }, true},
    {"--jobs", "-j", "N", false, "files handled at once (default: the number of cores)", Completion::None,
     nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.jobs = ParseWholeNumber(n, v, 1, 256); },
     true},
    {"--password", nullptr, "TEXT", false,
     "user password of encrypted inputs (visible to other users in the process list: prefer "
     "--password-file or VELLUMARK_PASSWORD)",
     Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.password = v; }, true},
    {"--password-file", nullptr, "FILE", false, "read the password from the first line of FILE (- = standard input)",
     Completion::File, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.passwordFile = v; }, true},
    {"--recipients", nullptr, "LIST", false,
     "stamp: one copy per row of LIST (.csv or .tsv, first row = column names) into --output-dir; each "
     "column is a variable of the text ({name}, {email}, ...) and of --name",
     Completion::File, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.recipients = v; }},
    {"--name", nullptr, "TEMPLATE", false,
     "file name of each recipient's copy (default {file}_{row}.pdf; {row} is zero-padded, the columns are "
     "variables too)",
     Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.nameTemplate = v; }},
    {"--log", nullptr, "FILE", false,
     "stamp: the copies' log, a JSON line each (default DIR/recipients-log.jsonl); trace: a log to look "
     "the code up in (repeatable)",
     Completion::File, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) {
         // Each --log fills two fields. recipientLog keeps only the last value given, while
         // traceLogs collects every one in order. Per the help text, stamp uses the single copies'
         // log and trace uses the list.
         a.recipientLog = v;
         a.traceLogs.push_back(v);
     }},
    {"--rows", nullptr, "A-B", false, nullptr, Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) {
         // The split is at the first dash, so "3-10" becomes {3, 10}. "-5" leaves an empty left
         // part and fails as not a whole number, and "3-" fails the same way on its right part.
         const size_t dash = v.find('-');
         if (dash == std::string::npos) throw UsageError(n + ": '" + v + "' is not a range A-B");
         a.recipientRows = {ParseWholeNumber(n, v.substr(0, dash), 1, 1000000000),
                            ParseWholeNumber(n, v.substr(dash + 1), 1, 1000000000)};
     }},
    {"--settings", nullptr, "INI|PRESET", false,
     "read the window's settings file ([Form1] and [word]) or a preset saved with --save-preset",
     Completion::File, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.watermark.settingsFile = v; }},
    {"--save-preset", nullptr, "NAME", false, "save the watermark options as preset NAME (and run the command, if files are given)",
     Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.savePreset = v; }, true},
    {"--image", nullptr, "FILE", false, "picture watermark (default: the built-in seal)", Completion::File, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.watermark.image = v; }},
    {"--no-image", nullptr, nullptr, false, "no picture watermark", Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string&) { a.watermark.noImage = true; }},
    {"--image-x", nullptr, "N", false, "picture position in page pixels (0..3000)", Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.watermark.imageX = ParseWholeNumber(n, v, 0, kPositionMax); }},
    {"--image-y", nullptr, "N", false, "", Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.watermark.imageY = ParseWholeNumber(n, v, 0, kPositionMax); }},
    {"--image-pos", nullptr, "ANCHOR", false, "picture placed at tl tc tr cl c cr bl bc br of each displayed page",
     Completion::Words, "tl tc tr cl c cr bl bc br",
     [](Arguments& a, const std::string&, const std::string& v) { a.watermark.imagePos = v; }},
    {"--image-offset", nullptr, "X,Y", false, "inward from the anchor's edges, in pt (default), mm or % (e.g. 10mm,5%)",
     Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.watermark.imageOffset = v; }},
    {"--image-width", nullptr, "PERCENT", false, "picture width in per cent of the page width", Completion::None,
     nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.watermark.imageWidth = parsePercent(n, v); }},
    {"--image-scale", nullptr, "N", false, "scale in per cent (1..9999)", Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.watermark.imageScale = ParseWholeNumber(n, v, 1, 9999); }},
    {"--image-alpha", nullptr, "N", false, "transparency (0..255, 255 = opaque)", Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.watermark.imageAlpha = ParseWholeNumber(n, v, 0, 255); }},
    {"--image-angle", nullptr, "N", false, "rotation in degrees (-360..360)", Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.watermark.imageAngle = ParseWholeNumber(n, v, -360, 360); }},
    {"--text", nullptr, "TEXT", false, "text watermark; \\n (or a line break) starts a new line, \\\\ is a backslash",
     Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.watermark.text = v; }},
    {"--text-align", nullptr, "ALIGN", false, "how the lines of the text line up: left, centre (default) or right",
     Completion::Words, "left centre right",
     [](Arguments& a, const std::string& n, const std::string& v) {
         // ParseTextAlign returns an empty optional for an unknown word, and only that case
         // becomes a usage error.
         const std::optional<watermark::TextAlign> align = watermark::ParseTextAlign(v);
         if (!align) throw UsageError(n + ": '" + v + "' is not an alignment (left, centre or right)");
         a.watermark.textAlign = align;
     }},
    {"--no-text", nullptr, nullptr, false, "no text watermark", Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string&) { a.watermark.noText = true; }},
    {"--text-x", nullptr, "N", false, "text position in page pixels (0..3000)", Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.watermark.textX = ParseWholeNumber(n, v, 0, kPositionMax); }},
    {"--text-y", nullptr, "N", false, "", Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.watermark.textY = ParseWholeNumber(n, v, 0, kPositionMax); }},
    {"--text-pos", nullptr, "ANCHOR", false, "text placed at an anchor, as for the picture", Completion::Words,
     "tl tc tr cl c cr bl bc br",
     [](Arguments& a, const std::string&, const std::string& v) { a.watermark.textPos = v; }},
    {"--text-offset", nullptr, "X,Y", false, "as --image-offset", Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.watermark.textOffset = v; }},
    {"--text-width", nullptr, "PERCENT", false,
     "text width in per cent of the page width (the font's pixel height follows; wins over --font's size)",
     Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.watermark.textWidth = parsePercent(n, v); }},
    {"--text-alpha", nullptr, "N", false, "text transparency (0..255)", Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.watermark.textAlpha = ParseWholeNumber(n, v, 0, 255); }},
    {"--text-angle", nullptr, "N", false, "text rotation in degrees (-360..360)", Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.watermark.textAngle = ParseWholeNumber(n, v, -360, 360); }},
    {"--font", nullptr, "FACE,PIXELS[,bold][,italic]", false, "text font (PIXELS = character height)",
     Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.watermark.font = v; }},
    {"--color", nullptr, "#RRGGBB", false, "text colour", Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.watermark.color = v; }},
    {"--shadow", nullptr, "#RRGGBB", true, "text shadow (default colour: grey)", Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string& v) { a.watermark.shadow = v; }},
    {"--tile", nullptr, nullptr, false,
     "repeat the marks over the whole page at their angle, from where they are placed (patch mode: most of the "
     "page becomes a picture)",
     Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string&) { a.watermark.tile = true; }},
    {"--no-tile", nullptr, nullptr, false, "no tiling (over a settings file or preset that tiles)", Completion::None,
     nullptr, [](Arguments& a, const std::string&, const std::string&) { a.watermark.tile = false; }},
    {"--tile-gap", nullptr, "PT", false, "gap between tiled marks in points (0..1000; default: one mark height); tiles",
     Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) {
         // Setting a gap also switches tiling on. Options are applied in command-line order, so
         // "--tile-gap 5 --no-tile" ends with tiling off, while "--no-tile --tile-gap 5" ends with
         // it on.
         a.watermark.tileGap = ParseWholeNumber(n, v, 0, 1000);
         if (!a.watermark.tile) a.watermark.tile = true;
     }},
    {"--tile-stagger", nullptr, nullptr, false, "shift every other row of tiled marks by half a step; tiles",
     Completion::None, nullptr,
     [](Arguments& a, const std::string&, const std::string&) {
         // Like --tile-gap, this switches tiling on, and a later --no-tile still turns it off.
         a.watermark.tileStagger = true;
         if (!a.watermark.tile) a.watermark.tile = true;
     }},
    {"--ppi", nullptr, "N", false, "resolution of the rendered pages (default 96)", Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.watermark.ppi = ParseWholeNumber(n, v, 10, 1200); }},
    {"--patch-scale", nullptr, "N", false,
     "PDF patches with N x the pixels (1..4, default 1): the page under a watermark stays sharp when printed or zoomed",
     Completion::None, nullptr,
     [](Arguments& a, const std::string& n, const std::string& v) { a.watermark.patchScale = ParseWholeNumber(n, v, 1, 4); }},
    {"--mode", nullptr, "MODE", false,
     "how the marks go on the pages: patch (default: the page under a mark becomes a picture), overlay "
     "(the page stays as it is, sharp, and the file small) or burn-in (patches, and what lay under them leaves "
     "the file)",
     Completion::Words, "patch overlay burn-in",
     [](Arguments& a, const std::string& n, const std::string& v) {
         // Only a word that ParseMarkMode recognises is stored. Anything else throws, and the
         // earlier value stays as it was.
         const std::optional<watermark::MarkMode> mode = watermark::ParseMarkMode(v);
         if (!mode) throw UsageError(n + ": '" + v + "' is not a mode (patch, overlay or burn-in)");
         a.watermark.mode = mode;
     }},
};

// The option groups the commands share.
using Names = std::vector<std::string>;
// The left list is taken by value and extended, so chaining groups (kEachFile + kPageChoice + ...)
// builds a new list and leaves the constant groups unchanged.
Names operator+(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// --patch-scale and --mode are not in this group. Only stamp and page add them, so bmp rejects
// them.
const Names kWatermark = {"--settings", "--save-preset", "--image", "--no-image", "--image-x", "--image-y",
                          "--image-pos", "--image-offset", "--image-width", "--image-scale", "--image-alpha",
                          "--image-angle", "--text", "--text-align", "--no-text", "--text-x", "--text-y", "--text-pos",
                          "--text-offset", "--text-width", "--text-alpha", "--text-angle", "--font", "--color", "--shadow", "--tile",
                          "--no-tile", "--tile-gap", "--tile-stagger", "--ppi"};
// The options for commands that handle each input file on its own. merge, trace and info list
// their options directly instead.
const Names kEachFile = {"--output", "--output-dir", "--suffix", "--recursive", "--jobs", "--json", "--quiet",
                         "--warning-exit-0", "--password", "--password-file"};
const Names kPageChoice = {"--page", "--all-pages", "--pages", "--keep"};

// VerbTakes checks an option against these long names. The order of the rows is the order of
// verbNames and of the command list in the general help.
const std::vector<VerbSpec> kVerbs = {
    {"stamp", "save a watermarked copy of a PDF",
     kEachFile + kPageChoice + Names{"--allow-breaking-signature"} + kWatermark +
         Names{"--patch-scale", "--mode", "--recipients", "--name", "--log", "--rows"}},
    {"page", "save one page as a watermarked one-page PDF",
     kEachFile + Names{"--page", "--allow-breaking-signature"} + kWatermark + Names{"--patch-scale", "--mode"}},
    {"bmp", "save pages as BMP pictures", kEachFile + kPageChoice + Names{"--folder"} + kWatermark},
    {"resave", "rewrite (repair) a PDF", kEachFile + Names{"--allow-breaking-signature"}},
    {"merge", "join PDF files into one", {"--output", "--quiet", "--warning-exit-0", "--allow-breaking-signature"}},
    {"trace", "name the recipient copy a PDF comes from, by the code hidden in its marks",
     {"--log", "--json", "--quiet", "--password", "--password-file"}},
    {"info", "describe a PDF",
     {"--recursive", "--jobs", "--json", "--quiet", "--warning-exit-0", "--password", "--password-file",
      "--renderer"}},
};

// Joins the names with ", " and puts " or " before the last one. With the seven commands this
// gives "stamp, page, bmp, resave, merge, trace or info".
std::string verbNames() {
    std::string names;
    for (size_t i = 0; i < kVerbs.size(); ++i)
        names += std::string(i == 0 ? "" : i + 1 == kVerbs.size() ? " or " : ", ") + kVerbs[i].name;
    return names;
}

// Matches either the long or the short name, so "-o" and "--output" find the same row. The caller
// must already have cut off any "=value" part.
const OptionSpec* findOption(const std::string& name) {
    for (const OptionSpec& o : kOptions)
        if (name == o.name || (o.shortName && name == o.shortName)) return &o;
    return nullptr;
}

} // namespace

// Gives other code read-only access to the option table.
const std::vector<OptionSpec>& OptionTable() { return kOptions; }

// Gives other code read-only access to the command table.
const std::vector<VerbSpec>& VerbTable() { return kVerbs; }

// Needs an exact, case-sensitive match and returns nullptr for an unknown command.
const VerbSpec* FindVerb(const std::string& name) {
    for (const VerbSpec& v : kVerbs)
        if (name == v.name) return &v;
    return nullptr;
}

// --help is accepted by every command even though no command lists it. The comparison uses the
// option's long name, so a short name such as -j passes once findOption has resolved it to its
// row.
bool VerbTakes(const VerbSpec& verb, const OptionSpec& option) {
    return std::string(option.name) == "--help" ||
           std::find(verb.options.begin(), verb.options.end(), option.name) != verb.options.end();
}

std::string VersionText() { return std::string("vellumark ") + VM_VERSION; }

Arguments ParseArguments(const std::vector<std::string>& args) {
    Arguments a;
    size_t i = 0;
    // An empty command line is a usage error, and the message lists the commands.
    if (args.empty()) throw UsageError("no command given (" + verbNames() + "); see --help");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        a.help = true;
        // In "help stamp" or "--help stamp" the second token names the command whose usage is
        // wanted. Any tokens after it are ignored.
        if (args.size() > 1) a.verb = args[1];
        return a;
    }
    if (args[0] == "--version") {
        a.version = true;
        return a;
    }
    if (args[0] == "--completion") {
        // --completion must be the whole command line apart from its one shell word.
        if (args.size() != 2 || (args[1] != "bash" && args[1] != "zsh"))
            throw UsageError("--completion takes bash or zsh");
        a.completion = args[1];
        return a;
    }
    // The first token is always taken as the command, so an option placed before it, as in "-q
    // stamp", is reported as an unknown command.
    a.verb = args[i++];
    const VerbSpec* verb = FindVerb(a.verb);
    if (!verb) throw UsageError("unknown command '" + a.verb + "' (" + verbNames() + ")");

    WatermarkOptions& w = a.watermark;
    while (i < args.size()) {
        std::string arg = args[i++];
        // A token with no leading dash, a one-character token, or a lone "-" (standard input) is
        // an operand.
        if (arg.size() < 2 || arg[0] != '-' || arg == "-") {
            a.operands.push_back(arg);
            continue;
        }
        // Every token after "--" is an operand, even one that starts with a dash.
        if (arg == "--") {
            while (i < args.size()) a.operands.push_back(args[i++]);
            break;
        }
        // Only long options split at "=", and only at the first one, so "--text=a=b" gives the
        // value "a=b". Among short options only -j and -o take an attached value: "-j4" becomes -j
        // with "4", while "-qr" stays whole and fails as an unknown option.
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
        } else if (arg.size() > 2 && (arg[1] == 'j' || arg[1] == 'o')) {
            // -j4, -oFILE
            name = arg.substr(0, 2);
            inlineValue = arg.substr(2);
        }
        const OptionSpec* option = findOption(name);
        if (!option) throw UsageError("unknown option " + name);
        if (!VerbTakes(*verb, *option))
            throw UsageError(a.verb + " does not take " + name + " (see vellumark " + a.verb + " --help)");
        std::string value;
        // A flag rejects an inline value. An option whose value is optional (in the table only
        // --shadow) takes the inline value or "" and never consumes the next token, so in
        // "--shadow #808080" the colour becomes an operand.
        if (!option->valueName) {
            if (inlineValue) throw UsageError(name + " takes no value");
        } else if (option->valueOptional) {
            value = inlineValue.value_or("");
        } else if (inlineValue) {
            value = *inlineValue;
        } else {
            // A required value is taken from the next token even if it starts with a dash, so
            // "--text -x" sets the text to "-x".
            if (i >= args.size()) throw UsageError(name + " needs a value");
            value = args[i++];
        }
        // The setter may throw UsageError when its own checks fail, for example a number out of
        // range or a bad page range.
        option->apply(a, name, value);
        // Records each option under its long name, adding "=value" when it has a value. For
        // example, "-j4" is recorded as "--jobs=4", and a bare --shadow is recorded with no "=".
        a.optionTokens.push_back(option->name);
        if (option->valueName && (!option->valueOptional || inlineValue))
            a.optionTokens.back() += "=" + value;
    }
    // With --help, the consistency checks below are skipped, so "stamp --help" succeeds with no
    // inputs.
    if (a.help) return a;
    if (w.image && w.noImage) throw UsageError("--image and --no-image exclude each other");
    if (w.text && w.noText) throw UsageError("--text and --no-text exclude each other");
    // For the page command, --page is the page to save rather than a choice of pages to mark, so
    // it is not counted there. For example, "--all-pages --pages 1-3" counts 2 and throws.
    const int pageChoices = (a.allPages ? 1 : 0) + (a.page && a.verb != "page" ? 1 : 0) + (a.pages ? 1 : 0);
    if (pageChoices > 1)
        throw UsageError("--all-pages, --page and --pages exclude each other");
    // Both would write to standard output.
    if (a.json && a.output && *a.output == "-")
        throw UsageError("-o - writes the PDF to standard output and --json writes there too: choose one");
    if (a.password && a.passwordFile) throw UsageError("--password and --password-file exclude each other");
    if (a.output && (a.outputDir || a.suffix)) throw UsageError("-o names one output: it excludes --output-dir and --suffix");

    // merge returns here, so none of the standard-input, recipients or output-dir checks below
    // apply to it.
    if (a.verb == "merge") {
        if (a.operands.size() < 2)
            throw UsageError("merge expects two or more PDF files: vellumark merge A.pdf B.pdf ... -o OUT.pdf");
        if (!a.output) throw UsageError("merge needs -o OUT.pdf");
        if (*a.output == "-") throw UsageError("merge writes a file: -o - does not apply");
        return a;
    }
    if (a.verb == "trace") {
        if (a.operands.empty())
            throw UsageError("trace expects a PDF and the logs of the copies: vellumark trace SUSPECT.pdf --log LOG...");
        // Operands after the suspect file are logs too, so "trace S.pdf L.jsonl" is enough without
        // --log.
        if (a.traceLogs.empty() && a.operands.size() < 2)
            throw UsageError("trace needs --log LOG: the log written when the copies were made");
        return a;
    }
    // Several inputs (or a folder searched with --recursive) go each to its own output.
    const bool stdinInput = std::count(a.operands.begin(), a.operands.end(), "-") > 0;
    if (std::count(a.operands.begin(), a.operands.end(), "-") > 1)
        throw UsageError("standard input (-) can be read only once");
    // Standard input can feed only one of the two.
    if (stdinInput && a.passwordFile && *a.passwordFile == "-")
        throw UsageError("the input and --password-file cannot both come from standard input (-)");

    // inputs is a separate copy so that the page number can be removed from it below.
    std::vector<std::string> inputs = a.operands;
    // In the form "page IN.pdf N" the second operand is the page number. For example, "page a.pdf
    // 5 -o x.pdf" sets page to 5 and leaves the operands as ["a.pdf"]. With --page given, every
    // operand is an input.
    if (a.verb == "page" && !a.page) {
        if (a.operands.size() != 2)
            throw UsageError("page expects an input PDF and a page number: vellumark page IN.pdf N -o OUT.pdf "
                             "(or vellumark page --page N FILE...)");
        a.page = ParseWholeNumber("page number", a.operands[1], 1, 1000000000);
        inputs.pop_back();
        a.operands.pop_back();
    }
    // --save-preset with no files is a complete command: it only saves the preset.
    if (inputs.empty() && a.savePreset) return a;  // only saving a preset
    if (inputs.empty()) throw UsageError(a.verb + " expects at least one input PDF (see vellumark " + a.verb + " --help)");
    // A single folder counts as several inputs once --recursive is given.
    const bool several = inputs.size() > 1 || a.recursive;
    // The error names the first of these options found, in the order --name, --log, --rows. trace,
    // which also takes --log, has already returned above.
    if ((a.nameTemplate || a.recipientLog || a.recipientRows) && !a.recipients)
        throw UsageError(std::string(a.nameTemplate ? "--name" : a.recipientLog ? "--log" : "--rows") +
                         " goes with --recipients LIST");
    if (a.recipients) {
        if (several || stdinInput) throw UsageError("--recipients makes copies of one input file");
        if (a.output || a.suffix) throw UsageError("--recipients names each copy with --name: it excludes -o and --suffix");
        if (!a.outputDir) throw UsageError("--recipients needs --output-dir DIR");
    }
    if (several && stdinInput) throw UsageError("standard input (-) can only be the one input");
    if (several && a.output) throw UsageError("-o names one output; for several files use --output-dir DIR or --suffix TEXT");

    // A single stamp or page input needs some way to name its output. With several inputs, the
    // default name beside each input is used, as the usage text describes.
    if (a.verb == "stamp" || a.verb == "page") {
        if (!several && !a.output && !a.outputDir && !a.suffix)
            throw UsageError(a.verb + " needs -o OUT.pdf (or --output-dir DIR / --suffix TEXT)");
    } else if (a.verb == "bmp") {
        // bmp writes either one file (-o) or a folder of pages, so the two output forms exclude
        // each other.
        if (a.folder && a.output) throw UsageError("bmp takes either -o OUT.bmp or --folder DIR, not both");
        if (a.folder && a.outputDir) throw UsageError("bmp takes either --folder DIR or --output-dir DIR, not both");
        if (several && !a.folder && !a.outputDir)
            throw UsageError("bmp of several files needs --folder DIR or --output-dir DIR");
        if (!several && !a.folder && !a.output && !a.outputDir)
            throw UsageError("bmp needs -o OUT.bmp or --folder DIR");
        // -o writes a single BMP, so choices covering several pages belong with --folder.
        if (a.output && a.allPages) throw UsageError("--all-pages goes with --folder");
        if (a.output && (a.pages || a.keep)) throw UsageError("--pages and --keep go with --folder");
    }
    return a;
}

// Only options that have a help string and that the command takes are listed, so --completion and
// --rows stay hidden. For an unknown or empty command, command is null, no option rows are built,
// and the general help at the end is returned.
std::string UsageText(const std::string& verb) {
    const VerbSpec* command = FindVerb(verb);
    std::string options;
    bool takesRange = false;
    for (const OptionSpec& o : kOptions) {
        if (!o.help || !command || !VerbTakes(*command, o)) continue;
        // Seeing any RANGE option adds the explanation of the range syntax to the footer.
        if (o.valueName && std::string(o.valueName) == "RANGE") takesRange = true;
        std::string left = "  ";
        if (o.shortName) left += std::string(o.shortName) + ", ";
        left += o.name;
        if (o.valueName) left += o.valueOptional ? std::string("[=") + o.valueName + "]" : std::string(" ") + o.valueName;
        // A row with an empty help string joins the line above it. pop_back removes that line's
        // newline and appends " (--image-y)" to it. This relies on the row above being listed for
        // the same command, which is why rows of a group are kept together.
        if (*o.help == '\0') {  // a second coordinate shares the line above
            options.pop_back();
            options += "  (" + std::string(o.name) + ")\n";
            continue;
        }
        // The option column is 30 characters wide. A longer left part puts its help on the next
        // line, indented by 30 spaces.
        if (left.size() < 30) left.resize(30, ' ');
        else left += "\n" + std::string(30, ' ');
        options += left + o.help + "\n";
    }
    const std::string optionList = "\nOptions:\n" + options + "\n";
    // This footer is shared by the command usages except trace, which has its own exit statuses.
    const std::string common =
        optionList +
        (takesRange
             ? "RANGE: numbers and ranges separated by commas: 1,3,5-9; z is the last page, r1 the last\n"
               "counted backwards; 7-3 runs backwards; :odd or :even at the end keeps the odd or even\n"
               "positions (2-10:odd = 2,4,6,8,10); x excludes from the range before it (1-10,x3-4).\n"
             : "") +
        "Exit status: 0 done, 1 a file failed, 2 bad usage, 3 a damaged file was repaired.\n";
    if (verb == "stamp")
        return "vellumark stamp IN.pdf -o OUT.pdf [--all-pages | --page N | --pages RANGE] [--keep RANGE] [options]\n"
               "vellumark stamp FILE... [--output-dir DIR] [--suffix TEXT] [-j N] [options]\n"
               "vellumark stamp IN.pdf --recipients LIST.csv --output-dir DIR [--name TEMPLATE] [--log FILE] [options]\n"
               "  Saves a copy of IN.pdf with the watermarks stamped on every page (--all-pages), on page N\n"
               "  (--page N) or on the pages of RANGE; without either, the settings file decides, and without\n"
               "  one every page is stamped. --keep RANGE keeps only those pages; default: all pages.\n"
               "  Several files are written as NAME_watermarked.pdf beside each input or in --output-dir.\n"
               "  A digitally signed IN.pdf is refused (its signatures would no longer be valid) unless\n"
               "  --allow-breaking-signature is given.\n"
               "  --recipients: one copy per row of LIST, its columns filled into the text ({name}) and the\n"
               "  name; the whole list is checked first (exit 2, nothing written); each copy is logged.\n" + common;
    if (verb == "page")
        return "vellumark page IN.pdf N -o OUT.pdf [options]\n"
               "vellumark page --page N FILE... [--output-dir DIR] [--suffix TEXT] [options]\n"
               "  Saves page N of IN.pdf, with its watermarks, as a one-page PDF. A digitally signed IN.pdf\n"
               "  is refused unless --allow-breaking-signature is given.\n" + common;
    if (verb == "bmp")
        return "vellumark bmp IN.pdf (--page N -o OUT.bmp | --folder DIR [--all-pages | --pages RANGE] [--keep RANGE])\n"
               "vellumark bmp FILE... --output-dir DIR [options]\n"
               "  -o: page N (default 1) with its watermarks as a 24-bit BMP file.\n"
               "  --folder: every page (or those of --keep) as DIR/NAME_n.bmp; page N (default 1) carries the\n"
               "  watermarks, the others only with --all-pages or --pages (or when the settings file says every page).\n" +
               common;
    if (verb == "resave")
        return "vellumark resave FILE... [-o OUT] [--output-dir DIR] [--suffix TEXT]\n"
               "  Reads FILE with the editing engine and writes it again in the engine's layout (repairing what\n"
               "  the loader repairs), over FILE itself or to OUT. Each repair is one line on standard error,\n"
               "  and the exit status is then 3 (unless --warning-exit-0). A digitally signed FILE is refused\n"
               "  (its signatures would no longer be valid) unless --allow-breaking-signature is given.\n" + common;
    if (verb == "merge")
        return "vellumark merge A.pdf B.pdf ... -o OUT.pdf\n"
               "  Joins every page of the files, in the order given, into OUT.pdf (which may be one of them).\n"
               "  Encrypted files are refused. The merged file keeps no digital signature: a signed input is\n"
               "  refused unless --allow-breaking-signature is given.\n" + common;
    // trace uses optionList without the common footer, because its exit status 1 also covers a
    // code that is not found.
    if (verb == "trace")
        return "vellumark trace SUSPECT.pdf --log LOG [--log LOG2 ...] [--json] [--password PW]\n"
               "  Reads the code hidden in the marks of a copy made with stamp --recipients, from any of the\n"
               "  file's images (one page of the copy suffices), and prints the line of LOG that made the\n"
               "  copy. Further operands after SUSPECT.pdf are logs too.\n" +
               optionList +
               "Exit status: 0 the copy was found in a log; 1 no code was found, a code is in no given log\n"
               "(the code is printed), or the file or a log cannot be read; 2 bad usage.\n";
    if (verb == "info")
        return "vellumark info FILE... [--json] [--renderer]\n"
               "  Prints the PDF version, encryption, digital signatures, page count and, per page, the\n"
               "  displayed size (the CropBox within the MediaBox, turned by /Rotate) and the MediaBox,\n"
               "  CropBox and /Rotate, as the editing engine reads them. --renderer also opens the file in\n"
               "  the renderer and shows the page count and displayed sizes it reports.\n" + common;
    std::string commands;
    for (const VerbSpec& v : kVerbs) {
        std::string name = std::string("  ") + v.name;
        // The name is padded to at least 10 characters with at least one space. For example, "
        // stamp" (7 characters) becomes 10, while a name of 10 or more characters gets one space.
        name.resize(std::max<size_t>(name.size() + 1, 10), ' ');
        commands += name + v.summary + "\n";
    }
    return "vellumark: stamps image and text watermarks onto PDF pages, without a display.\n\n"
           "Commands:\n" + commands + "\n"
           "Every command takes one file, several files, or - for standard input.\n"
           "vellumark COMMAND --help shows the options of a command.\n"
           "Exit status: 0 done, 1 a file failed, 2 bad usage, 3 a damaged file was repaired.\n";
}

} // namespace cli
