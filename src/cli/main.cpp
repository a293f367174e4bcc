// vellumark: the command-line front end. It applies a watermark to PDF files from scripts and
// servers, with the same routines as the window, on Qt's offscreen platform (no display needed).
#include <QGuiApplication>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "CliArgs.h"
#include "CliCommands.h"
#include "FontAliases.h"
#include "PdfRenderer.h"

// Qt's own warnings (a missing XDG_RUNTIME_DIR, font fallbacks, ...) are not the tool's output:
// only critical messages reach stderr.
static void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << "vellumark: " << message.toStdString() << "\n";
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    cli::Arguments parsed;
    try {
        parsed = cli::ParseArguments(args);
    } catch (const cli::UsageError& e) {
        std::cerr << "vellumark: " << e.what() << "\n";
        return 2;
    }
    if (parsed.help) {
        std::cout << cli::UsageText(parsed.verb);
        return 0;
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
