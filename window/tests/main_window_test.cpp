// Drives the main window through its real widgets, Qt's own file dialogs and message boxes
// included, and checks what the user sees and what lands on disk.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "conversion/books/account_table.h"
#include "conversion/compose/ofx_files.h"
#include "conversion/compose/user_texts.h"
#include "conversion/pieces/institution_names.h"
#include "unit1.h"
#include "window/accounts_dialog.h"
#include "window/application_setup.h"
#include "window/qt_paths.h"
#include "window/tests/file_calls.h"
#include "window/tests/modal_script.h"

namespace {

// LogEntry sets this text straight after the path, so its leading space is part of what the log
// must show. The QIF save's log line goes on after the same words with its counts of transactions,
// which is why that test matches the end of the line itself rather than using LogEntry.
const QString kSaveCompleted = QStringLiteral(" の保存が完了しました。");

// The save dialog's file types, in their places in its list.
constexpr int kCsvType = 0;
// savesOneFileForEachInstitution and saysWhenNoInstitutionHasALine pass a bare 1 for this type, so
// a change of its place in the dialog's list has to reach those two calls as well as this
// constant.
constexpr int kByInstitutionType = 1;
constexpr int kOfxType = 2;
constexpr int kQifType = 3;
// The brackets in this name are full-width. The lambda shownType cuts a filter at an ASCII space
// and bracket, so the name passes through it whole and can be compared as it stands here.
const QString kOfxTypeName = QStringLiteral("OFXファイル（Microsoft Money・GnuCash など）");
const QString kQifTypeName =
    QStringLiteral("QIFファイル（分類つき：GnuCash・KMyMoney・HomeBank・Money）");

// The empty string is the blank third line. The list has five entries, and
// memoShowsTheIntroInAJapaneseProportionalGothic takes that number as the number of lines drawn,
// so a line too long for the memo fails there because it wraps.
const QStringList kIntroLines = {
    QStringLiteral("Money ForwardでダウンロードしたCSVファイルを"),
    QStringLiteral("FeliCa2Moneyで扱えるCSVファイルに変換します。"),
    QString(),
    QStringLiteral("保存時の「ファイルの種類」で、金融機関ごとの"),
    QStringLiteral("CSVや、Money・GnuCash用のOFXも選べます。"),
};

// A small Money Forward export: header, a payment and an income, in UTF-8 for readability, as a
// spreadsheet saves it in UTF-8 (the core's own tests cover other encodings and line ends).
const QByteArray kHeader = QByteArrayLiteral(
    "\"計算対象\",\"日付\",\"内容\",\"金額（円）\",\"保有金融機関\",\"大項目\",\"中項目\",\"メモ\","
    "\"振替\"");
// The amount is the fourth field. At -1500 the converted line gains an empty Income and an Outgo
// of "1500", the sign dropped.
const QByteArray kPayment = QByteArrayLiteral(
    "\"1\",\"2024/01/05\",\"コンビニ\",\"-1500\",\"財布\",\"食費\",\"食料品\",\"\",\"0\"");
// A positive amount goes the other way: 280000 gives an Income of "280000" and an empty Outgo. The
// institution differs from the payment's too, so that the saves by institution and the OFX and QIF
// saves have two accounts to tell apart.
const QByteArray kIncome = QByteArrayLiteral(
    "\"1\",\"2024/01/25\",\"給与\",\"280000\",\"銀行\",\"収入\",\"給与\",\"\",\"0\"");
// Built when the program starts from the three constants above it. Constants in one source file
// are initialised in the order they are written, so this one has to stay below them, and
// kConverted below this and the byte-order mark.
const QByteArray kExport = kHeader + "\r\n" + kPayment + "\r\n" + kIncome + "\r\n";
// FeliCa2Money reads a file without a byte-order mark as CP932, so a UTF-8 export gains one.
const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
// The header gains the names Income and Outgo, and each line its two values, all of them quoted.
// Whatever stood on the line before stays byte for byte, and the line ends are CR LF.
const QByteArray kConverted = kByteOrderMark + kHeader + ",\"Income\",\"Outgo\"\r\n" + kPayment +
                              ",\"\",\"1500\"\r\n" + kIncome + ",\"280000\",\"\"\r\n";

// A failed check here returns from this function alone: the test is marked as failed, but its
// caller runs on. The folder must exist already, and a file of the same name is emptied first.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Opened without QIODevice::Text, so that "\r\n" and "\n" reach the disk as given on Windows
    // too. The tests compare line ends byte for byte.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    // A write cut short, on a full disk for example, shows as a smaller count or -1. The file is
    // closed when the function returns, before the program under test opens it.
    QCOMPARE(file.write(bytes), bytes.size());
}

// Gives the whole file, or a marker text when it cannot be opened. With an empty array instead, a
// missing file would look the same as an empty one in a comparison.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArrayLiteral("<unreadable>");
    }
    return file.readAll();
}

// One string for each paragraph of the memo, however many lines it is drawn on; VisualLineCount
// counts the drawn ones. An empty memo gives a list holding one empty string, not an empty list.
QStringList MemoLines(const TForm1& form) { return form.Memo1->toPlainText().split(u'\n'); }

// The log shows paths the way the system writes them (backslashes on Windows).
QStringList LogEntry(int number, const QString& path) {
    // An entry is two lines: number 2 gives "#2" and then the path with the completion text. Tests
    // join entries with +, the newest first, to get the whole memo.
    return {u'#' + QString::number(number), QDir::toNativeSeparators(path) + kSaveCompleted};
}

// Counts lines as drawn, after wrapping: a log entry is two paragraphs, but a long path in it can
// take two lines or more. A paragraph that has not been laid out yet adds nothing, so the memo
// must have been shown before this is asked.
int VisualLineCount(const QPlainTextEdit* memo) {
    int lines = 0;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        lines += block.layout()->lineCount();
    }
    return lines;
}

// Only the last extension is dropped, so a program file named a.b.exe gives a.b. The failure box
// is expected to bear this as its title.
QString ProgramFileBaseName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// What a message box showed, kept for checks after it is gone.
struct SeenBox {
    // The box is destroyed once it is answered, so its properties are copied out here while it is
    // still open.
    QString title;
    QString text;
    // Stays NoIcon when no box was recorded. showsTheBusyCursorWhileReadingAndWriting relies on
    // this: its rows without a box expect NoIcon here after the command.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// The returned step keeps a reference to seen and fills it later, while the script runs, so seen
// has to outlive the click or drop. The empty string it returns means that nothing was wrong with
// the box.
ModalScript::Step AnswerAndRecord(QMessageBox::StandardButton answer, SeenBox& seen) {
    return AnswerMessageBox(answer, [&seen](QMessageBox* box) {
        seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
        return QString();
    });
}

// Runs act on the accounts dialog (set entries as a person does), then presses answer in it:
// Return for OK, Escape for Cancel.
ModalScript::Step AnswerAccounts(Qt::Key answer,
                                 std::function<QString(TAccountsDialog*)> act = {}) {
    // The step owns act, moved into it, because it runs long after this function has returned.
    // What act itself captures by reference still belongs to the test and must live until the
    // command is over.
    return [answer, act = std::move(act)](QWidget* modal) -> QString {
        // Gives null when some other dialog or box came up in this place.
        auto* dialog = qobject_cast<TAccountsDialog*>(modal);
        if (dialog == nullptr) {
            // A wrong dialog is closed rather than left open. It runs an event loop of its own
            // inside the click, so the test would otherwise wait in it for an answer that no step
            // is going to give.
            modal->close();
            return QStringLiteral("expected the accounts dialog, got ") + modal->windowTitle();
        }
        // The changes are made before the answering key is queued. Without an act the dialog is
        // accepted or cancelled with the entries it proposes.
        const QString problem = act ? act(dialog) : QString();
        // The key is pressed from the event queue, after this step has returned, so the dialog
        // does not close while the step is still using it. With dialog as the context, the call is
        // dropped should the dialog be gone by then.
        QTimer::singleShot(0, dialog, [dialog, answer] {
            // The key goes to whichever widget holds the focus at that moment. That is why the
            // acts which type entries or click boxes end by giving the focus back to the table:
            // Return then reaches the dialog from there and not from an entry or a check box.
            QTest::keyClick(
                QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : dialog,
                answer);
        });
        // The key is already queued, so the dialog is answered even when act found something
        // wrong; the problem is reported once the command has ended.
        return problem;
    };
}

// Types text over an entry of the accounts table as a person does: the entry opened, its text
// replaced, Return.
void TypeEntry(QTableWidget* table, int row, int column, const QString& text) {
    // Needs an existing item at that row and column and a window that has the focus. The kind
    // column holds a combo box instead of an item, so it cannot be set this way.
    table->setCurrentCell(row, column);
    table->editItem(table->item(row, column));
    // Opening the entry creates its editor and moves the focus there, which is how the editor is
    // found. The keys below go to it and not to the table.
    QWidget* editor = QApplication::focusWidget();
    // Selects the old text so that the first character typed replaces it. Without this, typing 251
    // could add to what the entry held.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    // This Return ends the editing of the entry. The one that presses OK is a separate key, sent
    // later by AnswerAccounts.
    QTest::keyClick(editor, Qt::Key_Return);
}

// The texts of one column from the top row down, as the user reads them. A cell holds either a
// combo box, as in the kind column, or an item; the combo box is looked for first, and a cell
// without one must have an item.
QStringList TableColumn(QTableWidget* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (auto* kind = qobject_cast<QComboBox*>(table->cellWidget(row, column))) {
            texts.append(kind->currentText());
        } else {
            texts.append(table->item(row, column)->text());
        }
    }
    return texts;
}

// The window's state that a refused or failed command must leave as it was.
struct WindowState {
    // The log or the introduction, as one text.
    QString memoText;
    // A copy of the global Number, which counts the completed saves and numbers the log entries.
    std::int32_t number;
    // Starts as always off and becomes as needed with the first save, so a command that failed but
    // still prepared the memo for a log entry shows up here.
    Qt::ScrollBarPolicy verticalPolicy;
    // Names only: a file rewritten under its own name goes unnoticed, which is why tests that
    // guard the export also compare its bytes.
    QStringList files;

    // Compares the members one after another in their order, so a member added later takes part
    // without a change here.
    bool operator==(const WindowState&) const = default;
};

// What a command still has to answer for once it is over: the busy cursor must not outlast it.
QStringList ProblemsAfter(const ModalScript& script) {
    // Call it after the click or the drop has returned. The dialogs run inside that call, so by
    // then the script has met all that the command showed.
    QStringList problems = script.Problems();
    // Catches a command that ended early. A save dialog that never came, for example, leaves its
    // step untaken without any other sign of it.
    if (!script.AllStepsTaken()) {
        problems.append(QStringLiteral("a dialog or box that was expected did not appear"));
    }
    // Override cursors form a stack, and this is null only when each one set has been taken off
    // again.
    if (QApplication::overrideCursor() != nullptr) {
        problems.append(QStringLiteral("the busy cursor stayed after the command"));
    }
    return problems;
}

}  // namespace

