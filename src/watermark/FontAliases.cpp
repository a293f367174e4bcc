/*
 * Installs font-name aliases once per process. The built-in configuration resource is read and
 * handed to fontconfig's current configuration when the build has fontconfig. It is then parsed so
 * that each alias rule becomes a Qt font substitution from the alias name to its preferred
 * families. InstallFontAliases is the entry point; the parser only reads the XML text it is given.
 */
#include "FontAliases.h"

#include <mutex>

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QStringList>
#include <QXmlStreamReader>

#ifdef VM_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace watermark {

namespace {

// <alias><family>name</family><prefer><family>a</family>...</prefer></alias> -> name: [a, ...]
void registerQtSubstitutes(const QByteArray& conf) {
    QXmlStreamReader xml(conf);
    QString alias;
    QStringList prefer;
    bool inAlias = false, inPrefer = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("alias")) {
                inAlias = true;
                alias.clear();
                prefer.clear();
            } else if (name == QLatin1String("prefer") && inAlias) {
                inPrefer = true;
            } else if (name == QLatin1String("family") && inAlias) {
                // readElementText consumes the family's end tag, so the end-element branch below
                // never sees a family.
                const QString family = xml.readElementText().trimmed();
                if (inPrefer)
                    prefer << family;
                else if (alias.isEmpty())
                    alias = family;
            }
        } else if (xml.isEndElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("prefer")) {
                inPrefer = false;
            } else if (name == QLatin1String("alias")) {
                // An alias with no name or no preferred family registers nothing, e.g.
                // <alias><family>X</family></alias>.
                if (!alias.isEmpty() && !prefer.isEmpty())
                    QFont::insertSubstitutions(alias, prefer);
                inAlias = false;
            }
        }
    }
}

} // namespace

void InstallFontAliases() {
    static std::once_flag once;
    std::call_once(once, [] {
        QFile file(QStringLiteral(":/watermark/fonts.conf"));
        // A missing resource installs nothing, and call_once still counts the call as done, so
        // later calls do not retry.
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray conf = file.readAll();
#ifdef VM_HAVE_FONTCONFIG
        // Added to the configuration in use, so fontconfig's own matching (Qt's fallback
        // search among them) knows the names as well.
        if (FcConfig* config = FcConfigGetCurrent())
            FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(conf.constData()), FcFalse);
#endif
        registerQtSubstitutes(conf);
    });
}

} // namespace watermark
