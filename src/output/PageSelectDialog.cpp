#include "PageSelectDialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "FormState.h"
#include "UserDialogs.h"

namespace {

QToolButton* makeFlatButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setAutoRaise(true);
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

    RzCheckList1 = new QListWidget(this);
    RzCheckList1->setObjectName(QStringLiteral("RzCheckList1"));
    RzCheckList1->setUniformItemSizes(true);
    layout->addWidget(RzCheckList1, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(110);
    auto* buttons = new QVBoxLayout(Panel1);
    SpeedButton1 = makeFlatButton(Panel1, "SpeedButton1", tr("全选"));
    SpeedButton2 = makeFlatButton(Panel1, "SpeedButton2", tr("全不选"));
    SpeedButton3 = makeFlatButton(Panel1, "SpeedButton3", tr("确定"));
    SpeedButton4 = makeFlatButton(Panel1, "SpeedButton4", tr("退出"));
    for (auto* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addWidget(Panel1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(1);

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm2::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm2::SpeedButton4Click);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
}

void TForm2::fillPages(int pageCount) {
    RzCheckList1->clear();
    for (int n = 1; n <= pageCount; ++n) {
        auto* item = new QListWidgetItem(tr("第%1页").arg(n), RzCheckList1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Checked);
        item->setSizeHint(QSize(0, 17));
    }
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
        vmutil::SetComponentTag(this, 1);
        accept();
        return;
    }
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
    placementSaved_ = false;
    Timer1->stop();
    Timer1->start();
}

void TForm2::Timer1Timer() {
    Timer1->stop();
    vmutil::LoadFormState(this, "", true, 1);
}

void TForm2::savePlacement() {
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
    TForm2 dialog(owner);
    dialog.fillPages(pageCount);
    dialog.exec();
    return dialog.keptPages();
}
