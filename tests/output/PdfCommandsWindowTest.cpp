// The PDF output commands as the window runs them: the page-selection dialog, the save dialog,
// the status line, the notices, and the failure paths reaching the user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <filesystem>
#include <optional>

#include "AppFixture.h"
#include "Clock.h"
#include "FileOps.h"
#include "PageSelectDialog.h"
#include "PageSource.h"
#include "PatchCount.h"
#include "TestSupport.h"
#include "ThumbnailStrip.h"

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::waitUntil;

namespace {

// Acts on the page-selection dialog once it is open and modal.
void whenPageDialogOpens(const std::function<void(TForm2&)>& act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<TForm2*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

// qpdf's account of a file's encryption (method, revision, permissions), read with `password`.
std::string encryptionOf(const fs::path& file, const std::string& password) {
    const auto r = testsupport::runTool("qpdf --show-encryption --password=" + testsupport::shellQuote(password) + " " +
                                        testsupport::shellQuote(file.string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

QString copyOf(const std::string& corpusName) {
    return QString::fromStdString(testsupport::copyCorpusFile(corpusName).string());
}

} // namespace

TEST_F(AppTest, PageDialogListsPagesAndHandsBackTheCheckedOnes) {
    TForm2 one;
    one.fillPages(1);
    ASSERT_EQ(one.RzCheckList1->count(), 1);
    EXPECT_EQ(one.RzCheckList1->item(0)->text(), QStringLiteral("第1页"));
    EXPECT_EQ(one.RzCheckList1->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(one.windowTitle(), QStringLiteral("PDF保存设置"));

    TForm2 three;
    three.fillPages(3);
    three.show();
    three.SpeedButton2->click();  // 全不选
    three.SpeedButton3->click();  // 确定
    ASSERT_EQ(dialogs.messages(), QStringList{QStringLiteral("请选择要转换的页面")});
    EXPECT_EQ(dialogs.calls.back().caption, QStringLiteral("提示"));
    EXPECT_TRUE(three.isVisible()) << "the dialog stays open";
    three.SpeedButton1->click();  // 全选
    three.RzCheckList1->item(1)->setCheckState(Qt::Unchecked);
    three.SpeedButton3->click();
    EXPECT_EQ(three.keptPages(), (QStringList{"1", "3"}));
    EXPECT_FALSE(three.isVisible());

    TForm2 closed;
    closed.fillPages(2);
    closed.show();
    closed.SpeedButton4->click();  // 退出
    EXPECT_TRUE(closed.keptPages().isEmpty());
}

// The ticked pages of the dialog, 1-based.
std::vector<int> tickedPages(const TForm2& d) {
    std::vector<int> pages;
    for (int i = 0; i < d.RzCheckList1->count(); ++i)
        if (d.RzCheckList1->item(i)->checkState() == Qt::Checked) pages.push_back(i + 1);
    return pages;
}

TEST_F(AppTest, PageDialogRangeFieldTicksThePagesItNames) {
    struct Case {
        const char* range;
        int pages;
        std::vector<int> ticked;   // after typing the range over "全不选" + page 2 ticked
        bool valid;
    };
    const Case cases[] = {
        {"1-5,8,z", 10, {1, 2, 3, 4, 5, 8, 10}, true},
        {"z", 4, {4}, true},
        {"r2-z", 5, {4, 5}, true},
        {"1-z:odd", 5, {1, 3, 5}, true},
        {"1-10,x3-8", 10, {1, 2, 9, 10}, true},
        {" 1 - 3 ", 5, {1, 2, 3}, true},           // spaces as people type them
        {"", 3, {2}, true},                          // empty: the ticks stay
        {"6", 5, {2}, false},                        // beyond the last page: the ticks stay
        {"1,,2", 5, {2}, false},
        {"abc", 5, {2}, false},
        {"0", 5, {2}, false},
    };
    for (const Case& c : cases) {
        TForm2 d;
        d.fillPages(c.pages);
        d.SpeedButton2->click();
        d.RzCheckList1->item(1)->setCheckState(Qt::Checked);
        d.rangeEdit->setText(QString::fromUtf8(c.range));
        EXPECT_EQ(tickedPages(d), c.ticked) << c.range;
        EXPECT_EQ(d.rangeNote->text().contains(QStringLiteral("不会保存")), c.valid) << c.range;
    }
}

TEST_F(AppTest, PageDialogEnterIsOkAndTheRangeIsNotRemembered) {
    {
        TForm2 d;
        d.fillPages(6);
        d.show();
        d.rangeEdit->setFocus();
        QTest::keyClicks(d.rangeEdit, "2-3,z");
        QTest::keyClick(d.rangeEdit, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.keptPages(), (QStringList{"2", "3", "6"}));
        EXPECT_EQ(d.rangeNote->text(), QStringLiteral("未勾选的页面不会保存到文件中。"));
    }
    {
        // Enter in the list is OK as well; nothing ticked keeps the dialog open with its notice.
        TForm2 d;
        d.fillPages(2);
        d.show();
        d.SpeedButton2->click();
        QTest::keyClick(d.RzCheckList1, Qt::Key_Enter);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(dialogs.messages().last(), QStringLiteral("请选择要转换的页面"));
        d.close();
    }
    // The next dialog starts with an empty range (the field is not part of the saved state) and
    // with real buttons, not flat labels.
    TForm2 next;
    next.fillPages(6);
    next.show();
    QTest::qWait(50);
    EXPECT_TRUE(next.rangeEdit->text().isEmpty());
    EXPECT_EQ(tickedPages(next).size(), 6u);
    EXPECT_FALSE(next.SpeedButton3->autoRaise());
    next.close();
}

TEST_F(AppTest, SavePdfKeepsTheCheckedPagesAndReportsTheFile) {
    auto w = makeWindow();
    openThroughMenu(*w, copyOf("qpdf-page-inherit-mediabox.pdf"));
    ASSERT_EQ(w->stripPageCount(), 3);
    const QString out = QString::fromStdString((testsupport::makeTempDir("save") / "out.pdf").string());
    dialogs.answerPath(out);
    QStringList status;
    QObject::connect(w.get(), &TForm1::statusTextChanged, [&](const QString& t) { status << t; });
    whenPageDialogOpens([](TForm2& d) {
        d.RzCheckList1->item(1)->setCheckState(Qt::Unchecked);
        d.SpeedButton3->click();
    });
    int highest = 0;
    QObject::connect(w->ProgressBar1, &QProgressBar::valueChanged, [&](int v) { highest = std::max(highest, v); });
    w->btn1->click();
    EXPECT_EQ(w->KeptPages, (QStringList{"1", "3"}));
    // The progress bar counts every page of the document, kept or not, and is gone afterwards.
    EXPECT_EQ(w->ProgressBar1->maximum(), 3);
    EXPECT_EQ(highest, 3);
    EXPECT_FALSE(w->ProgressBar1->isVisible());
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("保存完毕!\r\n") + out);
    EXPECT_TRUE(status.contains(QStringLiteral("正在处理,请稍等......1/3")));
    EXPECT_TRUE(status.contains(QStringLiteral("正在处理,请稍等......3/3")));
    EXPECT_TRUE(w->statusText().isEmpty());
    // rb2 (the default) with page 1 current: only page 1 carries the patches.
    EXPECT_EQ(patchImagesPerPage(out.toStdString()), (std::vector<int>{2, 0}));
}

TEST_F(AppTest, ClosingThePageDialogSavesNothing) {
    auto w = makeWindow();
    openThroughMenu(*w, copyOf("qpdf-page-inherit-mediabox.pdf"));
    whenPageDialogOpens([](TForm2& d) { d.SpeedButton4->click(); });
    w->btn1->click();
    EXPECT_EQ(dialogs.count("saveFile"), 0);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(AppTest, CurrentPageAsPdfAndRefusedTarget) {
    auto w = makeWindow();
    openThroughMenu(*w, copyOf("pypdf-indirect-rotation.pdf"));
    w->ImageEnMView1->setSelectedImage(3);
    ASSERT_TRUE(waitUntil([&] { return w->currentPageIndex() == 3; }));
    const fs::path dir = testsupport::makeTempDir("n7");
    const QString out = QString::fromStdString((dir / "page4.pdf").string());
    dialogs.answerPath(out);
    w->N7->trigger();
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("保存完毕!\r\n") + out);
    EXPECT_EQ(patchImagesPerPage(out.toStdString()), (std::vector<int>{2}));

    // A target the user may not replace: a notice, and the file stays as it was.
    struct ReadOnlyTarget : vmutil::FileSystemOps {
        std::string target;
        bool isWritable(const std::string& p) override {
            return fs::path(p) == fs::path(target) ? false : FileSystemOps::isWritable(p);
        }
    } ops;
    ops.target = out.toStdString();
    vmutil::ScopedFileOps guard(&ops);
    const std::string before = testsupport::readFile(out.toStdString());
    dialogs.answerPath(out);
    w->N7->trigger();
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("输出文件已存在,不能被覆盖!"));
    EXPECT_EQ(dialogs.calls.back().caption, QStringLiteral("提示"));
    EXPECT_EQ(testsupport::readFile(out.toStdString()), before);
}

TEST_F(AppTest, ResaveToolReportsSuccessAndAsksThePasswordOfAnEncryptedFile) {
    auto w = makeWindow();
    const QString good = copyOf("qpdf-page-inherit-mediabox.pdf");
    dialogs.answerPath(good);
    w->N23->trigger();
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("格式化完毕!\r\n") + good + QStringLiteral("\r\n文件完好,无需修复。"));

    // An encrypted file asks for its password: a cancel leaves it alone, the right password
    // after a wrong one re-saves it with the same encryption.
    const QString locked = copyOf("qpdf-encrypted-40-bit-R3.pdf");   // user password 623
    const std::string before = testsupport::readFile(locked.toStdString());
    const std::string encryption = encryptionOf(locked.toStdString(), "623");
    dialogs.clear();
    dialogs.answerPath(locked);
    dialogs.answerPassword(std::nullopt);
    w->N23->trigger();
    EXPECT_EQ(dialogs.count("askPassword"), 1);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(testsupport::readFile(locked.toStdString()), before);
    dialogs.clear();
    dialogs.answerPath(locked);
    dialogs.answerPassword(QStringLiteral("624"));
    dialogs.answerPassword(QStringLiteral("623"));
    w->N23->trigger();
    const auto asked = dialogs.callsOf("askPassword");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].fileName, locked);
    EXPECT_FALSE(asked[0].passwordRetry);
    EXPECT_TRUE(asked[1].passwordRetry);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].startsWith(QStringLiteral("格式化完毕!\r\n") + locked + QStringLiteral("\r\n")));
    EXPECT_NE(testsupport::readFile(locked.toStdString()), before);
    EXPECT_EQ(encryptionOf(locked.toStdString(), "623"), encryption);
    EXPECT_EQ(testsupport::runTool("qpdf --requires-password " + testsupport::shellQuote(locked.toStdString())).exitCode, 0);
}


