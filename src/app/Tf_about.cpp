/*
 * Builds the about box in code: a painted logo, a title and version label, a disclaimer, three
 * link labels and an exit button on a grid. The title and version texts and their fonts are set
 * only when the box is shown (FormShow), and the height is fitted again afterwards, so the
 * dialog's height follows those texts. Clicks on the logo and the link labels arrive through one
 * event filter installed on them. They open the site, a mail message or the chat link through the
 * desktop's handlers.
 */
#include "Tf_about.h"

#include "AppVersion.h"

#include <algorithm>

#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

namespace {

// Paints the 96 × 96 logo at run time: a red ring inset 6 px on each side (84 px across), with the
// translated caption centred inside it at 34 px bold.
QPixmap logo() {
    QPixmap pixmap(96, 96);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 30, 30), 5));
    p.drawEllipse(QRectF(6, 6, 84, 84));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(34);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(200, 30, 30));
    p.drawText(QRectF(6, 6, 84, 84), Qt::AlignCenter, Tf_about::tr("水印"));
    return pixmap;
}

// Makes a label that looks like a link but does nothing by itself. Clicks reach it only through
// the dialog's event filter, which must be installed on it.
QLabel* link(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setCursor(Qt::PointingHandCursor);
    label->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    return label;
}

} // namespace

Tf_about::Tf_about(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("f_about"));
    setWindowTitle(tr("关于......"));
    // The fixed-size hint together with setFixedSize keeps the user from resizing the box; only
    // fitHeight changes its size later.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont windowFont(QStringLiteral("宋体"));
    windowFont.setPixelSize(13);
    setFont(windowFont);
    setFixedSize(kWidth, kHeight);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(logo());
    Image1->setCursor(Qt::PointingHandCursor);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Label6 = new QLabel(tr("本软件按现状提供,不附带任何明示或暗示的担保。添加水印前请确认您有权处理该文档;"
                                       "因使用本软件造成的任何损失,作者不承担责任。"),
                        this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setWordWrap(true);
    Label3 = link(this, "Label3", QString::fromLatin1(kWebAddress));
    Label4 = link(this, "Label4", QString::fromLatin1(kMailAddress));
    Label5 = link(this, "Label5", tr("在线交流"));
    BitBtn1 = new QPushButton(tr("退出"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));

    // The logo spans the three text rows in column 0, the links sit below it in columns 0–1, and
    // the exit button shares the last row at the right.
    auto* grid = new QGridLayout(this);
    grid->addWidget(Image1, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(Label1, 0, 1, 1, 2);
    grid->addWidget(Label2, 1, 1, 1, 2);
    grid->addWidget(Label6, 2, 1, 1, 2);
    grid->addWidget(Label3, 3, 0, 1, 2);
    grid->addWidget(Label4, 4, 0, 1, 2);
    grid->addWidget(Label5, 5, 0, 1, 2);
    grid->addWidget(BitBtn1, 5, 2, Qt::AlignRight);

    // QLabel emits no clicked signal, so without this filter the logo and the link labels would
    // ignore clicks.
    for (QLabel* l : {Image1, Label3, Label4, Label5}) l->installEventFilter(this);
    // This first fit runs with Label1 and Label2 still empty; FormShow fits again once their texts
    // and fonts are set.
    fitHeight();
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void Tf_about::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Runs on every showing, so a box shown twice sets the same texts again. The final fitHeight is
// needed because the larger title font and the version line change the height the layout asks for.
void Tf_about::FormShow() {
    QFont title(QStringLiteral("隶书"));
    title.setPixelSize(21);
    Label1->setFont(title);
    Label1->setStyleSheet(QStringLiteral("color: red;"));
    Label1->setText(tr("Vodove水印添加器"));
    QFont bold = font();
    bold.setBold(true);
    Label2->setFont(bold);
    Label2->setText(tr("(Ver%1 %2)").arg(app::version(), app::releaseDate()));
    fitHeight();
}

void Tf_about::fitHeight() {
    // 417 wide as designed; as high as the texts need in this language and font (at least the
    // designed 232), so the disclaimer is never cut at its top or bottom.
    layout()->activate();
    // For example, if the labels need 250 px at width 417, the dialog becomes 417 × 250; if they
    // need only 200, it stays 417 × 232.
    const int needed = layout()->totalHeightForWidth(kWidth);
    setFixedSize(kWidth, std::max(kHeight, needed));
}

bool Tf_about::eventFilter(QObject* watched, QEvent* event) {
    // Acts on the mouse release, not the press. The event is still passed on, so the labels handle
    // it as they otherwise would.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == Image1) Image1Click();
        else if (watched == Label3) Label3Click();
        else if (watched == Label4) Label4Click();
        else if (watched == Label5) Label5Click();
    }
    return QDialog::eventFilter(watched, event);
}

void Tf_about::Image1Click() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kWebAddress))); }
void Tf_about::Label3Click() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kWebAddress))); }
// The mailto: prefix makes the desktop open a mail program rather than treat the address as a file
// or web address.
void Tf_about::Label4Click() { QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kMailAddress))); }
void Tf_about::Label5Click() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMessengerLink))); }
