// vellumark end to end: each verb on real files, usage errors and failures with their exit
// statuses, settings written by the window, and identical files from the window's core routine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

#include "Brevane.h"
#include "CliArgs.h"
#include "CliCommands.h"
#include "CliSettings.h"
#include "Clock.h"
#include "FileOps.h"
#include "FontAliases.h"
#include "IniFile.h"
#include "PageComposer.h"
#include "PageTree.h"
#include "PdfDocument.h"
#include "PdfObjects.h"
#include "PdfOutput.h"
#include "PdfRenderer.h"
#include "TForm1.h"
#include "TestSupport.h"
#include "../output/PatchCount.h"
#include "../pdfedit/output_fixtures.h"
#include "UtilUnit.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Builds one QApplication for the whole test process on the first call and does nothing on later
// calls. The static pointer is set by a lambda that runs once, then installs the font aliases and
// starts the renderer library. Tests that build a TForm1 or call cli::RunCommand in this process
// call it first. The application is never deleted, so it lives until the process ends.
void app() {
    // These are static because QApplication keeps a reference to argc and uses argv for as long as
    // it lives, so both must outlive this function.
    static int argc = 1;
    static char name[] = "cli_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        auto* a = new QApplication(argc, argv);
        watermark::InstallFontAliases();
        PdfRenderer::FPDF_InitLibrary();
        return a;
    }();
    (void)instance;
}

// Runs the built tool, whose path comes from VM_VELLUMARK, through the shell with a limit of 120
// passed to runTool. The caller must already have quoted every path in args with shellQuote.
ToolResult vellumark(const std::string& args) { return runTool(shellQuote(VM_VELLUMARK) + " " + args, 120); }

// Copies the example sample.pdf into a fresh temporary folder, so a test can write outputs beside
// it or rewrite it in place without touching the shared example. Later tests rely on it having two
// pages of 595 x 842 pt.
fs::path sample() {
    const fs::path p = makeTempDir("sample") / "sample.pdf";
    fs::copy_file(fs::path(VM_EXAMPLES_DIR) / "sample.pdf", p);
    return p;
}


} // namespace

