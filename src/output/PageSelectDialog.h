#pragma once
// The page-selection dialog shown before a watermarked PDF is saved: every page of the open
// document with a check box, all checked at first. OK hands the checked page numbers back
// (ascending, 1-based); closing by "退出" or the close box hands back nothing. For long
// documents a range field ("1-5,8,z", the command line's page grammar) ticks exactly the pages
// it names; Enter is OK; a line under the list says that unticked pages are left out.
#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;
class QToolButton;
class QFrame;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* owner = nullptr);

    // Lists pages 1..pageCount as "第n页", all checked.
    void fillPages(int pageCount);
    // The kept pages as decimal texts, valid after the dialog returns; empty when nothing is saved.
    const QStringList& keptPages() const { return keptPages_; }

    QListWidget* RzCheckList1 = nullptr;
    QFrame* Panel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;   // 全选
    QToolButton* SpeedButton2 = nullptr;   // 全不选
    QToolButton* SpeedButton3 = nullptr;   // 确定
    QToolButton* SpeedButton4 = nullptr;   // 退出
    QTimer* Timer1 = nullptr;
    QLineEdit* rangeEdit = nullptr;     // tagged 1: never saved with the dialog's state
    QLabel* rangeNote = nullptr;        // what unticked pages mean, or why the range is not valid

public slots:
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void Timer1Timer();
    // Ticks exactly the pages of the range; false (and the ticks unchanged) when the text is not
    // a range of this document. An empty text changes nothing.
    bool applyRange(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setAllChecked(bool checked);
    void showRangeState(bool valid);
    void savePlacement();

    QStringList keptPages_;
    bool placementSaved_ = false;
};

// Shows the dialog modally for a document of pageCount pages and returns the kept pages
// (empty when the user closed it without choosing).
QStringList ChooseKeptPages(QWidget* owner, int pageCount);
