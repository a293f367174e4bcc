#pragma once
// The merge dialog: an ordered list of PDF files whose pages are joined, in list order, into
// one new PDF file by the merge routine (MergePdf.h). Each file is read when it is added: the
// list shows its page count, or marks it as encrypted, signed or unreadable (the reason as its
// tool tip), so a file the merge cannot take is known before the output is named.
#include <QDialog>
#include <QStringList>
#include <functional>

class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* owner = nullptr);

    // The listed files, in merge order.
    QStringList files() const;
    // Item roles of the list: the file's path, what it was found to be when it was added (a
    // merge::InputState), and the names of its signed fields (a QStringList).
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kStateRole = Qt::UserRole + 1;
    static constexpr int kSignedFieldsRole = Qt::UserRole + 2;
    bool mergeRunning() const { return longCommandDepth_ > 0; }

    QFrame* Panel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;   // 合并
    QToolButton* SpeedButton2 = nullptr;   // 退出
    QFrame* Panel2 = nullptr;
    QFrame* Panel3 = nullptr;
    QToolButton* btn3 = nullptr;           // add
    QToolButton* btn4 = nullptr;           // remove
    QToolButton* btn5 = nullptr;           // up
    QToolButton* btn6 = nullptr;           // down
    QToolButton* SpeedButton6 = nullptr;   // 清空列表
    QListWidget* BitmapListBox = nullptr;
    QLabel* Panel4 = nullptr;              // status
    QProgressBar* ProgressBar1 = nullptr;  // beside the status while a merge runs
    QPushButton* btn_cancel = nullptr;     // 取消: stops the merge at its next page
    QTimer* Timer1 = nullptr;

signals:
    // Every text the status panel shows, as it is set.
    void statusTextChanged(const QString& text);

public slots:
    void btn3Click();
    void btn4Click();
    void btn5Click();
    void btn6Click();
    void SpeedButton6Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void notice(const QString& text);
    void setStatus(const QString& text);
    // Moves the selected items one place (-1 up, +1 down) as one block.
    void moveSelected(int direction);
    // Runs a long command: pending events (but no user input) run while it works, and a close
    // request that arrives meanwhile is carried out when it has ended.
    void runLongCommand(const std::function<void()>& command);
    void savePlacement();
    // While a merge runs: the progress bar and Cancel shown, every other control disabled.
    void showProgress(bool on);
    // The text asked before merging signed inputs; true to go on.
    bool confirmSignedInputs(const QStringList& lines);
    // Reads `path` and appends it to the list with what it was found to be.
    void addInput(const QString& path);
    // The first listed file the merge would refuse, as a notice; true when there was one.
    bool refuseMarkedInput();
    // The save dialog, proposing "NAME_merged.pdf" (NAME: the first file's) in its folder.
    QString askOutputPath();
    // The completion notice, with the offer to open the merged file.
    void offerToOpen(const QString& outputPath);

    int longCommandDepth_ = 0;
    bool closePending_ = false;
    int pendingResult_ = QDialog::Rejected;
    bool placementSaved_ = false;
    bool cancelRequested_ = false;
    QWidget* statusRow_ = nullptr;
};