// Qt Test runs the private slots as tests, in the order declared, and a slot named like a test
// with _data at its end supplies that test's rows. Before each row init makes a new folder and a
// new window, and cleanup removes them, so no row sees another's files. The members below
// "private:" are ordinary functions and are not run as tests. The count of saves lives outside the
// class, in the global Number.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Run once before the first test. If it fails, Qt Test runs none of the tests.
    void initTestCase();
    // Run before each row of each test, not once for a test with several rows.
    void init();
    // Run after each row, also when the row failed or was skipped.
    void cleanup();

    void opensWithTheStoredLayout();
    void componentsSitWhereTheFormPutsThem_data();
    void componentsSitWhereTheFormPutsThem();
    void focusStartsOnTheButtonAndTabReachesTheMemo();
    void memoShowsTheIntroInAJapaneseProportionalGothic();
    void labelAndButtonTextsFit();
    void windowBearsTheProgramIcon();
    void openDialogIsQtsOwnJapaneseCsvDialog();
    void cancellingTheOpenDialogChangesNothing();
    void saveDialogProposesTheInputAndCancellingItWritesNothing();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void warnsAboutFilesThatAreNotExports_data();
    void warnsAboutFilesThatAreNotExports();
    void convertsAndSavesExports_data();
    void convertsAndSavesExports();
    void reportsFailuresAndCarriesOnAfterOk_data();
    void reportsFailuresAndCarriesOnAfterOk();
    void reportsSaveFailures();
    void logsSavesNewestFirstAndKeepsTheIntroAway();
    void scrollBarAppearsOnlyWhileTheLogIsTallerThanTheArea();
    void savingOverTheInputAsksFirst_data();
    void savingOverTheInputAsksFirst();
    void savesOneFileForEachInstitution_data();
    void savesOneFileForEachInstitution();
    void saysWhenNoInstitutionHasALine();
    void savesOneOfxFile_data();
    void savesOneOfxFile();
    void saysWhyNoOfxFileIsSaved_data();
    void saysWhyNoOfxFileIsSaved();
    void accountsAreSetBeforeTheOfxFileIsSavedAndRemembered();
    void aBadAccountEntryWaitsToBeMended();
    void aRememberedTableThatCannotBeReadIsLeftAsItStands();
    void aRememberedTableFilingTwoInOneAccountIsShownToBeMended();
    void theOfxFileIsSavedWhereTheTableCannotBeRemembered();
    void savesAQifFileOfWhatWasNotSavedBefore();
    void theCategoryAsPayeeIsChosenAndRemembered();
    void saveDialogNameFollowsTheFileType_data();
    void saveDialogNameFollowsTheFileType();
    void handlesJapaneseFileNames();
    void convertsADroppedFile_data();
    void convertsADroppedFile();
    void droppedFolderIsNotAFile();
    void ignoresOtherDrops_data();
    void ignoresOtherDrops();
    void failureReportEndsTheProgramOnlyOnCancel_data();
    void failureReportEndsTheProgramOnlyOnCancel();
    void opensFilesGivenOnTheCommandLineOneAfterAnother();
    void saveDialogProposesTheTypeChosenLastTime_data();
    void saveDialogProposesTheTypeChosenLastTime();
    void showsTheBusyCursorWhileReadingAndWriting_data();
    void showsTheBusyCursorWhileReadingAndWriting();
    void convertsFilesGivenAtStartUnderTheDrawnWindow();

  private:
    // Only puts the path together; nothing is created. The name has to be relative, as
    // QTemporaryDir gives an empty path for an absolute one, so tests with rows such as /dev/null
    // ask QDir::isAbsolutePath first.
    QString PathIn(const QString& name) const { return directory_->filePath(name); }
    // Creates or replaces a file in the test's folder and returns its full path, ready to be typed
    // into the open dialog.
    QString WriteInput(const QString& name, const QByteArray& bytes);
    // Presses the window's button with the steps that answer each dialog in turn, and returns what
    // went wrong. An empty list means that the expected dialogs came and the cursor is back to
    // normal.
    QStringList Click(std::vector<ModalScript::Step> steps);
    // The same for a file dropped on the window. No open dialog is shown there, so the steps begin
    // with what follows it.
    QStringList Drop(QMimeData* data, std::vector<ModalScript::Step> steps, bool* accepted);
    // A plain CSV save, for tests that need a log entry to be there first. The input has to hold
    // kExport, since the result is compared with kConverted.
    void SaveOnce(const QString& input, const QString& output);
    WindowState State() const;

    // Declared before form_, so that the window is destroyed first even where cleanup does not
    // run.
    std::unique_ptr<QTemporaryDir> directory_;
    std::unique_ptr<TForm1> form_;
};

void MainWindowTest::initTestCase() {
    // Several checks below compare Japanese texts that Qt itself supplies, such as the buttons of
    // the file dialogs. Without the translations they would all fail, so the run stops here with
    // the reason.
    QVERIFY2(LoadJapaneseQtTranslations(*qApp), "Qt's Japanese translations are not installed");
    // The remembered table of accounts goes to a settings folder of the tests' own.
    QStandardPaths::setTestModeEnabled(true);
}

void MainWindowTest::init() {
    // What an earlier test left remembered would change this one. With a leftover record of saved
    // transactions, for example, the first QIF save would find its two transactions saved already
    // and write no file. The test mode set in initTestCase has to be on before this removal, so
    // that it touches the tests' own settings folder.
    QFile::remove(TForm1::RememberedAccountsPath());
    QFile::remove(TForm1::SavedTransactionsPath());
    // Also resets the choices made in the accounts dialog: theCategoryAsPayeeIsChosenAndRemembered
    // expects its box to begin unchecked.
    TForm1::RememberedSettings().clear();
    directory_ = std::make_unique<QTemporaryDir>();
    QVERIFY(directory_->isValid());
    Number = 12345;  // FormCreate must reset it.
    form_ = std::make_unique<TForm1>();
    form_->show();
    // Waits until the window system has put the window on the screen, so that its parts are laid
    // out and can take clicks before a test begins.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void MainWindowTest::cleanup() {
    // A busy cursor left over by a failed test would count against the tests after it.
    while (QApplication::overrideCursor() != nullptr) {
        QApplication::restoreOverrideCursor();
    }
    // The window goes before the folder, so it never outlives the files it was working with.
    form_.reset();
    directory_.reset();
}

// The path is returned even when the writing failed. The test is marked as failed then, and the
// steps after it run against a missing file.
QString MainWindowTest::WriteInput(const QString& name, const QByteArray& bytes) {
    const QString path = PathIn(name);
    WriteBytes(path, bytes);
    return path;
}

QStringList MainWindowTest::Click(std::vector<ModalScript::Step> steps) {
    // The script must exist before the click and stay alive through it, because the dialogs it
    // answers open and close inside the next call.
    ModalScript script(std::move(steps));
    // Returns when the whole command is over, with all its dialogs answered, so the result can be
    // checked on the very next line.
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    return ProblemsAfter(script);
}

// Sends the two events a desktop would send, then runs the conversion they set off. The events
// only borrow data, so the caller must keep it until this returns.
QStringList MainWindowTest::Drop(QMimeData* data, std::vector<ModalScript::Step> steps,
                                 bool* accepted) {
    ModalScript script(std::move(steps));
    // A point over the middle of the memo, where a user is likely to let go. The events themselves
    // are sent to the window, which is the widget expected to take them.
    const QPoint point = form_->Memo1->geometry().center();
    QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    // Sent even when the window turned down the drag, unlike on a real desktop, so that the
    // handling of the drop is also seen to refuse by itself. accepted becomes true only when both
    // events were taken.
    QDropEvent drop(QPointF(point), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &drop);
    *accepted = enter.isAccepted() && drop.isAccepted();
    // The window takes up a dropped file once the drop is over, through the event queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // For an accepted file the dialogs have been answered by now: they opened while the posted
    // events were being delivered just above.
    return ProblemsAfter(script);
}

void MainWindowTest::SaveOnce(const QString& input, const QString& output) {
    // Two steps are the whole of a CSV save to a new name. No question about replacing is provided
    // for, so output must not exist yet.
    const QStringList problems = Click({ChooseFile(input), ChooseFile(output)});
    // A failure returns from here but does not stop the calling test, which then goes on and may
    // report further failures that follow from this one.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(ReadBytes(output), kConverted);
}

WindowState MainWindowTest::State() const {
    // The folder's own entries are listed by name, files and folders alike, so a temporary file
    // left behind by a failed save counts as a change.
    return {form_->Memo1->toPlainText(), Number, form_->Memo1->verticalScrollBarPolicy(),
            QDir(directory_->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)};
}

void MainWindowTest::opensWithTheStoredLayout() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("tallyport"));
    // The same size as the smallest and as the largest means that the window cannot be resized;
    // the missing maximise button below goes with that.
    QCOMPARE(form_->size(), QSize(320, 180));
    QCOMPARE(form_->minimumSize(), QSize(320, 180));
    QCOMPARE(form_->maximumSize(), QSize(320, 180));
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // init set the counter to 12345 before creating the window, so a zero here was put there by
    // the window itself.
    QCOMPARE(Number, 0);

    QCOMPARE(MemoLines(*form_), kIntroLines);
    QVERIFY(form_->Memo1->isReadOnly());
    QCOMPARE(form_->Memo1->frameShape(), QFrame::NoFrame);
    // No bar at all at first. The first save changes the vertical policy to as needed, and the
    // horizontal one stays off throughout.
    QCOMPARE(form_->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(form_->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The memo's background must be the window colour of the menus' palette, not the usual white
    // of a text field.
    QCOMPARE(form_->Memo1->palette().color(QPalette::Base),
             QApplication::palette("QMenu").color(QPalette::Window));

    const QStringList label = form_->Label1->text().split(u'\n');
    // The first line must be the program's version text exactly; of the second, only the year is
    // checked.
    QCOMPARE(label.size(), 2);
    QCOMPARE(label.first(), QString::fromUtf8(tallyport::kVersionText));
    QVERIFY(label.last().contains(QStringLiteral("2026")));
    QVERIFY(form_->Label1->wordWrap());
    QCOMPARE(form_->Button1->text(), QStringLiteral("ファイルを開く"));
}

void MainWindowTest::componentsSitWhereTheFormPutsThem_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // Positions are relative to the window and given as left, top, width and height. Button1, at
    // 92 and 136 wide, ends at 228 and leaves 92 of the 320 on the right, so it stands in the
    // middle.
    QTest::newRow("Memo1") << QStringLiteral("Memo1") << QRect(32, 16, 264, 72);
    QTest::newRow("Label1") << QStringLiteral("Label1") << QRect(32, 96, 256, 32);
    QTest::newRow("Button1") << QStringLiteral("Button1") << QRect(92, 136, 136, 25);
}

void MainWindowTest::componentsSitWhereTheFormPutsThem() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // Found by object name rather than through the window's member, so the names are checked along
    // with the places.
    auto* component = form_->findChild<QWidget*>(name);
    QVERIFY(component != nullptr);
    // A geometry is relative to the parent widget. Inside some other container the same numbers
    // would mean another place in the window.
    QCOMPARE(component->parentWidget(), form_.get());
    QCOMPARE(component->geometry(), geometry);
}

void MainWindowTest::focusStartsOnTheButtonAndTabReachesTheMemo() {
    // Without an active window no widget of the program has the focus, and the checks below would
    // compare with null.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(QApplication::focusWidget(), form_->Button1);
    QTest::keyClick(form_->Button1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->Memo1);
    // The memo must pass Tab on rather than keep it as a text editor would. Two presses come back
    // to the button, so the window has just these two stops.
    QTest::keyClick(form_->Memo1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->Button1);
}

void MainWindowTest::memoShowsTheIntroInAJapaneseProportionalGothic() {
    // The stand-in for "ＭＳ Ｐゴシック" that the setup installs, for the memo and, so that
    // nothing mixes faces, for the button and the label too.
    for (const QWidget* component :
         {static_cast<QWidget*>(form_->Memo1), static_cast<QWidget*>(form_->Label1),
          static_cast<QWidget*>(form_->Button1)}) {
        // QFontInfo tells which font is really used for drawing, while the widget's QFont only
        // tells what was asked for. A missing font replaced by another shows up here.
        const QFontInfo font(component->font());
        QCOMPARE(font.family(), QStringLiteral("IPAPGothic"));
        QCOMPARE(font.pixelSize(), 12);
        QVERIFY(!font.fixedPitch());
    }
    // Nothing of the intro is wrapped or cut off.
    QCOMPARE(VisualLineCount(form_->Memo1), kIntroLines.size());
    // The cursor at the end of the text marks the lowest point of the last line. Its rectangle is
    // in the viewport's coordinates, so a bottom edge beyond the viewport's height would mean a
    // line cut off.
    QTextCursor end(form_->Memo1->document());
    end.movePosition(QTextCursor::End);
    QVERIFY(form_->Memo1->cursorRect(end).bottom() < form_->Memo1->viewport()->height());
}

void MainWindowTest::labelAndButtonTextsFit() {
    const QFontMetrics label(form_->Label1->font());
    const QStringList lines = form_->Label1->text().split(u'\n');
    for (const QString& line : lines) {
        // The label wraps its text, so a line that is too wide would not be cut but would become
        // an extra line and push the last one out.
        QVERIFY2(label.horizontalAdvance(line) <= form_->Label1->width(), qPrintable(line));
    }
    // With two lines in a label 32 high, the line spacing may be at most 16.
    QVERIFY(label.lineSpacing() * lines.size() <= form_->Label1->height());
    const QFontMetrics button(form_->Button1->font());
    // Strictly smaller, here and in the height, as a button also has to draw its border around the
    // text.
    QVERIFY(button.horizontalAdvance(form_->Button1->text()) < form_->Button1->width());
    QVERIFY(button.height() < form_->Button1->height());
}

