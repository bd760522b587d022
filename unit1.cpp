#include "unit1.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTimer>

#include "conversion/base/errors.h"
#include "conversion/compose/failure_advice.h"
#include "conversion/compose/file_conversion.h"
#include "conversion/compose/line_files.h"
#include "conversion/compose/ofx_files.h"
#include "conversion/compose/piece_files.h"
#include "conversion/compose/qif_files.h"
#include "conversion/compose/user_texts.h"
#include "conversion/csv/lines.h"
#include "conversion/files/file_io.h"
#include "conversion/roads/export_conversion.h"
#include "window/accounts_dialog.h"
#include "window/application_setup.h"
#include "window/busy_cursor.h"
#include "window/failure_report.h"
#include "window/file_drop.h"
#include "window/qt_paths.h"
#include "window/when_shown.h"

std::int32_t Number = 0;

namespace {

const char* const kCsvFilter = "CSVファイル (*.csv)";
// The save dialog's second file type: the export dealt into one file per institution.
const char* const kByInstitutionFilter = "金融機関ごとに分けたCSVファイル (*.csv)";
constexpr int kByInstitutionFilterIndex = 1;
// The third: the export's statements as one OFX file, which money programs import.
const char* const kOfxFilter = "OFXファイル（Microsoft Money・GnuCash など） (*.ofx)";
constexpr int kOfxFilterIndex = 2;
// The fourth: one QIF file with each transaction's category and each transfer once.
const char* const kQifFilter =
    "QIFファイル（分類つき：GnuCash・KMyMoney・HomeBank・Money） (*.qif)";
constexpr int kQifFilterIndex = 3;
const char* const kReplacePiecesText = "次のファイルはすでにあります。すべて置き換えますか?";
const char* const kMakersText = "(C) 2026 tallyport developers";
const char* const kSaveCompletedText = " の保存が完了しました。";
const char* const kUnreadableAccountsText =
    "保存してある口座の表を読めないため、OFXファイルを保存できません。"
    "表を直すか削除してから、もう一度保存してください。";
const char* const kUnreadableAccountsForQifText =
    "保存してある口座の表を読めないため、QIFファイルを保存できません。"
    "表を直すか削除してから、もう一度保存してください。";
const char* const kUnrememberedAccountsText =
    "OFXファイルは保存しましたが、口座の設定を次の保存のために覚えておけませんでした。"
    "次のファイルに書き込めるか（フォルダーの権限など）を確かめてください。";
const char* const kUnrememberedAccountsForQifText =
    "QIFファイルの保存は終わりましたが、口座の設定を次の保存のために覚えておけませんでした。"
    "次のファイルに書き込めるか（フォルダーの権限など）を確かめてください。";
const char* const kStartAgainAdvice =
    "新しい帳簿に取り込むときは、「口座の設定」で「前に保存した取引も含めて、すべての取引を"
    "書き出す」を選んでください。";
// The window's choices, beside the table of accounts it remembers (kRememberedAccountsFile):
// whether an OFX file's NAMEs are the categories.
const char* const kSettingsName = "tallyport/tallyport.ini";
const char* const kCategoryAsPayeeKey = "ofx/categoryAsPayee";
// And whether a QIF file's categories go under a GnuCash book's expense and income accounts, as its
// Japanese template names them.
const char* const kGnuCashParentsKey = "qif/gnuCashParents";
const char* const kGnuCashExpenses = "費用";
const char* const kGnuCashIncome = "収益";
// The record of the transactions saved as QIF, beside it.
const char* const kSavedTransactionsName = "tallyport/qif-saved-transactions.txt";
constexpr int kFontPixelSize = 12;
// A system edit control leaves only a hairline around its text; Qt's default of four pixels
// would wrap and clip the intro, whose lines were set to fill the area.
constexpr qreal kMemoTextMargin = 2;

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "ＭＳ Ｐゴシック" (or the installed face standing in for it), 12 pixels high, proportional:
// the memo's face, and the whole form's, so that the button and the label match it.
QFont WindowFont() {
    QFont font(JapaneseGothicFamily());
    font.setPixelSize(kFontPixelSize);
    font.setFixedPitch(false);
    font.setStyleHint(QFont::SansSerif);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        // Read as PNG outright: guessing the format would load every image plugin at start-up.
        QImageReader reader(QStringLiteral(":/tallyport/tallyport-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

// A file the window remembers something in, in the user's generic configuration folder.
QString SettingsFilePath(std::string_view name) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(FromUtf8(name));
}

QString LineOfTable(std::uint64_t line) {
    return line == 0 ? QString() : QStringLiteral(" の %1 行目").arg(line);
}

tallyport::ConversionResult ConvertFile(const QString& OpenFileName) {
    return tallyport::ConvertExport(tallyport::LoadLines(PathFromQString(OpenFileName)));
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      OpenDialog1(QFileDialog::AcceptOpen, {QString::fromUtf8(kCsvFilter)}),
      SaveDialog1(QFileDialog::AcceptSave,
                  {QString::fromUtf8(kCsvFilter), QString::fromUtf8(kByInstitutionFilter),
                   QString::fromUtf8(kOfxFilter), QString::fromUtf8(kQifFilter)}) {
    // The face is set before the form is built and its text laid out: a form file cannot give a
    // size in pixels, and laying text out in a face that is not installed costs a slow search
    // for substitutes at every start.
    setFont(WindowFont());
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    setWindowIcon(ProgramIcon());
    ApplyMemoLook();
    Label1->setText(FromUtf8(tallyport::kVersionText) + u'\n' + QString::fromUtf8(kMakersText));
    Button1->setFocus();
    SaveDialog1.SetTypeWithoutReplaceQuestion(kByInstitutionFilterIndex);

    connect(Button1, &QPushButton::clicked, this, [this] {
        RunReportingFailures(
            this, [this] { Button1Click(Button1); }, convertingFile_);
    });
    auto* dropTarget = new TFileDropTarget(this);
    connect(dropTarget, &TFileDropTarget::FileDropped, this, [this](const QString& path) {
        RunReportingFailures(
            this, [this, &path] { ConvertAndSave(path); }, convertingFile_);
    });
    FormCreate(this);
}

void TForm1::FormCreate(QObject* /*Sender*/) { Number = 0; }

void TForm1::Button1Click(QObject* /*Sender*/) {
    convertingFile_.clear();
    OpenDialog1.SetFileName({});
    SaveDialog1.SetFileName({});
    if (!OpenDialog1.Execute(this)) {
        return;
    }
    ConvertAndSave(OpenDialog1.FileName());
}

void TForm1::ConvertAndSave(const QString& OpenFileName) {
    convertingFile_ = OpenFileName;
    if (!tallyport::IsRegularFile(PathFromQString(OpenFileName))) {
        QMessageBox::critical(
            this, windowTitle(),
            FromUtf8(tallyport::kFileNotFoundText) + u'\n' +
                FromUtf8(tallyport::MissingFileAdvice(PathFromQString(OpenFileName))));
        return;
    }
    const tallyport::ConversionResult converted =
        WhileBusy(this, [&OpenFileName] { return ConvertFile(OpenFileName); });
    if (!converted.IsExport()) {
        QMessageBox::warning(this, windowTitle(),
                             FromUtf8(tallyport::kNotConvertibleText) + u'\n' +
                                 FromUtf8(tallyport::NotExportAdvice(converted)));
        return;
    }
    SaveDialog1.SetFileName(OpenFileName);
    if (!SaveDialog1.Execute(this)) {
        return;
    }
    const QString savedPath = SaveDialog1.FileName();
    if (SaveDialog1.FilterIndex() == kByInstitutionFilterIndex) {
        SaveByInstitution(converted, savedPath);
        return;
    }
    if (SaveDialog1.FilterIndex() == kOfxFilterIndex) {
        SaveAsOfx(converted, savedPath);
        return;
    }
    if (SaveDialog1.FilterIndex() == kQifFilterIndex) {
        SaveAsQif(converted, savedPath);
        return;
    }
    WhileBusy(this, [&converted, &savedPath] {
        tallyport::SaveLines(PathFromQString(savedPath), converted.lines);
    });
    LogCompletedSave(savedPath);
}

void TForm1::OpenFilesLater(const QStringList& paths) {
    // Named from the folder the program started in, which a dialog may change later.
    QStringList absolute;
    for (const QString& path : paths) {
        absolute.append(QFileInfo(path).absoluteFilePath());
    }
    if (!absolute.isEmpty()) {
        RunWhenShown(this, [this, absolute] { OpenNextFile(absolute); });
    }
}

void TForm1::OpenNextFile(QStringList paths) {
    const QString path = paths.takeFirst();
    RunReportingFailures(
        this, [this, &path] { ConvertAndSave(path); }, convertingFile_);
    // The next file waits for the event loop, which a Cancel in a failure report has ended.
    if (!paths.isEmpty()) {
        QTimer::singleShot(0, this, [this, paths] { OpenNextFile(paths); });
    }
}

void TForm1::SaveByInstitution(const tallyport::ConversionResult& converted,
                               const QString& chosen) {
    // The pieces are staged as they are dealt; nothing replaces a file before the commit.
    tallyport::PieceFiles dealer(PathFromQString(chosen));
    WhileBusy(this, [&converted, &dealer] { tallyport::DealConvertedExport(converted, dealer); });
    if (dealer.too_many()) {
        QMessageBox::warning(this, windowTitle(), FromUtf8(tallyport::TooManyInstitutionsText()));
        return;
    }
    if (dealer.paths().empty()) {
        QMessageBox::information(this, windowTitle(), FromUtf8(tallyport::kNoTransactionsText));
        return;
    }
    QStringList pieces;
    QStringList existing;
    for (const std::filesystem::path& path : dealer.paths()) {
        pieces.append(QStringFromPath(path));
        if (QFileInfo::exists(pieces.back())) {
            existing.append(QDir::toNativeSeparators(pieces.back()));
        }
    }
    // One question for every file the pieces would replace, before anything is replaced.
    if (!existing.isEmpty() &&
        QMessageBox::question(this, windowTitle(),
                              QString::fromUtf8(kReplacePiecesText) + u'\n' + existing.join(u'\n'),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    WhileBusy(this, [&dealer] { dealer.Commit(); });
    for (const QString& piece : pieces) {
        LogCompletedSave(piece);
    }
}

std::unique_ptr<TAccountsDialog> TForm1::AskAccounts(const tallyport::ConversionResult& converted,
                                                     bool qif) {
    const QString rememberedPath = RememberedAccountsPath();
    tallyport::books::AccountTable remembered;
    tallyport::AccountListing listing;
    try {
        if (QFileInfo::exists(rememberedPath)) {
            remembered = tallyport::books::AccountTable::Read(
                tallyport::LoadFile(PathFromQString(rememberedPath)).bytes);
        }
        listing = WhileBusy(this, [&converted, &remembered] {
            return tallyport::ListAccounts(converted, remembered);
        });
    } catch (const tallyport::AccountTableError& failure) {
        // The user's own table is left as it stands, to be mended or removed.
        QMessageBox::warning(
            this, windowTitle(),
            QString::fromUtf8(qif ? kUnreadableAccountsForQifText : kUnreadableAccountsText) +
                u'\n' + QDir::toNativeSeparators(rememberedPath) +
                LineOfTable(failure.line_number()) + u'\n' + FromUtf8(failure.message()) + u'\n' +
                FromUtf8(tallyport::FailureAdvice(failure)));
        return nullptr;
    }
    switch (listing.outcome) {
        case tallyport::FileConversion::kTooManyInstitutions:
            QMessageBox::warning(this, windowTitle(),
                                 FromUtf8(qif ? tallyport::TooManyInstitutionsForQifText()
                                              : tallyport::TooManyInstitutionsForOfxText()));
            return nullptr;
        case tallyport::FileConversion::kNoTransactions:
            QMessageBox::information(this, windowTitle(),
                                     FromUtf8(qif ? tallyport::kNoTransactionsForQifText
                                                  : tallyport::kNoTransactionsForOfxText));
            return nullptr;
        case tallyport::FileConversion::kNotAnExport:
        case tallyport::FileConversion::kNothingNew:
            // ConvertAndSave turns the first away before the save dialog; a listing is never the
            // second.
            return nullptr;
        case tallyport::FileConversion::kConverted:
            break;
    }
    auto accounts = std::make_unique<TAccountsDialog>(
        listing.institutions, remembered,
        qif ? TAccountsDialog::SaveType::kQif : TAccountsDialog::SaveType::kOfx,
        RememberedSettings()
            .value(QString::fromUtf8(qif ? kGnuCashParentsKey : kCategoryAsPayeeKey), false)
            .toBool(),
        this);
    if (accounts->exec() != QDialog::Accepted) {
        return nullptr;
    }
    return accounts;
}

void TForm1::SaveAsOfx(const tallyport::ConversionResult& converted, const QString& chosen) {
    const std::unique_ptr<TAccountsDialog> accounts = AskAccounts(converted, false);
    if (!accounts) {
        return;
    }
    const tallyport::ofx::Payee payee = accounts->CategoryAsPayee()
                                            ? tallyport::ofx::Payee::kCategory
                                            : tallyport::ofx::Payee::kDescription;
    const tallyport::FileConversion saved = WhileBusy(this, [&] {
        return tallyport::SaveOfx(converted, PathFromQString(chosen), accounts->Chosen(), payee);
    });
    if (saved != tallyport::FileConversion::kConverted) {
        return;
    }
    LogCompletedSave(chosen);
    QSettings settings = RememberedSettings();
    settings.setValue(QString::fromUtf8(kCategoryAsPayeeKey), accounts->CategoryAsPayee());
    RememberAccountsWarningOnFailure(accounts->Chosen(), kUnrememberedAccountsText);
}

// The record of saved transactions is saved with the file, as one set: without it the next save
// would bring the same transactions into the book again.
void TForm1::SaveAsQif(const tallyport::ConversionResult& converted, const QString& chosen) {
    const std::unique_ptr<TAccountsDialog> accounts = AskAccounts(converted, true);
    if (!accounts) {
        return;
    }
    const QString recordPath = SavedTransactionsPath();
    const tallyport::QifSave saved = WhileBusy(this, [&] {
        QDir().mkpath(QFileInfo(recordPath).absolutePath());
        return tallyport::SaveQif(
            converted, PathFromQString(chosen), accounts->Chosen(),
            tallyport::SavedRecord{PathFromQString(recordPath), accounts->StartAgain()},
            accounts->GnuCashParents()
                ? tallyport::qif::CategoryParents{kGnuCashExpenses, kGnuCashIncome}
                : tallyport::qif::CategoryParents());
    });
    RememberedSettings().setValue(QString::fromUtf8(kGnuCashParentsKey),
                                  accounts->GnuCashParents());
    if (saved.outcome == tallyport::FileConversion::kNothingNew) {
        QMessageBox::information(this, windowTitle(),
                                 FromUtf8(tallyport::NothingNewText(saved.saved_before)) + u'\n' +
                                     QString::fromUtf8(kStartAgainAdvice));
    } else if (saved.outcome == tallyport::FileConversion::kConverted) {
        LogCompletedSave(
            chosen, FromUtf8(tallyport::QifCountsText(saved.new_transactions, saved.saved_before)));
    } else {
        return;
    }
    RememberAccountsWarningOnFailure(accounts->Chosen(), kUnrememberedAccountsForQifText);
}

// The file is saved whatever becomes of the table: failing to remember it costs the user only
// setting the accounts again next time.
void TForm1::RememberAccountsWarningOnFailure(const tallyport::books::AccountTable& table,
                                              const char* warning) {
    const QString rememberedPath = RememberedAccountsPath();
    try {
        WhileBusy(this, [&] { RememberAccounts(table, rememberedPath); });
    } catch (const tallyport::Failure& failure) {
        QMessageBox::warning(this, windowTitle(),
                             QString::fromUtf8(warning) + u'\n' +
                                 QDir::toNativeSeparators(rememberedPath) + u'\n' +
                                 FromUtf8(failure.message()));
    }
}

void TForm1::RememberAccounts(const tallyport::books::AccountTable& table, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const std::string text = table.Text();
    tallyport::SaveText(PathFromQString(path), [&text](const tallyport::ChunkWrite& write) {
        write(text);
        return true;
    });
}

QString TForm1::RememberedAccountsPath() {
    return SettingsFilePath(tallyport::kRememberedAccountsFile);
}

QSettings TForm1::RememberedSettings() {
    return QSettings(SettingsFilePath(kSettingsName), QSettings::IniFormat);
}

QString TForm1::SavedTransactionsPath() { return SettingsFilePath(kSavedTransactionsName); }

void TForm1::ApplyMemoLook() {
    // The background takes the menu colour, as on the system this window was drawn for.
    Memo1->document()->setDocumentMargin(kMemoTextMargin);
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, QApplication::palette("QMenu").color(QPalette::Window));
    Memo1->setPalette(palette);
}

void TForm1::LogCompletedSave(const QString& savedPath, const QString& counts) {
    if (Number == 0) {
        Memo1->clear();
        Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    ++Number;
    const QString SaveMsg = u'#' + QString::number(Number) + QStringLiteral("\r\n") +
                            QDir::toNativeSeparators(savedPath) +
                            QString::fromUtf8(kSaveCompletedText) + counts;
    const QString earlierEntries = Memo1->toPlainText();
    Memo1->setPlainText(earlierEntries.isEmpty() ? SaveMsg : SaveMsg + u'\n' + earlierEntries);
}
