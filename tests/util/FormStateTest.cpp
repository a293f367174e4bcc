// Saving and restoring a window's controls: a small form built here with one control of each
// kind the program persists, saved, changed, and restored from the file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "FormState.h"
#include "GuiTestApp.h"
#include "IniFile.h"
#include "TestSupport.h"
#include "UtilUnit.h"

using namespace vmutil;

namespace {

// Records the zoom it is given and counts clearView calls, so the tests can check both after a
// save or load.
class ZoomView : public QWidget, public PersistentZoomView {
public:
    using QWidget::QWidget;
    double zoomPercent() const override { return zoom; }
    void setZoomPercent(double p) override { zoom = p; }
    void clearView() override { ++clears; }
    double zoom = 100;
    // A load calls clearView once, whether or not the ini file exists.
    int clears = 0;
};

// A dialog shaped like the program's windows: nested panels, a tab widget, a pop-up menu, a
// menu bar, a colour component, a zoom view, a child dialog and a control tagged to be skipped.
struct TestForm {
    // Owns the dialog; every control below is a Qt child of it, so destroying the form frees them
    // all and these pointers are borrowed.
    std::unique_ptr<QDialog> form;
    QLineEdit* edt = nullptr;
    QLineEdit* pwd = nullptr;
    QSpinBox* spin = nullptr;
    QSpinBox* inTab = nullptr;
    QCheckBox* chk = nullptr;
    QRadioButton* rb1 = nullptr;
    QRadioButton* rb2 = nullptr;
    QToolButton* tool = nullptr;
    QComboBox* list = nullptr;
    QComboBox* editable = nullptr;
    QSlider* slider = nullptr;
    QTabWidget* tabs = nullptr;
    QMenu* popup = nullptr;
    QMenuBar* bar = nullptr;
    ColorDialogHolder* colour = nullptr;
    ZoomView* view = nullptr;
    QSpinBox* skipped = nullptr;
    QDialog* child = nullptr;
    QCheckBox* childChk = nullptr;

    // Each object name becomes the control's ini key and Form2 becomes the section name, so the
    // names set here are the keys the tests expect.
    TestForm() {
        testsupport::ensureApplication();
        form = std::make_unique<QDialog>();
        form->setObjectName("Form2");
        auto* layout = new QVBoxLayout(form.get());
        auto* panel = new QWidget(form.get());
        panel->setObjectName("Panel1");
        layout->addWidget(panel);
        // The radio buttons sit inside Panel1, yet their keys come right after the geometry keys
        // and before edt_word, which is created later on the form itself.
        rb1 = new QRadioButton("rb1", panel);
        rb1->setObjectName("rb1");
        rb2 = new QRadioButton("rb2", panel);
        rb2->setObjectName("rb2");
        // rb2 starts checked, so a save writes rb1=0 and rb2=1.
        rb2->setChecked(true);
        edt = new QLineEdit("版权所有:Talven", form.get());
        edt->setObjectName("edt_word");
        pwd = new QLineEdit(form.get());
        pwd->setObjectName("pwd");
        // The password field is saved scrambled: the saved line never contains the plain text.
        pwd->setEchoMode(QLineEdit::Password);
        spin = new QSpinBox(form.get());
        spin->setObjectName("e_image");
        // The 0..255 range and the start value 254 let the odd-value test show clamping at both
        // ends and the value kept for unreadable text.
        spin->setRange(0, 255);
        spin->setValue(254);
        chk = new QCheckBox(form.get());
        chk->setObjectName("chk_image");
        chk->setChecked(true);
        tool = new QToolButton(form.get());
        tool->setObjectName("btn3");
        tool->setToolTip("字体");
        list = new QComboBox(form.get());
        list->setObjectName("cbList");
        list->addItems({"a", "b", "c"});
        editable = new QComboBox(form.get());
        editable->setObjectName("cbEdit");
        editable->setEditable(true);
        editable->setEditText("typed");
        slider = new QSlider(form.get());
        slider->setObjectName("track");
        slider->setRange(0, 50);
        tabs = new QTabWidget(form.get());
        tabs->setObjectName("pgc1");
        // The pages are made without a parent; addTab reparents them into the tab widget, and
        // their own object names produce no keys.
        auto* ts1 = new QWidget;
        ts1->setObjectName("ts1");
        auto* ts2 = new QWidget;
        ts2->setObjectName("ts2");
        tabs->addTab(ts1, "one");
        tabs->addTab(ts2, "two");
        inTab = new QSpinBox(ts2);
        inTab->setObjectName("e_word_xz");
        inTab->setRange(-360, 360);
        popup = new QMenu(form.get());
        popup->setObjectName("pm1");
        for (const char* n : {"N12", "N13"}) {
            QAction* a = popup->addAction(n);
            a->setObjectName(n);
            a->setCheckable(true);
        }
        // The separator gets no key; the checkable actions are stored as pm1_N12 and pm1_N13, menu
        // name then action name.
        popup->addSeparator();
        // The menu bar's checkable action N2 gets no key in the saved section.
        bar = new QMenuBar(form.get());
        bar->setObjectName("MainMenu1");
        QMenu* file = bar->addMenu("文件");
        file->setObjectName("N1");
        QAction* open = file->addAction("open");
        open->setObjectName("N2");
        open->setCheckable(true);
        colour = new ColorDialogHolder(form.get(), clRed);
        colour->setObjectName("dlgColor1");
        view = new ZoomView(form.get());
        view->setObjectName("ImageEnView1");
        skipped = new QSpinBox(form.get());
        skipped->setObjectName("skipped");
        skipped->setRange(0, 100);
        // Tagged 1, the same value passed as the last argument of every save and load here, this
        // spin box is neither written nor restored.
        SetComponentTag(skipped, 1);
        // The child dialog is saved to a section named by its own object name, with geometry keys
        // of its own.
        child = new QDialog(form.get());
        child->setObjectName("ChildForm");
        childChk = new QCheckBox(child);
        childChk->setObjectName("childChk");
    }
};

// Only builds a path to state.ini inside a temporary folder; the file itself is not created here.
std::string TempIni() { return (testsupport::makeTempDir("fs") / "state.ini").string(); }

} // namespace

