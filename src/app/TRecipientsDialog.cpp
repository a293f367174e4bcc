/*
 * Makes one watermarked PDF copy of the open document for each row of a recipient list. checkList
 * plans the copies whenever the list path, the name template or the folder changes: it reads the
 * list, hands it to cli::PlanRecipientCopies, lists the problems and notes, and shows the first
 * row in the main window's preview. run then walks the planned copies, sets each row's fields on
 * the main window, stamps the copy with a new trace code and appends a record to a log in the
 * output folder. run and reject share running_ and cancelRequested_, so Close acts as Cancel while
 * a run is going.
 */
#include "TRecipientsDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "CliArgs.h"
#include "CommandCancelled.h"
#include "FileOps.h"
#include "Language.h"
#include "MarkMode.h"
#include "PdfOutput.h"
#include "PageSource.h"
#include "PdfRenderer.h"
#include "RecipientLog.h"
#include "TraceCode.h"
#include "TraceMarks.h"
#include "TForm1.h"
#include "UserDialogs.h"
#include "UtilPaths.h"

namespace {

// Keeps the order; each std::string is taken as UTF-8.
QStringList toQt(const std::vector<std::string>& values) {
    QStringList out;
    for (const std::string& v : values) out << QString::fromStdString(v);
    return out;
}

// Any result but riOk becomes an exception with an empty message, so callers report the path or
// the row themselves instead of the message.
std::string readAll(const QString& path) {
    std::string bytes;
    if (vmutil::ReadInputFile(path.toStdString(), bytes) != vmutil::ReadInputResult::riOk)
        throw std::runtime_error("");
    return bytes;
}

} // namespace

// The output folder starts as the document's folder, and the name template starts as the command
// line's default.
TRecipientsDialog::TRecipientsDialog(TForm1* form) : QDialog(form), form_(form) {
    setObjectName(QStringLiteral("TRecipientsDialog"));
    setWindowTitle(tr("分发副本"));
    edt_list = new QLineEdit(this);
    edt_list->setObjectName(QStringLiteral("edt_list"));
    btn_list = new QToolButton(this);
    btn_list->setObjectName(QStringLiteral("btn_list"));
    btn_list->setText(QStringLiteral("…"));
    btn_list->setToolTip(tr("选择收件人列表"));
    edt_folder = new QLineEdit(this);
    edt_folder->setObjectName(QStringLiteral("edt_folder"));
    edt_folder->setText(form->documentFolder());
    btn_folder = new QToolButton(this);
    btn_folder->setObjectName(QStringLiteral("btn_folder"));
    btn_folder->setText(QStringLiteral("…"));
    btn_folder->setToolTip(tr("选择输出文件夹"));
    edt_name = new QLineEdit(QString::fromUtf8(cli::kDefaultOutputNameTemplate), this);
    edt_name->setObjectName(QStringLiteral("edt_name"));
    edt_name->setToolTip(tr("{file}:源文件名,{row}:行号,列名:该行的值"));
    lst_problems = new QListWidget(this);
    lst_problems->setObjectName(QStringLiteral("lst_problems"));
    pb_copies = new QProgressBar(this);
    pb_copies->setObjectName(QStringLiteral("pb_copies"));
    // A range of 0 to 1 shows an empty bar until run sets the real count.
    pb_copies->setRange(0, 1);
    pb_copies->setValue(0);
    lbl_status = new QLabel(this);
    lbl_status->setObjectName(QStringLiteral("lbl_status"));
    lbl_status->setWordWrap(true);
    btn_run = new QPushButton(tr("开始"), this);
    btn_run->setObjectName(QStringLiteral("btn_run"));
    // Start stays off until checkList finds a plan without problems and a folder is given.
    btn_run->setEnabled(false);
    btn_cancel = new QPushButton(tr("关闭"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));

    auto* listRow = new QHBoxLayout;
    listRow->addWidget(edt_list);
    listRow->addWidget(btn_list);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edt_folder);
    folderRow->addWidget(btn_folder);
    auto* form1 = new QFormLayout;
    form1->addRow(tr("收件人列表:"), listRow);
    form1->addRow(tr("输出文件夹:"), folderRow);
    form1->addRow(tr("文件名:"), edt_name);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_run);
    buttons->addWidget(btn_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form1);
    layout->addWidget(lst_problems);
    layout->addWidget(pb_copies);
    layout->addWidget(lbl_status);
    layout->addLayout(buttons);
    resize(560, 380);

    connect(btn_list, &QToolButton::clicked, this, [this] {
        vmutil::FileDialogRequest request;
        request.title = tr("选择收件人列表");
        request.filter = tr("收件人列表") + QStringLiteral(" (*.csv *.CSV *.tsv *.TSV *.tab);;*.*");
        request.initialFolder = form_->lastOpenFolder();
        const QString path = vmutil::Dialogs().openFile(this, request);
        if (!path.isEmpty()) edt_list->setText(path);
    });
    connect(btn_folder, &QToolButton::clicked, this, [this] {
        const QString folder = vmutil::Dialogs().chooseFolder(this, tr("选择输出文件夹"), edt_folder->text());
        if (!folder.isEmpty()) edt_folder->setText(folder);
    });
    // Every edit of the three fields plans again, so plan_ always matches what the fields show.
    connect(edt_list, &QLineEdit::textChanged, this, &TRecipientsDialog::checkList);
    connect(edt_name, &QLineEdit::textChanged, this, &TRecipientsDialog::checkList);
    connect(edt_folder, &QLineEdit::textChanged, this, &TRecipientsDialog::checkList);
    connect(btn_run, &QPushButton::clicked, this, &TRecipientsDialog::run);
    // Close goes through reject, which only asks for a cancel while a run is going.
    connect(btn_cancel, &QPushButton::clicked, this, &TRecipientsDialog::reject);
}

