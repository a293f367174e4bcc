#include "CliArgs.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace cli {

namespace {

struct Range {
    int min, max;
};

int parseInt(const std::string& option, const std::string& value, std::optional<Range> range) {
    int result = 0;
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    auto [ptr, ec] = std::from_chars(begin, end, result);
    if (value.empty() || ec != std::errc() || ptr != end)
        throw UsageError(option + ": '" + value + "' is not a whole number");
    if (range && (result < range->min || result > range->max))
        throw UsageError(option + ": " + value + " is outside the range " + std::to_string(range->min) + ".." +
                         std::to_string(range->max));
    return result;
}

const Range kPosition{0, 3000};
const Range kScale{1, 9999};
const Range kAlpha{0, 255};
const Range kAngle{-360, 360};
const Range kPpi{10, 1200};

} // namespace

Arguments ParseArguments(const std::vector<std::string>& args) {
    Arguments a;
    size_t i = 0;
    if (args.empty()) throw UsageError("no command given (stamp, page, bmp, resave or info); see --help");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        a.help = true;
        if (args.size() > 1) a.verb = args[1];
        return a;
    }
    a.verb = args[i++];
    static const std::set<std::string> verbs{"stamp", "page", "bmp", "resave", "info"};
    if (!verbs.count(a.verb)) throw UsageError("unknown command '" + a.verb + "' (stamp, page, bmp, resave or info)");

    WatermarkOptions& w = a.watermark;
    while (i < args.size()) {
        std::string arg = args[i++];
        if (arg.size() < 2 || arg[0] != '-' || arg == "-") {
            a.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            while (i < args.size()) a.operands.push_back(args[i++]);
            break;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i >= args.size()) throw UsageError(name + " needs a value");
            return args[i++];
        };
        auto flag = [&]() {
            if (inlineValue) throw UsageError(name + " takes no value");
        };
        if (name == "-h" || name == "--help") { flag(); a.help = true; }
        else if (name == "-o" || name == "--output") a.output = value();
        else if (name == "--page") a.page = parseInt(name, value(), Range{1, 1000000000});
        else if (name == "--all-pages") { flag(); a.allPages = true; }
        else if (name == "--keep") a.keep = value();
        else if (name == "--folder") a.folder = value();
        else if (name == "--json") { flag(); a.json = true; }
        else if (name == "--allow-breaking-signature") { flag(); a.allowBreakingSignature = true; }
        else if (name == "--settings") w.settingsFile = value();
        else if (name == "--image") w.image = value();
        else if (name == "--no-image") { flag(); w.noImage = true; }
        else if (name == "--image-x") w.imageX = parseInt(name, value(), kPosition);
        else if (name == "--image-y") w.imageY = parseInt(name, value(), kPosition);
        else if (name == "--image-scale") w.imageScale = parseInt(name, value(), kScale);
        else if (name == "--image-alpha") w.imageAlpha = parseInt(name, value(), kAlpha);
        else if (name == "--image-angle") w.imageAngle = parseInt(name, value(), kAngle);
        else if (name == "--text") w.text = value();
        else if (name == "--no-text") { flag(); w.noText = true; }
        else if (name == "--text-x") w.textX = parseInt(name, value(), kPosition);
        else if (name == "--text-y") w.textY = parseInt(name, value(), kPosition);
        else if (name == "--text-alpha") w.textAlpha = parseInt(name, value(), kAlpha);
        else if (name == "--text-angle") w.textAngle = parseInt(name, value(), kAngle);
        else if (name == "--font") w.font = value();
        else if (name == "--color") w.color = value();
        else if (name == "--shadow") w.shadow = inlineValue.value_or("");
        else if (name == "--ppi") w.ppi = parseInt(name, value(), kPpi);
        else if (name == "--patch-scale") w.patchScale = parseInt(name, value(), Range{1, 4});
        else throw UsageError("unknown option " + name);
    }
    if (a.help) return a;
    if (w.image && w.noImage) throw UsageError("--image and --no-image exclude each other");
    if (w.text && w.noText) throw UsageError("--text and --no-text exclude each other");
    if (a.allowBreakingSignature && a.verb != "stamp" && a.verb != "page" && a.verb != "resave")
        throw UsageError("--allow-breaking-signature goes with stamp, page and resave");
    if (a.allPages && a.page && a.verb == "stamp")
        throw UsageError("--all-pages and --page exclude each other");

    auto needOperands = [&](size_t n, const char* what) {
        if (a.operands.size() != n) throw UsageError(a.verb + " expects " + what);
    };
    if (a.verb == "stamp") {
        needOperands(1, "one input PDF: vellumark stamp IN.pdf -o OUT.pdf");
        if (!a.output) throw UsageError("stamp needs -o OUT.pdf");
    } else if (a.verb == "page") {
        needOperands(2, "an input PDF and a page number: vellumark page IN.pdf N -o OUT.pdf");
        a.page = parseInt("page number", a.operands[1], Range{1, 1000000000});
        if (!a.output) throw UsageError("page needs -o OUT.pdf");
    } else if (a.verb == "bmp") {
        needOperands(1, "one input PDF: vellumark bmp IN.pdf (--page N -o OUT.bmp | --folder DIR)");
        if (a.folder && a.output) throw UsageError("bmp takes either -o OUT.bmp or --folder DIR, not both");
        if (!a.folder && !a.output) throw UsageError("bmp needs -o OUT.bmp or --folder DIR");
        if (a.output && a.allPages) throw UsageError("--all-pages goes with --folder");
    } else if (a.verb == "resave") {
        needOperands(1, "one PDF file: vellumark resave FILE [-o OUT]");
    } else if (a.verb == "info") {
        needOperands(1, "one PDF file: vellumark info FILE [--json]");
    }
    return a;
}

