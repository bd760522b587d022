// What the application needs before its window is made: Qt's own texts in Japanese and a
// Japanese face wherever the window asks for one that is not installed.
#pragma once

class QCoreApplication;

// Loads Qt's Japanese translations (buttons, file dialogs, questions) into app. Returns false
// when they are not installed; Qt's texts then stay in English.
bool LoadJapaneseQtTranslations(QCoreApplication& app);

// Maps the Windows face "ＭＳ Ｐゴシック" to a proportional Japanese Gothic face that Linux
// systems install, so its text keeps one face and size instead of mixing fallback fonts.
void SubstituteJapaneseFonts();
