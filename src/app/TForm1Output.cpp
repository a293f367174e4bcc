// PDF outputs of the main window: save the watermarked PDF, save the current page as PDF, and
// the re-save tool. The handlers gather the window's values and call the output routines.
#include <QRadioButton>

#include "OutputFile.h"
#include "PageComposer.h"
#include "PageSelectDialog.h"
#include "PageSource.h"
#include "PdfOutput.h"
#include "TForm1.h"
#include "UserDialogs.h"

namespace {

void showNotice(QWidget* owner, const QString& text) {
    vmutil::Dialogs().messageBox(owner, {text, QStringLiteral("提示"), vmutil::MsgButtons::Ok,
                                         vmutil::MsgIcon::None, true});
}

vmutil::FileDialogRequest pdfFileRequest() {
    vmutil::FileDialogRequest request;
    request.filter = QStringLiteral("*.pdf (*.pdf *.PDF)");
    request.defaultExtension = QStringLiteral("pdf");
    return request;
}

} // namespace

// Runs one PDF output: a refused target is a notice (nothing written), any other failure goes to
// the error box; the completion notice follows only a complete success.
static bool runPdfOutput(TForm1* form, const std::function<void()>& body) {
    try {
        form->runLongCommand(body);
        form->setStatusText(QString());
        return true;
    } catch (const vmutil::OutputFileError& e) {
        form->setStatusText(QString());
        if (e.refused()) showNotice(form, QString::fromUtf8(e.what()));
        else vmutil::Dialogs().showError(form, QString::fromUtf8(e.what()));
    } catch (...) {
        form->setStatusText(QString());
        vmutil::ShowCurrentException(form);
    }
    return false;
}

static output::StampOptions pdfStampOptions(TForm1* form, const QString& outputPath) {
    output::StampOptions o;
    o.sourcePath = form->documentPath().toStdString();
    o.outputPath = outputPath.toStdString();
    o.pageCount = form->stripPageCount();
    o.currentPage = form->currentPageIndex();
    o.ppi = form->ppi();
    const watermark::WatermarkSettings settings = GatherWatermarkSettings(*form);
    o.allPages = form->rb1->isChecked();
    o.imageOn = settings.image.enabled;
    o.textOn = settings.text.enabled;
    o.compose = output::RendererComposer(CurrentDocument, o.ppi, settings);
    o.progress = [form](int q, int n) {
        form->setStatusText(q == 0 ? QString::fromUtf8(output::kProgressText)
                             : QString::fromUtf8(output::kProgressText) + QStringLiteral("%1/%2").arg(q).arg(n));
    };
    return o;
}

void TForm1::btn1Click() {
    if (stripPageCount() <= 0) return;
    const QStringList kept = ChooseKeptPages(this, stripPageCount());
    KeptPages = kept;
    if (KeptPages.isEmpty()) return;
    const QString outputPath = vmutil::Dialogs().saveFile(this, pdfFileRequest());
    if (outputPath.isEmpty()) return;
    output::StampOptions o = pdfStampOptions(this, outputPath);
    for (const QString& page : KeptPages) o.keptPages.push_back(page.toInt());
    if (runPdfOutput(this, [&] { output::SaveWatermarkedPdf(o); }))
        showNotice(this, QString::fromUtf8(output::kSavedText) + QStringLiteral("\r\n") + outputPath);
}

void TForm1::N7Click() {
    if (stripPageCount() <= 0) return;
    const QString outputPath = vmutil::Dialogs().saveFile(this, pdfFileRequest());
    if (outputPath.isEmpty()) return;
    output::StampOptions o = pdfStampOptions(this, outputPath);
    if (runPdfOutput(this, [&] { output::SaveCurrentPagePdf(o); }))
        showNotice(this, QString::fromUtf8(output::kSavedText) + QStringLiteral("\r\n") + outputPath);
}

void TForm1::N23Click() {
    const QString path = vmutil::Dialogs().openFile(this, pdfFileRequest());
    if (path.isEmpty()) return;
    if (runPdfOutput(this, [&] { output::ResavePdf(path.toStdString()); }))
        showNotice(this, QString::fromUtf8(output::kResavedText));
}