void MainWindowTest::windowBearsTheProgramIcon() {
    const QIcon icon = form_->windowIcon();
    QVERIFY(!icon.isNull());
    // Both a small and a larger size have to be in the icon itself, so that a title bar and a task
    // switcher need not scale one of them far.
    QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
    QVERIFY(icon.availableSizes().contains(QSize(64, 64)));
}

void MainWindowTest::openDialogIsQtsOwnJapaneseCsvDialog() {
    // Each of these starts as something the dialog is not expected to show, so the checks fail if
    // the lambda never ran. Where the expected text is empty, the start is a marker instead of an
    // empty string.
    QFileDialog::FileMode fileMode = QFileDialog::Directory;
    QString defaultSuffix = QStringLiteral("<not seen>");
    QFileDialog::ViewMode viewMode = QFileDialog::List;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptSave;
    bool nonNative = false;
    QString fileTypes;
    QString name = QStringLiteral("<not seen>");
    QString acceptText;
    QString cancelText;
    // The dialog exists only while the click is running, so the lambda copies out what is compared
    // afterwards; then the dialog is cancelled. A comparison that failed inside the lambda could
    // not end the test in the usual way.
    const QStringList problems = Click({InspectFileDialog(
        [&](QFileDialog* dialog) {
            fileMode = dialog->fileMode();
            defaultSuffix = dialog->defaultSuffix();
            viewMode = dialog->viewMode();
            acceptMode = dialog->acceptMode();
            nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
            fileTypes = ShownFileTypes(dialog);
            name = FileNameEdit(dialog)->text();
            // Asked for by role and not by text, so a missing translation shows as a wrong text.
            acceptText = DialogButtons(dialog)->button(QDialogButtonBox::Open)->text();
            cancelText = DialogButtons(dialog)->button(QDialogButtonBox::Cancel)->text();
            return QString();
        },
        CancelFileDialog())});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(acceptMode, QFileDialog::AcceptOpen);
    // A typed name need not exist: the click itself reports a missing file.
    QCOMPARE(fileMode, QFileDialog::AnyFile);
    QCOMPARE(viewMode, QFileDialog::Detail);
    QCOMPARE(defaultSuffix, QString());
    QVERIFY(nonNative);
    // A single file type, shown without its pattern, so there is no second one to choose when
    // opening.
    QCOMPARE(fileTypes, QStringLiteral("CSVファイル"));
    QCOMPARE(name, QString());
    QCOMPARE(acceptText, QStringLiteral("開く(&O)"));
    QCOMPARE(cancelText, QStringLiteral("キャンセル"));
}

void MainWindowTest::cancellingTheOpenDialogChangesNothing() {
    const WindowState before = State();
    // One step only: after Cancel neither a save dialog nor a message is expected.
    const QStringList problems = Click({CancelFileDialog()});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QVERIFY(State() == before);
}

void MainWindowTest::saveDialogProposesTheInputAndCancellingItWritesNothing() {
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    const WindowState before = State();
    // The flags start with the opposite of what is expected, as in the test of the open dialog.
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    bool asksBeforeOverwriting = false;
    QString fileTypes;
    QString folder;
    QString name;
    const QStringList problems =
        Click({ChooseFile(input), InspectFileDialog(
                                      [&](QFileDialog* dialog) {
                                          acceptMode = dialog->acceptMode();
                                          // The option says not to ask, so it is turned round
                                          // here. The dialog must ask, because the name it
                                          // proposes is the input's own.
                                          asksBeforeOverwriting = !dialog->testOption(
                                              QFileDialog::DontConfirmOverwrite);
                                          fileTypes = ShownFileTypes(dialog);
                                          folder = dialog->directory().absolutePath();
                                          name = FileNameEdit(dialog)->text();
                                          return QString();
                                      },
                                      CancelFileDialog())});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(acceptMode, QFileDialog::AcceptSave);
    QVERIFY(asksBeforeOverwriting);
    // ShownFileTypes joins the entries with a bar. The order checked here is the one the four type
    // constants stand for.
    QCOMPARE(fileTypes, QStringLiteral("CSVファイル|金融機関ごとに分けたCSVファイル|") +
                            kOfxTypeName + u'|' + kQifTypeName);
    QCOMPARE(folder, QDir(directory_->path()).absolutePath());
    QCOMPARE(name, QStringLiteral("export.csv"));
    // The state compares file names alone; the next line makes sure that the export itself was not
    // rewritten.
    QVERIFY(State() == before);
    QCOMPARE(ReadBytes(input), kExport);
}

void MainWindowTest::refusesWhatIsNotARegularFile_data() {
    QTest::addColumn<QString>("path");
    // A folder cannot be chosen here (the dialog opens it); a dropped one is tested below.
    QTest::newRow("no such file") << QStringLiteral("missing.csv");
#ifndef _WIN32
    // It exists and can be opened, but it is not a regular file, so a check for mere existence
    // would let it through. Windows has no such path, hence the condition.
    QTest::newRow("a device") << QStringLiteral("/dev/null");
#endif
}

void MainWindowTest::refusesWhatIsNotARegularFile() {
    QFETCH(QString, path);
    // The device's path is used as it is, and the other name is looked for in the test's folder,
    // where it was never created.
    const QString chosen = QDir::isAbsolutePath(path) ? path : PathIn(path);
    const WindowState before = State();
    SeenBox seen;
    // The box comes straight after the open dialog. No step is given for a save dialog, so the
    // refusal has to come before it.
    const QStringList problems =
        Click({ChooseFile(chosen), AnswerAndRecord(QMessageBox::Ok, seen)});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    const QStringList lines = seen.text.split(u'\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString::fromUtf8(tallyport::kFileNotFoundText));
    // Below it, the path that was chosen and what stands there.
    QVERIFY2(lines[1].contains(u'「' + chosen + u'」'), qPrintable(lines[1]));
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The count and the log stay as they were, and no file has appeared.
    QVERIFY(State() == before);
}

void MainWindowTest::warnsAboutFilesThatAreNotExports_data() {
    QTest::addColumn<QByteArray>("bytes");
    // What the line of advice below the warning says, in part.
    QTest::addColumn<QStringList>("adviceSays");
    QTest::newRow("empty file") << QByteArray() << QStringList{QStringLiteral("空です")};
    // The header and the payment have nine fields each, and only the last line is one short. One
    // such line at the end is enough for the file to be refused.
    QTest::newRow("last line of eight fields")
        << kHeader + "\r\n" + kPayment + "\r\na,b,c,\"1\",e,f,g,h\r\n"
        << QStringList{QStringLiteral("項目が 8 個"), QStringLiteral("列が消されて")};
    // Nine fields and two more make 11, as many as a converted file has. The advice must still
    // speak of added columns here and of an earlier conversion in the rows further down, so the
    // number alone cannot decide it.
    QTest::newRow("a column added")
        << kHeader + ",\"追加\",\"x\"\r\n" + kPayment + ",\"x\",\"y\"\r\n"
        << QStringList{QStringLiteral("項目が 11 個"), QStringLiteral("列が足されて")};
    QTest::newRow("only a header of three fields")
        << QByteArray("date,amount,memo\r\n") << QStringList{QStringLiteral("項目が 3 個")};
    QTest::newRow("converted already") << kConverted << QStringList{QStringLiteral("変換済み")};
    // Here the names and values stand without quotes, and the other header names differ from Money
    // Forward's. The file must still be recognised by its last two columns.
    QTest::newRow("converted already and saved again by a spreadsheet")
        << QByteArray("a,b,c,金額,e,f,g,h,i,Income,Outgo\r\n1,2,3,-5,5,6,7,8,9,,5\r\n")
        << QStringList{QStringLiteral("変換済み")};
    // A workbook's first bytes, then bytes that would break into lines of all lengths.
    QTest::newRow("Excel workbook")
        << QByteArray("PK\x03\x04\x14\x00\x06\x00\x08\x00\r\n\r\n\x00,\x01", 16)
        << QStringList{QStringLiteral(".xlsx"), QStringLiteral("CSV")};
    // The length is given because the text holds zero bytes. Without it the array would end before
    // the first of them, after eight bytes.
    QTest::newRow("Excel 97-2003 workbook")
        << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00\r\n", 12)
        << QStringList{QStringLiteral(".xls")};
    QByteArray utf16 = QByteArrayLiteral("\xFF\xFE");
    // Puts a zero byte after each byte, the low byte first as the mark announces. For ASCII
    // characters that is their UTF-16 form: "1" becomes 31 00.
    for (const char byte : kHeader + "\r\n" + "\"1\",\"2\",\"3\",\"-5\"\r\n") {
        utf16.append(byte).append('\0');
    }
    QTest::newRow("UTF-16 text") << utf16 << QStringList{QStringLiteral("UTF-16")};
}

void MainWindowTest::warnsAboutFilesThatAreNotExports() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, adviceSays);
    const QString input = WriteInput(QStringLiteral("other.csv"), bytes);
    const WindowState before = State();
    SeenBox seen;
    // Again there is no save dialog: the file is refused right after it was chosen.
    const QStringList problems = Click({ChooseFile(input), AnswerAndRecord(QMessageBox::Ok, seen)});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    // A warning, where a missing file is an error: the file could be read but is not something to
    // convert.
    QCOMPARE(seen.icon, QMessageBox::Warning);
    const QStringList lines = seen.text.split(u'\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString::fromUtf8(tallyport::kNotConvertibleText));
    // Each row names the pieces of advice that matter, so the rest of the sentence can be reworded
    // without breaking the test.
    for (const QString& said : adviceSays) {
        QVERIFY2(lines[1].contains(said), qPrintable(said + QStringLiteral(" not in ") + lines[1]));
    }
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(State() == before);
    // The state holds names only, so the bytes are compared to show that a refused file is left
    // untouched.
    QCOMPARE(ReadBytes(input), bytes);
}

void MainWindowTest::convertsAndSavesExports_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("nine columns") << kExport << kConverted;
    // The two new columns go behind the last one, whatever it is, and the line ends turn from LF
    // into CR LF.
    QTest::newRow("ten columns, the last an ID")
        << kHeader + ",\"ID\"\n" + kPayment + ",\"abc\"\n"
        << kByteOrderMark + kHeader + ",\"ID\",\"Income\",\"Outgo\"\r\n" + kPayment +
               ",\"abc\",\"\",\"1500\"\r\n";
    // The header has one field and the second line four, and the file is still accepted with lines
    // of ten and nine fields at its end. An amount of 0 counts as an Outgo of "0" with an empty
    // Income. The last line has no line end and gains one. Unlike the rows above, the expected
    // result has no byte-order mark.
    QTest::newRow("earlier lines of other lengths")
        << "h\nx,y,z,\"0\"\n" + kIncome + ",\"extra\"\n" + kPayment
        << "h,\"Income\",\"Outgo\"\r\nx,y,z,\"0\",\"\",\"0\"\r\n" + kIncome +
               ",\"extra\",\"280000\",\"\"\r\n" + kPayment + ",\"\",\"1500\"\r\n";
    // As one CSV file this is a normal save. The other file types have nothing to put in a file
    // then and say so in a box, as later tests show.
    QTest::newRow("only a header of nine fields")
        << kHeader + "\r\n"
        << kByteOrderMark + kHeader + ",\"Income\",\"Outgo\"\r\n";
    // The mark that is there already is kept and not doubled, so the result equals that of the
    // same file without one.
    QTest::newRow("UTF-8 with its own byte-order mark") << kByteOrderMark + kExport << kConverted;
    // Lines that hold no data are left out: an empty line after the header, a row cleared in a
    // spreadsheet, one of empty quoted cells, and an editor's blank line at the end.
    QTest::newRow("empty line after the header")
        << kHeader + "\r\n\r\n" + kPayment + "\r\n,,,,,,,,\r\n" + kIncome +
               "\r\n\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n\r\n"
        << kConverted;
    // Money Forward's own download, in CP932 and quoted throughout: kept byte for byte.
    const QByteArray cp932Header =
        "\"\x8c\x76\x8e\x5a\x91\xce\x8f\xdb\",\"\x93\xfa\x95\x74\",\"\x93\xe0\x97\x65\","
        "\"\x8b\xe0\x8a\x7a\x81\x69\x89\x7e\x81\x6a\",\"\x95\xdb\x97\x4c\x8b\xe0\x97\x5a"
        "\x8b\x40\x8a\xd6\",\"\x91\xe5\x8d\x80\x96\xda\",\"\x92\x86\x8d\x80\x96\xda\","
        "\"\x83\x81\x83\x82\",\"\x90\x55\x91\xd6\"";
    const QByteArray cp932Payment =
        "\"1\",\"2024/01/05\",\"\x83\x52\x83\x93\x83\x72\x83\x6a\",\"-1500\",\"\x8d\xe0\x95\x7a\","
        "\"\x90\x48\x94\xef\",\"\x90\x48\x97\xbf\x95\x69\",\"\",\"0\"";
    // No byte-order mark is put before CP932 text, since the program that takes the file reads it
    // as CP932 when there is none.
    QTest::newRow("CP932 as Money Forward writes it")
        << cp932Header + "\r\n" + cp932Payment + "\r\n"
        << cp932Header + ",\"Income\",\"Outgo\"\r\n" + cp932Payment + ",\"\",\"1500\"\r\n";
    // Saved again by a spreadsheet: numbers and plain texts without quotes, dates shortened.
    QTest::newRow("saved again by a spreadsheet")
        << QByteArrayLiteral(
               "計算対象,日付,内容,金額（円）,保有金融機関,大項目,中項目,メモ,振替\r\n"
               "1,2024/1/5,コンビニ,-1500,財布,食費,食料品,,0\r\n"
               "1,2024/1/25,給与,280000,銀行,収入,給与,\"5月分, 手取り\",0\r\n"
               "1,2024/1/26,返金,0,銀行,収入,その他,,0\r\n")
        << kByteOrderMark +
               QByteArrayLiteral(
                   "計算対象,日付,内容,金額（円）,保有金融機関,大項目,中項目,メモ,振替,"
                   "\"Income\",\"Outgo\"\r\n"
                   "1,2024/1/5,コンビニ,-1500,財布,食費,食料品,,0,\"\",\"1500\"\r\n"
                   "1,2024/1/25,給与,280000,銀行,収入,給与,\"5月分, 手取り\",0,\"280000\",\"\"\r\n"
                   "1,2024/1/26,返金,0,銀行,収入,その他,,0,\"\",\"0\"\r\n");
}

