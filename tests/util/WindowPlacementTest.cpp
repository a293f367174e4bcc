// The arithmetic that saves a window's place and puts it back: frame versus client geometry
// under a window manager's frame (1 px borders, a 20 px title bar), and the rules that keep a
// title bar on a screen that exists.
#include <gtest/gtest.h>

#include "FormState.h"
#include "IniFile.h"
#include "TestSupport.h"
#include "WindowPlacement.h"

using namespace vmutil;

namespace {

const QMargins kFrame(1, 20, 1, 1);

// What the window manager shows for a client rectangle.
QRect frameAround(const QRect& client, const QMargins& m = kFrame) { return client.marginsAdded(m); }

SavedPlacement saveOf(const QRect& client, const QMargins& m = kFrame) {
    return {frameAround(client, m).topLeft(), client.size(), client.topLeft()};
}

// One restart: the client geometry the restore asks for, given the margins known at that time.
QRect restore(const SavedPlacement& saved, const QMargins& current) {
    const QMargins m = RestoreMargins(saved, current);
    return ClientForFrame(SavedFrame(saved, m), m);
}

} // namespace

TEST(WindowPlacement, RestartsPutTheClientBackExactly) {
    // Margins known at restore time, or not yet (the window manager has not framed the window):
    // either way five restarts end where the window was left.
    for (const QMargins current : {kFrame, QMargins()}) {
        QRect client(101, 120, 640, 480);
        for (int run = 0; run < 5; ++run) {
            client = restore(saveOf(client), current);
            EXPECT_EQ(client, QRect(101, 120, 640, 480)) << "run " << run << ", margins known: " << !current.isNull();
        }
    }
    // The fault this replaces: the saved frame corner used as the client corner climbs by one
    // title bar (and one border) per run.
    const SavedPlacement saved = saveOf(QRect(101, 120, 640, 480));
    EXPECT_EQ(QRect(saved.frameTopLeft, saved.clientSize).topLeft(), QPoint(100, 100));
}

TEST(WindowPlacement, MarginsAndFramesAgree) {
    const QRect client(101, 120, 640, 480);
    EXPECT_EQ(FrameMarginsOf(frameAround(client), client), kFrame);
    EXPECT_EQ(FrameMarginsOf(client, client), QMargins());
    // The saved corners give the left border and the title bar; the other borders as the left.
    EXPECT_EQ(RestoreMargins(saveOf(client, QMargins(4, 30, 4, 4)), QMargins()), QMargins(4, 30, 4, 4));
    // A file from before the client corner was kept: the current margins, else none.
    SavedPlacement old{QPoint(100, 100), QSize(640, 480), std::nullopt};
    EXPECT_EQ(restore(old, kFrame), client);
    EXPECT_EQ(restore(old, QMargins()), QRect(100, 100, 640, 480));
    // Another theme since (thicker frame): the frame stays where it was, the client moves inside it.
    EXPECT_EQ(restore(saveOf(client), QMargins(3, 28, 3, 3)), QRect(103, 128, 640, 480));
    // Nonsense corners (client left of its frame, or far inside it) imply no margins.
    EXPECT_EQ(RestoreMargins({QPoint(10, 10), QSize(50, 50), QPoint(5, 30)}, QMargins()), QMargins());
    EXPECT_EQ(RestoreMargins({QPoint(40, 30), QSize(50, 50), QPoint(341, 250)}, QMargins()), QMargins());
    // A frame read while the window manager was still framing (smaller than the client) is not
    // trusted: the saved corners stand in.
    EXPECT_EQ(RestoreMargins(saveOf(client, QMargins(4, 30, 4, 4)), QMargins(-1, -20, -420, -400)), QMargins(4, 30, 4, 4));
}

