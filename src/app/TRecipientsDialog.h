#pragma once
// 工具 → 分发副本…: one copy of the open document per row of a list of recipients, each row's
// columns filled into the text mark and the copy's name (the command line's stamp --recipients).
// While the dialog is open the main window's preview shows the first row's mark. The list's
// problems are listed before anything runs and Run stays off until there are none. A run shows
// its progress; Cancel stops it after the copy being written (which is not written) and keeps
// the copies already finished. Each copy is logged in the output folder's recipients-log.jsonl.
#include <QDialog>
#include <optional>

#include "RecipientPlan.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;
class TForm1;

class TRecipientsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TRecipientsDialog(TForm1* form);
    ~TRecipientsDialog() override;

    QLineEdit* edt_list = nullptr;       // the list (.csv / .tsv)
    QToolButton* btn_list = nullptr;
    QLineEdit* edt_folder = nullptr;     // where the copies go
    QToolButton* btn_folder = nullptr;
    QLineEdit* edt_name = nullptr;       // the name template
    QListWidget* lst_problems = nullptr; // the list's problems and notes, then failed copies
    QProgressBar* pb_copies = nullptr;
    QLabel* lbl_status = nullptr;
    QPushButton* btn_run = nullptr;
    QPushButton* btn_cancel = nullptr;   // stops a run; closes the dialog otherwise

    // Reads and checks the list again (the list or the template changed).
    void checkList();
    // Makes the copies; returns when the run ends (finished or cancelled).
    void run();
    bool running() const { return running_; }
    // The copies written by the last run.
    int written() const { return written_; }

protected:
    void reject() override;

private:
    TForm1* form_;
    std::optional<cli::RecipientPlan> plan_;
    bool running_ = false;
    bool cancelRequested_ = false;
    int written_ = 0;
};
