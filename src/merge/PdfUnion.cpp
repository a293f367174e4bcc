#include "PdfUnion.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "FormState.h"
#include "FreeFileName.h"
#include "Language.h"
#include "MergePdf.h"
#include "UserDialogs.h"
#include "UtilPaths.h"

namespace {

const char* const kNoSelectionText = QT_TRANSLATE_NOOP("TForm3", "请选择图片");

QToolButton* makeButton(QWidget* parent, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    return b;
}

QToolButton* makeGlyphButton(QWidget* parent, const char* name, QStyle::StandardPixmap glyph, const QString& hint) {
    QToolButton* b = makeButton(parent, name);
    b->setIcon(parent->style()->standardIcon(glyph));
    b->setToolTip(hint);
    b->setFixedSize(25, 24);
    return b;
}

QFrame* makePanel(QWidget* parent, const char* name) {
    auto* p = new QFrame(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return p;
}

vmutil::FileDialogRequest pdfRequest() {
    vmutil::FileDialogRequest r;
    r.filter = QString::fromLatin1(vmutil::kPdfFilter);
    r.defaultExtension = QStringLiteral("pdf");
    return r;
}

void letEventsRun() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// Each input is an equal share of the merge's progress bar, filled page by page.
constexpr int kShare = 100;

QString signedFieldList(const std::vector<std::string>& fields) {
    QStringList names;
    for (const std::string& f : fields) names << QString::fromStdString(f);
    return names.join(QStringLiteral("、"));
}

// The signed inputs, as the question before merging names them: "PATH(FIELD、FIELD)".
QStringList signedLines(const std::vector<merge::SignedInput>& signedInputs) {
    QStringList lines;
    for (const merge::SignedInput& s : signedInputs)
        lines << QString::fromStdString(s.path) + QStringLiteral("(") + signedFieldList(s.fields) + QStringLiteral(")");
    return lines;
}

} // namespace

TForm3::TForm3(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(tr("pdf文件合并"));
    setModal(true);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(13);
    setFont(f);
    move(341, 230);
    resize(527, 326);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* left = new QVBoxLayout(Panel2);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);

    Panel3 = makePanel(Panel2, "Panel3");
    Panel3->setFixedHeight(41);
    auto* tools = new QHBoxLayout(Panel3);
    tools->setContentsMargins(4, 2, 4, 2);
    btn3 = makeGlyphButton(Panel3, "btn3", QStyle::SP_FileDialogNewFolder, tr("添加图片"));
    btn4 = makeGlyphButton(Panel3, "btn4", QStyle::SP_DialogDiscardButton, tr("移除图片"));
    btn5 = makeGlyphButton(Panel3, "btn5", QStyle::SP_ArrowUp, tr("向上移动"));
    btn6 = makeGlyphButton(Panel3, "btn6", QStyle::SP_ArrowDown, tr("向下移动"));
    SpeedButton6 = makeButton(Panel3, "SpeedButton6");
    SpeedButton6->setText(tr("清空列表"));
    SpeedButton6->setFixedSize(73, 22);
    for (QToolButton* b : {btn3, btn4, btn5, btn6, SpeedButton6}) tools->addWidget(b);
    tools->addStretch(1);
    left->addWidget(Panel3);

    BitmapListBox = new QListWidget(Panel2);
    BitmapListBox->setObjectName(QStringLiteral("BitmapListBox"));
    BitmapListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    BitmapListBox->setUniformItemSizes(true);
    left->addWidget(BitmapListBox, 1);

    // The status panel: the text, and while a merge runs its progress bar and Cancel button.
    statusRow_ = new QWidget(Panel2);
    auto* status = new QHBoxLayout(statusRow_);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(2);
    Panel4 = new QLabel(statusRow_);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel4->setFixedHeight(23);
    ProgressBar1 = new QProgressBar(statusRow_);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedSize(120, 23);
    ProgressBar1->hide();
    btn_cancel = new QPushButton(tr("取消"), statusRow_);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    btn_cancel->setFixedHeight(23);
    btn_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    btn_cancel->hide();
    status->addWidget(Panel4, 1);
    status->addWidget(ProgressBar1);
    status->addWidget(btn_cancel);
    left->addWidget(statusRow_);
    layout->addWidget(Panel2, 1);

