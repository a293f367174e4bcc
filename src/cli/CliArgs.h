#pragma once
// Command-line arguments of vellumark: the verb, its operands and the watermark options.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// Bad usage: the message names the option and what was wrong; the tool exits with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Watermark options as given; unset ones leave the settings file's (or the window's default) value.
struct WatermarkOptions {
    std::optional<std::string> settingsFile;
    std::optional<std::string> image;      // picture file
    bool noImage = false;
    std::optional<int> imageX, imageY, imageScale, imageAlpha, imageAngle;
    std::optional<std::string> text;
    bool noText = false;
    std::optional<int> textX, textY, textAlpha, textAngle;
    std::optional<std::string> font;       // "FACE,PIXELS[,bold][,italic]"
    std::optional<std::string> color;      // "#RRGGBB"
    std::optional<std::string> shadow;     // "" = on with the current colour, "#RRGGBB" = on with that colour
    int ppi = 96;
    std::optional<int> patchScale;         // --patch-scale N (1..4)
};

struct Arguments {
    std::string verb;                      // stamp | page | bmp | resave | info
    bool help = false;
    std::vector<std::string> operands;     // positional arguments after the verb
    std::optional<std::string> output;     // -o
    std::optional<int> page;               // --page N
    bool allPages = false;                 // --all-pages
    std::optional<std::string> keep;       // --keep LIST
    std::optional<std::string> folder;     // --folder DIR
    bool json = false;                     // --json
    bool allowBreakingSignature = false;   // --allow-breaking-signature (stamp, page, resave)
    WatermarkOptions watermark;
};

// Parses argv (without the program name). Throws UsageError.
Arguments ParseArguments(const std::vector<std::string>& args);

// "1,3,5-9" → 1 3 5 6 7 8 9 (ascending, without repeats); every number within 1..pageCount.
std::vector<int> ParsePageList(const std::string& list, int pageCount);

// Texts of --help.
std::string UsageText(const std::string& verb = {});

} // namespace cli