// A document with a user password opens after the password dialog: the right password, a wrong
// one and then the right one (asked again, saying so), or the owner password. A cancel leaves
// the open document as it was and says nothing. What the window writes keeps the encryption:
// the same method, revision and permissions, opened by the same passwords; the password is in
// no settings file.
TEST_F(AppTest, EncryptedDocumentAsksItsPasswordAndItsOutputsStayEncrypted) {
    ASSERT_TRUE(testsupport::toolAvailable("qpdf"));
    const fs::path dir = testsupport::makeTempDir("encrypted");
    const fs::path locked = dir / "locked.pdf";
    {
        const auto r = testsupport::runTool(
            "qpdf --encrypt user-pw owner-pw 256 --print=none --modify=none -- " +
            testsupport::shellQuote(testsupport::corpusFile("qpdf-page-inherit-mediabox.pdf").string()) + " " +
            testsupport::shellQuote(locked.string()));
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    const std::string sourceEncryption = encryptionOf(locked, "user-pw");
    ASSERT_NE(sourceEncryption.find("R = 6"), std::string::npos) << sourceEncryption;
    const QString lockedPath = QString::fromStdString(locked.string());

    struct Case {
        const char* name;
        std::vector<std::optional<QString>> answers;
        bool opens;
    } cases[] = {
        {"right password", {QStringLiteral("user-pw")}, true},
        {"wrong, then right", {QStringLiteral("wrong"), QStringLiteral("user-pw")}, true},
        {"owner password", {QStringLiteral("owner-pw")}, true},
        {"cancelled", {std::nullopt}, false},
        {"wrong, then cancelled", {QStringLiteral(""), std::nullopt}, false},
    };
    auto w = makeWindow();
    const QString plain = copyOf("pdfjs-vertical.pdf");
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openThroughMenu(*w, plain);
        ASSERT_EQ(w->stripPageCount(), 3);
        const auto documentBefore = CurrentDocument;
        dialogs.clear();
        for (const auto& answer : c.answers) dialogs.answerPassword(answer);
        openThroughMenu(*w, lockedPath);
        const auto asked = dialogs.callsOf("askPassword");
        ASSERT_EQ(asked.size(), c.answers.size());
        for (size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].fileName, lockedPath);
            EXPECT_EQ(asked[i].passwordRetry, i > 0) << "asked again after a wrong password";
        }
        EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join("|").toStdString();
        if (!c.opens) {
            EXPECT_EQ(w->documentPath(), plain);
            EXPECT_EQ(CurrentDocument, documentBefore);
            EXPECT_EQ(w->stripPageCount(), 3);
            continue;
        }
        ASSERT_EQ(w->documentPath(), lockedPath);
        ASSERT_EQ(w->stripPageCount(), 3);

        const std::string tag = std::to_string(round++);
        const fs::path stamped = dir / ("stamped" + tag + ".pdf");
        const fs::path page = dir / ("page" + tag + ".pdf");
        dialogs.answerPath(QString::fromStdString(stamped.string()));
        whenPageDialogOpens([](TForm2& d) { d.SpeedButton3->click(); });
        w->btn1->click();
        dialogs.answerPath(QString::fromStdString(page.string()));
        w->N7->trigger();
        for (const fs::path& out : {stamped, page}) {
            SCOPED_TRACE(out.filename().string());
            ASSERT_TRUE(fs::exists(out));
            EXPECT_EQ(testsupport::runTool("qpdf --requires-password " + testsupport::shellQuote(out.string())).exitCode, 0)
                << "a password is needed to open it";
            EXPECT_EQ(encryptionOf(out, "user-pw"), sourceEncryption);
            EXPECT_EQ(encryptionOf(out, "owner-pw"), encryptionOf(locked, "owner-pw"));
            EXPECT_EQ(testsupport::runTool("qpdf --check --password=user-pw " + testsupport::shellQuote(out.string()))
                          .exitCode,
                      0);
        }
        EXPECT_EQ(patchImagesPerPage(stamped, "user-pw"), (std::vector<int>{2, 0, 0}));
        EXPECT_EQ(patchImagesPerPage(page, "user-pw"), (std::vector<int>{2}));
    }
    closeWindow(*w);
    const std::string settings = testsupport::readFile(apptest::mainIniPath());
    EXPECT_FALSE(settings.empty());
    for (const char* secret : {"user-pw", "owner-pw"}) EXPECT_EQ(settings.find(secret), std::string::npos) << secret;
}

