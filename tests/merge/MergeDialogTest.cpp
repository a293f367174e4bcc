// The merge dialog driven through its controls: the list and its buttons, the save dialog,
// the status texts and notices of a merge, its progress bar and Cancel, the question about
// signed inputs, a close request during a merge, and the placement kept in the dialogs' ini file.
#include "PdfUnion.h"

#include "GuiTestApp.h"
#include "IniFile.h"
#include "MergePdf.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "UtilUnit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QListWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const QString kNotice = QStringLiteral("提示");

class MergeDialog : public testing::Test {
protected:
    void SetUp() override { testsupport::ensureApplication(); }
    testsupport::ScopedScriptedDialogs dialogs;

    // Adds the paths through the add button's open dialog.
    void add(TForm3& form, const QStringList& paths) {
        dialogs->answerPaths(paths);
        form.btn3->click();
    }
    void select(TForm3& form, const std::vector<int>& rows) {
        form.BitmapListBox->clearSelection();
        for (int r : rows) form.BitmapListBox->item(r)->setSelected(true);
    }
    std::vector<int> selectedRows(TForm3& form) {
        std::vector<int> rows;
        for (int i = 0; i < form.BitmapListBox->count(); ++i)
            if (form.BitmapListBox->item(i)->isSelected()) rows.push_back(i);
        return rows;
    }
};

QString pdfWithPages(const fs::path& dir, const std::string& name, int pages) {
    std::string objects = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    std::string kids;
    for (int k = 0; k < pages; ++k) kids += std::to_string(3 + k) + " 0 R ";
    auto object = [&](const std::string& body) {
        offsets.push_back(objects.size());
        objects += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int k = 0; k < pages; ++k) object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> >>");
    const std::size_t xref = objects.size();
    objects += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        objects += line;
    }
    objects += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
    testsupport::writeFile(dir / name, objects);
    return QString::fromStdString((dir / name).string());
}

} // namespace