TRecipientsDialog::~TRecipientsDialog() {
    // The main window's preview shows the text as typed again.
    form_->setRecipientFields({}, {});
}

void TRecipientsDialog::checkList() {
    // A new plan must not replace plan_ while run is walking it.
    if (running_) return;
    // Each check starts from nothing, so a list that fails leaves Start off and the preview back
    // on the text as typed.
    plan_.reset();
    lst_problems->clear();
    lbl_status->clear();
    btn_run->setEnabled(false);
    form_->setRecipientFields({}, {});
    const QString list = edt_list->text();
    if (list.isEmpty()) return;
    std::string bytes;
    try {
        bytes = readAll(list);
    } catch (const std::exception&) {
        lst_problems->addItem(tr("收件人列表无法读取:%1").arg(list));
        return;
    }
    cli::RecipientPlan plan;
    try {
        // The log's file name is passed to the planner as reserved, because run writes the log
        // into the same folder as the copies.
        const std::vector<std::string> reserved{cli::kDefaultRecipientLogName};
        plan = cli::PlanRecipientCopies(bytes, list.toStdString(), edt_name->text().toStdString(),
                                        QFileInfo(form_->documentPath()).completeBaseName().toStdString(), reserved);
    } catch (const cli::UsageError& e) {
        lst_problems->addItem(QString::fromStdString(e.what()));
        return;
    }
    for (const std::string& p : plan.problems) lst_problems->addItem(QString::fromStdString(p));
    for (const std::string& n : plan.notes) lst_problems->addItem(QString::fromStdString(n));
    // Notes are shown but do not block Start; any problem does.
    if (!plan.problems.empty()) {
        lbl_status->setText(tr("列表有%1处问题,请改正后再开始。").arg(plan.problems.size()));
        return;
    }
    // The first row's mark in the main window's preview.
    form_->setRecipientFields(toQt(plan.columns), toQt(plan.copies.front().row.fields));
    lbl_status->setText(tr("%1份副本").arg(plan.copies.size()));
    // With an empty folder the plan is kept, but Start stays off until a folder is given, which
    // plans again.
    btn_run->setEnabled(!edt_folder->text().isEmpty());
    plan_ = std::move(plan);
}