    Panel1 = makePanel(this, "Panel1");
    Panel1->setFixedWidth(127);
    auto* right = new QVBoxLayout(Panel1);
    SpeedButton1 = makeButton(Panel1, "SpeedButton1");
    SpeedButton1->setText(tr("合并"));
    SpeedButton2 = makeButton(Panel1, "SpeedButton2");
    SpeedButton2->setText(tr("退出"));
    for (QToolButton* b : {SpeedButton1, SpeedButton2}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(32);
        right->addWidget(b);
    }
    right->addStretch(1);
    layout->addWidget(Panel1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(1);

    connect(btn3, &QToolButton::clicked, this, &TForm3::btn3Click);
    connect(btn4, &QToolButton::clicked, this, &TForm3::btn4Click);
    connect(btn5, &QToolButton::clicked, this, &TForm3::btn5Click);
    connect(btn6, &QToolButton::clicked, this, &TForm3::btn6Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TForm3::SpeedButton6Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm3::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm3::SpeedButton2Click);
    connect(btn_cancel, &QPushButton::clicked, this, [this] { cancelRequested_ = true; });
    connect(Timer1, &QTimer::timeout, this, &TForm3::Timer1Timer);
}

QStringList TForm3::files() const {
    QStringList out;
    for (int i = 0; i < BitmapListBox->count(); ++i) out << BitmapListBox->item(i)->data(kPathRole).toString();
    return out;
}

void TForm3::addInput(const QString& path) {
    const merge::InputDescription d = merge::DescribeInput(path.toStdString());
    QString mark;
    QString tip;
    QStyle::StandardPixmap icon = QStyle::SP_FileIcon;
    switch (d.state) {
    case merge::InputState::Ready:
        mark = tr("页数:%1").arg(d.pages);
        break;
    case merge::InputState::Signed:
        mark = tr("页数:%1,带数字签名").arg(d.pages);
        tip = tr("带有数字签名(%1),合并后的文件不带签名").arg(signedFieldList(d.signedFields));
        icon = QStyle::SP_MessageBoxInformation;
        break;
    case merge::InputState::Encrypted:
        mark = tr("已加密,不能合并");
        tip = vmutil::TranslateMessage(QString::fromStdString(d.reason));
        icon = QStyle::SP_MessageBoxWarning;
        break;
    case merge::InputState::Unreadable:
        mark = tr("无法读取,不能合并");
        tip = vmutil::TranslateMessage(QString::fromStdString(d.reason));
        icon = QStyle::SP_MessageBoxWarning;
        break;
    }
    auto* item = new QListWidgetItem(style()->standardIcon(icon), path + QStringLiteral("  [") + mark + QStringLiteral("]"));
    item->setData(kPathRole, path);
    item->setData(kStateRole, static_cast<int>(d.state));
    QStringList fields;
    for (const std::string& f : d.signedFields) fields << QString::fromStdString(f);
    item->setData(kSignedFieldsRole, fields);
    item->setToolTip(tip);
    BitmapListBox->addItem(item);
}

void TForm3::notice(const QString& text) {
    vmutil::Dialogs().messageBox(this, {text, tr("提示"), vmutil::MsgButtons::Ok, vmutil::MsgIcon::None, true});
}

void TForm3::setStatus(const QString& text) {
    Panel4->setText(text);
    emit statusTextChanged(text);
}

void TForm3::btn3Click() {
    vmutil::FileDialogRequest r = pdfRequest();
    r.multiSelect = true;
    const QStringList chosen = vmutil::Dialogs().openFiles(this, r);
    if (chosen.isEmpty()) return;
    // Each file is read now, so its page count or its problem shows at once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    for (const QString& path : chosen) addInput(path);
}

void TForm3::btn4Click() {
    const QList<QListWidgetItem*> selected = BitmapListBox->selectedItems();
    if (selected.isEmpty()) {
        notice(tr(kNoSelectionText));
        return;
    }
    for (QListWidgetItem* item : selected) delete item;
}

void TForm3::moveSelected(int direction) {
    if (BitmapListBox->selectedItems().isEmpty()) {
        notice(tr(kNoSelectionText));
        return;
    }
    // Walking from the edge the block moves toward, an item moves only past an unselected
    // neighbour: the selected items keep their order, and one already at the edge holds the
    // items behind it in place.
    const int n = BitmapListBox->count();
    for (int step = 0; step < n; ++step) {
        const int i = direction < 0 ? step : n - 1 - step;
        const int j = i + direction;
        if (j < 0 || j >= n) continue;
        QListWidgetItem* item = BitmapListBox->item(i);
        if (!item->isSelected() || BitmapListBox->item(j)->isSelected()) continue;
        BitmapListBox->takeItem(i);
        BitmapListBox->insertItem(j, item);
        item->setSelected(true);
    }
}

void TForm3::btn5Click() { moveSelected(-1); }
void TForm3::btn6Click() { moveSelected(+1); }

void TForm3::SpeedButton6Click() { BitmapListBox->clear(); }

void TForm3::SpeedButton2Click() { close(); }

void TForm3::runLongCommand(const std::function<void()>& command) {
    ++longCommandDepth_;
    struct Leave {
        TForm3* w;
        ~Leave() {
            if (--w->longCommandDepth_ == 0 && w->closePending_) {
                w->closePending_ = false;
                // Carried out once the command has fully returned to the event loop.
                const int result = w->pendingResult_;
                QMetaObject::invokeMethod(w, [w = w, result] { w->done(result); }, Qt::QueuedConnection);
            }
        }
    } leave{this};
    command();
}

void TForm3::showProgress(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{Panel1, Panel3, BitmapListBox}) w->setEnabled(!on);
    ProgressBar1->setVisible(on);
    btn_cancel->setVisible(on);
    if (on) {
        ProgressBar1->setValue(0);
        btn_cancel->setFocus();
    }
}