TEST_F(MergeDialog, ControlsAsDeclared) {
    TForm3 form;
    EXPECT_EQ(form.objectName(), QStringLiteral("Form3"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("pdf文件合并"));
    EXPECT_EQ(form.size(), QSize(527, 326));
    EXPECT_EQ(form.SpeedButton1->text(), QStringLiteral("合并"));
    EXPECT_EQ(form.SpeedButton2->text(), QStringLiteral("退出"));
    EXPECT_EQ(form.SpeedButton6->text(), QStringLiteral("清空列表"));
    EXPECT_EQ(form.btn3->toolTip(), QStringLiteral("添加图片"));
    EXPECT_EQ(form.btn4->toolTip(), QStringLiteral("移除图片"));
    EXPECT_EQ(form.btn5->toolTip(), QStringLiteral("向上移动"));
    EXPECT_EQ(form.btn6->toolTip(), QStringLiteral("向下移动"));
    EXPECT_EQ(form.btn3->size(), QSize(25, 24));
    EXPECT_EQ(form.Panel1->width(), 127);
    EXPECT_EQ(form.BitmapListBox->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(MergeDialog, AddRemoveClearAndTheNoticeWithoutASelection) {
    TForm3 form;
    add(form, {"/x/a.pdf", "/x/b.PDF", "/x/c.pdf"});
    const auto request = dialogs->callsOf("openFiles").back();
    EXPECT_TRUE(request.multiSelect);
    EXPECT_EQ(request.filter, QStringLiteral("*.pdf (*.pdf *.PDF)"));
    add(form, {});  // cancelled
    add(form, {"/x/a.pdf"});  // listed again: no duplicate check
    EXPECT_EQ(form.files(), (QStringList{"/x/a.pdf", "/x/b.PDF", "/x/c.pdf", "/x/a.pdf"}));

    for (QToolButton* b : {form.btn4, form.btn5, form.btn6}) {
        dialogs->clear();
        form.BitmapListBox->clearSelection();
        b->click();
        ASSERT_EQ(dialogs->messages(), QStringList{QStringLiteral("请选择图片")}) << b->objectName().toStdString();
        EXPECT_EQ(dialogs->calls.back().caption, kNotice);
        EXPECT_TRUE(dialogs->calls.back().topMost);
    }
    select(form, {1, 3});
    form.btn4->click();
    EXPECT_EQ(form.files(), (QStringList{"/x/a.pdf", "/x/c.pdf"}));
    form.SpeedButton6->click();
    EXPECT_EQ(form.BitmapListBox->count(), 0);
}

// The selected items move as one block and keep their order; an item at the edge stays and
// holds the selected items behind it.
TEST_F(MergeDialog, UpAndDownMoveTheSelectionAsOneBlock) {
    struct Case {
        bool up;
        std::vector<int> selected;
        QString expected;
        std::vector<int> selectedAfter;
    } cases[] = {
        {true, {2, 3}, "ACDBE", {1, 2}},
        {true, {0, 1}, "ABCDE", {0, 1}},
        {true, {0, 1, 3}, "ABDCE", {0, 1, 2}},
        {true, {1, 3}, "BADCE", {0, 2}},
        {false, {1, 2}, "ADBCE", {2, 3}},
        {false, {3, 4}, "ABCDE", {3, 4}},
        {false, {1, 3, 4}, "ACBDE", {2, 3, 4}},
    };
    for (const Case& c : cases) {
        TForm3 form;
        add(form, {"A", "B", "C", "D", "E"});
        select(form, c.selected);
        (c.up ? form.btn5 : form.btn6)->click();
        EXPECT_EQ(form.files().join(QString()), c.expected);
        EXPECT_EQ(selectedRows(form), c.selectedAfter) << c.expected.toStdString();
        EXPECT_TRUE(dialogs->messages().isEmpty());
    }
}

TEST_F(MergeDialog, OneFileOrACancelledSaveDialogDoesNothing) {
    const fs::path dir = testsupport::makeTempDir("dialog");
    TForm3 form;
    add(form, {pdfWithPages(dir, "a.pdf", 1)});
    form.SpeedButton1->click();
    EXPECT_EQ(dialogs->count("saveFile"), 0);
    add(form, {pdfWithPages(dir, "b.pdf", 1)});
    dialogs->answerPath(QString());
    form.SpeedButton1->click();
    EXPECT_EQ(dialogs->count("saveFile"), 1);
    EXPECT_TRUE(dialogs->messages().isEmpty());
    EXPECT_TRUE(form.Panel4->text().isEmpty());
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

TEST_F(MergeDialog, MergeShowsItsProgressAndTheCompletionNotice) {
    const fs::path dir = testsupport::makeTempDir("dialog");
    TForm3 form;
    add(form, {pdfWithPages(dir, "first.PDF", 2), pdfWithPages(dir, "second.pdf", 1)});
    QStringList statuses;
    QObject::connect(&form, &TForm3::statusTextChanged, [&](const QString& t) { statuses << t; });
    const QString out = QString::fromStdString((dir / "out.pdf").string());
    dialogs->answerPath(out);
    form.SpeedButton1->click();
    EXPECT_EQ(statuses, (QStringList{"开始合并", "正在合并first.pdf,请稍等......", "正在合并first.pdf,请稍等......1/2",
                                     "正在合并first.pdf,请稍等......2/2", "正在合并second.pdf,请稍等......",
                                     "正在合并second.pdf,请稍等......1/1", "合并完毕" + out}));
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("合并完毕!")});
    EXPECT_EQ(dialogs->calls.back().caption, kNotice);
    EXPECT_EQ(form.Panel4->text(), "合并完毕" + out);
    EXPECT_TRUE(fs::exists(dir / "out.pdf"));
}

// While the merge runs, the progress bar and Cancel are shown and every other control is
// disabled; the bar fills up to its end; afterwards the controls are back.
TEST_F(MergeDialog, ProgressBarAndCancelShowWhileTheMergeRuns) {
    const fs::path dir = testsupport::makeTempDir("dialog");
    TForm3 form;
    form.show();
    add(form, {pdfWithPages(dir, "a.pdf", 2), pdfWithPages(dir, "b.pdf", 3)});
    int steps = 0, highest = 0;
    QObject::connect(&form, &TForm3::statusTextChanged, [&](const QString& t) {
        if (!t.startsWith(QStringLiteral("正在合并"))) return;
        ++steps;
        EXPECT_TRUE(form.ProgressBar1->isVisible()) << t.toStdString();
        EXPECT_TRUE(form.btn_cancel->isVisible() && form.btn_cancel->isEnabled()) << t.toStdString();
        for (QWidget* w : std::initializer_list<QWidget*>{form.SpeedButton1, form.SpeedButton2, form.btn3, form.btn4,
                                                          form.SpeedButton6, form.BitmapListBox})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString() << " during " << t.toStdString();
        highest = std::max(highest, form.ProgressBar1->value());
    });
    // The bar is set after the status text: the last value is read once the merge is done.
    dialogs->answerPath(QString::fromStdString((dir / "out.pdf").string()));
    form.SpeedButton1->click();
    highest = std::max(highest, form.ProgressBar1->value());
    EXPECT_EQ(steps, 7);
    EXPECT_EQ(highest, form.ProgressBar1->maximum());
    EXPECT_FALSE(form.ProgressBar1->isVisible());
    EXPECT_FALSE(form.btn_cancel->isVisible());
    for (QWidget* w : std::initializer_list<QWidget*>{form.SpeedButton1, form.btn3, form.BitmapListBox})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(fs::exists(dir / "out.pdf"));
}

// Cancel clicked midway (by a timer, as a user's click arrives) ends the merge: no output, the
// old file of that name untouched, no temporary file, no notice, and the status says so.
TEST_F(MergeDialog, CancelLeavesNoOutput) {
    const fs::path dir = testsupport::makeTempDir("dialog");
    TForm3 form;
    form.show();
    add(form, {pdfWithPages(dir, "a.pdf", 3), pdfWithPages(dir, "b.pdf", 3)});
    testsupport::writeFile(dir / "out.pdf", "old contents");
    QObject::connect(&form, &TForm3::statusTextChanged, [&](const QString& t) {
        if (t.endsWith(QStringLiteral("2/3")) && t.contains(QStringLiteral("a.pdf")))
            QTimer::singleShot(0, form.btn_cancel, [&] { QTest::mouseClick(form.btn_cancel, Qt::LeftButton); });
    });
    dialogs->answerPath(QString::fromStdString((dir / "out.pdf").string()));
    form.SpeedButton1->click();
    EXPECT_TRUE(dialogs->messages().isEmpty()) << dialogs->messages().join("|").toStdString();
    EXPECT_EQ(form.Panel4->text(), QStringLiteral("已取消"));
    EXPECT_EQ(testsupport::readFile(dir / "out.pdf"), "old contents");
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 3) << "a temporary file was left";
    EXPECT_TRUE(form.SpeedButton1->isEnabled());
    EXPECT_EQ(form.files().size(), 2);
}

// A signed input: the dialog asks first, naming the file and its signature; Cancel merges
// nothing, OK merges. Unsigned inputs are not asked about.
TEST_F(MergeDialog, SignedInputsAreMergedOnlyAfterTheUserAgrees) {
    const fs::path dir = testsupport::makeTempDir("dialog");
    fs::copy_file(testsupport::testDataDir() / "signed.pdf", dir / "signed.pdf");
    const QString signedPdf = QString::fromStdString((dir / "signed.pdf").string());
    const QString out = QString::fromStdString((dir / "out.pdf").string());
    TForm3 form;
    add(form, {pdfWithPages(dir, "a.pdf", 1), signedPdf});
    for (const vmutil::MsgResult answer : {vmutil::MsgResult::Cancel, vmutil::MsgResult::Ok}) {
        dialogs->clear();
        dialogs->answerPath(out);
        dialogs->answerMessage(answer);
        form.SpeedButton1->click();
        ASSERT_GE(dialogs->count("messageBox"), 1);
        const testsupport::DialogCall question = dialogs->callsOf("messageBox").front();
        EXPECT_EQ(question.caption, kNotice);
        EXPECT_EQ(question.buttons, vmutil::MsgButtons::OkCancel);
        EXPECT_TRUE(question.text.contains(signedPdf + QStringLiteral("(Signature1)"))) << question.text.toStdString();
        EXPECT_TRUE(question.text.contains(QStringLiteral("签名将失效"))) << question.text.toStdString();
        if (answer == vmutil::MsgResult::Cancel) {
            EXPECT_EQ(dialogs->count("messageBox"), 1);
            EXPECT_FALSE(fs::exists(dir / "out.pdf"));
        } else {
            EXPECT_EQ(dialogs->messages().last(), QStringLiteral("合并完毕!"));
            EXPECT_TRUE(fs::exists(dir / "out.pdf"));
        }
    }
    dialogs->clear();
    TForm3 plain;
    add(plain, {pdfWithPages(dir, "a.pdf", 1), pdfWithPages(dir, "b.pdf", 1)});
    dialogs->answerPath(out);
    plain.SpeedButton1->click();
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("合并完毕!")});
}

