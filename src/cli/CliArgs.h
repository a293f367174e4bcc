#pragma once
// Command-line arguments of vellumark: the verb, its operands and the options. Every option is
// one row of the option table (OptionTable): its names, its value, its help line, how its value
// is completed in a shell, and how it is stored. Help texts and the shell completion scripts are
// made from the same table, so a new option is one new row.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "MarkMode.h"
#include "TextLines.h"

namespace cli {

// Bad usage: the message names the option and what was wrong; the tool exits with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Watermark options as given; unset ones leave the settings file's (or the window's default) value.
struct WatermarkOptions {
    std::optional<std::string> settingsFile;   // an ini file or the name of a saved preset
    std::optional<std::string> image;      // picture file
    bool noImage = false;
    std::optional<int> imageX, imageY, imageScale, imageAlpha, imageAngle;
    std::optional<std::string> text;       // as given: "\n" is a line break, "\\" a backslash
    bool noText = false;
    std::optional<watermark::TextAlign> textAlign;   // --text-align left|centre|right
    std::optional<int> textX, textY, textAlpha, textAngle;
    std::optional<std::string> font;       // "FACE,PIXELS[,bold][,italic]"
    std::optional<std::string> color;      // "#RRGGBB"
    std::optional<std::string> shadow;     // "" = on with the current colour, "#RRGGBB" = on with that colour
    // Placement relative to the displayed page (anchor, offset "X,Y" with pt, mm or %),
    // and the picture's width in per cent of the page width.
    std::optional<std::string> imagePos, imageOffset, textPos, textOffset;
    std::optional<double> imageWidth;
    std::optional<double> textWidth;       // --text-width: the text's width in per cent of the page width
    int ppi = 96;
    std::optional<int> patchScale;         // --patch-scale N (1..4)
    std::optional<watermark::MarkMode> mode;   // --mode patch|overlay|burn-in
    // --tile / --no-tile; --tile-gap PT (0..1000) and --tile-stagger, which also turn tiling on.
    std::optional<bool> tile;
    std::optional<int> tileGap;
    bool tileStagger = false;
};

struct Arguments {
    std::string verb;                      // a name of VerbTable()
    bool help = false;
    bool version = false;                  // --version
    std::optional<std::string> completion; // --completion bash|zsh (hidden)
    std::vector<std::string> operands;     // positional arguments after the verb
    std::optional<std::string> output;     // -o (- = standard output)
    std::optional<int> page;               // --page N
    bool allPages = false;                 // --all-pages
    std::optional<std::string> pages;      // --pages RANGE
    std::optional<std::string> keep;       // --keep RANGE
    std::optional<std::string> folder;     // --folder DIR
    bool json = false;                     // --json
    bool renderer = false;                 // --renderer (info: the renderer's view as well)
    // Several files.
    std::optional<std::string> outputDir;  // --output-dir DIR
    std::optional<std::string> suffix;     // --suffix TEXT
    bool recursive = false;                // --recursive
    std::optional<int> jobs;               // -j N
    // Passwords: the option, a file (- = standard input), or VELLUMARK_PASSWORD.
    std::optional<std::string> password;
    std::optional<std::string> passwordFile;
    bool warningExit0 = false;             // --warning-exit-0
    bool allowBreakingSignature = false;   // --allow-breaking-signature (stamp, page, resave, merge)
    bool quiet = false;                    // -q
    std::optional<std::string> savePreset; // --save-preset NAME
    // stamp: one copy per row of a list of recipients, into --output-dir.
    std::optional<std::string> recipients;    // --recipients LIST (.csv, or .tsv)
    std::optional<std::string> nameTemplate;  // --name TEMPLATE of the copies' file names
    std::optional<std::string> recipientLog;  // --log FILE (default: DIR/recipients-log.jsonl)
    std::vector<std::string> traceLogs;       // trace: every --log FILE, in order
    std::optional<std::pair<int, int>> recipientRows;   // hidden --rows A-B: one process's share under -j
    WatermarkOptions watermark;
    // Every option token as given (value included), in order, without the operands: a batch
    // hands them on to the process of each file.
    std::vector<std::string> optionTokens;
};

// How a shell completes an option's value.
enum class Completion { None, File, Directory, Words };

struct OptionSpec {
    const char* name;         // "--pages"
    const char* shortName;    // "-o", or nullptr
    const char* valueName;    // "RANGE", or nullptr for a flag
    bool valueOptional;       // --shadow[=#RRGGBB]: a value only after '='
    const char* help;         // nullptr: hidden from the help
    Completion completion;
    const char* words;        // Completion::Words: the choices, separated by spaces
    // Stores the value; throws UsageError for a bad one.
    void (*apply)(Arguments& a, const std::string& name, const std::string& value);
    bool batch = false;       // concerns the list of files, not one file (not handed on to each file's process)
};

const std::vector<OptionSpec>& OptionTable();

// One row per command: its name, its one-line summary and the long names of the options it
// takes (besides --help, which every command takes). The help texts, the manual page, the shell
// completions and the parser all read this table.
struct VerbSpec {
    const char* name;
    const char* summary;
    std::vector<std::string> options;
};
const std::vector<VerbSpec>& VerbTable();
// Nullptr for a name that is no command.
const VerbSpec* FindVerb(const std::string& name);
// --help goes with every command.
bool VerbTakes(const VerbSpec& verb, const OptionSpec& option);

// Parses argv (without the program name). Throws UsageError.
Arguments ParseArguments(const std::vector<std::string>& args);

// A whole number within min..max, or UsageError naming the option.
int ParseWholeNumber(const std::string& option, const std::string& value, int min, int max);

// Texts of --help.
std::string UsageText(const std::string& verb = {});

// The program's version text ("vellumark 1.0.0").
std::string VersionText();

} // namespace cli
