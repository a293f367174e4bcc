#pragma once
// The page-selection dialog shown before a watermarked PDF is saved: every page of the open
// document with a check box, all checked at first. OK hands the checked page numbers back
// (ascending, 1-based); closing by "退出" or the close box hands back nothing.
#include <QDialog>
#include <QStringList>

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

public slots:
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void setAllChecked(bool checked);
    void savePlacement();

    QStringList keptPages_;
    bool placementSaved_ = false;
};

// Shows the dialog modally for a document of pageCount pages and returns the kept pages
// (empty when the user closed it without choosing).
QStringList ChooseKeptPages(QWidget* owner, int pageCount);