// Each usage error must end with exit status 2, and the output must contain the expected message.
// The cases cover a missing or unknown verb, a missing -o, values outside their quoted range, a
// value that is not a number, options that exclude each other, and options a verb does not take.
TEST(CliUsage, BadUsageExitsWithTwoAndNamesTheOption) {
    const fs::path in = sample();
    const std::string pdf = shellQuote(in.string());
    struct Case {
        std::string args;
        std::string message;
    };
    // Some messages are only part of the line, for example just "--font" or "--keep", so the check
    // is a substring search rather than an exact match.
    const Case cases[] = {
        {"", "no command"},
        {"frobnicate", "unknown command"},
        {"stamp " + pdf, "needs -o"},
        {"stamp " + pdf + " -o x.pdf --image-alpha 300", "--image-alpha: 300 is outside the range 0..255"},
        {"stamp " + pdf + " -o x.pdf --image-scale 0", "--image-scale: 0 is outside the range 1..9999"},
        {"stamp " + pdf + " -o x.pdf --text-angle -361", "--text-angle: -361 is outside the range -360..360"},
        {"stamp " + pdf + " -o x.pdf --text-x 3001", "--text-x: 3001 is outside the range 0..3000"},
        {"stamp " + pdf + " -o x.pdf --image-y abc", "--image-y: 'abc' is not a whole number"},
        {"stamp " + pdf + " -o x.pdf --patch-scale 5", "--patch-scale: 5 is outside the range 1..4"},
        {"stamp " + pdf + " -o x.pdf --bogus", "unknown option --bogus"},
        {"stamp " + pdf + " -o x.pdf --font Arial", "--font"},
        {"stamp " + pdf + " -o x.pdf --color red", "--color"},
        {"stamp " + pdf + " -o x.pdf --keep 0-2", "--keep"},
        {"stamp " + pdf + " -o x.pdf --image a.png --no-image", "exclude each other"},
        {"page " + pdf + " -o x.pdf", "page number"},
        {"bmp " + pdf, "-o OUT.bmp or --folder"},
        {"info " + pdf + " --allow-breaking-signature", "info does not take --allow-breaking-signature"},
        {"info --image-x 5", "info does not take --image-x"},
        {"merge a.pdf b.pdf -o o.pdf --image-x 5", "merge does not take --image-x"},
        {"merge a.pdf b.pdf -o o.pdf --password p", "merge does not take --password"},
        {"resave " + pdf + " --text hello", "resave does not take --text"},
        {"bmp " + pdf + " -o x.bmp --patch-scale 2", "bmp does not take --patch-scale"},
        {"stamp " + pdf + " -o x.pdf --mode stencil", "--mode: 'stencil' is not a mode (patch, overlay or burn-in)"},
        {"bmp " + pdf + " -o x.bmp --mode overlay", "bmp does not take --mode"},
    };
    for (const Case& c : cases) {
        const auto r = vellumark(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
}

// An empty verb stands for the tool's own --help. Each help text must exit 0 and name the tool.
TEST(CliUsage, HelpForTheToolAndEachVerb) {
    for (const std::string verb : {"", "stamp", "page", "bmp", "resave", "merge", "info"}) {
        const auto r = vellumark(verb.empty() ? "--help" : verb + " --help");
        EXPECT_EQ(r.exitCode, 0) << verb;
        EXPECT_NE(r.output.find("vellumark"), std::string::npos) << verb;
    }
}

// Failures that are not usage errors exit 1 with a message of exactly one line. They are a missing
// file, a folder, an encrypted input, a text file, a page out of range, an unreadable file given
// to info, and a locked file given to resave.
TEST(CliFailures, EachFailureHasItsOwnMessageAndExitOne) {
    const fs::path dir = makeTempDir("fail");
    writeFile(dir / "text.pdf", "plain text");
    // stamp reports this encrypted file as needing a password. resave reports it through the
    // Chinese message of the routine it shares with the window.
    const fs::path locked = copyCorpusFile("qpdf-encrypted-40-bit-R3.pdf");
    const fs::path in = sample();
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"stamp " + shellQuote((dir / "missing.pdf").string()) + " -o " + shellQuote((dir / "o.pdf").string()),
         "no such file"},
        {"stamp " + shellQuote(dir.string()) + " -o " + shellQuote((dir / "o.pdf").string()), "is a folder"},
        {"stamp " + shellQuote(locked.string()) + " -o " + shellQuote((dir / "o.pdf").string()), "password"},
        {"stamp " + shellQuote((dir / "text.pdf").string()) + " -o " + shellQuote((dir / "o.pdf").string()),
         "not a readable PDF"},
        {"page " + shellQuote(in.string()) + " 3 -o " + shellQuote((dir / "o.pdf").string()),
         "page 3 is out of range (the PDF has 2 pages)"},
        {"info " + shellQuote((dir / "text.pdf").string()), "not a readable PDF"},
        {"resave " + shellQuote(locked.string()), "pdf文件打开失败!"},
    };
    for (const Case& c : cases) {
        const auto r = vellumark(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
        // Counting newlines makes sure the whole output is exactly one line, with nothing printed
        // before or after the message.
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << "one line: " << r.output;
    }
    // Every case aimed at the same o.pdf, so its absence shows that none of the failures left a
    // partial output behind.
    EXPECT_FALSE(fs::exists(dir / "o.pdf"));
}

// With its defaults, stamp puts an image and a text on every page, so the two-page sample gets {2,
// 2} patch images. --page 2 --no-image leaves page 1 alone and puts only the text on page 2,
// giving {0, 1}. --keep 2 and the page verb both give a one-page file that keeps both marks.
TEST(CliVerbs, StampPageResaveAndBitmaps) {
    const fs::path in = sample();
    const fs::path dir = in.parent_path();
    const std::string pdf = shellQuote(in.string());
    // The text includes Chinese characters so that a non-ASCII mark goes through the shell and the
    // option parser.
    auto r = vellumark("stamp " + pdf + " -o " + shellQuote((dir / "all.pdf").string()) + " --text 'Vellumark 水印'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(patchImagesPerPage(dir / "all.pdf"), (std::vector<int>{2, 2}));
    // An exit of 0 from qpdf --check means the stamped file's structure passes its checks.
    EXPECT_EQ(runTool("qpdf --check " + shellQuote((dir / "all.pdf").string())).exitCode, 0);

    r = vellumark("stamp " + pdf + " -o " + shellQuote((dir / "p2.pdf").string()) + " --page 2 --no-image");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(patchImagesPerPage(dir / "p2.pdf"), (std::vector<int>{0, 1}));

    r = vellumark("stamp " + pdf + " -o " + shellQuote((dir / "k.pdf").string()) + " --keep 2");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(patchImagesPerPage(dir / "k.pdf"), (std::vector<int>{2}));

    r = vellumark("page " + pdf + " 2 -o " + shellQuote((dir / "one.pdf").string()));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(patchImagesPerPage(dir / "one.pdf"), (std::vector<int>{2}));

    r = vellumark("resave " + pdf + " -o " + shellQuote((dir / "re.pdf").string()));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // resave must keep both pages, so --show-npages prints "2" and a newline.
    EXPECT_EQ(runTool("qpdf --show-npages " + shellQuote((dir / "re.pdf").string())).output, "2\n");

    r = vellumark("bmp " + pdf + " --page 2 -o " + shellQuote((dir / "p.bmp").string()));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const fs::path folder = dir / "pages";
    fs::create_directory(folder);
    // With --folder, one bitmap is written for each page, named after the input's stem with _1, _2
    // and so on added.
    r = vellumark("bmp " + pdf + " --folder " + shellQuote(folder.string()));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* name : {"sample_1.bmp", "sample_2.bmp"}) {
        // %w %h %z give the width, height and depth. 595 x 96 / 72 = 793.3 and 842 x 96 / 72 =
        // 1122.7, so the sizes match these values rounded to the nearest pixel, at 8 bits.
        const auto id = runTool("identify -format '%w %h %z' " + shellQuote((folder / name).string()));
        EXPECT_EQ(id.output, "793 1123 8") << name;
    }
    const auto id = runTool("identify -format '%w %h' " + shellQuote((dir / "p.bmp").string()));
    EXPECT_EQ(id.output, "793 1123");  // 595 x 842 pt at 96 PPI
}

TEST(CliVerbs, InfoDescribesPagesAsEngineAndRendererSeeThem) {
    // Turned pages (/Rotate 90, 180, 270 and 360): the displayed size is the visible box in the
    // displayed orientation, whether the engine or the renderer reports it.
    const fs::path in = copyCorpusFile("pdfsamples-habibi-rotated.pdf");
    // The same checks run twice, once on the engine's report and once with --renderer. Only the
    // renderer run may add renderedPages.
    for (const std::string option : {"", " --renderer"}) {
        SCOPED_TRACE(option);
        const auto r = vellumark("info --json" + option + " " + shellQuote(in.string()));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).object();
        EXPECT_EQ(root.contains("renderedPages"), !option.empty());
        const QJsonArray pages = root["pageList"].toArray();
        // The pageList array must have one entry for each page counted in pages.
        ASSERT_EQ(pages.size(), root["pages"].toInt());
        int turned = 0;
        for (const auto& p : pages) {
            const QJsonObject page = p.toObject();
            const QJsonArray shown = page["displayed"].toArray();
            const QJsonArray crop = page["cropBox"].toArray();
            // A /Rotate of 90 or 270 leaves a remainder, so the crop width and height swap places.
            // 180 and 360 do not. For example, a crop box of [0 0 612 792] with /Rotate 90 must be
            // displayed as 792 x 612.
            const bool quarter = page["rotate"].toInt() % 180 != 0;
            turned += quarter ? 1 : 0;
            const double w = crop[2].toDouble() - crop[0].toDouble(), h = crop[3].toDouble() - crop[1].toDouble();
            EXPECT_NEAR(shown[0].toDouble(), quarter ? h : w, 0.01);
            EXPECT_NEAR(shown[1].toDouble(), quarter ? w : h, 0.01);
        }
        // At least one page must be a quarter turn, so the swapped branch was really exercised.
        EXPECT_GT(turned, 0);
    }
    // In plain-text form, info opens this AES-encrypted file and names its method along with its V
    // and R numbers.
    const auto text = vellumark("info " + shellQuote(copyCorpusFile("qpdf-V4-aes.pdf").string()));
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("encryption: AES-128 (V4 R4)"), std::string::npos) << text.output;
}