void MainWindowTest::convertsAndSavesExports() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const QString inputPath = WriteInput(QStringLiteral("export.csv"), input);
    const QString outputPath = PathIn(QStringLiteral("converted.csv"));
    // No question about replacing comes between, because the output's name is a new one.
    const QStringList problems = Click({ChooseFile(inputPath), ChooseFile(outputPath)});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(ReadBytes(outputPath), expected);
    // The export is the user's only copy of the download, so a save under another name must not
    // touch it.
    QCOMPARE(ReadBytes(inputPath), input);
    QCOMPARE(Number, 1);
    // The first save clears the introduction away: the memo then holds this entry and nothing
    // else.
    QCOMPARE(MemoLines(*form_), LogEntry(1, outputPath));
}

void MainWindowTest::reportsFailuresAndCarriesOnAfterOk_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The number of the line at fault, counted from 1 with the header as the first; 0 when the
    // failure belongs to no line.
    QTest::addColumn<int>("line");
    // What the line of advice says, in part.
    QTest::addColumn<QString>("adviceSays");
    const QString listIndex = QStringLiteral("List index (3) out of bounds.");
    const QString invalidYen = QStringLiteral("\"千円\" is an invalid integer.");
    const QString notYen = QStringLiteral("円の整数ではありません");
    QTest::newRow("line of three fields")
        << "short.csv" << kHeader + "\r\n" + kPayment + "\r\na,b,c\r\n"
        << listIndex << 3 << QStringLiteral("項目が 3 個");
    // A memo holding a line break (Alt+Enter in Excel) breaks its line in two.
    QTest::newRow("cell holding a line break")
        << "alt-enter.csv"
        << kHeader + "\r\n" + kPayment +
               "\r\n\"1\",\"2024/01/06\",\"x\",\"-5\",\"財布\",\"y\",\"z\","
               "\"一行目\n二行目\",\"0\"\r\n"
        << listIndex << 4 << QStringLiteral("Alt+Enter");
    QTest::newRow("amount in UTF-8 text")
        << "utf8.csv" << kHeader + "\r\na,b,c,\"千円\",e,f,g,h,i\r\n"
        << invalidYen << 2 << notYen;
    // The same two characters as in the row before, in the other encoding. The message must come
    // out the same, so the bytes have to be decoded by the file's own encoding before they are
    // shown.
    QTest::newRow("amount in CP932 text")
        << "cp932.csv" << kHeader + "\r\na,b,c,\"\x90\xe7\x89\x7e\",e,f,g,h,i\r\n"
        << invalidYen << 2 << notYen;
    // The quoted text ends in a full stop and so does the message. It has to appear with one at
    // its end, not two.
    QTest::newRow("message already ending in a full stop")
        << "stop.csv" << kHeader + "\r\na,b,c,\"1.\",e,f,g,h,i\r\n"
        << QStringLiteral("\"1.\" is an invalid integer.") << 2 << notYen;
#ifdef _WIN32
    // While another program has the file open for writing, it is not read half-written.
    QTest::newRow("file another program is writing")
        << "busy.csv" << kExport << QStringLiteral("Unable to open file \"%1\".") << 0
        << QStringLiteral("ほかのプログラム");
#else
    // On Linux this file can be opened, but reading it from the start fails, which gives a read
    // error without a faulty disk. Its path is absolute, so the test does not try to create it.
    QTest::newRow("file that cannot be read")
        << "/proc/self/mem" << QByteArray() << QStringLiteral("Stream read error.") << 0
        << QStringLiteral("最後まで読めません");
#endif
}

void MainWindowTest::reportsFailuresAndCarriesOnAfterOk() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(int, line);
    QFETCH(QString, adviceSays);
    // One good save comes first, so that the failure meets a log with an entry and a count of 1
    // and has something it could spoil.
    SaveOnce(WriteInput(QStringLiteral("good.csv"), kExport), PathIn(QStringLiteral("saved.csv")));
    const QString input = QDir::isAbsolutePath(name) ? name : WriteInput(name, bytes);
    // A row cannot know the test's folder beforehand, so it leaves %1 where the path goes.
    if (message.contains(QStringLiteral("%1"))) {
        message = message.arg(input);
    }
    // Declared out here and not inside the condition, so that the file stays open while the click
    // below tries to read it.
    QFile writer(input);
    if (name == QStringLiteral("busy.csv")) {
        QVERIFY(writer.open(QIODevice::ReadWrite));
    }
    // Taken after the good save and after the input was written, so that only the failing command
    // can make a difference.
    const WindowState before = State();
    SeenBox seen;
    const QStringList problems = Click({ChooseFile(input), AnswerAndRecord(QMessageBox::Ok, seen)});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.title, ProgramFileBaseName());
    // The message, the line, what to do, the file being converted, then what the buttons do.
    QStringList lines = seen.text.split(u'\n');
    QCOMPARE(lines.first(), message);
    // With a line number the text has seven lines. That line is checked and taken out, and the
    // remaining six are the same for both kinds of failure.
    if (line != 0) {
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[1], QStringLiteral("ファイルの %1 行目").arg(line));
        lines.removeAt(1);
    }
    QCOMPARE(lines.size(), 6);
    QVERIFY2(lines[1].contains(adviceSays), qPrintable(lines[1]));
    QCOMPARE(lines[2], QStringLiteral("変換していたファイル: ") + QDir::toNativeSeparators(input));
    QCOMPARE(lines[3], QString());
    QVERIFY(lines[4].startsWith(QStringLiteral("OK を押すと")));
    QVERIFY(lines[5].startsWith(QStringLiteral("キャンセルを押すと")));
    // Cancel is offered as well as OK, since this report also lets the user end the program.
    // failureReportEndsTheProgramOnlyOnCancel tests that in a process of its own.
    QCOMPARE(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QVERIFY(State() == before);
    QVERIFY(form_->isVisible());
    // The good save's count: the failed command neither took a number nor reset it.
    QCOMPARE(Number, 1);
}

void MainWindowTest::reportsSaveFailures() {
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    // The folder is never created, so the conversion succeeds and the failure comes only when the
    // output is to be written.
    const QString output = PathIn(QStringLiteral("no-such-folder/converted.csv"));
    const WindowState before = State();
    SeenBox seen;
    const QStringList problems =
        Click({ChooseFile(input), ChooseFile(output), AnswerAndRecord(QMessageBox::Ok, seen)});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    const QStringList lines = seen.text.split(u'\n');
    // The first line quotes the path as it was typed, with forward slashes, while the export's
    // path further down is written in the system's way.
    QCOMPARE(lines.first(), QStringLiteral("Unable to create file \"") + output + "\".");
    // The system's reason, then the file that was being converted.
    QVERIFY2(
        lines.value(1).contains(QStringLiteral("「") + PathIn(QStringLiteral("no-such-folder")) +
                                QStringLiteral("」がありません")),
        qPrintable(lines.value(1)));
    QCOMPARE(lines.value(2),
             QStringLiteral("変換していたファイル: ") + QDir::toNativeSeparators(input));
    // The state was taken before the first save of this test, so the introduction must still be
    // there and no number used up.
    QVERIFY(State() == before);
    QCOMPARE(MemoLines(*form_), kIntroLines);
}

void MainWindowTest::logsSavesNewestFirstAndKeepsTheIntroAway() {
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    const QString first = PathIn(QStringLiteral("first.csv"));
    const QString second = PathIn(QStringLiteral("second.csv"));
    SaveOnce(input, first);
    QCOMPARE(MemoLines(*form_), LogEntry(1, first));
    SaveOnce(input, second);
    // The newer entry stands above the older one, and each keeps the number it was given.
    QCOMPARE(MemoLines(*form_), LogEntry(2, second) + LogEntry(1, first));
    QCOMPARE(Number, 2);

    // Two fields are too few for an export, so this click ends in a warning. The log must not
    // change, and the introduction must not come back.
    const QString notAnExport = WriteInput(QStringLiteral("other.csv"), "a,b\r\n");
    SeenBox seen;
    const QStringList problems =
        Click({ChooseFile(notAnExport), AnswerAndRecord(QMessageBox::Ok, seen)});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(MemoLines(*form_), LogEntry(2, second) + LogEntry(1, first));
    QCOMPARE(Number, 2);
}

void MainWindowTest::scrollBarAppearsOnlyWhileTheLogIsTallerThanTheArea() {
    QPlainTextEdit* memo = form_->Memo1;
    const QString input = WriteInput(QStringLiteral("in.csv"), kExport);
    // The height left between the document's upper and lower margins, divided by the line spacing
    // and rounded down. With a viewport 72 high, a margin of 4 and a spacing of 12, for example,
    // (72 - 8) / 12 gives 5 lines.
    const int linesThatFit =
        (memo->viewport()->height() - 2 * int(memo->document()->documentMargin())) /
        QFontMetrics(memo->font()).lineSpacing();

    // Short file names keep the entries small, but the folder's path may still wrap, so the test
    // counts drawn lines instead of assuming two for each save.
    SaveOnce(input, PathIn(QStringLiteral("1.csv")));
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(VisualLineCount(memo) < linesThatFit);
    // The bar is hidden or shown when the layout is next worked out, which can be after the click
    // has returned, so this is tried again for a while.
    QTRY_VERIFY(!memo->verticalScrollBar()->isVisible());

    SaveOnce(input, PathIn(QStringLiteral("2.csv")));
    SaveOnce(input, PathIn(QStringLiteral("3.csv")));
    // Three entries are at least six lines. This check makes sure that the log really is too tall
    // before the bar is looked for.
    QVERIFY(VisualLineCount(memo) > linesThatFit);
    QTRY_VERIFY(memo->verticalScrollBar()->isVisible());
}

void MainWindowTest::savingOverTheInputAsksFirst_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("answered yes") << true;
    QTest::newRow("answered no, then cancelled") << false;
}

