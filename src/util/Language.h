#pragma once
// The language of the user interface. The program's own language is Chinese: its texts are the
// source texts of the translation catalogue, and an English catalogue (translations/vellumark_en.ts,
// compiled to vellumark_en.qm) ships with it. The system's UI languages choose, unless the main
// settings file says otherwise ([Form1] Language=zh|en|auto).
//
// Widgets translate their texts with tr(). Messages made in Qt-free code (the engines, the output
// routines, the utility routines) are Chinese std::string texts; they are translated when they are
// shown, through TranslateMessage, in one catalogue context with the Chinese text as the key.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace vmutil {

enum class UiLanguage { Chinese, English };

// The override in the main settings file (MainIniPath()).
inline constexpr const char* kLanguageSection = "Form1";
inline constexpr const char* kLanguageKey = "Language";

// The catalogue context of the messages TranslateMessage translates.
inline constexpr const char* kMessageContext = "Messages";

// The rule: a setting "zh" or "en" (any case) wins; otherwise ("auto", empty, anything else) the
// first of the system's UI languages decides: zh* is Chinese, and so are C, POSIX and none (the
// program's own language, and what servers and containers have); any other language is English.
UiLanguage ChooseLanguage(const QStringList& uiLanguages, const QString& setting);

// The language of this run: QLocale::system().uiLanguages() with the setting of the main
// settings file.
UiLanguage SystemLanguage();

// The folder holding the compiled catalogues: "translations" beside the executable or one folder
// up (the build tree: programs, tests, tools), else the installed data folder. Empty when none
// holds vellumark_en.qm.
QString CatalogueFolder();

// Loads the catalogues of `language`: the program's own (none for Chinese, the source language)
// and Qt's (qtbase_zh_CN for Chinese) for the buttons and texts of Qt's own dialogs. They are
// installed into the application when one exists; TranslateMessage uses the program's catalogue
// also without one. Returns false when a catalogue the language needs was not found (the
// program's texts then stay Chinese).
bool LoadLanguage(UiLanguage language);
// Drops what LoadLanguage loaded: the texts are Chinese again.
void UnloadLanguage();
UiLanguage CurrentLanguage();

// SystemLanguage() then LoadLanguage(); for main(). Returns the language chosen.
UiLanguage SetUpLanguage();

// A message in the current language. Each line is translated on its own, so a path or a cause on
// a line of its own passes unchanged; a line not found as it is is looked up once more with its
// runs of digits as %1, %2, ... ("第3页无法在pdf文件中选中!" finds "第%1页无法在pdf文件中选中!") and
// the numbers are put back. Lines without a translation, and every line while no catalogue is
// loaded, come back byte for byte.
std::string TranslateMessage(const std::string& text);
QString TranslateMessage(const QString& text);

// Every message key of the catalogue's message context (UTF-8, numbers as %1, %2, ...).
const std::vector<const char*>& MessageKeys();

} // namespace vmutil