namespace {
// tests/data/signed.pdf (two pages, one signed signature field "Signature1") in a fresh folder.
QString signedCopy(const std::string& hint) {
    const fs::path dir = testsupport::makeTempDir(hint);
    fs::copy_file(testsupport::testDataDir() / "signed.pdf", dir / "signed.pdf");
    return QString::fromStdString((dir / "signed.pdf").string());
}
} // namespace

// Writing a signed document makes its signature invalid. Opening it says so beside the status
// line. Each PDF command asks first, before its page and file dialogs, with Cancel as the
// button Enter presses, and a cancel writes nothing and opens no further dialog. The status line
// keeps the zoom text through the single-page save and the re-save, also when they stop.
TEST_F(AppTest, SignedDocumentIsWrittenOnlyAfterTheUserAgrees) {
    auto w = makeWindow();
    openThroughMenu(*w, copyOf("qpdf-page-inherit-mediabox.pdf"));
    EXPECT_FALSE(w->lbl_signed->isVisible()) << "an unsigned document";
    const QString source = signedCopy("signed");
    openThroughMenu(*w, source);
    ASSERT_EQ(w->stripPageCount(), 2);
    EXPECT_EQ(w->signedFields(), QStringList{"Signature1"});
    EXPECT_TRUE(w->lbl_signed->isVisible());
    EXPECT_FALSE(w->lbl_signed->text().isEmpty());
    EXPECT_TRUE(w->lbl_signed->toolTip().contains(QStringLiteral("Signature1")));
    const QString zoom = w->statusText();
    ASSERT_EQ(zoom, w->zoomText());
    const fs::path dir = fs::path(source.toStdString()).parent_path();
    const std::string sourceBytes = testsupport::readFile(source.toStdString());
    // The dialogs a command opened, in order: the signature question first.
    auto expectQuestionFirst = [&](const char* command, std::vector<std::string> rest) {
        SCOPED_TRACE(command);
        ASSERT_FALSE(dialogs.calls.empty());
        const auto& question = dialogs.calls.front();
        EXPECT_EQ(question.kind, "messageBox");
        EXPECT_EQ(question.buttons, vmutil::MsgButtons::OkCancel);
        EXPECT_EQ(question.defaultButton, vmutil::MsgResult::Cancel);
        EXPECT_EQ(question.caption, QStringLiteral("提示"));
        EXPECT_TRUE(question.text.contains(QStringLiteral("数字签名")));
        EXPECT_TRUE(question.text.contains(QStringLiteral("Signature1")));
        std::vector<std::string> kinds;
        for (size_t i = 1; i < dialogs.calls.size(); ++i) kinds.push_back(dialogs.calls[i].kind);
        EXPECT_EQ(kinds, rest);
    };
    bool pageDialogOpened = false;

    // The current page as PDF: the question, then the save dialog.
    const QString page = QString::fromStdString((dir / "page.pdf").string());
    dialogs.clear();
    dialogs.answerMessage(vmutil::MsgResult::Cancel);
    w->N7->trigger();
    expectQuestionFirst("N7 cancelled", {});
    EXPECT_FALSE(fs::exists(page.toStdString()));
    EXPECT_EQ(w->statusText(), zoom);
    dialogs.clear();
    dialogs.answerMessage(vmutil::MsgResult::Ok);
    dialogs.answerPath(page);
    w->N7->trigger();
    expectQuestionFirst("N7 agreed", {"saveFile", "messageBox"});
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("保存完毕!\r\n") + page);
    EXPECT_EQ(patchImagesPerPage(page.toStdString()), (std::vector<int>{2}));
    EXPECT_EQ(w->statusText(), zoom);

    // The re-save tool: its open dialog names the file, then the question comes before anything
    // is written.
    dialogs.clear();
    dialogs.answerPath(source);
    dialogs.answerMessage(vmutil::MsgResult::Cancel);
    w->N23->trigger();
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].defaultButton, vmutil::MsgResult::Cancel);
    EXPECT_TRUE(dialogs.calls[1].text.contains(QStringLiteral("Signature1")));
    EXPECT_EQ(testsupport::readFile(source.toStdString()), sourceBytes);
    EXPECT_EQ(w->statusText(), zoom);
    dialogs.answerPath(source);
    dialogs.answerMessage(vmutil::MsgResult::Ok);
    w->N23->trigger();
    EXPECT_TRUE(dialogs.messages().last().startsWith(QStringLiteral("格式化完毕!\r\n") + source)) << dialogs.messages().last().toStdString();
    EXPECT_NE(testsupport::readFile(source.toStdString()), sourceBytes);
    EXPECT_EQ(w->statusText(), zoom);

    // The watermarked PDF: the question, then the page dialog and the save dialog.
    const QString all = QString::fromStdString((dir / "all.pdf").string());
    dialogs.clear();
    dialogs.answerMessage(vmutil::MsgResult::Cancel);
    auto* watch = new QTimer;
    watch->setInterval(5);
    QObject::connect(watch, &QTimer::timeout, [&] {
        if (qobject_cast<TForm2*>(QApplication::activeModalWidget())) pageDialogOpened = true;
    });
    watch->start();
    w->btn1->click();
    QCoreApplication::processEvents();
    expectQuestionFirst("btn1 cancelled", {});
    EXPECT_FALSE(pageDialogOpened);
    EXPECT_FALSE(fs::exists(all.toStdString()));
    dialogs.clear();
    dialogs.answerMessage(vmutil::MsgResult::Ok);
    dialogs.answerPath(all);
    whenPageDialogOpens([](TForm2& d) { d.SpeedButton3->click(); });
    w->btn1->click();
    expectQuestionFirst("btn1 agreed", {"saveFile", "messageBox"});
    EXPECT_TRUE(pageDialogOpened);
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("保存完毕!\r\n") + all);
    delete watch;

    // Another document takes the notice away.
    openThroughMenu(*w, copyOf("qpdf-page-inherit-mediabox.pdf"));
    EXPECT_TRUE(w->signedFields().isEmpty());
    EXPECT_FALSE(w->lbl_signed->isVisible());
}