TEST_F(MergeDialog, FailuresNameTheFileAndWriteNothing) {
    const fs::path dir = testsupport::makeTempDir("dialog");
    const fs::path encrypted = testsupport::copyCorpusFile("pypdf-encryption-r2-empty-password.pdf");
    testsupport::writeFile(dir / "broken.pdf", "%PDF-1.4\nno more\n");
    const QString good = pdfWithPages(dir, "good.pdf", 1);
    const QString out = QString::fromStdString((dir / "out.pdf").string());
    struct Case {
        QString bad;
        const char* kind;  // the encrypted file is a notice, an engine error goes to the error box
        QString message;
    } cases[] = {
        {QString::fromStdString(encrypted.string()), "messageBox", QString::fromUtf8(merge::kEncryptedText)},
        {QString::fromStdString((dir / "broken.pdf").string()), "showError", QString::fromUtf8(merge::kDamagedText)},
        {QString::fromStdString((dir / "folder.pdf").string()), "showError", "is a folder, not a PDF file"},
        {QString::fromStdString((dir / "fifo.pdf").string()), "showError",
         "is not a regular file (a pipe, device or socket)"},
    };
    fs::create_directory(dir / "folder.pdf");
    ASSERT_EQ(::mkfifo((dir / "fifo.pdf").c_str(), 0600), 0);
    for (const Case& c : cases) {
        TForm3 form;
        add(form, {good, c.bad});
        dialogs->clear();
        dialogs->answerPath(out);
        form.SpeedButton1->click();
        ASSERT_EQ(dialogs->count(c.kind), 1) << c.kind;
        EXPECT_EQ(dialogs->callsOf(c.kind).back().text, c.message + "\r\n" + c.bad);
        EXPECT_EQ(dialogs->messages().size(), 1);
        EXPECT_FALSE(fs::exists(dir / "out.pdf"));
    }
}

