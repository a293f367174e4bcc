// vellumark: the command-line front end. It applies a watermark to PDF files from scripts and
// servers, with the same routines as the window, on Qt's offscreen platform (no display needed).
// Only the commands that render pages or draw text start a GUI application and load fonts;
// resave, info and merge read and write PDF files without any Qt application.
#include <QGuiApplication>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "Batch.h"
#include "CliArgs.h"
#include "CliCommands.h"
#include "TraceCommand.h"
#include "CliSettings.h"
#include "Clock.h"
#include "Completion.h"
#include "RecipientCopies.h"
#include "FontAliases.h"
#include "Language.h"
#include "PdfRenderer.h"

// Qt's own warnings (a missing XDG_RUNTIME_DIR, font fallbacks, ...) are not the tool's output:
// only critical messages reach stderr.
static void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << "vellumark: " << message.toStdString() << "\n";
}

// SOURCE_DATE_EPOCH (the reproducible-builds convention) fixes the dates written into documents
// and seeds the random source of /ID strings, image names and AES vectors with the same number,
// so the same command gives the same bytes.
static void fixClockFromEnvironment() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!epoch || !*epoch) return;
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    if (*end != '\0' || seconds < 0) return;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (!gmtime_r(&t, &utc)) return;
    pdfedit::engine_clock::fix(pdfedit::LocalTime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                                                  utc.tm_min, utc.tm_sec, 0},
                               static_cast<std::uint64_t>(seconds));
}

int main(int argc, char** argv) {
    // Messages of the routines it shares with the window follow the window's language rule.
    vmutil::SetUpLanguage();
    std::vector<std::string> args(argv + 1, argv + argc);
    cli::Arguments parsed;
    try {
        parsed = cli::ParseArguments(args);
        if (parsed.help) {
            std::cout << cli::UsageText(parsed.verb);
            return 0;
        }
        if (parsed.version) {
            std::cout << cli::VersionText() << "\n";
            return 0;
        }
        if (parsed.completion) {
            std::cout << cli::CompletionScript(*parsed.completion);
            return 0;
        }
        if (parsed.savePreset) {
            cli::SavePreset(*parsed.savePreset, parsed.watermark);
            if (parsed.operands.empty()) return 0;
        }
        // The merge reads and writes PDF files only: no renderer, no fonts, no GUI application.
        if (parsed.verb == "merge") return cli::RunMerge(parsed, std::cerr);
        if (parsed.verb == "trace") return cli::RunTrace(parsed, std::cout, std::cerr);
        // Copies for recipients under -j: processes of their own as well.
        if (cli::IsRecipientJobs(parsed)) return cli::RunRecipientJobs(parsed, std::cout, std::cerr);
        // Several files run in processes of their own; this process starts no Qt application.
        if (cli::IsBatch(parsed)) return cli::RunBatch(parsed, std::cout, std::cerr);
    } catch (const cli::UsageError& e) {
        std::cerr << "vellumark: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vellumark: " << e.what() << "\n";
        return 1;
    }

    fixClockFromEnvironment();
    if (!cli::NeedsRenderer(parsed)) {
        try {
            return cli::RunCommand(parsed, std::cout, std::cerr);
        } catch (const cli::UsageError& e) {
            std::cerr << "vellumark: " << e.what() << "\n";
            return 2;
        } catch (const std::exception& e) {
            std::cerr << "vellumark: " << e.what() << "\n";
            return 1;
        }
    }
    // Fonts and the renderer need a GUI application; the offscreen platform needs no display.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(quietQtMessages);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    watermark::InstallFontAliases();
    PdfRenderer::FPDF_InitLibrary();
    int status = 0;
    try {
        status = cli::RunCommand(parsed, std::cout, std::cerr);
    } catch (const cli::UsageError& e) {
        std::cerr << "vellumark: " << e.what() << "\n";
        status = 2;
    }
    PdfRenderer::FPDF_DestroyLibrary();
    return status;
}