void TRecipientsDialog::run() {
    if (!plan_ || running_) return;
    const QString folder = edt_folder->text();
    // Creates the folder together with any missing parent folders.
    QDir().mkpath(folder);
    const QStringList columns = toQt(plan_->columns);
    const std::string logPath = QDir(folder).filePath(QString::fromUtf8(cli::kDefaultRecipientLogName)).toStdString();
    running_ = true;
    cancelRequested_ = false;
    written_ = 0;
    int failed = 0;
    bool cancelled = false;
    btn_run->setEnabled(false);
    btn_cancel->setText(tr("取消"));
    // The inputs are locked while copies are written; only the Cancel button stays usable.
    for (QWidget* w : std::initializer_list<QWidget*>{edt_list, btn_list, edt_folder, btn_folder, edt_name}) w->setEnabled(false);
    lst_problems->clear();
    const int count = static_cast<int>(plan_->copies.size());
    pb_copies->setRange(0, count);
    pb_copies->setValue(0);
    try {
        cli::RecipientLog log(logPath);
        const PdfRenderer::SourceBytes source = PdfRenderer::DocumentSourceBytes(CurrentDocument);
        // The source hash is worked out once and written into every record. With no source bytes,
        // the hash of an empty string is used.
        const std::string sourceSha = cli::Sha256Hex(source ? *source : std::string());
        const QString mode = QString::fromUtf8(watermark::MarkModeName(watermark::MarkModeFromIndex(form_->cb_mark_mode->currentIndex())));
        // A cancel is checked before each copy, and also inside a copy through the progress
        // callback below.
        for (int k = 0; k < count && !cancelRequested_; ++k) {
            const cli::PlannedCopy& copy = plan_->copies[static_cast<size_t>(k)];
            const QString path = QDir(folder).filePath(QString::fromStdString(copy.outputName));
            lbl_status->setText(tr("正在写第%1份,共%2份:%3").arg(k + 1).arg(count).arg(QString::fromStdString(copy.outputName)));
            // The row's fields are set before copyStampOptions is read for this copy; false skips
            // the preview refresh for each copy.
            form_->setRecipientFields(columns, toQt(copy.row.fields), false);
            output::StampOptions o = form_->copyStampOptions(path);
            // Handles events so a click on Cancel gets through, and returns false once a cancel is
            // asked for.
            o.progress = [this](int, int) {
                QCoreApplication::processEvents();
                return !cancelRequested_;
            };
            // Each copy carries a code of its own in its marks' pictures, for vellumark trace.
            const std::uint64_t code = imaging::NewTraceCode();
            const auto marking = std::make_shared<cli::TraceMarking>();
            cli::MarkPicturesWithTraceCode(o, code, marking);
            try {
                output::SaveWatermarkedPdf(o);
                // When no mark picture carried the code, the written file is removed, and anything
                // RequireTraceCarried raises counts as a failure of this row.
                if (marking->carriers == 0) {
                    QFile::remove(path);
                    cli::RequireTraceCarried(*marking);
                }
            } catch (const output::CommandCancelled&) {
                cancelled = true;
                break;
            } catch (const std::exception& e) {
                ++failed;
                lst_problems->addItem(tr("第%1行:%2").arg(copy.row.number).arg(vmutil::TranslateMessage(QString::fromUtf8(e.what()))));
                continue;
            }
            // Only copies that were written get a record; the fields pair each column name with
            // the row's value at the same index.
            cli::CopyRecord record;
            record.row = copy.row.number;
            for (size_t c = 0; c < plan_->columns.size(); ++c) record.fields.emplace_back(plan_->columns[c], copy.row.fields[c]);
            record.source = form_->documentPath().toStdString();
            record.sourceSha256 = sourceSha;
            record.output = path.toStdString();
            // The written file is read back to hash it; if that read fails, the exception goes to
            // the outer catch and ends the whole run.
            record.outputSha256 = cli::Sha256Hex(readAll(path));
            record.mode = mode.toStdString();
            record.time = cli::LocalTimeStamp();
            record.code = imaging::TraceCodeHex(code);
            log.Append(record);
            ++written_;
            // The bar moves only for copies that were written, so after failures it stays behind
            // the copy index.
            pb_copies->setValue(k + 1);
        }
        // A cancel that came in during the last copy's events still counts as cancelled.
        cancelled = cancelled || cancelRequested_;
    } catch (const std::exception& e) {
        lst_problems->addItem(vmutil::TranslateMessage(QString::fromUtf8(e.what())));
        ++failed;
    }
    running_ = false;
    for (QWidget* w : std::initializer_list<QWidget*>{edt_list, btn_list, edt_folder, btn_folder, edt_name}) w->setEnabled(true);
    btn_cancel->setText(tr("关闭"));
    btn_run->setEnabled(true);
    // Once the run is over, the preview goes back to the first row, as after checkList.
    form_->setRecipientFields(columns, toQt(plan_->copies.front().row.fields));
    // For example, with 5 copies and a cancel after 2 were written, the status reports 2 written
    // and 3 not; failed rows are part of those not written.
    if (cancelled)
        lbl_status->setText(tr("已取消:已写出%1份副本,其余%2份未写出。").arg(written_).arg(count - written_));
    else if (failed)
        lbl_status->setText(tr("已写出%1份副本,%2份失败。").arg(written_).arg(failed));
    else
        lbl_status->setText(tr("已写出%1份副本。").arg(written_));
}

void TRecipientsDialog::reject() {
    // While running, the dialog stays open; run's loop and the progress callback check the flag.
    if (running_) {
        cancelRequested_ = true;
        return;
    }
    QDialog::reject();
}
