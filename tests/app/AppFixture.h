#pragma once
// Shared set-up of the window tests: a scripted UserDialogs, a fresh settings file, and a main
// window shown and past its start-up tick.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>

#include "ScriptedDialogs.h"
#include "TForm1.h"

namespace apptest {

// Runs events until `done` holds (at most `ms` milliseconds); returns done().
bool waitUntil(const std::function<bool()>& done, int ms = 5000);
std::filesystem::path mainIniPath();
// A PDF of `pages` portrait pages of 200 × 300 points, all drawing one shared content stream (a
// frame and a filled square), listed under one page-tree node: a long document made at once.
std::string manyPagesPdf(int pages);
QString corpusPath(const std::string& name);

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A new main window, shown, with its settings restored.
    std::unique_ptr<TForm1> makeWindow();
    // Closes the window as the user would (FormClose runs) and processes what follows.
    void closeWindow(TForm1& w);
    // Opens `path` through the open command with the dialog answering it and waits until the
    // strip has all its pictures; returns the status line texts shown meanwhile.
    QStringList openThroughMenu(TForm1& w, const QString& path);

    testsupport::ScriptedDialogs dialogs;
};

} // namespace apptest
