/*
 * Picks, loads and applies the interface language. ChooseLanguage turns a setting and the system's
 * UI languages into Chinese or English, and SystemLanguage feeds it the main settings file.
 * LoadLanguage replaces the translators held in one process-wide static: English gets the
 * program's catalogue, Chinese gets only Qt's. TranslateMessage reads that same static, so it
 * works with or without a QCoreApplication, and it returns text unchanged while no program
 * catalogue is loaded.
 */
#include "Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <memory>
#include <vector>

#include "IniFile.h"
#include "UtilPaths.h"
#include "UtilUnit.h"

#ifndef VM_INSTALLED_TRANSLATIONS
// CatalogueFolder appends this to ExeFolder(), so the default is resolved relative to the
// executable's folder.
#define VM_INSTALLED_TRANSLATIONS "../share/zelvellumark/translations"
#endif

namespace vmutil {

namespace {

const char* const kCatalogueName = "vellumark_en";

struct LoadedCatalogues {
    UiLanguage language = UiLanguage::Chinese;
    std::unique_ptr<QTranslator> own;   // the program's texts and messages
    std::unique_ptr<QTranslator> qt;    // Qt's own dialogs and buttons
};

LoadedCatalogues& loaded() {
    // Created on first use, so catalogues can be loaded and messages translated before any
    // QCoreApplication exists.
    static LoadedCatalogues catalogues;
    return catalogues;
}

void drop(std::unique_ptr<QTranslator>& translator) {
    if (translator && QCoreApplication::instance()) QCoreApplication::removeTranslator(translator.get());
    translator.reset();
}

void install(std::unique_ptr<QTranslator>& translator) {
    if (translator && QCoreApplication::instance()) QCoreApplication::installTranslator(translator.get());
}

// "zh_CN.UTF-8", "zh-Hans-CN", "C.UTF-8" → "zh", "zh", "c".
QString languagePart(const QString& entry) {
    QString s = entry.trimmed().toLower();
    // The part before the first of ". _ @ -" is kept: "zh-Hans-CN" cuts at index 2, giving "zh".
    const qsizetype cut = s.indexOf(QRegularExpression(QStringLiteral("[._@-]")));
    return cut < 0 ? s : s.left(cut);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One line through the catalogue: as it is, else with its digit runs as %1..%9.
std::string translateLine(const QTranslator& catalogue, const std::string& line) {
    // An empty line skips both lookups and is returned as is.
    if (line.empty()) return line;
    const QString exact = catalogue.translate(kMessageContext, line.c_str());
    if (!exact.isEmpty()) return exact.toStdString();
    std::string pattern;
    std::vector<std::string> numbers;
    // Example: "第3页…" becomes the pattern "第%1页…" with numbers {"3"}. UTF-8 multi-byte characters
    // never contain ASCII digit bytes, so they are copied byte by byte.
    for (std::size_t i = 0; i < line.size();) {
        if (!isDigit(line[i])) {
            pattern += line[i++];
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && isDigit(line[end])) ++end;
        numbers.push_back(line.substr(i, end - i));
        pattern += '%' + std::to_string(numbers.size());
        i = end;
    }
    // A line without digits would repeat the exact lookup, and more than nine runs are not tried;
    // both keep the line unchanged.
    if (numbers.empty() || numbers.size() > 9) return line;
    QString translated = catalogue.translate(kMessageContext, pattern.c_str());
    if (translated.isEmpty()) return line;
    // Each arg() fills the lowest remaining placeholder, so the numbers land in %1, %2… order
    // wherever the translation puts those placeholders.
    for (const std::string& n : numbers) translated = translated.arg(QString::fromStdString(n));
    return translated.toStdString();
}

} // namespace

UiLanguage ChooseLanguage(const QStringList& uiLanguages, const QString& setting) {
    const QString chosen = setting.trimmed().toLower();
    // Only exact "zh" or "en" after trimming and lowercasing count: "ZH " matches, "zh_CN" falls
    // through to the system list.
    if (chosen == QLatin1String("zh")) return UiLanguage::Chinese;
    if (chosen == QLatin1String("en")) return UiLanguage::English;
    const QString first = uiLanguages.isEmpty() ? QString() : languagePart(uiLanguages.first());
    // Example: {"en-US"} gives "en", so English; an empty list gives Chinese.
    if (first.isEmpty() || first == QLatin1String("c") || first == QLatin1String("posix") ||
        first == QLatin1String("zh"))
        return UiLanguage::Chinese;
    return UiLanguage::English;
}

UiLanguage SystemLanguage() {
    IniFile ini(MainIniPath());
    // A missing key reads as "auto", which falls through to the system's languages.
    const QString setting = QString::fromStdString(ini.readString(kLanguageSection, kLanguageKey, "auto"));
    return ChooseLanguage(QLocale::system().uiLanguages(), setting);
}

QString CatalogueFolder() {
    const QString exe = QString::fromStdString(ExeFolder());
    const QString file = QString::fromLatin1(kCatalogueName) + QStringLiteral(".qm");
    for (const QString& folder : {exe + QStringLiteral("translations"), exe + QStringLiteral("../translations"),
                                  exe + QStringLiteral(VM_INSTALLED_TRANSLATIONS)}) {
        // Candidates are tried in order and the first one holding the .qm wins; cleanPath folds
        // the "../".
        if (QFileInfo(folder + QLatin1Char('/') + file).isFile()) return QDir::cleanPath(folder);
    }
    return QString();
}

bool LoadLanguage(UiLanguage language) {
    // Unloading first removes the old translators and resets the language even when the new load
    // fails.
    UnloadLanguage();
    LoadedCatalogues& c = loaded();
    c.language = language;
    bool complete = true;
    if (language == UiLanguage::English) {
        c.own = std::make_unique<QTranslator>();
        const QString folder = CatalogueFolder();
        if (folder.isEmpty() || !c.own->load(QString::fromLatin1(kCatalogueName), folder)) {
            c.own.reset();
            complete = false;
        }
    } else {
        // Qt's dialogs speak English unless told otherwise; the program is Chinese.
        c.qt = std::make_unique<QTranslator>();
        if (!c.qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            c.qt.reset();
            complete = false;
        }
    }
    // Installing skips empty pointers, so a failed load installs nothing for that catalogue.
    install(c.own);
    install(c.qt);
    return complete;
}

void UnloadLanguage() {
    LoadedCatalogues& c = loaded();
    drop(c.own);
    drop(c.qt);
    c.language = UiLanguage::Chinese;
}

UiLanguage CurrentLanguage() { return loaded().language; }

UiLanguage SetUpLanguage() {
    const UiLanguage language = SystemLanguage();
    LoadLanguage(language);
    return language;
}

std::string TranslateMessage(const std::string& text) {
    const QTranslator* catalogue = loaded().own.get();
    if (!catalogue || text.empty()) return text;
    std::string out;
    std::size_t start = 0;
    // The <= lets a trailing newline produce a final empty line, which comes back empty. For
    // "a\r\nb", "a" is translated, "\r" and "\n" are copied back, then "b" is translated.
    while (start <= text.size()) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text.size() : newline;
        const std::size_t lineEnd = end > start && text[end - 1] == '\r' ? end - 1 : end;
        out += translateLine(*catalogue, text.substr(start, lineEnd - start));
        out.append(text, lineEnd, end - lineEnd);
        if (newline == std::string::npos) break;
        out += '\n';
        start = newline + 1;
    }
    return out;
}

QString TranslateMessage(const QString& text) {
    // Without a catalogue the text is returned unchanged, skipping the round trip through
    // std::string.
    if (!loaded().own) return text;
    return QString::fromStdString(TranslateMessage(text.toStdString()));
}

} // namespace vmutil
