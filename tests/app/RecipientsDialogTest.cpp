// 工具 → 分发副本…: the dialog checks the list before it runs, the main window's preview shows
// the first row's mark, a run writes and logs a copy per row, and Cancel keeps the copies
// already finished and says how many.
#include "AppFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include "Bitmap.h"
#include "PageViewWidget.h"
#include "TRecipientsDialog.h"
#include "TestSupport.h"
#include "TraceCode.h"
#include "TraceCommand.h"
#include "TraceReader.h"

using namespace apptest;
namespace fs = std::filesystem;

namespace {

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

QStringList problems(const TRecipientsDialog& d) {
    QStringList out;
    for (int i = 0; i < d.lst_problems->count(); ++i) out << d.lst_problems->item(i)->text();
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
    return out;
}

const char* kList = "\xEF\xBB\xBFname,email\r\n李雷,li@x.cn\r\n\"Núñez, José\",jose@x.es\r\nO'Brien,ob@x.ie\r\n";

} // namespace

TEST_F(AppTest, RecipientsDialogChecksTheListAndPreviewsTheFirstRow) {
    auto w = makeWindow();
    EXPECT_EQ(w->N24->text(), QStringLiteral("分发副本…"));
    openThroughMenu(*w, corpusPath("pdfjs-vertical.pdf"));
    const fs::path dir = testsupport::makeTempDir("recipients-dialog");
    w->chk_word->setChecked(true);
    w->edt_word->setText(QStringLiteral("For {name}"));
    const auto textLayer = [&] { return w->ImageEnView1->pageView().layers.at(w->TextLayerIndex).bitmap; };
    w->edt_word->setText(QStringLiteral("For 李雷"));
    const imaging::Bitmap firstRow = textLayer();
    w->edt_word->setText(QStringLiteral("For {name}"));
    const imaging::Bitmap asTyped = textLayer();
    ASSERT_FALSE(firstRow == asTyped);

    {
        TRecipientsDialog d(w.get());
        // A bad list: every problem listed, Run off, the preview as typed.
        testsupport::writeFile(dir / "bad.csv", "name,page\nA,1\nB\n");
        dialogs.answerPath(q(dir / "bad.csv"));
        d.btn_list->click();
        EXPECT_EQ(d.edt_list->text(), q(dir / "bad.csv"));
        const QStringList found = problems(d);
        ASSERT_EQ(found.size(), 2) << found.join('\n').toStdString();
        EXPECT_TRUE(found[0].contains("'page' is a built-in variable")) << found[0].toStdString();
        EXPECT_TRUE(found[1].contains("row 2 (line 3)")) << found[1].toStdString();
        EXPECT_FALSE(d.btn_run->isEnabled());
        EXPECT_TRUE(textLayer() == asTyped);

        // A good list: no problem, Run on, the first row's mark in the main window.
        testsupport::writeFile(dir / "list.csv", kList);
        d.edt_list->setText(q(dir / "list.csv"));
        EXPECT_TRUE(problems(d).isEmpty()) << problems(d).join('\n').toStdString();
        d.edt_folder->setText(q(dir / "out"));
        EXPECT_TRUE(d.btn_run->isEnabled());
        EXPECT_TRUE(textLayer() == firstRow);
        // Two rows that give one name are a problem too.
        d.edt_name->setText(QStringLiteral("{file}.pdf"));
        EXPECT_FALSE(d.btn_run->isEnabled());
        EXPECT_TRUE(problems(d).join('\n').contains("rows 1 and 2 both give the output name 'pdfjs-vertical.pdf'"));
    }
    // Closed: the preview shows the text as typed again.
    EXPECT_TRUE(textLayer() == asTyped);
    EXPECT_FALSE(fs::exists(dir / "out"));
    closeWindow(*w);
}

TEST_F(AppTest, RecipientsDialogWritesAndLogsACopyPerRowAndCancelKeepsWhatIsDone) {
    auto w = makeWindow();
    openThroughMenu(*w, corpusPath("pdfjs-vertical.pdf"));
    w->chk_word->setChecked(true);
    w->edt_word->setText(QStringLiteral("For {name}"));
    const fs::path dir = testsupport::makeTempDir("recipients-run");
    testsupport::writeFile(dir / "list.csv", kList);

    TRecipientsDialog d(w.get());
    d.edt_list->setText(q(dir / "list.csv"));
    d.edt_folder->setText(q(dir / "out"));
    d.edt_name->setText(QStringLiteral("{row} {name}.pdf"));
    d.btn_run->click();
    EXPECT_EQ(d.written(), 3);
    EXPECT_EQ(d.lbl_status->text(), QStringLiteral("已写出3份副本。"));
    const char* names[] = {"1 李雷.pdf", "2 Núñez, José.pdf", "3 O'Brien.pdf"};
    for (const char* name : names) EXPECT_TRUE(fs::exists(dir / "out" / name)) << name;
    // Each copy carries its row's text: the copies differ from each other.
    EXPECT_NE(testsupport::readFile(dir / "out" / names[0]), testsupport::readFile(dir / "out" / names[1]));
    std::vector<std::string> logged = lines(testsupport::readFile(dir / "out" / "recipients-log.jsonl"));
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[1].rfind("{\"row\":2,\"fields\":{\"name\":\"Núñez, José\",\"email\":\"jose@x.es\"}", 0), 0u) << logged[1];
    // Each copy carries a code of its own in its marks, which names its line of the log.
    const std::string logText = testsupport::readFile(dir / "out" / "recipients-log.jsonl");
    for (size_t k = 0; k < 3; ++k) {
        const std::vector<cli::FoundTraceCode> found = cli::FindTraceCodes(testsupport::readFile(dir / "out" / names[k]));
        ASSERT_FALSE(found.empty()) << names[k];
        int line = 0;
        EXPECT_EQ(cli::FindLoggedCopy(logText, imaging::TraceCodeHex(found.front().code), line), logged[k]) << names[k];
    }

    // Cancel once the first copy of a second run is in place: it stays, the others are not written.
    d.edt_folder->setText(q(dir / "again"));
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (fs::exists(dir / "again" / names[0])) d.btn_cancel->click();
    });
    watch.start(0);
    d.btn_run->click();
    watch.stop();
    EXPECT_EQ(d.written(), 1);
    EXPECT_EQ(d.lbl_status->text(), QStringLiteral("已取消:已写出1份副本,其余2份未写出。"));
    EXPECT_TRUE(fs::exists(dir / "again" / names[0]));
    EXPECT_FALSE(fs::exists(dir / "again" / names[1]));
    EXPECT_FALSE(fs::exists(dir / "again" / names[2]));
    EXPECT_EQ(lines(testsupport::readFile(dir / "again" / "recipients-log.jsonl")).size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "again"), fs::directory_iterator()), 2);   // no temporary file
    closeWindow(*w);
}