// Re-saving a file in place that may not be written is a write failure of that file (it is not
// some other file in the way).
TEST_F(AppTest, ResavingAFileThatMayNotBeWrittenSaysSo) {
    auto w = makeWindow();
    const QString path = copyOf("qpdf-page-inherit-mediabox.pdf");
    struct ReadOnlyFile : vmutil::FileSystemOps {
        std::string file;
        bool isWritable(const std::string& p) override {
            return fs::path(p) == fs::path(file) ? false : FileSystemOps::isWritable(p);
        }
    } ops;
    ops.file = path.toStdString();
    vmutil::ScopedFileOps guard(&ops);
    const std::string before = testsupport::readFile(path.toStdString());
    const QString status = w->statusText();
    dialogs.answerPath(path);
    w->N23->trigger();
    ASSERT_EQ(dialogs.calls.back().kind, "showError");
    EXPECT_EQ(dialogs.calls.back().text, QStringLiteral("输出文件写入失败!\r\n") + path);
    EXPECT_EQ(testsupport::readFile(path.toStdString()), before);
    EXPECT_EQ(w->statusText(), status);
}

namespace {

// A PDF of `pages` pages whose cross-reference table points `shift` bytes past every object
// after the catalog (the reader finds each one nearby and records the repair); 0: a sound file.
std::string pdfWithShiftedOffsets(int pages, int shift) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    std::string kids;
    for (int k = 0; k < pages; ++k) kids += std::to_string(3 + k) + " 0 R ";
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int k = 0; k < pages; ++k) object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[k] + (k > 0 ? shift : 0));
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