// A close request that arrives while the merge runs waits for its end.
TEST_F(MergeDialog, CloseDuringAMergeIsCarriedOutAfterIt) {
    const fs::path dir = testsupport::makeTempDir("dialog");
    TForm3 form;
    add(form, {pdfWithPages(dir, "a.pdf", 3), pdfWithPages(dir, "b.pdf", 3)});
    form.show();
    bool closedWhileRunning = false;
    QObject::connect(&form, &TForm3::statusTextChanged, [&](const QString& t) {
        if (t.endsWith(QStringLiteral("1/3")) && t.contains(QStringLiteral("a.pdf"))) {
            form.close();
            closedWhileRunning = !form.isVisible();
        }
    });
    dialogs->answerPath(QString::fromStdString((dir / "out.pdf").string()));
    form.SpeedButton1->click();
    EXPECT_FALSE(closedWhileRunning);
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("合并完毕!")});
    EXPECT_TRUE(fs::exists(dir / "out.pdf"));
    for (int k = 0; k < 20 && form.isVisible(); ++k) QApplication::processEvents();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MergeDialog, PlacementIsRestoredAfterShowingAndSavedOnClose) {
    {
        vmutil::IniFile ini(vmutil::DefaultIniPath());
        ini.writeInteger("Form3", "left", 40);
        ini.writeInteger("Form3", "top", 30);
        ini.writeInteger("Form3", "width", 480);
        ini.writeInteger("Form3", "height", 300);
    }
    TForm3 form;
    form.show();
    for (int k = 0; k < 50 && form.width() != 480; ++k) {
        QApplication::processEvents();
        QThread::msleep(2);
    }
    EXPECT_EQ(form.size(), QSize(480, 300));
    EXPECT_EQ(form.pos(), QPoint(40, 30));
    form.resize(500, 310);
    form.close();
    vmutil::IniFile ini(vmutil::DefaultIniPath());
    EXPECT_EQ(ini.readInteger("Form3", "width", 0), 500);
    EXPECT_EQ(ini.readString("Form3", "btn5", ""), "向上移动");
}