bool TForm3::confirmSignedInputs(const QStringList& lines) {
    vmutil::MessageBoxRequest box;
    box.text = tr("以下pdf文件带有数字签名,合并后的文件不带签名,签名将失效:") + QStringLiteral("\r\n") +
               lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + tr("是否继续?");
    box.caption = tr("提示");
    box.buttons = vmutil::MsgButtons::OkCancel;
    box.icon = vmutil::MsgIcon::Warning;
    return vmutil::Dialogs().messageBox(this, box) == vmutil::MsgResult::Ok;
}

bool TForm3::refuseMarkedInput() {
    for (int i = 0; i < BitmapListBox->count(); ++i) {
        const QListWidgetItem* item = BitmapListBox->item(i);
        const auto state = static_cast<merge::InputState>(item->data(kStateRole).toInt());
        if (state != merge::InputState::Encrypted && state != merge::InputState::Unreadable) continue;
        BitmapListBox->setCurrentItem(BitmapListBox->item(i), QItemSelectionModel::ClearAndSelect);
        notice(item->toolTip() + QStringLiteral("\r\n") + item->data(kPathRole).toString());
        return true;
    }
    return false;
}

QString TForm3::askOutputPath() {
    vmutil::FileDialogRequest r = pdfRequest();
    const std::string first = files().front().toStdString();
    r.initialFolder = QFileInfo(QString::fromStdString(first)).absolutePath();
    r.fileName = QString::fromStdString(
        vmutil::FreeFileName(r.initialFolder.toStdString(), vmutil::FileBaseName(first, false) + "_merged.pdf"));
    return vmutil::Dialogs().saveFile(this, r);
}

void TForm3::offerToOpen(const QString& outputPath) {
    vmutil::MessageBoxRequest box;
    box.text = tr("合并完毕!") + QStringLiteral("\r\n") + outputPath + QStringLiteral("\r\n") +
               tr("是否用pdf阅读器打开合并后的文件?");
    box.caption = tr("提示");
    box.buttons = vmutil::MsgButtons::YesNo;
    box.topMost = true;
    if (vmutil::Dialogs().messageBox(this, box) != vmutil::MsgResult::Yes) return;
    if (!vmutil::Dialogs().openInViewer(this, outputPath))
        notice(tr("没有找到打开pdf文件的程序!") + QStringLiteral("\r\n") + outputPath);
}

