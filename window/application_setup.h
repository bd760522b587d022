// What the application needs before its window is made: Qt's own texts in Japanese, and the
// Japanese face the window is drawn in.
#pragma once

#include <QString>

class QCoreApplication;

// Loads Qt's Japanese translations (buttons, file dialogs, questions) into app, from the
// program's own translations folder or else Qt's. Returns false when they are not installed;
// Qt's texts then stay in English.
bool LoadJapaneseQtTranslations(QCoreApplication& app);

// "ＭＳ Ｐゴシック" where it is installed (Japanese Windows); elsewhere the first installed of
// the proportional Japanese Gothic faces that Windows and Linux systems ship, so text keeps one
// face instead of mixing fallback fonts. Falls back to "ＭＳ Ｐゴシック" itself when none is.
QString JapaneseGothicFamily();