void MainWindowTest::savingOverTheInputAsksFirst() {
    QFETCH(bool, replace);
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    SeenBox question;
    // The proposed name is the input's own, so accepting it unchanged makes the dialog ask whether
    // to replace the file.
    std::vector<ModalScript::Step> steps = {ChooseFile(input), AcceptProposedFile()};
    if (replace) {
        steps.push_back(AnswerAndRecord(QMessageBox::Yes, question));
    } else {
        steps.push_back(AnswerAndRecord(QMessageBox::No, question));
        // No leads back to the save dialog, still open for another name, so one more step is
        // needed to end the command.
        steps.push_back(CancelFileDialog());
    }
    const QStringList problems = Click(std::move(steps));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QVERIFY2(question.text.contains(QStringLiteral("export.csv")), qPrintable(question.text));
    QVERIFY2(question.text.contains(QStringLiteral("置き換えますか")), qPrintable(question.text));
    // With Yes the export itself becomes the converted file. It is read whole before it is
    // replaced, or the result could not be complete.
    QCOMPARE(ReadBytes(input), replace ? kConverted : kExport);
    QCOMPARE(Number, replace ? 1 : 0);
    QCOMPARE(MemoLines(*form_), replace ? LogEntry(1, input) : kIntroLines);
}

// The save dialog's second file type deals the export into one file per institution (財布 and
// 銀行 here), each a completed save of its own.
void MainWindowTest::savesOneFileForEachInstitution_data() {
    QTest::addColumn<bool>("piecesExist");
    QTest::addColumn<bool>("replace");
    QTest::newRow("no piece there yet") << false << true;
    QTest::newRow("a piece there, replaced") << true << true;
    QTest::newRow("a piece there, kept") << true << false;
}

// The save dialog's second file type deals the export into one file per institution (財布 and
// 銀行 here), each a completed save of its own.
void MainWindowTest::savesOneFileForEachInstitution() {
    QFETCH(bool, piecesExist);
    QFETCH(bool, replace);
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    const QString wallet = PathIn(QStringLiteral("export_財布.csv"));
    const QString bank = PathIn(QStringLiteral("export_銀行.csv"));
    if (piecesExist) {
        // A file stands in the way of one of the two pieces only. That lets the test see that the
        // question names this one and not the other.
        WriteBytes(bank, "last month's piece\r\n");
    }
    SeenBox question;
    // The name the dialog proposes is the input's own, which is not replaced: no question of the
    // dialog's, only the window's own when a piece would replace a file.
    std::vector<ModalScript::Step> steps = {ChooseFile(input), ChooseFileOfType(input, 1)};
    // Only one question can come, for all the pieces together, so there is a single step for it.
    if (piecesExist) {
        steps.push_back(AnswerAndRecord(replace ? QMessageBox::Yes : QMessageBox::No, question));
    }
    const QStringList problems = Click(std::move(steps));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    if (piecesExist) {
        QCOMPARE(question.icon, QMessageBox::Question);
        QVERIFY2(question.text.contains(QDir::toNativeSeparators(bank)), qPrintable(question.text));
        // The piece for 財布 replaces nothing, and a question that named it would make the user look
        // for a file that is not there.
        QVERIFY2(!question.text.contains(QDir::toNativeSeparators(wallet)),
                 qPrintable(question.text));
    }
    const QByteArray header = kByteOrderMark + kHeader + ",\"Income\",\"Outgo\"\r\n";
    // A No stops the whole save: not even the piece that replaces nothing is written, no number is
    // used, and the introduction stays.
    if (!replace) {
        QVERIFY(!QFileInfo::exists(wallet));
        QCOMPARE(ReadBytes(bank), QByteArray("last month's piece\r\n"));
        QCOMPARE(Number, 0);
        QCOMPARE(MemoLines(*form_), kIntroLines);
        return;
    }
    // Each piece is a complete file of its own, with the byte-order mark, the whole header and its
    // institution's lines.
    QCOMPARE(ReadBytes(wallet), header + kPayment + ",\"\",\"1500\"\r\n");
    QCOMPARE(ReadBytes(bank), header + kIncome + ",\"280000\",\"\"\r\n");
    QCOMPARE(ReadBytes(input), kExport);
    // Two files are two completed saves. 財布 comes first in the export and gets number 1, so 銀行
    // with number 2 stands above it in the log.
    QCOMPARE(Number, 2);
    QCOMPARE(MemoLines(*form_), LogEntry(2, bank) + LogEntry(1, wallet));
}

// An export with only its header deals its lines into no file: a box says so, and nothing is
// written or logged.
void MainWindowTest::saysWhenNoInstitutionHasALine() {
    const QString input = WriteInput(QStringLiteral("export.csv"), kHeader + "\r\n");
    SeenBox seen;
    // The box comes after the save dialog, because only the chosen file type makes an export
    // without transactions a problem.
    const QStringList problems = Click(
        {ChooseFile(input), ChooseFileOfType(input, 1), AnswerAndRecord(QMessageBox::Ok, seen)});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(seen.icon, QMessageBox::Information);
    QCOMPARE(seen.text, QString::fromUtf8(tallyport::kNoTransactionsText));
    // Neither a piece nor an empty file under the proposed name was created.
    QCOMPARE(QDir(directory_->path()).entryList(QDir::Files), QStringList{"export.csv"});
    QCOMPARE(Number, 0);
    QCOMPARE(MemoLines(*form_), kIntroLines);
}

// The save dialog's third file type saves the export's statements, one for each institution, as
// one OFX file: the same bytes as the core's own road from the export file, under the export's
// name with .ofx, beside the export, which stays as it was.
void MainWindowTest::savesOneOfxFile_data() {
    QTest::addColumn<bool>("ofxExists");
    QTest::addColumn<bool>("replace");
    QTest::newRow("no OFX file there yet") << false << true;
    QTest::newRow("last month's OFX file, replaced") << true << true;
    QTest::newRow("last month's OFX file, kept") << true << false;
}

void MainWindowTest::savesOneOfxFile() {
    QFETCH(bool, ofxExists);
    QFETCH(bool, replace);
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    const QString output = PathIn(QStringLiteral("export.ofx"));
    // Begins like an OFX file but differs from anything the program writes, so it can be told
    // apart whether it was kept or replaced.
    const QByteArray lastMonth = QByteArrayLiteral("OFXHEADER:100\r\nlast month\r\n");
    if (ofxExists) {
        WriteBytes(output, lastMonth);
    }
    QString proposed;
    SeenBox question;
    // The file type is picked first and the name read afterwards, since picking the type is what
    // changes the extension. The name is then accepted without typing, so it is the proposal
    // itself that gets saved.
    std::vector<ModalScript::Step> steps = {ChooseFile(input),
                                            InspectFileDialog(
                                                [&](QFileDialog* dialog) {
                                                    PickFileType(dialog, kOfxType);
                                                    proposed = FileNameEdit(dialog)->text();
                                                    return QString();
                                                },
                                                AcceptProposedFile())};
    if (ofxExists) {
        // The question is the dialog's own. Its No returns to the dialog, which then has to be
        // cancelled.
        steps.push_back(AnswerAndRecord(replace ? QMessageBox::Yes : QMessageBox::No, question));
        if (!replace) {
            steps.push_back(CancelFileDialog());
        }
    }
    // The accounts are asked for once the name is settled, so this dialog comes only in the rows
    // where the save goes on.
    if (replace) {
        steps.push_back(AnswerAccounts(Qt::Key_Return));
    }
    const QStringList problems = Click(std::move(steps));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(proposed, QStringLiteral("export.ofx"));
    QCOMPARE(ReadBytes(input), kExport);
    if (ofxExists) {
        QVERIFY2(question.text.contains(QStringLiteral("export.ofx")), qPrintable(question.text));
        QVERIFY2(question.text.contains(QStringLiteral("置き換えますか")),
                 qPrintable(question.text));
    }
    if (!replace) {
        QCOMPARE(ReadBytes(output), lastMonth);
        QCOMPARE(Number, 0);
        QCOMPARE(MemoLines(*form_), kIntroLines);
        return;
    }
    // The file to compare with goes to a second folder, so that it does not mix with what the
    // window wrote.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString fromCore = elsewhere.filePath(QStringLiteral("core.ofx"));
    // The core converts the same export without the window and without an account table. Equal
    // bytes mean that accepting the accounts dialog unchanged adds nothing to the defaults.
    QCOMPARE(tallyport::ConvertExportFileToOfx(PathFromQString(input), PathFromQString(fromCore)),
             tallyport::FileConversion::kConverted);
    const QByteArray saved = ReadBytes(output);
    QCOMPARE(saved, ReadBytes(fromCore));
    // An OFX file, with a statement for each of the export's two institutions.
    QVERIFY(saved.startsWith("OFXHEADER:100\r\n"));
    // The export names 財布 and 銀行, so there are two statements in the one file, which counts as one
    // save.
    QCOMPARE(saved.count("<STMTTRNRS>"), 2);
    QCOMPARE(Number, 1);
    QCOMPARE(MemoLines(*form_), LogEntry(1, output));
}

// What an OFX file cannot hold is said in a box, and nothing is written or logged.
void MainWindowTest::saysWhyNoOfxFileIsSaved_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("text");
    QTest::newRow("only a header")
        << kHeader + "\r\n"
        << QMessageBox::Information << QString::fromUtf8(tallyport::kNoTransactionsForOfxText);
    QByteArray manyInstitutions = kHeader + "\r\n";
    // The loop runs up to and including the limit and so makes one institution too many: with a
    // limit of 3 it would write 口座0 to 口座3, which are four names.
    for (std::size_t institution = 0; institution <= tallyport::kMostInstitutions; ++institution) {
        manyInstitutions += "\"1\",\"2024/01/05\",\"x\",\"-1\",\"口座" +
                            QByteArray::number(static_cast<qulonglong>(institution)) +
                            "\",\"y\",\"z\",\"\",\"0\"\r\n";
    }
    QTest::newRow("one institution more than a file holds")
        << manyInstitutions << QMessageBox::Warning
        << QString::fromUtf8(tallyport::TooManyInstitutionsForOfxText());
}

void MainWindowTest::saysWhyNoOfxFileIsSaved() {
    QFETCH(QByteArray, input);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, text);
    const QString inputPath = WriteInput(QStringLiteral("export.csv"), input);
    SeenBox seen;
    // No step is given for the accounts dialog: the user must not be asked to set accounts for a
    // file that cannot be made.
    const QStringList problems = Click({ChooseFile(inputPath), AcceptProposedFileOfType(kOfxType),
                                        AnswerAndRecord(QMessageBox::Ok, seen)});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(seen.icon, icon);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(QDir(directory_->path()).entryList(QDir::Files), QStringList{"export.csv"});
    QCOMPARE(ReadBytes(inputPath), input);
    QCOMPARE(Number, 0);
    QCOMPARE(MemoLines(*form_), kIntroLines);
}

