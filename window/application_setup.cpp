#include "window/application_setup.h"

#include <QCoreApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QString>
#include <QStringList>
#include <QTranslator>

bool LoadJapaneseQtTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void SubstituteJapaneseFonts() {
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {
                                   QStringLiteral("IPAPGothic"),
                                   QStringLiteral("VL PGothic"),
                                   QStringLiteral("Noto Sans CJK JP"),
                               });
}