// The re-save confirmation names the file and lists what was repaired, a long list cut short
// with the number of lines left out; a sound file says no repair was needed.
TEST_F(AppTest, ResaveConfirmationListsTheRepairs) {
    auto w = makeWindow();
    const fs::path dir = testsupport::makeTempDir("repairs");
    struct Case {
        const char* name;
        int pages, shift;
        int listed;        // repair lines shown
        int notListed;     // the number in the closing line; 0: no such line
    } cases[] = {
        {"sound.pdf", 2, 0, 0, 0},
        {"few.pdf", 2, 3, 3, 0},
        {"many.pdf", 14, 3, 10, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        testsupport::writeFile(file, pdfWithShiftedOffsets(c.pages, c.shift));
        const QString path = QString::fromStdString(file.string());
        dialogs.clear();
        dialogs.answerPath(path);
        w->N23->trigger();
        ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.messages().join("|").toStdString();
        EXPECT_EQ(dialogs.calls.back().caption, QStringLiteral("提示"));
        const QStringList lines = dialogs.messages()[0].split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], QStringLiteral("格式化完毕!"));
        EXPECT_EQ(lines[1], path);
        if (c.listed == 0) {
            EXPECT_EQ(lines.size(), 3);
            EXPECT_EQ(lines[2], QStringLiteral("文件完好,无需修复。"));
            continue;
        }
        EXPECT_EQ(lines[2], QStringLiteral("已修复以下问题:"));
        const int closing = c.notListed > 0 ? 1 : 0;
        ASSERT_EQ(lines.size(), 3 + c.listed + closing) << lines.join("|").toStdString();
        for (int k = 0; k < c.listed; ++k)
            EXPECT_TRUE(lines[3 + k].contains(QStringLiteral("object"))) << lines[3 + k].toStdString();
        if (closing) {
            EXPECT_EQ(lines.last(), QStringLiteral("……另有%1项修复未列出。").arg(c.notListed));
        }
        // Written back sound: a second re-save has nothing left to repair.
        dialogs.clear();
        dialogs.answerPath(path);
        w->N23->trigger();
        EXPECT_TRUE(dialogs.messages().last().endsWith(QStringLiteral("文件完好,无需修复。")))
            << dialogs.messages().last().toStdString();
    }
}