// The accounts dialog lists the export's institutions in the statements' order with their
// defaults; what the user sets there is what the OFX file holds, the same bytes as the command
// line's with the remembered table, and the next save shows it again. Cancel saves nothing.
void MainWindowTest::accountsAreSetBeforeTheOfxFileIsSavedAndRemembered() {
    const QString rememberedPath = TForm1::RememberedAccountsPath();
    // The settings folder may not exist yet on a fresh machine or after another test, and
    // WriteBytes does not create folders.
    QVERIFY(QDir().mkpath(QFileInfo(rememberedPath).absolutePath()));
    // A row of an institution this export does not hold, kept through the save.
    WriteBytes(rememberedPath, QByteArray(tallyport::books::kAccountTableHeader.data()) +
                                   "\r\n閉じた口座,銀行,0009,,closed\r\n");
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    const QString output = PathIn(QStringLiteral("export.ofx"));
    QStringList names;
    QStringList kinds;
    QStringList defaultNumbers;
    QString title;
    QStringList problems =
        Click({ChooseFile(input), AcceptProposedFileOfType(kOfxType),
               AnswerAccounts(Qt::Key_Return, [&](TAccountsDialog* dialog) {
                   QTableWidget* table = dialog->Table();
                   title = dialog->windowTitle();
                   names = TableColumn(table, TAccountsDialog::kNameColumn);
                   kinds = TableColumn(table, TAccountsDialog::kKindColumn);
                   defaultNumbers = TableColumn(table, TAccountsDialog::kAccountColumn);
                   // 銀行 turned into a card; 財布 given a number and a branch of its own.
                   auto* kind =
                       qobject_cast<QComboBox*>(table->cellWidget(1, TAccountsDialog::kKindColumn));
                   // The key goes to the combo box itself. One step down from 銀行 is クレジットカード,
                   // which turns this institution's account into a card.
                   kind->setFocus();
                   QTest::keyClick(kind, Qt::Key_Down);
                   // Row 0 is 財布 and row 1 is 銀行, the order checked below. The default numbers
                   // were read before this, so they are those the dialog opened with.
                   TypeEntry(table, 0, TAccountsDialog::kAccountColumn, QStringLiteral("1234567"));
                   TypeEntry(table, 0, TAccountsDialog::kBranchColumn, QStringLiteral("251"));
                   // Typing left the focus around the entry. From the table, the Return that
                   // AnswerAccounts sends next reaches the dialog's OK.
                   table->setFocus();
                   return QString();
               })});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(title, QStringLiteral("口座の設定"));
    // Banks by name, then cards.
    QCOMPARE(names, (QStringList{QStringLiteral("財布"), QStringLiteral("銀行")}));
    QCOMPARE(kinds, (QStringList{QStringLiteral("銀行"), QStringLiteral("銀行")}));
    // The number the program makes up for an account not set by the user is 20 characters long.
    QCOMPARE(defaultNumbers[0].size(), 20);
    QCOMPARE(Number, 1);

    const QByteArray saved = ReadBytes(output);
    // 銀行 was made a card but kept its proposed number, so that number must now stand in a card's
    // account element.
    QVERIFY2(saved.contains("<CCACCTFROM><ACCTID>" + defaultNumbers[1].toUtf8() + "</CCACCTFROM>"),
             saved.constData());
    // The bank code was not touched and keeps its default, tallyport, beside the branch and the
    // number typed in the dialog.
    QVERIFY2(saved.contains("<BANKID>tallyport<BRANCHID>251<ACCTID>1234567<ACCTTYPE>"),
             saved.constData());
    // The command line given the remembered table writes the very same file.
    const QByteArray remembered = ReadBytes(rememberedPath);
    // Saving rewrites the table with this export's institutions, and the row of one that is absent
    // from the export must come through unchanged.
    QVERIFY2(remembered.contains("閉じた口座,銀行,0009,,closed\r\n"), remembered.constData());
    const tallyport::books::AccountTable table =
        tallyport::books::AccountTable::Read(remembered.toStdString());
    const QString fromCore = PathIn(QStringLiteral("core.ofx"));
    QCOMPARE(
        tallyport::ConvertExportFileToOfx(PathFromQString(input), PathFromQString(fromCore), table),
        tallyport::FileConversion::kConverted);
    QCOMPARE(saved, ReadBytes(fromCore));
    // Removed before the next save, so that the test's folder holds just the window's own files
    // again.
    QFile::remove(fromCore);

    // The next save shows what was chosen; Cancel saves and logs nothing.
    QFile::remove(output);
    QStringList shownNumbers;
    QStringList shownKinds;
    problems = Click({ChooseFile(input), AcceptProposedFileOfType(kOfxType),
                      AnswerAccounts(Qt::Key_Escape, [&](TAccountsDialog* dialog) {
                          shownNumbers =
                              TableColumn(dialog->Table(), TAccountsDialog::kAccountColumn);
                          shownKinds = TableColumn(dialog->Table(), TAccountsDialog::kKindColumn);
                          return QString();
                      })});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    // Both numbers come back: the typed one, and the default that was accepted without a change.
    // The second row is now shown as a card.
    QCOMPARE(shownNumbers, (QStringList{QStringLiteral("1234567"), defaultNumbers[1]}));
    QCOMPARE(shownKinds, (QStringList{QStringLiteral("銀行"), QStringLiteral("クレジットカード")}));
    QVERIFY(!QFileInfo::exists(output));
    QCOMPARE(Number, 1);
    // Cancel must not write the table either, even with the same contents in another form, so the
    // bytes are compared.
    QCOMPARE(ReadBytes(rememberedPath), remembered);
}

// An entry a money program cannot take is said in the dialog, at its place; OK waits until it is
// mended, and only then is anything written.
void MainWindowTest::aBadAccountEntryWaitsToBeMended() {
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    const QString output = PathIn(QStringLiteral("export.ofx"));
    QString shownProblem;
    // Starts as true, the wrong answer, so that the test fails if the act was never run.
    bool writtenWhileShown = true;
    bool stillOpen = false;
    const QStringList problems =
        Click({ChooseFile(input), AcceptProposedFileOfType(kOfxType),
               AnswerAccounts(Qt::Key_Return, [&](TAccountsDialog* dialog) {
                   QTableWidget* table = dialog->Table();
                   TypeEntry(table, 1, TAccountsDialog::kAccountColumn, QStringLiteral("1.70E+19"));
                   table->setFocus();
                   // A first Return, sent while the entry is wrong. AnswerAccounts sends the
                   // second one after the entry has been mended, and that one must close the
                   // dialog.
                   QTest::keyClick(table, Qt::Key_Return);
                   // Both are asked, since a dialog that had been accepted could still be on the
                   // screen for a moment.
                   stillOpen = dialog->isVisible() && dialog->result() != QDialog::Accepted;
                   shownProblem = dialog->ProblemLabel()->isVisible()
                                      ? dialog->ProblemLabel()->text()
                                      : QString();
                   // Looked up while the dialog is still open: after the command the file exists
                   // in any case and would prove nothing.
                   writtenWhileShown = QFileInfo::exists(output);
                   TypeEntry(table, 1, TAccountsDialog::kAccountColumn, QStringLiteral("bank-1"));
                   table->setFocus();
                   return QString();
               })});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QVERIFY(stillOpen);
    // The problem names the institution first and then the entry at fault, so the user can find
    // the row.
    QVERIFY2(shownProblem.startsWith(QStringLiteral("「銀行」: 口座番号は")),
             qPrintable(shownProblem));
    QVERIFY(!writtenWhileShown);
    QVERIFY(ReadBytes(output).contains("<ACCTID>bank-1<ACCTTYPE>"));
    QCOMPARE(Number, 1);
}

// A remembered table the user broke by hand is said, with its line, and left as it is; nothing
// is saved.
void MainWindowTest::aRememberedTableThatCannotBeReadIsLeftAsItStands() {
    const QString rememberedPath = TForm1::RememberedAccountsPath();
    QVERIFY(QDir().mkpath(QFileInfo(rememberedPath).absolutePath()));
    const QByteArray broken =
        QByteArray(tallyport::books::kAccountTableHeader.data()) + "\r\n銀行,普通,,,1\r\n";
    WriteBytes(rememberedPath, broken);
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    SeenBox seen;
    // The box takes the place of the accounts dialog, as there is no readable table to fill it
    // from.
    const QStringList problems = Click({ChooseFile(input), AcceptProposedFileOfType(kOfxType),
                                        AnswerAndRecord(QMessageBox::Ok, seen)});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QVERIFY2(
        seen.text.contains(QDir::toNativeSeparators(rememberedPath) + QStringLiteral(" の 2 行目")),
        qPrintable(seen.text));
    QVERIFY2(seen.text.contains(QStringLiteral("「銀行」か「クレジットカード」")),
             qPrintable(seen.text));
    // The user's own rows can still be saved by mending one word, so the file must not be replaced
    // by defaults.
    QCOMPARE(ReadBytes(rememberedPath), broken);
    QVERIFY(!QFileInfo::exists(PathIn(QStringLiteral("export.ofx"))));
    QCOMPARE(Number, 0);
}

// Two exports can each set an account number that a third, holding both institutions, finds
// twice: the dialog opens with the two rows shown at fault, and an entry typed with spaces
// around it mends them.
void MainWindowTest::aRememberedTableFilingTwoInOneAccountIsShownToBeMended() {
    const QString rememberedPath = TForm1::RememberedAccountsPath();
    QVERIFY(QDir().mkpath(QFileInfo(rememberedPath).absolutePath()));
    // Both rows are banks with the same number and with no bank code or branch that could tell
    // them apart.
    WriteBytes(rememberedPath, QByteArray(tallyport::books::kAccountTableHeader.data()) +
                                   "\r\n財布,銀行,,,1234567\r\n銀行,銀行,,,1234567\r\n");
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    const QString output = PathIn(QStringLiteral("export.ofx"));
    QString shownProblem;
    const QStringList problems =
        Click({ChooseFile(input), AcceptProposedFileOfType(kOfxType),
               AnswerAccounts(Qt::Key_Return, [&](TAccountsDialog* dialog) {
                   // isVisibleTo asks whether the label would be seen once the dialog is shown, so
                   // it does not matter whether the dialog is on the screen yet at this moment.
                   shownProblem = dialog->ProblemLabel()->isVisibleTo(dialog)
                                      ? dialog->ProblemLabel()->text()
                                      : QString();
                   // The spaces around the number must be gone both in the OFX file and in the
                   // remembered table, as the checks below show.
                   TypeEntry(dialog->Table(), 1, TAccountsDialog::kAccountColumn,
                             QStringLiteral(" 7654321 "));
                   dialog->Table()->setFocus();
                   return QString();
               })});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QVERIFY2(shownProblem.startsWith(QStringLiteral("「財布」と「銀行」")),
             qPrintable(shownProblem));
    const QByteArray saved = ReadBytes(output);
    QVERIFY2(saved.contains("<ACCTID>1234567<ACCTTYPE>"), saved.constData());
    QVERIFY2(saved.contains("<ACCTID>7654321<ACCTTYPE>"), saved.constData());
    // The fields are the institution, its kind, the bank code, the branch and the account number.
    // The bank code was empty in the table and is remembered with the default that was used.
    QVERIFY2(ReadBytes(rememberedPath).contains("\r\n銀行,銀行,tallyport,,7654321\r\n"),
             ReadBytes(rememberedPath).constData());
    QCOMPARE(Number, 1);
}

// A settings folder that cannot be written (here a file stands where it should be, which even
// an administrator cannot write into) costs the user only the remembered accounts: the OFX file
// is saved and logged, then a warning names the table that was not remembered.
void MainWindowTest::theOfxFileIsSavedWhereTheTableCannotBeRemembered() {
    const QString rememberedPath = TForm1::RememberedAccountsPath();
    const QString settingsFolder = QFileInfo(rememberedPath).absolutePath();
    // Creates the folder above the settings folder, whose own name must be left free for the file
    // written below.
    QVERIFY(QDir().mkpath(QFileInfo(settingsFolder).absolutePath()));
    QDir(settingsFolder).removeRecursively();
    // A file under the folder's name makes it impossible to create the folder or to write anything
    // in it, whatever rights the user has.
    WriteBytes(settingsFolder, "not a folder");
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    const QString output = PathIn(QStringLiteral("export.ofx"));
    SeenBox seen;
    const QStringList problems =
        Click({ChooseFile(input), AcceptProposedFileOfType(kOfxType),
               AnswerAccounts(Qt::Key_Return), AnswerAndRecord(QMessageBox::Ok, seen)});
    // Taken away before the first check. A check that fails leaves the test at once, and the file
    // would then block the settings folder for the tests after this one.
    QFile::remove(settingsFolder);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QVERIFY2(ReadBytes(output).contains("<OFX>"), ReadBytes(output).constData());
    QCOMPARE(Number, 1);
    QVERIFY(form_->Memo1->toPlainText().contains(QDir::toNativeSeparators(output)));
    // The warning comes after the save and does not undo it: the file, its number and its log
    // entry are all there.
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QVERIFY2(seen.text.startsWith(QStringLiteral("OFXファイルは保存しましたが")),
             qPrintable(seen.text));
    QVERIFY2(seen.text.contains(QDir::toNativeSeparators(rememberedPath)), qPrintable(seen.text));
}