TEST(WindowPlacement, TitleBarStaysOnAScreen) {
    const QRect primary(0, 0, 1600, 1000);
    const QRect second(1600, 0, 1280, 800);
    const QList<QRect> both{primary, second};
    struct Case {
        const char* what;
        QRect frame;
        QList<QRect> areas;
        QPoint expected;
    };
    const Case cases[] = {
        {"inside: unchanged", {100, 100, 642, 501}, both, {100, 100}},
        {"on the second screen: unchanged", {2000, 50, 642, 501}, both, {2000, 50}},
        {"title bar above the top edge", {100, -40, 642, 501}, both, {100, 0}},
        {"only the bottom rows show", {100, 990, 642, 501}, both, {100, 1000 - 20 - kMinVisible}},
        {"almost all left of the screen", {-640, 100, 642, 501}, both, {kMinVisible - 642, 100}},
        {"almost all right of the screen", {2878, 100, 642, 501}, both, {2880 - kMinVisible, 100}},
        {"below the shorter second screen", {2000, 790, 642, 501}, both, {2000, 800 - 20 - kMinVisible}},
        {"its monitor is gone: wholly onto the first", {2000, 300, 642, 501}, {primary}, {958, 300}},
        {"gone, far away", {-9000, -9000, 642, 501}, {primary}, {0, 0}},
        {"larger than the screen: corner on it", {-50, -50, 2000, 1200}, {primary}, {-50, 0}},
    };
    for (const Case& c : cases) {
        const QRect r = KeepTitleBarOnScreen(c.frame, 20, c.areas);
        EXPECT_EQ(r.topLeft(), c.expected) << c.what;
        EXPECT_EQ(r.size(), c.frame.size()) << c.what;
    }
    // Larger than the screen and lost: its top-left corner (and title bar) lands on the screen.
    EXPECT_EQ(KeepTitleBarOnScreen({5000, 5000, 2000, 1200}, 20, {primary}).topLeft(), QPoint(0, 0));
}

TEST(WindowPlacement, DialogRulesApplyOnTheScreenThatShowsIt) {
    const QRect second(1600, 200, 1280, 800);
    // The same rules as on a screen at the origin, moved by the screen's corner.
    for (const QRect stored : {QRect(100, 60, 400, 300), QRect(1200, 60, 400, 300), QRect(50, 900, 400, 300),
                               QRect(-30, -5, 50, 9000)}) {
        EXPECT_EQ(ClampOnWorkArea(stored.translated(1600, 200), second),
                  ClampFormPlacement(stored, 1280, QRect(0, 0, 1280, 800)).translated(1600, 200));
    }
    EXPECT_EQ(BestWorkArea(QRect(1500, 300, 400, 300), {QRect(0, 0, 1600, 1000), second}), second);
    EXPECT_EQ(BestWorkArea(QRect(9000, 300, 400, 300), {QRect(0, 0, 1600, 1000), second}), QRect(0, 0, 1600, 1000));
}

TEST(WindowPlacement, IniKeysRoundTrip) {
    const std::string path = (testsupport::makeTempDir("wp") / "p.ini").string();
    {
        IniFile ini(path);
        WritePlacement(ini, "Form2", saveOf(QRect(101, 120, 640, 480)));
        ini.flush();
    }
    IniFile ini(path);
    EXPECT_EQ(ini.keys("Form2"), (std::vector<std::string>{"left", "top", "width", "height", "clientLeft", "clientTop"}));
    const SavedPlacement back = ReadPlacement(ini, "Form2", {});
    EXPECT_EQ(back.frameTopLeft, QPoint(100, 100));
    EXPECT_EQ(back.clientSize, QSize(640, 480));
    ASSERT_TRUE(back.clientTopLeft.has_value());
    EXPECT_EQ(*back.clientTopLeft, QPoint(101, 120));
    // Missing keys keep the fallback; one client key alone is not a client corner.
    testsupport::writeFile(path, "[Form2]\ntop=7\nclientLeft=3\n");
    const SavedPlacement partial = ReadPlacement(IniFile(path), "Form2", {QPoint(1, 2), QSize(30, 40), std::nullopt});
    EXPECT_EQ(partial.frameTopLeft, QPoint(1, 7));
    EXPECT_EQ(partial.clientSize, QSize(30, 40));
    EXPECT_FALSE(partial.clientTopLeft.has_value());
}