TEST(FormState, SavesEachKindInTheFormsOwnOrder) {
    TestForm t;
    t.form->setGeometry(40, 50, 300, 200);
    t.popup->actions()[1]->setChecked(true);
    t.tabs->setCurrentIndex(1);
    t.view->zoom = 62.5;
    const std::string path = TempIni();
    SaveFormState(t.form.get(), path, 1);

    IniFile ini(path);
    const auto keys = ini.keys("Form2");
    const std::vector<std::string> expected = {"left", "top", "width", "height", "clientLeft", "clientTop", "rb1", "rb2", "edt_word", "pwd",
                                               "e_image", "chk_image", "btn3", "cbList", "cbEdit", "track", "pgc1",
                                               "e_word_xz", "pm1_N12", "pm1_N13", "dlgColor1", "ImageEnView1"};
    // Keys follow the form's own order, depth first through panels and tab pages, with the
    // geometry keys first; only controls holding a value get a key.
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(ini.readInteger("Form2", "left", -1), 40);
    EXPECT_EQ(ini.readInteger("Form2", "width", -1), 300);
    EXPECT_EQ(ini.readString("Form2", "edt_word", ""), "版权所有:Talven");
    EXPECT_EQ(ini.readString("Form2", "e_image", ""), "254");
    EXPECT_EQ(ini.readString("Form2", "rb1", ""), "0");
    EXPECT_EQ(ini.readString("Form2", "rb2", ""), "1");
    EXPECT_EQ(ini.readString("Form2", "btn3", ""), "字体");
    EXPECT_EQ(ini.readString("Form2", "cbList", ""), "0");
    EXPECT_EQ(ini.readString("Form2", "cbEdit", ""), "typed");
    EXPECT_EQ(ini.readString("Form2", "pgc1", ""), "1");
    EXPECT_EQ(ini.readString("Form2", "pm1_N12", ""), "0");
    EXPECT_EQ(ini.readString("Form2", "pm1_N13", ""), "1");
    EXPECT_EQ(ini.readInteger("Form2", "dlgColor1", 0), clRed);
    EXPECT_EQ(ini.readString("Form2", "ImageEnView1", ""), "62.5");
    // The child dialog has a section of its own.
    EXPECT_EQ(ini.keys("ChildForm"), (std::vector<std::string>{"left", "top", "width", "height", "clientLeft", "clientTop", "childChk"}));
}