// A QIF save shows 口座の設定 as the OFX save does, logs how many transactions it wrote and left
// out, writes nothing when every transaction was saved before, and writes them all again when
// the user starts a new book.
void MainWindowTest::savesAQifFileOfWhatWasNotSavedBefore() {
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    const QString output = PathIn(QStringLiteral("export.qif"));
    bool offered = false;
    QStringList problems = Click({ChooseFile(input), AcceptProposedFileOfType(kQifType),
                                  AnswerAccounts(Qt::Key_Return, [&](TAccountsDialog* dialog) {
                                      // The box has to exist, be shown and start unchecked: to
                                      // start again is the user's choice, since it writes
                                      // transactions that were saved before.
                                      offered = dialog->StartAgainBox() != nullptr &&
                                                dialog->StartAgainBox()->isVisibleTo(dialog) &&
                                                !dialog->StartAgainBox()->isChecked();
                                      return QString();
                                  })});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QVERIFY(offered);
    const QByteArray saved = ReadBytes(output);
    // Each account is introduced with its name and kind before its transactions follow.
    QVERIFY2(saved.contains("!Account\r\nN銀行\r\nTBank\r\n^\r\n!Type:Bank\r\n"),
             saved.constData());
    // The amount, the payee and the category, with the middle category under the main one after a
    // colon.
    QVERIFY2(saved.contains("T280000\r\nP給与\r\nL収入:給与\r\n^\r\n"), saved.constData());
    QCOMPARE(Number, 1);
    QVERIFY2(form_->Memo1->toPlainText().endsWith(QStringLiteral(
                 "の保存が完了しました。新しい取引 2 件（保存済みで除いた取引 0 件）")),
             qPrintable(form_->Memo1->toPlainText()));

    // The same export again: nothing new, said in a box; the file and the log as they were.
    QFile::remove(output);
    SeenBox seen;
    problems = Click({ChooseFile(input), AcceptProposedFileOfType(kQifType),
                      AnswerAccounts(Qt::Key_Return), AnswerAndRecord(QMessageBox::Ok, seen)});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(seen.icon, QMessageBox::Information);
    QVERIFY2(seen.text.startsWith(QStringLiteral("すべての取引（2 件）が保存済みのため")),
             qPrintable(seen.text));
    QVERIFY(!QFileInfo::exists(output));
    // The record of what was saved is what tells the two transactions from new ones. A save that
    // writes nothing takes no number.
    QCOMPARE(Number, 1);

    // A new book, in GnuCash: everything again, the categories under its 費用 and 収益.
    problems = Click({ChooseFile(input), AcceptProposedFileOfType(kQifType),
                      AnswerAccounts(Qt::Key_Return, [](TAccountsDialog* dialog) {
                          // A real click turns each box on. The focus is then on a box, so it is
                          // given back to the table before the Return that follows.
                          QTest::mouseClick(dialog->StartAgainBox(), Qt::LeftButton);
                          QTest::mouseClick(dialog->GnuCashParentsBox(), Qt::LeftButton);
                          dialog->Table()->setFocus();
                          return QString();
                      })});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QByteArray again = ReadBytes(output);
    QVERIFY2(again.contains("P給与\r\nL収益:収入:給与\r\n^\r\n"), again.constData());
    // Takes the two parent names out of the new file in place. What remains must equal the first
    // file byte for byte, so the parents are the one difference and all transactions were written
    // again.
    QCOMPARE(again.replace("収益:", "").replace("費用:", ""), saved);
    // Of the three commands, two wrote a file.
    QCOMPARE(Number, 2);
}

// Money learns categories from payees: the OFX save offers the category as each NAME, and the
// next save offers what was chosen.
void MainWindowTest::theCategoryAsPayeeIsChosenAndRemembered() {
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    const QString output = PathIn(QStringLiteral("export.ofx"));
    bool offeredUnchecked = false;
    QStringList problems = Click({ChooseFile(input), AcceptProposedFileOfType(kOfxType),
                                  AnswerAccounts(Qt::Key_Return, [&](TAccountsDialog* dialog) {
                                      QCheckBox* box = dialog->CategoryAsPayeeBox();
                                      // The box for starting a new book belongs to the QIF save,
                                      // so here it must not exist at all.
                                      offeredUnchecked =
                                          box != nullptr && box->isVisibleTo(dialog) &&
                                          !box->isChecked() && dialog->StartAgainBox() == nullptr;
                                      // A missing box is left to the check after the command.
                                      // Using it here would crash the test program instead of
                                      // failing one test.
                                      if (box != nullptr) {
                                          QTest::mouseClick(box, Qt::LeftButton);
                                      }
                                      dialog->Table()->setFocus();
                                      return QString();
                                  })});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QVERIFY(offeredUnchecked);
    const QByteArray saved = ReadBytes(output);
    // The category, main and middle joined by a slash, takes the payee's place, and the export's
    // own text is still there as the memo.
    QVERIFY2(saved.contains("<NAME>収入/給与<MEMO>給与</STMTTRN>"), saved.constData());

    QFile::remove(output);
    bool offeredChecked = false;
    problems = Click({ChooseFile(input), AcceptProposedFileOfType(kOfxType),
                      AnswerAccounts(Qt::Key_Escape, [&](TAccountsDialog* dialog) {
                          offeredChecked = dialog->CategoryAsPayeeBox() != nullptr &&
                                           dialog->CategoryAsPayeeBox()->isChecked();
                          return QString();
                      })});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QVERIFY(offeredChecked);
}

// Picking a file type in the save dialog gives the name there the type's extension, so that an
// OFX save is not proposed over the export, nor a CSV save over an OFX file.
void MainWindowTest::saveDialogNameFollowsTheFileType_data() {
    // An empty text keeps the name that the dialog proposes, export.csv.
    QTest::addColumn<QString>("typed");
    // The types are picked one after another in the same dialog, and shown holds the name expected
    // after each pick, so both lists have the same length.
    QTest::addColumn<QList<int>>("picked");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("the proposed name, to OFX and back")
        << QString() << QList<int>{kOfxType, kCsvType}
        << QStringList{QStringLiteral("export.ofx"), QStringLiteral("export.csv")};
    QTest::newRow("from OFX to one file per institution")
        << QString() << QList<int>{kOfxType, kByInstitutionType}
        << QStringList{QStringLiteral("export.ofx"), QStringLiteral("export.csv")};
    QTest::newRow("a typed Japanese name")
        << QStringLiteral("家計簿 2024年1月.csv") << QList<int>{kOfxType, kCsvType}
        << QStringList{QStringLiteral("家計簿 2024年1月.ofx"),
                       QStringLiteral("家計簿 2024年1月.csv")};
    QTest::newRow("to QIF, OFX and back")
        << QString() << QList<int>{kQifType, kOfxType, kCsvType}
        << QStringList{QStringLiteral("export.qif"), QStringLiteral("export.ofx"),
                       QStringLiteral("export.csv")};
    // Without an extension there is nothing to exchange, and the name stays as typed.
    QTest::newRow("a typed name without an extension")
        << QStringLiteral("家計簿") << QList<int>{kOfxType}
        << QStringList{QStringLiteral("家計簿")};
}

void MainWindowTest::saveDialogNameFollowsTheFileType() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, picked);
    QFETCH(QStringList, shown);
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    const WindowState before = State();
    QStringList seen;
    const QStringList problems =
        Click({ChooseFile(input), InspectFileDialog(
                                      [&](QFileDialog* dialog) {
                                          if (!typed.isEmpty()) {
                                              FileNameEdit(dialog)->setText(typed);
                                          }
                                          for (const int type : picked) {
                                              // The text returned here is reported as the script's
                                              // problem, so a missing file type fails with its
                                              // reason and not only with a list that is too short.
                                              if (!PickFileType(dialog, type)) {
                                                  return QStringLiteral("no such file type");
                                              }
                                              seen.append(FileNameEdit(dialog)->text());
                                          }
                                          return QString();
                                      },
                                      CancelFileDialog())});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(seen, shown);
    // Trying out types and names in the dialog leaves no trace once it is cancelled.
    QVERIFY(State() == before);
}

void MainWindowTest::handlesJapaneseFileNames() {
    const QString input = WriteInput(QStringLiteral("収入・支出詳細_2024-01.csv"), kExport);
    const QString output = PathIn(QStringLiteral("変換済み.csv"));
    const QStringList problems = Click({ChooseFile(input), ChooseFile(output)});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(ReadBytes(output), kConverted);
#ifdef _WIN32
    // The name on disk is the UTF-16 of what was typed, as the system's other programs read it.
    const std::filesystem::path nameOnDisk(output.toStdWString());
#else
    // The name on disk is the UTF-8 of what was typed, as the system's other programs read it.
    const QByteArray utf8 = output.toUtf8();
    const std::filesystem::path nameOnDisk(std::string(utf8.constData(), utf8.size()));
#endif
    // Asked through the standard library, which does not use Qt's conversion of names. Had Qt and
    // the core both written the name wrongly in the same way, reading it back through Qt alone
    // would not show it.
    QVERIFY(std::filesystem::is_regular_file(nameOnDisk));
    QCOMPARE(MemoLines(*form_), LogEntry(1, output));
}

void MainWindowTest::convertsADroppedFile_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("ASCII name") << QStringLiteral("dropped.csv");
    QTest::newRow("Japanese name") << QStringLiteral("家計簿.csv");
}

void MainWindowTest::convertsADroppedFile() {
    QFETCH(QString, name);
    const QString input = WriteInput(name, kExport);
    const QString output = PathIn(QStringLiteral("out.csv"));
    QString proposed;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(input)});
    bool accepted = false;
    // The first step is already the save dialog, as the dropped file takes the place of the one
    // chosen in the open dialog.
    const QStringList problems = Drop(&data,
                                      {InspectFileDialog(
                                          [&](QFileDialog* dialog) {
                                              proposed = dialog->selectedFiles().value(0);
                                              return QString();
                                          },
                                          ChooseFile(output))},
                                      &accepted);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QVERIFY(accepted);
    // The full path is compared, so the save dialog has to open in the dropped file's own folder
    // and not in the current one.
    QCOMPARE(proposed, input);
    QCOMPARE(ReadBytes(output), kConverted);
    QCOMPARE(MemoLines(*form_), LogEntry(1, output));
}

void MainWindowTest::droppedFolderIsNotAFile() {
    const WindowState before = State();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(directory_->path())});
    SeenBox seen;
    bool accepted = false;
    // A folder can be dropped though it cannot be chosen, so the refusal is seen here as a box
    // after the drop.
    const QStringList problems = Drop(&data, {AnswerAndRecord(QMessageBox::Ok, seen)}, &accepted);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    const QStringList lines = seen.text.split(u'\n');
    QCOMPARE(lines.first(), QString::fromUtf8(tallyport::kFileNotFoundText));
    QVERIFY2(lines.value(1).contains(QStringLiteral("フォルダーです")), qPrintable(seen.text));
    QVERIFY(State() == before);
}

void MainWindowTest::ignoresOtherDrops_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    // The files need not exist, because the drop has to be refused by what it holds before
    // anything is opened.
    QTest::newRow("two files") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.csv")),
                                              QUrl::fromLocalFile(QStringLiteral("/tmp/b.csv"))}
                               << QString();
    QTest::newRow("remote address")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.com/export.csv"))} << QString();
    QTest::newRow("plain text") << QList<QUrl>{} << QStringLiteral("/tmp/a.csv");
}

void MainWindowTest::ignoresOtherDrops() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    const WindowState before = State();
    QMimeData data;
    if (!urls.isEmpty()) {
        data.setUrls(urls);
    }
    if (!text.isEmpty()) {
        data.setText(text);
    }
    // Starts as the wrong answer, so that the check below depends on what Drop stores in it.
    bool accepted = true;
    // No steps at all: a drop that is not a single local file passes without a dialog or a
    // message.
    const QStringList problems = Drop(&data, {}, &accepted);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QVERIFY(!accepted);
    QVERIFY(State() == before);
}

void MainWindowTest::failureReportEndsTheProgramOnlyOnCancel_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("exitCode");
    // The same failing file is used in each row, so the exit code can differ only through the
    // answer given to the report.
    QTest::newRow("Cancel ends the program") << QStringLiteral("cancel") << 1;
    QTest::newRow("OK goes on until the window is closed") << QStringLiteral("ok") << 0;
    QTest::newRow("Escape goes on as OK does") << QStringLiteral("escape") << 0;
}

void MainWindowTest::failureReportEndsTheProgramOnlyOnCancel() {
    QFETCH(QString, answer);
    QFETCH(int, exitCode);
    const QString input = WriteInput(QStringLiteral("short.csv"), kHeader + "\r\na,b,c\r\n");
    // The probe runs as a separate program, because the answer Cancel would end this test program
    // together with its remaining tests.
    QProcess probe;
    // What the probe writes about a failure appears in this test's own output and is not lost with
    // the process.
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QDir(QCoreApplication::applicationDirPath()).filePath(FAILURE_REPORT_PROBE),
                {input, answer});
    QVERIFY(probe.waitForFinished(60000));
    // A crash can leave any exit code, so the way the program ended is checked before the code is.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), exitCode);
}