std::vector<int> ParsePageList(const std::string& list, int pageCount) {
    std::set<int> pages;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string item = list.substr(start, comma - start);
        if (item.empty()) throw UsageError("--keep: empty item in '" + list + "'");
        const Range pagesRange{1, std::max(pageCount, 1)};
        const auto dash = item.find('-');
        if (dash == std::string::npos) {
            pages.insert(parseInt("--keep", item, pagesRange));
        } else {
            const int from = parseInt("--keep", item.substr(0, dash), pagesRange);
            const int to = parseInt("--keep", item.substr(dash + 1), pagesRange);
            if (from > to) throw UsageError("--keep: range '" + item + "' runs backwards");
            for (int p = from; p <= to; ++p) pages.insert(p);
        }
        start = comma + 1;
    }
    return {pages.begin(), pages.end()};
}

std::string UsageText(const std::string& verb) {
    const std::string watermarkHelp =
        "Watermark options (override the settings file):\n"
        "  --settings INI          read the window's settings file ([Form1] and [word])\n"
        "  --image FILE | --no-image   picture watermark (default: the built-in seal)\n"
        "  --image-x N --image-y N     position in page pixels (0..3000)\n"
        "  --image-scale N             scale in per cent (1..9999)\n"
        "  --image-alpha N             transparency (0..255, 255 = opaque)\n"
        "  --image-angle N             rotation in degrees (-360..360)\n"
        "  --text TEXT | --no-text     text watermark\n"
        "  --text-x N --text-y N --text-alpha N --text-angle N   as for the picture\n"
        "  --font \"FACE,PIXELS[,bold][,italic]\"   text font (PIXELS = character height)\n"
        "  --color #RRGGBB             text colour\n"
        "  --shadow[=#RRGGBB]          text shadow (default colour: grey)\n"
        "  --ppi N                     resolution of the rendered pages (default 96)\n"
        "  --patch-scale N             PDF patches with N x the pixels (1..4, default 1): the page\n"
        "                              under a watermark stays sharp when printed or zoomed\n";
    if (verb == "stamp")
        return "vellumark stamp IN.pdf -o OUT.pdf [--all-pages | --page N] [--keep LIST] [--allow-breaking-signature]\n"
               "                [watermark options]\n"
               "  Saves a copy of IN.pdf with the watermarks stamped on every page (--all-pages) or on page N\n"
               "  (--page N); without either, the settings file decides, and without one every page is stamped.\n"
               "  --keep LIST keeps only the listed pages (like 1,3,5-9); default: all pages.\n"
               "  A digitally signed IN.pdf is refused (its signatures would no longer be valid) unless\n"
               "  --allow-breaking-signature is given.\n\n" + watermarkHelp;
    if (verb == "page")
        return "vellumark page IN.pdf N -o OUT.pdf [--allow-breaking-signature] [watermark options]\n"
               "  Saves page N of IN.pdf, with its watermarks, as a one-page PDF.\n"
               "  A digitally signed IN.pdf is refused (its signatures would no longer be valid) unless\n"
               "  --allow-breaking-signature is given.\n\n" + watermarkHelp;
    if (verb == "bmp")
        return "vellumark bmp IN.pdf (--page N -o OUT.bmp | --folder DIR [--all-pages]) [watermark options]\n"
               "  -o: page N (default 1) with its watermarks as a 24-bit BMP file.\n"
               "  --folder: every page as DIR/NAME_n.bmp; page N (default 1) carries the watermarks, the others\n"
               "  only with --all-pages (or when the settings file says every page).\n\n" + watermarkHelp;
    if (verb == "resave")
        return "vellumark resave FILE [-o OUT] [--allow-breaking-signature]\n"
               "  Reads FILE with the editing engine and writes it again in the engine's layout (repairing what\n"
               "  the loader repairs), over FILE itself or to OUT.\n"
               "  A digitally signed FILE is refused (its signatures would no longer be valid) unless\n"
               "  --allow-breaking-signature is given.\n";
    if (verb == "info")
        return "vellumark info FILE [--json]\n"
               "  Prints the PDF version, encryption, digital signatures, page count and, per page, the\n"
               "  displayed size and the MediaBox, CropBox and /Rotate.\n";
    return "vellumark: stamps image and text watermarks onto PDF pages, without a display.\n\n"
           "Commands:\n"
           "  stamp   save a watermarked copy of a PDF\n"
           "  page    save one page as a watermarked one-page PDF\n"
           "  bmp     save pages as BMP pictures\n"
           "  resave  rewrite (repair) a PDF\n"
           "  info    describe a PDF\n\n"
           "vellumark COMMAND --help shows the options of a command.\n"
           "Exit status: 0 done, 1 the command failed, 2 bad usage.\n";
}

} // namespace cli
