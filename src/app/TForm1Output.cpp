// PDF outputs of the main window: save the watermarked PDF, save the current page as PDF, and
// the re-save tool. The handlers gather the window's values and call the output routines.
#include <QDir>
#include <QStringList>

#include <algorithm>
#include <QRadioButton>
#include <QSpinBox>

#include "FileOps.h"
#include "FreeFileName.h"
#include "Language.h"
#include "OutputFile.h"
#include "PageComposer.h"
#include "PageSelectDialog.h"
#include "PageSource.h"
#include "PdfDocument.h"
#include "PdfOutput.h"
#include "TForm1.h"
#include "UserDialogs.h"
#include "UtilPaths.h"

namespace {

void showNotice(QWidget* owner, const QString& text) {
    vmutil::Dialogs().messageBox(owner, {text, TForm1::tr("提示"), vmutil::MsgButtons::Ok,
                                         vmutil::MsgIcon::None, true});
}

vmutil::FileDialogRequest pdfFileRequest() {
    vmutil::FileDialogRequest request;
    request.filter = QStringLiteral("*.pdf (*.pdf *.PDF)");
    request.defaultExtension = QStringLiteral("pdf");
    return request;
}

// A save dialog for a PDF output: it starts in the open document's folder and proposes the
// document's base name + `suffix`, numbered when that file exists.
vmutil::FileDialogRequest pdfSaveRequest(const TForm1& form, const QString& suffix) {
    vmutil::FileDialogRequest request = pdfFileRequest();
    request.initialFolder = form.documentFolder();
    const std::string base = vmutil::FileBaseName(form.documentPath().toStdString());
    request.fileName = QString::fromStdString(
        vmutil::FreeFileName(request.initialFolder.toStdString(), base + suffix.toStdString()));
    return request;
}

// Writing a signed document makes its signatures invalid: the user decides.
bool confirmBreakingSignatures(TForm1* form, const std::vector<std::string>& fields) {
    QStringList names;
    for (const std::string& f : fields) names << QString::fromStdString(f);
    vmutil::MessageBoxRequest box;
    box.text = TForm1::tr("此pdf文件带有数字签名(%1),保存修改后签名将失效。\r\n是否继续?")
                   .arg(names.join(QStringLiteral("、")));
    box.caption = TForm1::tr("提示");
    box.buttons = vmutil::MsgButtons::OkCancel;
    box.icon = vmutil::MsgIcon::Warning;
    // Enter keeps the signatures: only a deliberate click on OK breaks them.
    box.defaultButton = vmutil::MsgResult::Cancel;
    return vmutil::Dialogs().messageBox(form, box) == vmutil::MsgResult::Ok;
}

// The re-save tool's confirmation: the completion line, the file, and what the engine repaired
// on the way (its own lines, at most kShownRepairs of them, then how many more there were).
constexpr int kShownRepairs = 10;

QString resaveReport(const QString& path, const std::vector<std::string>& repairs) {
    QStringList lines{vmutil::TranslateMessage(QString::fromUtf8(output::kResavedText)), QDir::toNativeSeparators(path)};
    if (repairs.empty()) {
        lines << TForm1::tr("文件完好,无需修复。");
    } else {
        lines << TForm1::tr("已修复以下问题:");
        const int shown = std::min<int>(kShownRepairs, static_cast<int>(repairs.size()));
        for (int k = 0; k < shown; ++k) lines << QString::fromStdString(repairs[static_cast<size_t>(k)]);
        if (static_cast<int>(repairs.size()) > shown)
            lines << TForm1::tr("……另有%1项修复未列出。").arg(static_cast<int>(repairs.size()) - shown);
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

// Runs one PDF output: a refused target is a notice (nothing written), any other failure goes to
// the error box, a signed document the user keeps ends the command quietly, a cancelled one
// says so on the status line; the completion notice follows only a complete success. The
// status line is emptied afterwards, or, with `keepStatus`, shows again what it showed before
// (the zoom text).
static bool runPdfOutput(TForm1* form, const std::function<void()>& body, bool keepStatus = false) {
    const QString statusBefore = keepStatus ? form->statusText() : QString();
    try {
        form->runLongCommand(body);
        form->setStatusText(statusBefore);
        return true;
    } catch (const output::SignedDocumentKept&) {
        form->setStatusText(statusBefore);
    } catch (const output::CommandCancelled&) {
        form->setStatusText(TForm1::cancelledText());
    } catch (const vmutil::OutputFileError& e) {
        form->setStatusText(statusBefore);
        if (e.refused()) showNotice(form, vmutil::TranslateMessage(QString::fromUtf8(e.what())));
        else vmutil::Dialogs().showError(form, vmutil::TranslateMessage(QString::fromUtf8(e.what())));
    } catch (...) {
        form->setStatusText(statusBefore);
        vmutil::ShowCurrentException(form);
    }
    return false;
}

// Burn-in: the fonts whose text stayed under the marks (clipped), on the status line after the
// command; nothing when there are none.
static void noteKeptText(TForm1* form, const QStringList& fonts) {
    if (!fonts.isEmpty())
        form->setStatusText(TForm1::tr("烧入:以下字体的字形无法度量,其文字留在水印下(已裁剪):%1").arg(fonts.join(QStringLiteral(", "))));
}

static output::StampOptions pdfStampOptions(TForm1* form, const QString& outputPath, QStringList& keptTextFonts) {
    output::StampOptions o;
    o.sourcePath = form->documentPath().toStdString();
    // The bytes the window read when it opened the document: the output is built from the pages
    // it shows, also when the file has changed or gone since.
    o.sourceBytes = PdfRenderer::DocumentSourceBytes(CurrentDocument);
    // An encrypted document opens with the password it was opened with, and the output keeps
    // its encryption (the same keys, passwords and permissions).
    o.password = PdfRenderer::DocumentPassword(CurrentDocument);
    o.outputPath = outputPath.toStdString();
    o.pageCount = form->stripPageCount();
    o.currentPage = form->currentPageIndex();
    o.ppi = form->ppi();
    const watermark::WatermarkSettings settings = GatherWatermarkSettings(*form);
    o.allPages = form->rb1->isChecked();
    o.imageOn = settings.image.enabled;
    o.textOn = settings.text.enabled;
    o.compose = output::RendererComposer(CurrentDocument, o.ppi, settings, form->e_patch_scale->value());
    o.mode = settings.mode;
    o.overlay = output::MakeOverlayComposer([settings](int) { return settings; }, form->e_patch_scale->value());
    o.burnInNote = [&keptTextFonts](const std::string& font) { keptTextFonts << QString::fromStdString(font); };
    o.progress = [form](int q, int n) {
        const QString text = vmutil::TranslateMessage(QString::fromUtf8(output::kProgressText));
        form->setStatusText(q == 0 ? text : text + QStringLiteral("%1/%2").arg(q).arg(n));
        return form->stepProgress(q);
    };
    // The window asked before its dialogs about the signatures it found at open time; the
    // engine asks again only about signatures that check did not see.
    o.signatureConsent = [form](const std::vector<std::string>& fields) {
        QStringList found;
        for (const std::string& f : fields) found << QString::fromStdString(f);
        return found == form->signedFields() || confirmBreakingSignatures(form, fields);
    };
    return o;
}

output::StampOptions TForm1::copyStampOptions(const QString& outputPath) {
    QStringList keptTextFonts;
    output::StampOptions o = pdfStampOptions(this, outputPath, keptTextFonts);
    o.burnInNote = {};
    o.progress = {};
    o.signatureConsent = {};
    for (int page = 1; page <= o.pageCount; ++page) o.keptPages.push_back(page);
    return o;
}

bool TForm1::confirmSignedOutput() {
    if (signedFields_.isEmpty()) return true;
    std::vector<std::string> fields;
    for (const QString& f : signedFields_) fields.push_back(f.toStdString());
    return confirmBreakingSignatures(this, fields);
}

void TForm1::btn1Click() {
    if (stripPageCount() <= 0) return;
    if (!confirmSignedOutput()) return;
    const QStringList kept = ChooseKeptPages(this, stripPageCount());
    KeptPages = kept;
    if (KeptPages.isEmpty()) return;
    const QString outputPath = vmutil::Dialogs().saveFile(this, pdfSaveRequest(*this, QStringLiteral("_watermarked.pdf")));
    if (outputPath.isEmpty()) return;
    QStringList keptTextFonts;
    output::StampOptions o = pdfStampOptions(this, outputPath, keptTextFonts);
    for (const QString& page : KeptPages) o.keptPages.push_back(page.toInt());
    if (runPdfOutput(this, [&] {
            ProgressScope progress(this, o.pageCount);
            output::SaveWatermarkedPdf(o);
        })) {
        noteKeptText(this, keptTextFonts);
        showNotice(this, vmutil::TranslateMessage(QString::fromUtf8(output::kSavedText)) + QStringLiteral("\r\n") + outputPath);
    }
}

void TForm1::N7Click() {
    if (stripPageCount() <= 0) return;
    if (!confirmSignedOutput()) return;
    const QString suffix = QStringLiteral("_page%1.pdf").arg(currentPageIndex() + 1);
    const QString outputPath = vmutil::Dialogs().saveFile(this, pdfSaveRequest(*this, suffix));
    if (outputPath.isEmpty()) return;
    QStringList keptTextFonts;
    output::StampOptions o = pdfStampOptions(this, outputPath, keptTextFonts);
    if (runPdfOutput(this, [&] { output::SaveCurrentPagePdf(o); }, true)) {
        noteKeptText(this, keptTextFonts);
        showNotice(this, vmutil::TranslateMessage(QString::fromUtf8(output::kSavedText)) + QStringLiteral("\r\n") + outputPath);
    }
}

void TForm1::N23Click() {
    vmutil::FileDialogRequest request = pdfFileRequest();
    request.initialFolder = lastOpenFolder();
    const QString path = vmutil::Dialogs().openFile(this, request);
    if (path.isEmpty()) return;
    noteOpenFolder(path);
    const auto consent = [this](const std::vector<std::string>& fields) { return confirmBreakingSignatures(this, fields); };
    // The file is read once. An encrypted one asks for its password first (again after a wrong
    // one) and is written back with the same encryption; Cancel leaves it alone.
    std::string bytes;
    std::string password;
    const bool read = vmutil::ReadInputFile(path.toStdString(), bytes) == vmutil::ReadInputResult::riOk;
    if (read) {
        vmutil::PasswordRequest request;
        request.fileName = QDir::toNativeSeparators(path);
        while (pdfedit::TPDFDocument().LoadFromData(bytes, password) == pdfedit::lrNeedsPassword) {
            QString typed;
            if (!vmutil::Dialogs().askPassword(this, request, typed)) return;
            password = typed.toStdString();
            request.retry = true;
        }
    }
    std::vector<std::string> repairs;
    const bool done = runPdfOutput(
        this,
        [&] {
            // A file that cannot be read is reported by the re-save itself.
            if (read) repairs = output::ResavePdfBytes(bytes, path.toStdString(), {}, consent, password);
            else repairs = output::ResavePdf(path.toStdString(), {}, consent);
        },
        true);
    std::fill(password.begin(), password.end(), '\0');
    if (done) showNotice(this, resaveReport(path, repairs));
}
