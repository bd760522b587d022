#include "window/application_setup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

bool LoadJapaneseQtTranslations(QCoreApplication& app) {
    // A program folder that carries its own Qt (the Windows release) has the translations
    // beside the program; an installed Qt keeps them in its own folder.
    const QStringList folders = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    auto* translator = new QTranslator(&app);
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_ja"), folder)) {
            return QCoreApplication::installTranslator(translator);
        }
    }
    delete translator;
    return false;
}

QString JapaneseGothicFamily() {
    const QStringList candidates = {
        QStringLiteral("ＭＳ Ｐゴシック"),
        // The same face under its English name, as Windows in other languages lists it, then
        // the Japanese faces those systems have.
        QStringLiteral("MS PGothic"),
        QStringLiteral("Yu Gothic UI"),
        QStringLiteral("Meiryo UI"),
        QStringLiteral("IPAPGothic"),
        QStringLiteral("VL PGothic"),
        QStringLiteral("Noto Sans CJK JP"),
    };
    for (const QString& family : candidates) {
        if (QFontDatabase::hasFamily(family)) {
            return family;
        }
    }
    return candidates.first();
}
