#pragma once
// One QGuiApplication for the whole test binary (fonts and painting need it).
#include <QGuiApplication>

inline void ensureGuiApp() {
    if (QGuiApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "watermark_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}
