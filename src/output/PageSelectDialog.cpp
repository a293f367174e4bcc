/*
 * Builds and runs a modal page-selection dialog: a range field, a check list of pages and a note
 * on the left, and four buttons in a fixed-width panel on the right. fillPages fills the list with
 * every page checked; each edit of the range field re-ticks the list through applyRange, and
 * showRangeState colours the field and rewrites the note. OK, by button or Enter, copies the
 * checked page numbers into keptPages_ and accepts only when at least one page is checked; any
 * other ending clears them. Showing starts a one-shot timer that restores the saved form state
 * once the event loop runs again, and done or closeEvent store it at most once per showing.
 * ChooseKeptPages uses these in order: construct, fill, exec, read the result.
 */
#include "PageSelectDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "FormState.h"
#include "PageRangeParser.h"
#include "UserDialogs.h"

namespace {

// Buttons drawn as buttons (raised, with a frame), not as flat labels.
QToolButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setAutoRaise(false);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(32);
    return b;
}

} // namespace

TForm2::TForm2(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(tr("PDF保存设置"));
    setModal(true);
    resize(585, 357);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(6, 6, 6, 6);
    auto* rangeRow = new QHBoxLayout;
    auto* rangeLabel = new QLabel(tr("页码范围(&R):"), this);
    rangeEdit = new QLineEdit(this);
    rangeEdit->setObjectName(QStringLiteral("rangeEdit"));
    rangeEdit->setPlaceholderText(tr("例如 1-5,8,z"));
    rangeEdit->setToolTip(tr("1-5,8 选这些页;z 是最后一页,r2 是倒数第二页;:odd 或 :even 在末尾只留奇数或偶数位置;x3-4 去掉前面范围中的页"));
    vmutil::SetComponentTag(rangeEdit, 1);
    rangeLabel->setBuddy(rangeEdit);
    rangeRow->addWidget(rangeLabel);
    rangeRow->addWidget(rangeEdit, 1);
    left->addLayout(rangeRow);

    RzCheckList1 = new QListWidget(this);
    RzCheckList1->setObjectName(QStringLiteral("RzCheckList1"));
    RzCheckList1->setUniformItemSizes(true);
    left->addWidget(RzCheckList1, 1);

    rangeNote = new QLabel(this);
    rangeNote->setObjectName(QStringLiteral("rangeNote"));
    rangeNote->setWordWrap(true);
    left->addWidget(rangeNote);
    layout->addLayout(left, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(110);
    auto* buttons = new QVBoxLayout(Panel1);
    SpeedButton1 = makeButton(Panel1, "SpeedButton1", tr("全选"));
    SpeedButton2 = makeButton(Panel1, "SpeedButton2", tr("全不选"));
    SpeedButton3 = makeButton(Panel1, "SpeedButton3", tr("确定"));
    SpeedButton4 = makeButton(Panel1, "SpeedButton4", tr("退出"));
    for (auto* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addWidget(Panel1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    // A one-shot 1 ms timer delays LoadFormState until after showEvent has returned and the dialog
    // is on screen.
    Timer1->setInterval(1);

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm2::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm2::SpeedButton4Click);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    // An invalid text leaves the ticks as they were and only turns the field red.
    connect(rangeEdit, &QLineEdit::textChanged, this, [this](const QString& text) { showRangeState(applyRange(text)); });
    // The dialog starts in the valid state, so the note explains what unticked pages mean.
    showRangeState(true);
}

bool TForm2::applyRange(const QString& text) {
    // Spaces are removed anywhere, so " 1 - 5, 8 " reaches the parser as "1-5,8".
    const std::string range = text.trimmed().remove(QLatin1Char(' ')).toStdString();
    // An empty field keeps any ticks set by hand, which also makes clearing the field harmless.
    if (range.empty()) return true;
    std::vector<int> pages;
    try {
        pages = vmutil::ParsePageRange("range", range, RzCheckList1->count());
    } catch (const vmutil::PageRangeError&) {
        return false;
    }
    // Every page outside the range is unticked, so "1-2" on a four-page list ticks pages 1 and 2
    // and unticks 3 and 4.
    std::vector<bool> ticked(std::size_t(RzCheckList1->count()), false);
    // Each page from the parser must lie in 1..count to index this vector.
    for (int p : pages) ticked[std::size_t(p - 1)] = true;
    for (int i = 0; i < RzCheckList1->count(); ++i)
        RzCheckList1->item(i)->setCheckState(ticked[std::size_t(i)] ? Qt::Checked : Qt::Unchecked);
    return true;
}

void TForm2::showRangeState(bool valid) {
    QPalette palette = rangeEdit->palette();
    // A valid text gets the application's text colour for this widget back, not whatever the
    // edited palette held before.
    palette.setColor(QPalette::Text, valid ? QApplication::palette(rangeEdit).color(QPalette::Text) : QColor(Qt::red));
    rangeEdit->setPalette(palette);
    rangeNote->setText(valid ? tr("未勾选的页面不会保存到文件中。")
                             : tr("页码范围无效或超出文档的页数(共%1页)。").arg(RzCheckList1->count()));
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    // Enter is OK wherever the focus is (the list and the range field leave it to the dialog).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter runs OK directly instead of going through QDialog's default-button handling.
        SpeedButton3Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::fillPages(int pageCount) {
    // Clearing emits textChanged with an empty text, which applyRange ignores, so the rebuilt list
    // keeps all its ticks.
    rangeEdit->clear();
    RzCheckList1->clear();
    for (int n = 1; n <= pageCount; ++n) {
        auto* item = new QListWidgetItem(tr("第%1页").arg(n), RzCheckList1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Checked);
        item->setSizeHint(QSize(0, 17));
    }
    // Clears the result of any earlier run of the same dialog.
    keptPages_.clear();
}

void TForm2::setAllChecked(bool checked) {
    for (int i = 0; i < RzCheckList1->count(); ++i)
        RzCheckList1->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TForm2::SpeedButton1Click() { setAllChecked(true); }
void TForm2::SpeedButton2Click() { setAllChecked(false); }

void TForm2::SpeedButton3Click() {
    keptPages_.clear();
    for (int i = 0; i < RzCheckList1->count(); ++i)
        if (RzCheckList1->item(i)->checkState() == Qt::Checked) keptPages_ << QString::number(i + 1);
    if (!keptPages_.isEmpty()) {
        // The dialog's tag is set to 1 only on OK; showEvent resets it to 0.
        vmutil::SetComponentTag(this, 1);
        accept();
        return;
    }
    // With nothing checked, the dialog stays open once the message is closed.
    vmutil::Dialogs().messageBox(this, {tr("请选择要转换的页面"), tr("提示"),
                                        vmutil::MsgButtons::Ok, vmutil::MsgIcon::None, true});
}

void TForm2::SpeedButton4Click() {
    keptPages_.clear();
    reject();
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    vmutil::SetComponentTag(this, 0);
    // Allows exactly one state save during this showing.
    placementSaved_ = false;
    Timer1->stop();
    // Stopping first restarts the delay when a load is already pending.
    Timer1->start();
}

void TForm2::Timer1Timer() {
    Timer1->stop();
    vmutil::LoadFormState(this, "", true, 1);
}

void TForm2::savePlacement() {
    // done and closeEvent can both run for one closing; this flag keeps it to a single save.
    if (placementSaved_) return;
    placementSaved_ = true;
    try {
        vmutil::SaveFormState(this, "", 1);
    } catch (...) {
        // The placement is a convenience; failing to store it must not lose the user's choice.
    }
}

void TForm2::closeEvent(QCloseEvent* event) {
    // The close box leaves nothing kept, like "退出".
    if (result() != QDialog::Accepted) keptPages_.clear();
    savePlacement();
    QDialog::closeEvent(event);
}

void TForm2::done(int result) {
    if (result != QDialog::Accepted) keptPages_.clear();
    savePlacement();
    QDialog::done(result);
}

QStringList ChooseKeptPages(QWidget* owner, int pageCount) {
    // The dialog lives on the stack; keptPages() is copied into the return value before it is
    // destroyed.
    TForm2 dialog(owner);
    dialog.fillPages(pageCount);
    // The exec result is not used: an empty list is what tells the caller that nothing was chosen.
    dialog.exec();
    return dialog.keptPages();
}
