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

// The notice after a merge: it names the file and offers to open it.
QString completion(const QString& out) {
    return QStringLiteral("合并完毕!\r\n") + out + QStringLiteral("\r\n是否用pdf阅读器打开合并后的文件?");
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
    EXPECT_EQ(dialogs->messages(), QStringList{completion(out)});
    EXPECT_EQ(dialogs->callsOf("messageBox").back().caption, kNotice);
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

// A signed input is marked when it is added; the dialog asks before the output is named,
// naming the file and its signature: Cancel merges nothing, OK merges without asking again.
// Unsigned inputs are not asked about.
TEST_F(MergeDialog, SignedInputsAreMergedOnlyAfterTheUserAgrees) {
    const fs::path dir = testsupport::makeTempDir("dialog");
    fs::copy_file(testsupport::testDataDir() / "signed.pdf", dir / "signed.pdf");
    const QString signedPdf = QString::fromStdString((dir / "signed.pdf").string());
    const QString out = QString::fromStdString((dir / "out.pdf").string());
    TForm3 form;
    add(form, {pdfWithPages(dir, "a.pdf", 1), signedPdf});
    for (const vmutil::MsgResult answer : {vmutil::MsgResult::Cancel, vmutil::MsgResult::Ok}) {
        dialogs->clear();
        dialogs->answerMessage(answer);
        if (answer == vmutil::MsgResult::Ok) {
            dialogs->answerPath(out);
            dialogs->answerMessage(vmutil::MsgResult::No);
        }
        form.SpeedButton1->click();
        ASSERT_GE(dialogs->calls.size(), 1u);
        const testsupport::DialogCall question = dialogs->calls.front();
        EXPECT_EQ(question.kind, "messageBox");
        EXPECT_EQ(question.caption, kNotice);
        EXPECT_EQ(question.buttons, vmutil::MsgButtons::OkCancel);
        EXPECT_TRUE(question.text.contains(signedPdf + QStringLiteral("(Signature1)"))) << question.text.toStdString();
        EXPECT_TRUE(question.text.contains(QStringLiteral("签名将失效"))) << question.text.toStdString();
        if (answer == vmutil::MsgResult::Cancel) {
            EXPECT_EQ(dialogs->calls.size(), 1u);
            EXPECT_FALSE(fs::exists(dir / "out.pdf"));
        } else {
            EXPECT_EQ(dialogs->messages(), (QStringList{question.text, completion(out)}));
            EXPECT_TRUE(fs::exists(dir / "out.pdf"));
        }
    }
    dialogs->clear();
    TForm3 plain;
    add(plain, {pdfWithPages(dir, "a.pdf", 1), pdfWithPages(dir, "b.pdf", 1)});
    dialogs->answerPath(out);
    plain.SpeedButton1->click();
    EXPECT_EQ(dialogs->messages(), QStringList{completion(out)});
}

// Each file is read when it is added: the list shows its page count, or marks it as signed,
// encrypted or unreadable with the reason as its tool tip. A file the merge cannot take stops
// the merge button before the output is named, with the merge's own message.
TEST_F(MergeDialog, EachFileIsDescribedWhenAdded) {
    const fs::path dir = testsupport::makeTempDir("dialog");
    const QString good = pdfWithPages(dir, "good.pdf", 3);
    // Encrypted here with qpdf (AES-256, a user password), so the fixture is a current one.
    const auto qpdf = testsupport::runTool("qpdf --encrypt secret owner 256 -- " + testsupport::shellQuote(good.toStdString()) +
                                           " " + testsupport::shellQuote((dir / "locked.pdf").string()));
    ASSERT_EQ(qpdf.exitCode, 0) << qpdf.output;
    fs::copy_file(testsupport::testDataDir() / "signed.pdf", dir / "signed.pdf");
    testsupport::writeFile(dir / "broken.pdf", "%PDF-1.4\nno more\n");
    fs::create_directory(dir / "folder.pdf");
    ASSERT_EQ(::mkfifo((dir / "fifo.pdf").c_str(), 0600), 0);
    auto path = [&](const char* name) { return QString::fromStdString((dir / name).string()); };
    struct Case {
        QString file;
        QString mark;      // the text after the path
        QString tip;       // the tool tip; for a refused file also the notice's first line
        bool refused;
    } cases[] = {
        {good, "页数:3", "", false},
        {path("signed.pdf"), "页数:2,带数字签名", "带有数字签名(Signature1),合并后的文件不带签名", false},
        {path("locked.pdf"), "已加密,不能合并", QString::fromUtf8(merge::kEncryptedText), true},
        {path("broken.pdf"), "无法读取,不能合并", QString::fromUtf8(merge::kDamagedText), true},
        {path("folder.pdf"), "无法读取,不能合并", "is a folder, not a PDF file", true},
        {path("fifo.pdf"), "无法读取,不能合并", "is not a regular file (a pipe, device or socket)", true},
        {path("missing.pdf"), "无法读取,不能合并", QString::fromUtf8(merge::kCannotReadText), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        TForm3 form;
        add(form, {good, c.file});
        ASSERT_EQ(form.BitmapListBox->count(), 2);
        const QListWidgetItem* item = form.BitmapListBox->item(1);
        EXPECT_EQ(item->text(), c.file + QStringLiteral("  [") + c.mark + QStringLiteral("]"));
        EXPECT_EQ(item->toolTip(), c.tip);
        EXPECT_EQ(form.files(), (QStringList{good, c.file}));
        if (!c.refused) continue;
        dialogs->clear();
        form.SpeedButton1->click();
        EXPECT_EQ(dialogs->count("saveFile"), 0);
        EXPECT_EQ(dialogs->messages(), QStringList{c.tip + "\r\n" + c.file});
        EXPECT_EQ(dialogs->calls.back().caption, kNotice);
        EXPECT_FALSE(fs::exists(dir / "out.pdf"));
    }
}

// A file that changed after it was added is still refused by the merge itself: the error
// names it and nothing is written.
TEST_F(MergeDialog, AFileBrokenAfterItWasAddedFailsTheMerge) {
    const fs::path dir = testsupport::makeTempDir("dialog");
    const QString good = pdfWithPages(dir, "good.pdf", 1);
    const QString later = pdfWithPages(dir, "later.pdf", 1);
    TForm3 form;
    add(form, {good, later});
    testsupport::writeFile(dir / "later.pdf", "%PDF-1.4\nno more\n");
    dialogs->answerPath(QString::fromStdString((dir / "out.pdf").string()));
    form.SpeedButton1->click();
    ASSERT_EQ(dialogs->count("showError"), 1);
    EXPECT_EQ(dialogs->messages(), QStringList{QString::fromUtf8(merge::kDamagedText) + "\r\n" + later});
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

// The save dialog proposes NAME_merged.pdf after the first file, in its folder, numbered when
// that name is taken.
TEST_F(MergeDialog, ProposesAFreeNameBesideTheFirstFile) {
    const fs::path dir = testsupport::makeTempDir("dialog");
    const fs::path other = testsupport::makeTempDir("dialog-other");
    TForm3 form;
    add(form, {pdfWithPages(dir, "report.PDF", 1), pdfWithPages(other, "annex.pdf", 1)});
    for (const char* expected : {"report_merged.pdf", "report_merged (2).pdf"}) {
        dialogs->clear();
        dialogs->answerPath(QString());
        form.SpeedButton1->click();
        ASSERT_EQ(dialogs->count("saveFile"), 1);
        const testsupport::DialogCall save = dialogs->callsOf("saveFile").front();
        EXPECT_EQ(save.initialFolder, QString::fromStdString(dir.string()));
        EXPECT_EQ(save.fileName, QString::fromUtf8(expected));
        testsupport::writeFile(dir / "report_merged.pdf", "taken");
    }
}

// After a merge the file is named and offered to the desktop's viewer: Yes hands it over, No
// does not, and a viewer that cannot be started is said.
TEST_F(MergeDialog, OffersToOpenTheMergedFile) {
    const fs::path dir = testsupport::makeTempDir("dialog");
    const QString out = QString::fromStdString((dir / "out.pdf").string());
    struct Case {
        vmutil::MsgResult answer;
        bool viewerStarts;
        int handedOver;
        QStringList messages;
    } cases[] = {
        {vmutil::MsgResult::Yes, true, 1, {completion(out)}},
        {vmutil::MsgResult::No, true, 0, {completion(out)}},
        {vmutil::MsgResult::Yes, false, 1, {completion(out), QStringLiteral("没有找到打开pdf文件的程序!\r\n") + out}},
    };
    for (const Case& c : cases) {
        TForm3 form;
        add(form, {pdfWithPages(dir, "a.pdf", 1), pdfWithPages(dir, "b.pdf", 2)});
        dialogs->clear();
        dialogs->setStrict(true);
        dialogs->answerPath(out);
        dialogs->answerMessage(c.answer);
        dialogs->answerViewer(c.viewerStarts);
        form.SpeedButton1->click();
        dialogs->setStrict(false);
        const testsupport::DialogCall offer = dialogs->callsOf("messageBox").front();
        EXPECT_EQ(offer.buttons, vmutil::MsgButtons::YesNo);
        EXPECT_EQ(offer.icon, vmutil::MsgIcon::None);
        EXPECT_EQ(dialogs->messages(), c.messages);
        ASSERT_EQ(dialogs->count("openInViewer"), c.handedOver);
        if (c.handedOver) {
            EXPECT_EQ(dialogs->callsOf("openInViewer").front().text, out);
        }
        EXPECT_TRUE(fs::exists(dir / "out.pdf"));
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
    EXPECT_EQ(dialogs->messages(), QStringList{completion(QString::fromStdString((dir / "out.pdf").string()))});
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