// Commands that render nothing start no GUI platform: with a platform plugin that does not
// exist they still work, while a command that renders cannot start.
TEST(CliVerbs, CommandsThatRenderNothingNeedNoGuiPlatform) {
    // QT_QPA_PLATFORM names a plugin that does not exist. The commands that render nothing must
    // still exit 0 and write their files.
    const fs::path dir = makeTempDir("noplatform");
    const fs::path in = sample();
    const std::string noPlatform = "QT_QPA_PLATFORM=no-such-platform ";
    const std::string q = shellQuote(in.string());
    for (const std::string& command :
         {"info " + q, "info --json " + q, "resave " + q + " -o " + shellQuote((dir / "r.pdf").string()),
          "merge " + q + " " + q + " -o " + shellQuote((dir / "m.pdf").string())}) {
        SCOPED_TRACE(command);
        const auto r = runTool(noPlatform + shellQuote(VM_VELLUMARK) + " " + command, 120);
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    EXPECT_TRUE(fs::exists(dir / "r.pdf"));
    EXPECT_TRUE(fs::exists(dir / "m.pdf"));
    // Rendering needs the platform, so here any non-zero status counts as the expected failure.
    const auto rendered = runTool(noPlatform + shellQuote(VM_VELLUMARK) + " info --renderer " + q, 120);
    EXPECT_NE(rendered.exitCode, 0) << rendered.output;
}

// A signed input: stamp, page, merge and resave refuse it (exit 1, one line naming the signature
// and the option) unless --allow-breaking-signature is given; info lists the signatures.
TEST(CliVerbs, SignedInputNeedsTheOptionAndInfoListsSignatures) {
    // The input's bytes are read first, so each refusal can be shown to leave the signed file
    // untouched.
    const fs::path dir = makeTempDir("signed");
    const fs::path in = dir / "signed.pdf";
    fs::copy_file(testDataDir() / "signed.pdf", in);
    const std::string before = readFile(in);
    const std::string pdf = shellQuote(in.string());
    const std::string out = shellQuote((dir / "out.pdf").string());
    // The merge uses an unsigned first input, so the refusal can only come from the signed second
    // file.
    const std::string plain = shellQuote(copyCorpusFile("pypdf-indirect-rotation.pdf").string());
    for (const std::string& command : {"stamp " + pdf + " -o " + out, "page " + pdf + " 1 -o " + out,
                                      "merge " + plain + " " + pdf + " -o " + out, "resave " + pdf}) {
        auto r = vellumark(command);
        EXPECT_EQ(r.exitCode, 1) << command << "\n" << r.output;
        EXPECT_NE(r.output.find("digitally signed (Signature1)"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("--allow-breaking-signature"), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << "one line: " << r.output;
        EXPECT_FALSE(fs::exists(dir / "out.pdf")) << command;
        EXPECT_EQ(readFile(in), before) << command;

        // With the option, the same command succeeds. out.pdf is then removed so that the next
        // refusal's check, that no output exists, still holds.
        r = vellumark(command + " --allow-breaking-signature");
        EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.output;
        fs::remove(dir / "out.pdf");
    }
    // resave is last in the list and writes over its input when no -o is given. Only its run with
    // the option may change the file, so it must stay last, because the other commands read the
    // same input.
    EXPECT_NE(readFile(in), before) << "resave rewrote the file in place";

    // A fresh copy is used because the signed file above has been rewritten by resave.
    fs::copy_file(testDataDir() / "signed.pdf", dir / "again.pdf");
    auto info = vellumark("info " + shellQuote((dir / "again.pdf").string()));
    EXPECT_EQ(info.exitCode, 0);
    // The text form lists the signature field names after "signatures:". The JSON form gives them
    // as an array, and an unsigned file shows "none".
    EXPECT_NE(info.output.find("signatures: Signature1\n"), std::string::npos) << info.output;
    info = vellumark("info --json " + shellQuote((dir / "again.pdf").string()));
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(info.output)).object();
    EXPECT_EQ(root["signatures"].toArray(), QJsonArray{QStringLiteral("Signature1")});
    info = vellumark("info " + shellQuote(sample().string()));
    EXPECT_NE(info.output.find("signatures: none\n"), std::string::npos) << info.output;
}

// With the clock and random source fixed, the command line and the window's core routine write
// the same bytes.
TEST(CliVerbs, SameFileAsTheWindowsCoreRoutine) {
    // Both routes run in this process under the same fixed clock and random value 42, so anything
    // time- or random-dependent in the output is the same. Any difference in the bytes must then
    // come from the two code paths.
    app();
    const fs::path in = sample();
    const fs::path dir = in.parent_path();
    const pdfedit::LocalTime when{2026, 12, 14, 10, 0, 0, 60};

    {
        pdfedit::engine_clock::ScopedFixedClock clock(when, 42);
        std::ostringstream out, err;
        const cli::Arguments a = cli::ParseArguments(
            {"stamp", in.string(), "-o", (dir / "cli.pdf").string(), "--page", "2", "--text", "同一个", "--image-x", "30",
             "--patch-scale", "1"});
        ASSERT_EQ(cli::RunCommand(a, out, err), 0) << err.str();
    }
    {
        pdfedit::engine_clock::ScopedFixedClock clock(when, 42);
        // The window route starts from default WatermarkSettings and changes only the text and
        // image x that the command line set.
        watermark::WatermarkSettings s;
        s.text.text = QStringLiteral("同一个");
        s.image.x = 30;
        PdfRenderer::FPDF_DOCUMENT doc = PdfRenderer::FPDF_LoadDocument(in.string(), "");
        output::StampOptions o;
        o.sourcePath = in.string();
        o.sourceBytes = PdfRenderer::DocumentSourceBytes(doc);
        o.outputPath = (dir / "window.pdf").string();
        // This run is paired with --page 2, so currentPage 1 stands for the second page. keptPages
        // lists both pages, as 1 and 2.
        o.pageCount = 2;
        o.currentPage = 1;
        o.allPages = false;
        o.keptPages = {1, 2};
        // The composer draws through the document opened above, so that document is closed only
        // after SaveWatermarkedPdf has finished.
        o.compose = output::RendererComposer(doc, 96, s);
        output::SaveWatermarkedPdf(o);
        PdfRenderer::FPDF_CloseDocument(doc);
    }
    EXPECT_EQ(readFile(dir / "cli.pdf"), readFile(dir / "window.pdf"));
}

// The patch scale at 1× is the setting's default: a file made with it passed or stored explicitly
// has the same bytes as one made where the setting is absent.
TEST(CliVerbs, PatchScaleOneWritesTheSameBytesAsNoSetting) {
    // Each stamp call runs in process on all pages under its own fixed clock and returns the
    // written bytes, so two files differ only where their options differ.
    app();
    const fs::path in = sample();
    const fs::path dir = in.parent_path();
    // Both settings files set the same positions and differ only by e_patch_scale=1, so equal
    // bytes show that a stored 1 is treated like an absent key.
    writeFile(dir / "without.ini", "[Form1]\ne_image_x=30\ne_word_xz=30\n");
    writeFile(dir / "with.ini", "[Form1]\ne_image_x=30\ne_word_xz=30\ne_patch_scale=1\n");
    const pdfedit::LocalTime when{2026, 12, 14, 10, 0, 0, 60};
    auto stamp = [&](const std::string& name, std::vector<std::string> extra) {
        pdfedit::engine_clock::ScopedFixedClock clock(when, 42);
        std::vector<std::string> args{"stamp", in.string(), "-o", (dir / name).string(), "--all-pages"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out, err;
        EXPECT_EQ(cli::RunCommand(cli::ParseArguments(args), out, err), 0) << err.str();
        return readFile(dir / name);
    };
    const std::string plain = stamp("plain.pdf", {"--text-angle", "30"});
    EXPECT_EQ(stamp("one.pdf", {"--text-angle", "30", "--patch-scale", "1"}), plain);
    // Scale 2 must change the file, which shows the option has an effect and that the equal result
    // for 1 is not trivial.
    EXPECT_NE(stamp("two.pdf", {"--text-angle", "30", "--patch-scale", "2"}), plain);
    const std::string settings = stamp("settings.pdf", {"--settings", (dir / "without.ini").string()});
    EXPECT_EQ(stamp("stored.pdf", {"--settings", (dir / "with.ini").string()}), settings);
}

// Patch is the default mode: asked for by name or stored as the window's first item, it writes
// the bytes a command without any mode writes. Overlay writes another file and says so in --json.
TEST(CliVerbs, ModePatchWritesTheSameBytesAsNoMode) {
    // The lambda also captures the --json text printed to the output stream when the caller asks
    // for it. In the settings files, cb_mark_mode is the combo index: 0 is patch and 1 is overlay.
    app();
    const fs::path in = sample();
    const fs::path dir = in.parent_path();
    writeFile(dir / "patch.ini", "[Form1]\ne_image_x=30\ncb_mark_mode=0\n");
    writeFile(dir / "overlay.ini", "[Form1]\ne_image_x=30\ncb_mark_mode=1\n");
    const pdfedit::LocalTime when{2026, 12, 14, 10, 0, 0, 60};
    auto stamp = [&](const std::string& name, std::vector<std::string> extra, std::string* json = nullptr) {
        pdfedit::engine_clock::ScopedFixedClock clock(when, 42);
        std::vector<std::string> args{"stamp", in.string(), "-o", (dir / name).string(), "--all-pages", "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out, err;
        EXPECT_EQ(cli::RunCommand(cli::ParseArguments(args), out, err), 0) << err.str();
        if (json) *json = out.str();
        return readFile(dir / name);
    };
    std::string json;
    const std::string plain = stamp("plain.pdf", {"--image-x", "30"}, &json);
    // With no mode given at all, the JSON result must still name patch.
    EXPECT_NE(json.find("\"mode\":\"patch\""), std::string::npos) << json;
    EXPECT_EQ(stamp("named.pdf", {"--image-x", "30", "--mode", "patch"}), plain);
    EXPECT_EQ(stamp("stored.pdf", {"--settings", (dir / "patch.ini").string()}), plain);
    // Overlay from the settings file must equal overlay from --mode with the same image x, so the
    // file and the option reach the same settings.
    const std::string overlay = stamp("overlay.pdf", {"--settings", (dir / "overlay.ini").string()}, &json);
    EXPECT_NE(overlay, plain);
    EXPECT_NE(json.find("\"mode\":\"overlay\""), std::string::npos) << json;
    EXPECT_EQ(stamp("option.pdf", {"--image-x", "30", "--mode", "overlay"}), overlay);
    // The option wins over the settings file.
    EXPECT_EQ(stamp("back.pdf", {"--settings", (dir / "overlay.ini").string(), "--mode", "patch"}), plain);
}

// Burn-in writes the stamped file; --json names the mode and the fonts whose text had to stay.
TEST(CliVerbs, BurnInWritesTheStampedFile) {
    // A burn-in run must exit 0, name the mode, and carry an unmeasured_fonts array, which may be
    // empty. qpdf --check must accept the file it writes.
    const fs::path in = sample();
    const fs::path out = in.parent_path() / "burnt.pdf";
    const auto r = vellumark("stamp " + shellQuote(in.string()) + " -o " + shellQuote(out.string()) +
                             " --mode burn-in --json");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("\"mode\":\"burn-in\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"unmeasured_fonts\":["), std::string::npos) << r.output;
    EXPECT_EQ(runTool("qpdf --check " + shellQuote(out.string()), 60).exitCode, 0);
    // The window's stored choice (the combo's third item) in a settings file chooses it too.
    writeFile(in.parent_path() / "burn.ini", "[Form1]\ncb_mark_mode=2\n");
    const fs::path stored = in.parent_path() / "stored.pdf";
    const auto s = vellumark("stamp " + shellQuote(in.string()) + " -o " + shellQuote(stored.string()) + " --settings " +
                             shellQuote((in.parent_path() / "burn.ini").string()) + " --json");
    EXPECT_EQ(s.exitCode, 0) << s.output;
    EXPECT_NE(s.output.find("\"mode\":\"burn-in\""), std::string::npos) << s.output;
}

// A font burn-in cannot measure keeps its text under the marks: a line on standard error names it
// and the JSON result lists it; exit 0 (the file is written).
TEST(CliVerbs, BurnInNamesTheFontsItCouldNotMeasure) {
    // One page with the font F1 shows 38 lines with a leading of 20, starting at y 780. Each '
    // operator moves down one line and shows the string, so the lines run from 760 down to 20 and
    // text lies under the marks wherever they land.
    std::string content = "BT /F1 18 Tf 20 TL 10 780 Td";
    for (int line = 0; line < 38; ++line) content += " (Mystery text over the whole page, every line of it) '";
    content += " ET";
    const fs::path in = makeTempDir("burnfont") / "mystery.pdf";
    // The font dictionary gives only a BaseFont name, with no widths and no font descriptor. The
    // references assume the five bodies become objects 1 to 5 in the order listed.
    writeFile(in, outfix::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                                    "/Contents 4 0 R >>",
                                    "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                                    "<< /Type /Font /Subtype /Type1 /BaseFont /MysteryFont >>"},
                                   "/Root 1 0 R"));
    const fs::path out = in.parent_path() / "burnt.pdf";
    const auto r = vellumark("stamp " + shellQuote(in.string()) + " -o " + shellQuote(out.string()) + " --mode burn-in --json");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The JSON must name exactly this one font, and a standard-error line must name it too, while
    // the exit status stays 0.
    EXPECT_NE(r.output.find("\"unmeasured_fonts\":[\"MysteryFont\"]"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("burn-in: the glyphs of font MysteryFont cannot be measured"), std::string::npos) << r.output;
    EXPECT_EQ(runTool("qpdf --check " + shellQuote(out.string()), 60).exitCode, 0);
}

// --settings reads what the window stored when it closed.
TEST(CliSettings, ReadsTheWindowsOwnSettingsFile) {
    // A window is set up, then FormClose stores its state in the file that MainIniPath returns.
    // ResolveWatermarkSettings reads that file back. The expectations pair each widget with the
    // setting it feeds.
    app();
    {
        // The braces end the form's life before the file is read, so nothing from the window is
        // still open when the file is used.
        TForm1 form;
        form.e_image_x->setValue(120);
        form.e_image_sfbl->setValue(250);
        form.e_xzjd_image->setValue(-45);
        form.chk_word->setChecked(false);
        form.edt_word->setText(QStringLiteral("机密"));
        // This value is stored, but the expectation below is 5, because o.textY set later takes
        // precedence over the file.
        form.e_word_y->setValue(77);
        form.chk_ty->setChecked(true);
        form.rb1->setChecked(true);
        // A stored patch scale of 3 must come back as 3, and the mode index 1 as Overlay in both
        // the result and its settings.
        form.e_patch_scale->setValue(3);
        form.cb_mark_mode->setCurrentIndex(1);
        vmutil::WatermarkFont font = form.watermarkFont();
        font.face = "Arial";
        font.height = -32;  // 24 pt: the font text stores both and reads the size last
        font.color = 0x0000FF;
        form.setWatermarkFont(font);
        form.setShadowColor(0x00FF00);
        // FormClose is what writes the settings. Without it, MainIniPath would not be shown to
        // hold these values.
        form.FormClose();
    }
    const std::string ini = vmutil::MainIniPath();
    ASSERT_TRUE(fs::exists(ini));
    // Fields of WatermarkOptions left unset fall back to what the settings file stores.
    cli::WatermarkOptions o;
    o.settingsFile = ini;
    o.textY = 5;  // options override the file
    const cli::ResolvedSettings r = cli::ResolveWatermarkSettings(o);
    EXPECT_EQ(r.settings.image.x, 120);
    EXPECT_EQ(r.settings.image.scale, 250);
    EXPECT_EQ(r.settings.image.angle, -45);
    EXPECT_FALSE(r.settings.text.enabled);
    EXPECT_EQ(r.settings.text.text, QStringLiteral("机密"));
    EXPECT_EQ(r.settings.text.y, 5);
    EXPECT_TRUE(r.settings.text.shadow);
    EXPECT_EQ(r.settings.text.shadowColor, 0x00FF00);
    EXPECT_EQ(r.settings.text.font.face, "Arial");
    EXPECT_EQ(r.settings.text.font.height, -32);
    EXPECT_EQ(r.settings.text.font.color, 0x0000FF);
    EXPECT_TRUE(r.allPagesByDefault);
    EXPECT_EQ(r.patchScale, 3);
    EXPECT_EQ(r.mode, watermark::MarkMode::Overlay);
    EXPECT_EQ(r.settings.mode, watermark::MarkMode::Overlay);
    // Options given after resolving still take precedence over the file: patch scale 2 and Patch
    // replace the stored 3 and Overlay.
    o.patchScale = 2;
    o.mode = watermark::MarkMode::Patch;
    EXPECT_EQ(cli::ResolveWatermarkSettings(o).patchScale, 2);
    EXPECT_EQ(cli::ResolveWatermarkSettings(o).mode, watermark::MarkMode::Patch);
}

// A merge needs at least two inputs and an -o, and lacking either is a usage error with status 2.
// Two copies of the two-page sample must give 4 pages.
TEST(CliVerbs, MergeJoinsFilesAndReportsFailuresOnOneLine) {
    const fs::path dir = makeTempDir("merge");
    const fs::path a = sample();
    const fs::path out = dir / "out.pdf";
    const fs::path locked = copyCorpusFile("qpdf-encrypted-40-bit-R3.pdf");
    writeFile(dir / "text.pdf", "plain text");

    const auto one = vellumark("merge " + shellQuote(a.string()) + " -o " + shellQuote(out.string()));
    EXPECT_EQ(one.exitCode, 2) << one.output;
    const auto noOutput = vellumark("merge " + shellQuote(a.string()) + " " + shellQuote(a.string()));
    EXPECT_EQ(noOutput.exitCode, 2) << noOutput.output;

    const auto ok = vellumark("merge " + shellQuote(a.string()) + " " + shellQuote(a.string()) + " -o " +
                              shellQuote(out.string()));
    ASSERT_EQ(ok.exitCode, 0) << ok.output;
    EXPECT_EQ(ok.output, "");  // no progress when stderr is no terminal
    EXPECT_EQ(runTool("qpdf --show-npages " + shellQuote(out.string())).output, "4\n");

    // Each bad second input must fail with status 1 and exactly one line: the tool name, the path,
    // and a message for that kind of failure.
    struct Case {
        fs::path bad;
        std::string message;
    } cases[] = {
        {locked, "pdf已加密,不能提取信息,请保存为图片格式!"},
        {dir / "text.pdf", "The file is damaged."},
        {dir / "folder.pdf", "is a folder, not a PDF file"},
        {dir / "fifo.pdf", "is not a regular file (a pipe, device or socket)"},
    };
    fs::create_directory(dir / "folder.pdf");
    // A named pipe is created as an input. Under POSIX, opening a FIFO for reading waits for a
    // writer, and the expected message shows the tool reports it by its file type.
    ASSERT_EQ(::mkfifo((dir / "fifo.pdf").c_str(), 0600), 0);
    for (const Case& c : cases) {
        const auto r = vellumark("merge " + shellQuote(a.string()) + " " + shellQuote(c.bad.string()) + " -o " +
                                 shellQuote((dir / "fail.pdf").string()));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.output, "vellumark: " + c.bad.string() + ": " + c.message + "\n");
    }
    // All the failed merges aimed at fail.pdf, so it must not exist afterwards.
    EXPECT_FALSE(fs::exists(dir / "fail.pdf"));
}

namespace {
// The file-operation seam: after the first read of `file`, the file is replaced on disk by
// another document or deleted, as another program might do while a command runs.
struct ChangedAfterRead : vmutil::FileSystemOps {
    // Keep leaves the file alone. Replace overwrites it with another corpus document, and Delete
    // removes it. Either change happens right after the first read of the watched path.
    enum Change { Keep, Replace, Delete };
    std::string file;
    Change change = Keep;
    int reads = 0;
    // The base read runs first, so the bytes handed back are always the ones read before the file
    // changed.
    vmutil::ReadInputResult readInputFile(const std::string& path, std::string& bytes) override {
        const vmutil::ReadInputResult r = FileSystemOps::readInputFile(path, bytes);
        // The || short-circuits, so reads counts only reads of the watched path. On the second or
        // a later read, the file is returned as it is, without a further change.
        if (fs::path(path) != fs::path(file) || ++reads > 1) return r;
        if (change == Replace) fs::copy_file(corpusFile("pdfjs-vertical.pdf"), file, fs::copy_options::overwrite_existing);
        if (change == Delete) fs::remove(file);
        return r;
    }
};
} // namespace

// Each verb reads its input once and builds everything from those bytes: the file replaced by
// another document or deleted right after that read gives the same output, byte for byte, as
// a run on an unchanged file.
TEST(CliVerbs, EachVerbWorksOnTheBytesItReadOnce) {
    // Every verb runs three times in process: with the file kept, replaced and deleted. Each run
    // has the seam installed and a fixed clock. It must read the input exactly once, exit 0, and
    // produce the same output as the Keep run.
    app();
    const fs::path dir = makeTempDir("once");
    const fs::path in = dir / "in.pdf";
    const std::string original = readFile(fs::path(VM_EXAMPLES_DIR) / "sample.pdf");
    const pdfedit::LocalTime when{2026, 12, 14, 10, 0, 0, 60};
    struct Case {
        std::string verb;
        std::vector<std::string> options;
        std::string extension;
    };
    const Case cases[] = {
        {"stamp", {"--all-pages", "--text", "V"}, ".pdf"},
        {"page", {"--page", "2", "--text", "V"}, ".pdf"},
        {"bmp", {"--page", "2", "--text", "V"}, ".bmp"},
        {"resave", {}, ".pdf"},
        {"info", {"--renderer", "--json"}, ""},
    };
    for (const Case& c : cases) {
        std::string reference;
        for (auto change : {ChangedAfterRead::Keep, ChangedAfterRead::Replace, ChangedAfterRead::Delete}) {
            SCOPED_TRACE(c.verb + " change " + std::to_string(int(change)));
            // The input is written again each round because the previous round replaced or deleted
            // it.
            writeFile(in, original);
            const fs::path out = dir / (c.verb + std::to_string(int(change)) + c.extension);
            std::vector<std::string> args{c.verb, in.string()};
            // Only verbs that write a file get -o. info, which has an empty extension, is compared
            // by its printed JSON instead.
            if (!c.extension.empty()) args.insert(args.end(), {"-o", out.string()});
            args.insert(args.end(), c.options.begin(), c.options.end());
            ChangedAfterRead seam;
            seam.file = in.string();
            seam.change = change;
            std::ostringstream stdoutText, err;
            int status = 0;
            {
                // The seam and the clock are undone when this block ends, before the output is
                // read back from disk.
                vmutil::ScopedFileOps guard(&seam);
                pdfedit::engine_clock::ScopedFixedClock clock(when, 42);
                status = cli::RunCommand(cli::ParseArguments(args), stdoutText, err);
            }
            EXPECT_EQ(seam.reads, 1);
            EXPECT_EQ(status, 0) << err.str();
            if (status != 0) continue;
            const std::string result = c.extension.empty() ? stdoutText.str() : readFile(out);
            // Keep comes first in the change list, so reference is already set when the Replace
            // and Delete runs compare against it.
            if (change == ChangedAfterRead::Keep) reference = result;
            else EXPECT_TRUE(result == reference) << "the output differs from a run on the unchanged file";
        }
    }
}

// A text of several lines: typed on the command line with its escapes, stored by the window and
// by a preset as the first line under the old key (so "C:\new" never turns into two lines) and
// the whole text escaped beside it, and read back the same by --settings.
TEST(CliSettings, TextOfSeveralLinesFromOptionsWindowAndPresets) {
    app();
    const struct {
        const char* typed;
        QString text;
    } options[] = {{"A\\nB", QStringLiteral("A\nB")},
                   {"C:\\\\new", QStringLiteral("C:\\new")},
                   {"C:\\temp", QStringLiteral("C:\\temp")},
                   {"one\ntwo", QStringLiteral("one\ntwo")}};
    for (const auto& c : options) {
        const cli::Arguments a = cli::ParseArguments({"stamp", "in.pdf", "-o", "out.pdf", "--text", c.typed, "--text-align", "right"});
        const cli::ResolvedSettings r = cli::ResolveWatermarkSettings(a.watermark);
        EXPECT_EQ(r.settings.text.text, c.text) << c.typed;
        EXPECT_EQ(r.settings.text.align, watermark::TextAlign::Right);
    }
    // An alignment word outside the accepted set is a usage error, raised by ParseArguments
    // itself.
    EXPECT_THROW(cli::ParseArguments({"stamp", "in.pdf", "-o", "o.pdf", "--text-align", "middle"}), cli::UsageError);

    // The window stores only the first line, "C:\new", under the old key, with no escaping. Beside
    // it goes the whole text with each backslash doubled and the newline written as \n:
    // C:\\new\\n第二行.
    const QString text = QStringLiteral("C:\\new\n第二行");
    {
        TForm1 form;
        form.edt_word->setText(text);
        form.cb_text_align->setCurrentIndex(0);
        form.FormClose();
    }
    const std::string ini = vmutil::MainIniPath();
    {
        const vmutil::IniFile file(ini);
        EXPECT_EQ(file.readString("Form1", "edt_word", ""), "C:\\new");
        EXPECT_EQ(file.readString("vellumark", "text", ""), "C:\\\\new\\n第二行");
    }
    cli::WatermarkOptions o;
    o.settingsFile = ini;
    // Resolving from the file gives back the whole two-line text, not just the first line stored
    // under the old key. Index 0 of the alignment combo resolves to Left.
    EXPECT_EQ(cli::ResolveWatermarkSettings(o).settings.text.text, text);
    EXPECT_EQ(cli::ResolveWatermarkSettings(o).settings.text.align, watermark::TextAlign::Left);
    // A preset saved under the name "lines" can then be given as settingsFile in place of a path,
    // and it resolves to the same text and alignment.
    cli::SavePreset("lines", o);
    cli::WatermarkOptions fromPreset;
    fromPreset.settingsFile = "lines";
    EXPECT_EQ(cli::ResolveWatermarkSettings(fromPreset).settings.text.text, text);
    EXPECT_EQ(cli::ResolveWatermarkSettings(fromPreset).settings.text.align, watermark::TextAlign::Left);
    {
        // The window reads it back; one line again removes the escaped key.
        TForm1 form;
        form.Timer1Timer();
        EXPECT_EQ(form.edt_word->text(), text);
        // Storing one line again must drop the escaped key. If it stayed, resolving would still
        // return the old two-line text, as the last check shows.
        form.edt_word->setText(QStringLiteral("C:\\new"));
        form.FormClose();
    }
    EXPECT_FALSE(vmutil::IniFile(ini).valueExists("vellumark", "text"));
    EXPECT_EQ(cli::ResolveWatermarkSettings(o).settings.text.text, QStringLiteral("C:\\new"));
}

// "按页宽" travels like the other settings: the window's choice, a preset, and the options.
TEST(CliSettings, WidthsInPerCentOfThePageFromWindowPresetAndOptions) {
    app();
    // --text-width accepts a decimal value and is held as an optional, while 0 is rejected as a
    // usage error.
    EXPECT_EQ(*cli::ParseArguments({"stamp", "in.pdf", "-o", "o.pdf", "--text-width", "42.5"}).watermark.textWidth, 42.5);
    EXPECT_THROW(cli::ParseArguments({"stamp", "in.pdf", "-o", "o.pdf", "--text-width", "0"}), cli::UsageError);
    const struct {
        bool imageOn, textOn;
        double image, text;
    } cases[] = {{true, true, 10, 35}, {false, true, 0, 35}, {false, false, 0, 0}};
    for (const auto& c : cases) {
        {
            TForm1 form;
            form.chk_image_width->setChecked(c.imageOn);
            form.e_image_width->setValue(10);
            form.chk_word_width->setChecked(c.textOn);
            form.e_word_width->setValue(35);
            form.FormClose();
        }
        cli::WatermarkOptions o;
        o.settingsFile = vmutil::MainIniPath();
        const cli::ResolvedSettings r = cli::ResolveWatermarkSettings(o);
        EXPECT_EQ(r.settings.image.widthPercent, c.image);
        EXPECT_EQ(r.settings.text.widthPercent, c.text);
        cli::SavePreset("widths", o);
        cli::WatermarkOptions preset;
        preset.settingsFile = "widths";
        // The preset route goes through WithSettingsFileExtras before it is resolved, and it must
        // give the same widths as the window's own file.
        const cli::ResolvedSettings p = cli::ResolveWatermarkSettings(cli::WithSettingsFileExtras(preset));
        EXPECT_EQ(p.settings.image.widthPercent, c.image);
        EXPECT_EQ(p.settings.text.widthPercent, c.text);
        preset.textWidth = 60;   // the option wins
        EXPECT_EQ(cli::ResolveWatermarkSettings(cli::WithSettingsFileExtras(preset)).settings.text.widthPercent, 60);
    }
}

// A variable that is none is named once per file on standard error (not with -q); the file is
// written all the same, with the name as typed.
TEST(CliVerbs, UnknownVariableIsNamedAndLeftAsTyped) {
    // {page}, {pages} and {file} are known variables and {oops} is not. The run must still write
    // the file and exit 0.
    const fs::path in = sample();
    const fs::path out = in.parent_path() / "out.pdf";
    const std::string args = "stamp " + shellQuote(in.string()) + " -o " + shellQuote(out.string()) +
                             " --no-image --text '{page}/{pages} {oops}\\n{file}' --mode overlay";
    const ToolResult r = vellumark(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Only the name that is none: "{oops}" alone before "left as typed".
    EXPECT_NE(r.output.find(": unknown variable {oops} left as typed"), std::string::npos) << r.output;
    // With -q the run still succeeds, but nothing about unknown variables is printed.
    const ToolResult quiet = vellumark(args + " -q");
    EXPECT_EQ(quiet.exitCode, 0) << quiet.output;
    EXPECT_EQ(quiet.output.find("unknown variable"), std::string::npos) << quiet.output;
}