void TForm3::SpeedButton1Click() {
    const QStringList list = files();
    if (list.size() < 2) return;
    // What the list already knows is said before the output is named: a file the merge would
    // refuse, then the signatures the merged file will not keep.
    if (refuseMarkedInput()) return;
    std::vector<std::string> inputs;
    for (const QString& p : list) inputs.push_back(p.toStdString());
    std::vector<merge::SignedInput> knownSigned;
    for (int i = 0; i < BitmapListBox->count(); ++i) {
        merge::SignedInput s{inputs[static_cast<size_t>(i)], {}};
        for (const QString& f : BitmapListBox->item(i)->data(kSignedFieldsRole).toStringList())
            s.fields.push_back(f.toStdString());
        if (!s.fields.empty()) knownSigned.push_back(std::move(s));
    }
    const QStringList agreed = signedLines(knownSigned);
    if (!knownSigned.empty() && !confirmSignedInputs(agreed)) return;
    const QString outputPath = askOutputPath();
    if (outputPath.isEmpty()) return;

    const QString statusBefore = Panel4->text();
    // Signatures agreed to above are not asked about again; any the merge finds besides (a
    // file changed since) are.
    const merge::MergeSignatureConsent consent = [this, agreed](const std::vector<merge::SignedInput>& signedInputs) {
        const QStringList lines = signedLines(signedInputs);
        for (const QString& line : lines)
            if (!agreed.contains(line)) return confirmSignedInputs(lines);
        return true;
    };
    try {
        runLongCommand([&] {
            cancelRequested_ = false;
            ProgressBar1->setRange(0, kShare * static_cast<int>(inputs.size()));
            showProgress(true);
            struct EndProgress {
                TForm3* f;
                ~EndProgress() { f->showProgress(false); }
            } endProgress{this};
            setStatus(tr("开始合并"));
            letEventsRun();
            merge::MergePdfFiles(inputs, outputPath.toStdString(), [this](const merge::MergeStep& s) {
                QString text = tr("正在合并%1.pdf,请稍等......")
                                   .arg(QString::fromStdString(vmutil::FileBaseName(s.path, false)));
                if (s.page > 0) text += QStringLiteral("%1/%2").arg(s.page).arg(s.pages);
                setStatus(text);
                ProgressBar1->setValue((s.file - 1) * kShare + (s.pages > 0 ? s.page * kShare / s.pages : 0));
                // User input runs too: only Cancel takes it; a close request waits for the end.
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                return !cancelRequested_;
            }, consent);
        });
    } catch (const merge::MergeError& e) {
        if (e.failure() == merge::MergeFailure::Cancelled) {
            setStatus(tr("已取消"));
            return;
        }
        if (e.failure() == merge::MergeFailure::SignedKept) {
            setStatus(statusBefore);
            return;
        }
        const QString text = vmutil::TranslateMessage(QString::fromStdString(e.what()));
        if (e.failure() == merge::MergeFailure::Encrypted || e.failure() == merge::MergeFailure::TargetRefused)
            notice(text);
        else
            vmutil::Dialogs().showError(this, text);
        return;
    } catch (...) {
        vmutil::ShowCurrentException(this);
        return;
    }
    setStatus(tr("合并完毕") + outputPath);
    offerToOpen(outputPath);
}

void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    placementSaved_ = false;
    Timer1->stop();
    Timer1->start();
}

void TForm3::Timer1Timer() {
    Timer1->stop();
    try {
        vmutil::LoadFormState(this, "", true, 1);
    } catch (...) {
        vmutil::ShowCurrentException(this);
    }
}

void TForm3::savePlacement() {
    if (placementSaved_) return;
    placementSaved_ = true;
    try {
        vmutil::SaveFormState(this, "", 1);
    } catch (...) {
        // The placement is a convenience; failing to store it must not keep the dialog open.
    }
}

void TForm3::closeEvent(QCloseEvent* event) {
    if (longCommandDepth_ > 0) {
        closePending_ = true;
        pendingResult_ = QDialog::Rejected;
        event->ignore();
        return;
    }
    savePlacement();
    QDialog::closeEvent(event);
}

void TForm3::done(int result) {
    if (longCommandDepth_ > 0) {
        closePending_ = true;
        pendingResult_ = result;
        return;
    }
    savePlacement();
    QDialog::done(result);
}