TEST(FormState, RestoresValuesAndRaisesChangeSignals) {
    const std::string path = TempIni();
    {
        TestForm t;
        // Every control is moved off its starting value, so the restored form can only match
        // through the file.
        t.edt->setText("新的文字");
        t.pwd->setText("secret");
        t.spin->setValue(17);
        t.inTab->setValue(-45);
        t.chk->setChecked(false);
        t.rb1->setChecked(true);
        t.list->setCurrentIndex(2);
        t.editable->setEditText("other");
        t.slider->setValue(33);
        t.popup->actions()[0]->setChecked(true);
        t.colour->setColor(clGrayText);
        t.view->zoom = 250;
        t.skipped->setValue(99);
        t.childChk->setChecked(true);
        SaveFormState(t.form.get(), path, 1);
        EXPECT_EQ(IniFile(path).readString("Form2", "pwd", "").find("secret"), std::string::npos);
    }
    // The first form is destroyed before this fresh one is loaded from the same file.
    TestForm t;
    // The counters show that each changed control raises its change signal exactly once during the
    // load.
    int spinSignals = 0, editSignals = 0, chkSignals = 0;
    QObject::connect(t.spin, &QSpinBox::valueChanged, [&] { ++spinSignals; });
    QObject::connect(t.edt, &QLineEdit::textChanged, [&] { ++editSignals; });
    QObject::connect(t.chk, &QCheckBox::toggled, [&] { ++chkSignals; });
    t.tool->setToolTip("changed");
    t.tabs->setCurrentIndex(0);
    // false leaves the window geometry as it is.
    LoadFormState(t.form.get(), path, false, 1);
    EXPECT_EQ(t.edt->text(), QString("新的文字"));
    EXPECT_EQ(t.pwd->text(), QString("secret"));
    EXPECT_EQ(t.spin->value(), 17);
    EXPECT_EQ(t.inTab->value(), -45);
    EXPECT_FALSE(t.chk->isChecked());
    EXPECT_TRUE(t.rb1->isChecked());
    EXPECT_FALSE(t.rb2->isChecked());
    EXPECT_EQ(t.list->currentIndex(), 2);
    EXPECT_EQ(t.editable->currentText(), QString("other"));
    EXPECT_EQ(t.slider->value(), 33);
    EXPECT_TRUE(t.popup->actions()[0]->isChecked());
    EXPECT_EQ(t.colour->color(), clGrayText);
    EXPECT_DOUBLE_EQ(t.view->zoom, 250);
    // The view is cleared once by the load as well as given the stored zoom.
    EXPECT_EQ(t.view->clears, 1);
    EXPECT_EQ(t.skipped->value(), 0);               // tagged 1: neither saved nor restored
    EXPECT_TRUE(t.childChk->isChecked());           // the child dialog restored from its section
    EXPECT_EQ(t.tool->toolTip(), QString("changed"));  // hints are never read back
    EXPECT_EQ(t.tabs->currentIndex(), 0);            // nor the active page
    EXPECT_EQ(spinSignals, 1);
    EXPECT_EQ(editSignals, 1);
    EXPECT_EQ(chkSignals, 1);

    // Restoring the same values again changes nothing and signals nothing.
    LoadFormState(t.form.get(), path, false, 1);
    EXPECT_EQ(spinSignals, 1);
    EXPECT_EQ(editSignals, 1);
}

TEST(FormState, StoredValuesAreClampedOrIgnoredWhenOdd) {
    struct Case { const char* stored; int expected; };
    // 999 and -7 clamp to the spin box's 0..255 range, 0x hex is read, surrounding spaces are
    // trimmed, and empty or non-numeric text keeps 254.
    const Case cases[] = {{"999", 255}, {"-7", 0}, {"0x10", 16}, {"abc", 254}, {"", 254}, {" 12 ", 12}};
    for (const auto& c : cases) {
        const std::string path = TempIni();
        testsupport::writeFile(path, std::string("[Form2]\ne_image=") + c.stored + "\ncbList=-1\npwd=zz\n");
        TestForm t;
        // The list is set to 1 first, so the stored -1 visibly moves it to 0.
        t.list->setCurrentIndex(1);
        t.pwd->setText("keep");
        LoadFormState(t.form.get(), path, false, 1);
        EXPECT_EQ(t.spin->value(), c.expected) << "stored '" << c.stored << "'";
        EXPECT_EQ(t.list->currentIndex(), 0);            // a stored -1 reads as 0
        EXPECT_EQ(t.pwd->text(), QString("keep"));      // unscrambling error ignored
    }
}