// Save dialogs start in the document's folder and propose a free name made from the document's
// base name; open dialogs start in the folder used last.
TEST_F(AppTest, FileDialogsStartInTheDocumentFolderWithAFreeName) {
    auto w = makeWindow();
    const fs::path dir = testsupport::makeTempDir("names");
    fs::copy_file(testsupport::corpusFile("qpdf-page-inherit-mediabox.pdf"), dir / "report.pdf");
    const QString folder = QString::fromStdString(dir.string());
    openThroughMenu(*w, QString::fromStdString((dir / "report.pdf").string()));
    ASSERT_EQ(w->stripPageCount(), 3);

    dialogs.answerPath(QString());
    w->N23->trigger();
    EXPECT_EQ(dialogs.callsOf("openFile").back().initialFolder, folder);
    dialogs.answerPath(QString());
    w->N2->trigger();
    EXPECT_EQ(dialogs.callsOf("openFile").back().initialFolder, folder);

    auto proposalOfSave = [&] {
        dialogs.answerPath(QString());
        whenPageDialogOpens([](TForm2& d) { d.SpeedButton3->click(); });
        w->btn1->click();
        return dialogs.callsOf("saveFile").back();
    };
    EXPECT_EQ(proposalOfSave().initialFolder, folder);
    EXPECT_EQ(proposalOfSave().fileName, QStringLiteral("report_watermarked.pdf"));
    testsupport::writeFile(dir / "report_watermarked.pdf", "x");
    testsupport::writeFile(dir / "report_watermarked (2).pdf", "x");
    EXPECT_EQ(proposalOfSave().fileName, QStringLiteral("report_watermarked (3).pdf"));

    w->ImageEnMView1->setSelectedImage(2);
    ASSERT_TRUE(waitUntil([&] { return w->currentPageIndex() == 2; }));
    dialogs.answerPath(QString());
    w->N7->trigger();
    EXPECT_EQ(dialogs.callsOf("saveFile").back().initialFolder, folder);
    EXPECT_EQ(dialogs.callsOf("saveFile").back().fileName, QStringLiteral("report_page3.pdf"));
}

