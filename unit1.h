// The main window: tells the user what the program does, converts the file the user picks or
// drops, asks where to save the result and logs every completed save.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "conversion/books/account_table.h"
#include "conversion/roads/export_conversion.h"
#include "ui_unit1.h"
#include "window/accounts_dialog.h"
#include "window/file_dialog.h"

// Saves completed since the program started.
extern std::int32_t Number;

class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* parent = nullptr);

    TFileDialog OpenDialog1;
    TFileDialog SaveDialog1;

    void FormCreate(QObject* Sender);
    // The conversion command. Failures pass on to the caller, which reports them.
    void Button1Click(QObject* Sender);

    // Converts the file at OpenFileName and saves the result where the user says: the click's
    // work once it knows the file, and what a dropped file gets.
    void ConvertAndSave(const QString& OpenFileName);

    // Takes files given on the command line (a desktop's "Open with", a file dropped on the
    // program) as if each were chosen in the open dialog, one after another, from the event loop,
    // the first once the window is on the screen.
    void OpenFilesLater(const QStringList& paths);

    // The table of accounts the window remembers from one OFX save to the next, which the
    // command line reads with --accounts.
    static QString RememberedAccountsPath();
    // The record of the transactions saved as QIF, beside it, which the command line reads with
    // --skip-saved.
    static QString SavedTransactionsPath();
    // The window's other remembered choices, beside them.
    static QSettings RememberedSettings();

  private:
    // Converts the first of paths, then hands the rest to the event loop.
    void OpenNextFile(QStringList paths);

    void SaveByInstitution(const tallyport::ConversionResult& converted, const QString& chosen);
    // Shows 口座の設定 for the export, as the remembered table sets it; nothing when the export
    // cannot be saved so (said in a box) or the user cancels.
    std::unique_ptr<TAccountsDialog> AskAccounts(const tallyport::ConversionResult& converted,
                                                 bool qif);
    void SaveAsOfx(const tallyport::ConversionResult& converted, const QString& chosen);
    void SaveAsQif(const tallyport::ConversionResult& converted, const QString& chosen);
    void RememberAccountsWarningOnFailure(const tallyport::books::AccountTable& table,
                                          const char* warning);
    // Saves the table of accounts where the next OFX save reads it. Throws as SaveText does.
    static void RememberAccounts(const tallyport::books::AccountTable& table, const QString& path);
    void ApplyMemoLook();
    // counts, when given, follows the completion text: what a QIF save left out.
    void LogCompletedSave(const QString& savedPath, const QString& counts = {});

    // The file being converted, which a failure report names.
    QString convertingFile_;
};