TEST(FormState, AMissingFileLeavesEveryControlAsItIs) {
    TestForm t;
    t.form->setGeometry(10, 20, 300, 200);
    // Even with position restoring requested, a missing file changes no control and no geometry,
    // though the view is still cleared.
    LoadFormState(t.form.get(), (testsupport::makeTempDir("fs") / "none.ini").string(), true, 1);
    EXPECT_EQ(t.spin->value(), 254);
    EXPECT_EQ(t.edt->text(), QString("版权所有:Talven"));
    EXPECT_TRUE(t.rb2->isChecked());
    EXPECT_EQ(t.view->clears, 1);
    EXPECT_EQ(t.form->geometry(), QRect(10, 20, 300, 200));
}

TEST(FormState, ClampingRules) {
    // Width is kept between 100 and the area's 1000, height between 80 and 700; a left or top edge
    // below zero becomes 0, and one beyond the area is moved back so the far edge meets it: 1000 −
    // 400 = 600, 700 − 300 = 400.
    const QRect area(0, 0, 1000, 700);
    struct Case { QRect stored; QRect expected; };
    const Case cases[] = {
        {{50, 60, 400, 300}, {50, 60, 400, 300}},
        {{50, 60, 50, 300}, {50, 60, 100, 300}},        // too narrow
        {{50, 60, 5000, 300}, {50, 60, 1000, 300}},     // too wide
        {{50, 60, 400, 20}, {50, 60, 400, 80}},         // too low
        {{50, 60, 400, 9000}, {50, 60, 400, 700}},      // too high
        {{-30, -5, 400, 300}, {0, 0, 400, 300}},        // off the top-left
        {{1200, 60, 400, 300}, {600, 60, 400, 300}},    // right of the screen
        {{50, 900, 400, 300}, {50, 400, 400, 300}},     // below the work area: bottom meets its bottom
    };
    // With 1016 as the second argument instead of the area's 1000, a stored left of -20 stops at
    // -8, half of the 16 by which it exceeds the area.
    for (const auto& c : cases) {
        EXPECT_EQ(ClampFormPlacement(c.stored, 1000, area), c.expected) << c.stored.x() << "," << c.stored.y();
    }
    // A maximised window wider than the work area moves the minimum left edge.
    EXPECT_EQ(ClampFormPlacement(QRect(-20, 0, 400, 300), 1016, area).x(), -8);
}

TEST(FormState, PositionIsRestoredOnlyWhenAskedAndClamped) {
    const std::string path = TempIni();
    // Top 900 lies below the 700-high work area and width 50 is under the minimum, so a clamped
    // restore gives top 700 − 200 = 500 and width 100.
    testsupport::writeFile(path, "[Form2]\nleft=30\ntop=900\nwidth=50\nheight=200\n");
    // The override fixes the work area so the result does not depend on the real screen, and it is
    // replaced by an empty rect at the end.
    SetWorkAreaOverride(QRect(0, 0, 1000, 700));
    {
        TestForm t;
        t.form->setGeometry(10, 20, 300, 200);
        LoadFormState(t.form.get(), path, false, 1);
        EXPECT_EQ(t.form->geometry(), QRect(10, 20, 300, 200));
    }
    {
        TestForm t;
        t.form->setGeometry(10, 20, 300, 200);
        LoadFormState(t.form.get(), path, true, 1);
        EXPECT_EQ(t.form->pos(), QPoint(30, 500));
        EXPECT_EQ(t.form->size(), QSize(100, 200));
    }
    SetWorkAreaOverride(QRect());
}

TEST(FormState, EmptyPathMeansTheDefaultIniFile) {
    testsupport::ensureApplication();
    // The default path is put back at the end so the change does not outlast this test.
    const std::string saved = DefaultIniPath();
    const std::string path = TempIni();
    SetDefaultIniPath(path);
    {
        TestForm t;
        t.spin->setValue(3);
        // An empty path writes to the file set by SetDefaultIniPath.
        SaveFormState(t.form.get(), "", 1);
    }
    EXPECT_EQ(IniFile(path).readInteger("Form2", "e_image", 0), 3);
    TestForm t;
    LoadFormState(t.form.get(), "", false, 1);
    EXPECT_EQ(t.spin->value(), 3);
    SetDefaultIniPath(saved);
}