namespace {
// Counts the reads of one file through the file-operation seam.
struct CountedReads : vmutil::FileSystemOps {
    std::string file;
    int reads = 0;
    vmutil::ReadInputResult readInputFile(const std::string& path, std::string& bytes) override {
        if (fs::path(path) == fs::path(file)) ++reads;
        return FileSystemOps::readInputFile(path, bytes);
    }
};
} // namespace

// Every output of the window is built from the bytes read when the document was opened: with
// the file replaced on disk by another document of as many pages, or deleted, the watermarked
// PDF, the current page as PDF and the bitmaps come out byte for byte as before, and none of
// them reads the file again.
TEST_F(AppTest, OutputsAreBuiltFromTheBytesReadAtOpen) {
    auto w = makeWindow();
    const QString source = copyOf("qpdf-page-inherit-mediabox.pdf");
    openThroughMenu(*w, source);
    ASSERT_EQ(w->stripPageCount(), 3);
    w->ImageEnMView1->setSelectedImage(1);
    ASSERT_TRUE(waitUntil([&] { return w->currentPageIndex() == 1; }));
    const fs::path dir = testsupport::makeTempDir("snapshot");
    CountedReads reads;
    reads.file = source.toStdString();
    vmutil::ScopedFileOps seam(&reads);

    struct Outputs {
        std::string stamped, page, bitmap;
    };
    int round = 0;
    auto saveAll = [&] {
        const std::string tag = std::to_string(round++);
        const QString stamped = QString::fromStdString((dir / ("stamped" + tag + ".pdf")).string());
        const QString page = QString::fromStdString((dir / ("page" + tag + ".pdf")).string());
        const QString bitmap = QString::fromStdString((dir / ("page" + tag + ".bmp")).string());
        {
            pdfedit::engine_clock::ScopedFixedClock clock({2024, 5, 6, 7, 8, 9, 0}, 7);
            dialogs.answerPath(stamped);
            whenPageDialogOpens([](TForm2& d) { d.SpeedButton3->click(); });
            w->btn1->click();
        }
        {
            pdfedit::engine_clock::ScopedFixedClock clock({2024, 5, 6, 7, 8, 9, 0}, 7);
            dialogs.answerPath(page);
            w->N7->trigger();
        }
        dialogs.answerPath(bitmap);
        w->N8->trigger();
        EXPECT_EQ(dialogs.messages().last(), QStringLiteral("保存完毕!\r\n") + bitmap);
        return Outputs{testsupport::readFile(stamped.toStdString()), testsupport::readFile(page.toStdString()),
                       testsupport::readFile(bitmap.toStdString())};
    };
    const Outputs opened = saveAll();
    ASSERT_EQ(patchImagesPerPage((dir / "stamped0.pdf").string()), (std::vector<int>{0, 2, 0}));
    ASSERT_EQ(patchImagesPerPage((dir / "page0.pdf").string()), (std::vector<int>{2}));

    fs::copy_file(testsupport::corpusFile("pdfjs-vertical.pdf"), source.toStdString(),
                  fs::copy_options::overwrite_existing);
    const Outputs replaced = saveAll();
    EXPECT_TRUE(replaced.stamped == opened.stamped) << "watermarked PDF after the file was replaced";
    EXPECT_TRUE(replaced.page == opened.page) << "current page as PDF after the file was replaced";
    EXPECT_TRUE(replaced.bitmap == opened.bitmap) << "bitmap after the file was replaced";

    fs::remove(source.toStdString());
    const Outputs deleted = saveAll();
    EXPECT_TRUE(deleted.stamped == opened.stamped) << "watermarked PDF after the file was deleted";
    EXPECT_TRUE(deleted.page == opened.page) << "current page as PDF after the file was deleted";
    EXPECT_TRUE(deleted.bitmap == opened.bitmap) << "bitmap after the file was deleted";
    EXPECT_EQ(reads.reads, 0);
}