// As a desktop's "Open with" or a file dropped on the program passes them: each file goes
// through the save dialog in turn, and one that fails is reported without stopping the rest.
void MainWindowTest::opensFilesGivenOnTheCommandLineOneAfterAnother() {
    const QString first = WriteInput(QStringLiteral("first.csv"), kExport);
    const QString broken = WriteInput(QStringLiteral("broken.csv"), kHeader + "\r\na,b,c\r\n");
    const QString second = WriteInput(QStringLiteral("家計簿.csv"), kExport);
    QString proposed;
    SeenBox report;
    // Four files' worth of dialogs are not needed: the first file takes a save dialog, the broken
    // one a report, and the third a save dialog again. The script is made before the files are
    // handed over, so it is ready for the first dialog.
    ModalScript script({InspectFileDialog(
                            [&](QFileDialog* dialog) {
                                proposed = dialog->selectedFiles().value(0);
                                return QString();
                            },
                            ChooseFile(PathIn(QStringLiteral("out1.csv")))),
                        AnswerAndRecord(QMessageBox::Ok, report),
                        ChooseFile(PathIn(QStringLiteral("out2.csv")))});
    // Relative to the folder the program was started in, as a shell passes them.
    const QString startedIn = QDir::currentPath();
    QDir::setCurrent(directory_->path());
    // The first name is relative and the folder is changed back on the next line, while the files
    // are opened later. The name therefore has to be made absolute within this call.
    form_->OpenFilesLater({QStringLiteral("first.csv"), broken, second});
    QDir::setCurrent(startedIn);
    // The call above returned before any file was opened, so the event loop has to run until the
    // last step is taken and the last dialog has closed. Waiting for the steps alone could end
    // while that save is still being written.
    QTRY_VERIFY_WITH_TIMEOUT(script.AllStepsTaken() && QApplication::activeModalWidget() == nullptr,
                             30000);
    QVERIFY2(script.Done(), qPrintable(script.Problems().join(u';')));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The relative name must have become the full path in the test's folder.
    QCOMPARE(proposed, first);
    QVERIFY2(report.text.contains(QStringLiteral("変換していたファイル: ") +
                                  QDir::toNativeSeparators(broken)),
             qPrintable(report.text));
    QCOMPARE(ReadBytes(PathIn(QStringLiteral("out1.csv"))), kConverted);
    QCOMPARE(ReadBytes(PathIn(QStringLiteral("out2.csv"))), kConverted);
    // The broken file took no number, so the third file given is the second save.
    QCOMPARE(MemoLines(*form_), LogEntry(2, PathIn(QStringLiteral("out2.csv"))) +
                                    LogEntry(1, PathIn(QStringLiteral("out1.csv"))));
}

// Within a run, the save dialog opens on the file type chosen the time before, and proposes the
// export's name with that type's extension.
void MainWindowTest::saveDialogProposesTheTypeChosenLastTime_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("filesSaved");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<bool>("asksBeforeReplacing");
    QTest::addColumn<QString>("proposedName");
    // The pieces go beside the proposed name: the dialog does not ask about replacing it.
    QTest::newRow("one file per institution")
        << kByInstitutionType << 2 << QStringLiteral("金融機関ごとに分けたCSVファイル") << false
        << QStringLiteral("export.csv");
    QTest::newRow("OFX") << kOfxType << 1 << kOfxTypeName << true << QStringLiteral("export.ofx");
    QTest::newRow("QIF") << kQifType << 1 << kQifTypeName << true << QStringLiteral("export.qif");
}

void MainWindowTest::saveDialogProposesTheTypeChosenLastTime() {
    QFETCH(int, type);
    QFETCH(int, filesSaved);
    QFETCH(QString, typeName);
    QFETCH(bool, asksBeforeReplacing);
    QFETCH(QString, proposedName);
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    QString firstType;
    QString secondType;
    // Starts as the opposite of the expected value, so the comparison fails if the second dialog
    // was never looked at.
    bool secondAsksBeforeReplacing = !asksBeforeReplacing;
    QString secondName;
    const auto shownType = [](QFileDialog* dialog) {
        // Keeps the text before the file pattern: a filter "CSVファイル (*.csv)" gives "CSVファイル".
        return dialog->selectedNameFilter().section(QStringLiteral(" ("), 0, 0);
    };
    // The type is read before another one is picked, to show that a new window starts with plain
    // CSV.
    std::vector<ModalScript::Step> firstSteps = {ChooseFile(input),
                                                 InspectFileDialog(
                                                     [&](QFileDialog* dialog) {
                                                         firstType = shownType(dialog);
                                                         return QString();
                                                     },
                                                     AcceptProposedFileOfType(type))};
    // These two types ask for the accounts before they write, and the CSV types do not.
    if (type == kOfxType || type == kQifType) {
        firstSteps.push_back(AnswerAccounts(Qt::Key_Return));
    }
    QStringList problems = Click(std::move(firstSteps));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(Number, filesSaved);
    problems = Click({ChooseFile(input), InspectFileDialog(
                                             [&](QFileDialog* dialog) {
                                                 secondType = shownType(dialog);
                                                 // Only the option is read and the dialog is then
                                                 // cancelled, so no question comes up here even
                                                 // though the first save left its file behind.
                                                 secondAsksBeforeReplacing = !dialog->testOption(
                                                     QFileDialog::DontConfirmOverwrite);
                                                 secondName = FileNameEdit(dialog)->text();
                                                 return QString();
                                             },
                                             CancelFileDialog())});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(firstType, QStringLiteral("CSVファイル"));
    QCOMPARE(secondType, typeName);
    QCOMPARE(secondAsksBeforeReplacing, asksBeforeReplacing);
    QCOMPARE(secondName, proposedName);
    QCOMPARE(ReadBytes(input), kExport);
}

// The busy cursor shows while the chosen file is read and converted and while a save is written:
// it is there at the moments the core opens the chosen file, creates the save's files and puts
// them in place. It is not over any dialog or box (ModalScript sees to that) and not after the
// command, whatever its outcome (Click).
void MainWindowTest::showsTheBusyCursorWhileReadingAndWriting_data() {
    QTest::addColumn<QByteArray>("input");
    // The name typed in the save dialog, with its file type; an empty name cancels the dialog,
    // and no type at all means the command ends before it.
    QTest::addColumn<QString>("saveAs");
    QTest::addColumn<int>("type");
    // The box that ends the command, answered OK: its icon, or NoIcon when none is shown.
    QTest::addColumn<QMessageBox::Icon>("box");
    // The files the command leaves in the folder beside the input.
    QTest::addColumn<QStringList>("saved");
    const QByteArray headerOnly = kHeader + "\r\n";
    const QByteArray shortLine = kHeader + "\r\na,b,c\r\n";
    // Any negative number will do, as the test adds a step for the save dialog only when the type
    // is 0 or more.
    constexpr int noSave = -1;
    QTest::newRow("converted, saved as CSV")
        << kExport << "out.csv" << kCsvType << QMessageBox::NoIcon << QStringList{"out.csv"};
    // The typed name only gives the pieces their first part. out.csv itself must not appear.
    QTest::newRow("converted, saved one file per institution")
        << kExport << "out.csv" << kByInstitutionType << QMessageBox::NoIcon
        << QStringList{"out_財布.csv", "out_銀行.csv"};
    QTest::newRow("converted, saved as OFX")
        << kExport << "out.ofx" << kOfxType << QMessageBox::NoIcon << QStringList{"out.ofx"};
    QTest::newRow("converted, save cancelled")
        << kExport << QString() << kCsvType << QMessageBox::NoIcon << QStringList();
    QTest::newRow("refused, not an export")
        << QByteArray("a,b\r\n") << QString() << noSave << QMessageBox::Warning << QStringList();
    QTest::newRow("refused, no line for any institution")
        << headerOnly << "out.csv" << kByInstitutionType << QMessageBox::Information
        << QStringList();
    QTest::newRow("refused, no transaction for OFX")
        << headerOnly << "out.ofx" << kOfxType << QMessageBox::Information << QStringList();
    QTest::newRow("failed while converting")
        << shortLine << QString() << noSave << QMessageBox::Critical << QStringList();
    // The folder does not exist, so the command has read and converted the file when it fails. The
    // cursor has to be put back on this way out too.
    QTest::newRow("failed while saving")
        << kExport << "missing/out.csv" << kCsvType << QMessageBox::Critical << QStringList();
}

void MainWindowTest::showsTheBusyCursorWhileReadingAndWriting() {
    if (!FileCallRecording::Available()) {
        QSKIP("the core's file calls are seen only in the Linux build");
    }
    QFETCH(QByteArray, input);
    QFETCH(QString, saveAs);
    QFETCH(int, type);
    QFETCH(QMessageBox::Icon, box);
    QFETCH(QStringList, saved);
    const QString inputPath = WriteInput(QStringLiteral("export.csv"), input);
    std::vector<ModalScript::Step> steps = {ChooseFile(inputPath)};
    // The order of the steps follows the command: the save dialog if it gets that far, then either
    // the box that ends it or the accounts dialog.
    if (type >= 0) {
        steps.push_back(saveAs.isEmpty() ? CancelFileDialog()
                                         : ChooseFileOfType(PathIn(saveAs), type));
    }
    SeenBox seen;
    if (box != QMessageBox::NoIcon) {
        steps.push_back(AnswerAndRecord(QMessageBox::Ok, seen));
    } else if (type == kOfxType && !saveAs.isEmpty()) {
        steps.push_back(AnswerAccounts(Qt::Key_Return));
    }
    // Begun after the input was written and just before the click, so that what it holds belongs
    // to the command. It ends with the test, before the next one starts its own.
    const FileCallRecording recording(directory_->path());
    const QStringList problems = Click(std::move(steps));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u';')));
    QCOMPARE(seen.icon, box);

    QStringList named;
    for (const FileCall& call : recording.Calls()) {
        // The path in the message tells which step of the command ran without the busy cursor.
        QVERIFY2(call.busy, qPrintable(QStringLiteral("normal cursor at ") + call.path));
        QVERIFY2(call.shown,
                 qPrintable(QStringLiteral("window not on the screen at ") + call.path));
        named.append(call.path);
    }
    // Without this, a recording that saw nothing would pass the loop above.
    QVERIFY2(named.contains(inputPath), qPrintable(named.join(u';')));
    for (const QString& file : saved) {
        // A file is listed under the name it was opened, linked or renamed to, so a save written
        // under a temporary name is seen here when it gets its final one.
        QVERIFY2(named.contains(PathIn(file)), qPrintable(file + QStringLiteral(" not seen")));
    }
    QStringList files = QDir(directory_->path()).entryList(QDir::Files);
    files.removeOne(QStringLiteral("export.csv"));
    // The whole list is compared, so a temporary file left behind fails the test, also in the rows
    // where the command was refused or went wrong.
    QCOMPARE(files, saved);
}

// A file named on the command line is taken up once the window that has just been shown is on
// the screen, so that a long conversion runs under a drawn window and the busy cursor rather
// than under an empty frame.
void MainWindowTest::convertsFilesGivenAtStartUnderTheDrawnWindow() {
    if (!FileCallRecording::Available()) {
        QSKIP("the core's file calls are seen only in the Linux build");
    }
    const QString input = WriteInput(QStringLiteral("export.csv"), kExport);
    // The window made by init has been on the screen for some time already. This test needs one
    // that has never been shown, and the assignment destroys the old one.
    form_ = std::make_unique<TForm1>();
    const FileCallRecording recording(directory_->path());
    ModalScript script({CancelFileDialog()});
    // As the program starts: the window is shown, and the files are handed over at once.
    form_->show();
    // No events are handled between showing the window and this call, so at this moment the window
    // cannot have been drawn yet.
    form_->OpenFilesLater({input});
    // The dialog is opened from the event queue, so the loop has to run here until it has been
    // answered and is gone.
    QTRY_VERIFY_WITH_TIMEOUT(script.AllStepsTaken() && QApplication::activeModalWidget() == nullptr,
                             30000);
    QVERIFY2(script.Done(), qPrintable(script.Problems().join(u';')));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // An empty recording would pass the loop below without having checked anything.
    QVERIFY(!recording.Calls().empty());
    for (const FileCall& call : recording.Calls()) {
        QVERIFY2(call.shown,
                 qPrintable(QStringLiteral("window not on the screen at ") + call.path));
        QVERIFY2(call.busy, qPrintable(QStringLiteral("normal cursor at ") + call.path));
    }
    // The first thing the core touches in the folder is the file that was handed over.
    QCOMPARE(recording.Calls().front().path, input);
}

// Supplies main with a QApplication, which widgets need. The test class is defined in this source
// file and not in a header, so the code generated for its slots has to be included below it.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
