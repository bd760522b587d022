// The failure report's text and its catching of every kind of exception.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <new>
#include <stdexcept>
#include <string>

#include "conversion/base/errors.h"
#include "window/failure_report.h"
#include "window/tests/modal_script.h"

// Qt Test runs the _data slot of the same name before each test and then the test once for each
// row. QFETCH finds a column by its name, so name and type must agree between the two slots.
class FailureReportTest : public QObject {
    Q_OBJECT

  private slots:
    void decodesUtf8AndFallsBackToCp932_data();
    void decodesUtf8AndFallsBackToCp932();
    void addsAFullStopOnlyWhenMissing_data();
    void addsAFullStopOnlyWhenMissing();
    void reportsEveryKindOfException_data();
    void reportsEveryKindOfException();
};

void FailureReportTest::decodesUtf8AndFallsBackToCp932_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("List index (3) out of bounds")
                           << QStringLiteral("List index (3) out of bounds");
    QTest::newRow("UTF-8") << QByteArray("\"\xe5\x8d\x83\xe5\x86\x86\"")
                           << QStringLiteral("\"千円\"");
    // The same two characters as in the row above: 千 is e5 8d 83 there and 90 e7 here, 円 is e5 86
    // 86 there and 89 7e here. No UTF-8 character begins with 90, so these bytes take the CP932
    // reading.
    QTest::newRow("CP932") << QByteArray("\"\x90\xe7\x89\x7e\"") << QStringLiteral("\"千円\"");
    // The second byte of 表 is a backslash in ASCII.
    QTest::newRow("CP932 with a backslash trail byte")
        << QByteArray("\x95\x5c") << QStringLiteral("表");
    QTest::newRow("CP932 NEC special character") << QByteArray("\x87\x40") << QStringLiteral("①");
    // One byte for each character, the voicing mark included: six bytes give six characters.
    QTest::newRow("CP932 half-width katakana")
        << QByteArray("\xb6\xdd\xbc\xde\xae\xb3") << QStringLiteral("ｶﾝｼﾞｮｳ");
    // In UTF-8 e5 promises two more bytes of its character, but a quote follows 8d. The text as a
    // whole is then read as CP932, where e5 8d is one character.
    QTest::newRow("UTF-8 cut in the middle of a character is CP932")
        << QByteArray("\"\xe5\x8d\"") << QStringLiteral("\"蜊\"");
}

void FailureReportTest::decodesUtf8AndFallsBackToCp932() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DecodeMessageBytes(std::string_view(bytes.constData(), bytes.size())), text);
}

void FailureReportTest::addsAFullStopOnlyWhenMissing_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no full stop") << QByteArray("Stream write error")
                                  << QStringLiteral("Stream write error.");
    QTest::newRow("full stop already")
        << QByteArray("Out of memory.") << QStringLiteral("Out of memory.");
    QTest::newRow("ends in a quote") << QByteArray("Unable to open file \"a.csv\"")
                                     << QStringLiteral("Unable to open file \"a.csv\".");
    // An empty message stays empty instead of becoming a lone full stop.
    QTest::newRow("empty") << QByteArray() << QString();
}

void FailureReportTest::addsAFullStopOnlyWhenMissing() {
    QFETCH(QByteArray, message);
    QFETCH(QString, shown);
    QCOMPARE(FailureReportMessage(std::string_view(message.constData(), message.size())), shown);
}

void FailureReportTest::reportsEveryKindOfException_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("where");
    // What the line of advice says, in part; empty where there is no advice.
    QTest::addColumn<QString>("adviceSays");
    // The number in each row picks the case of the switch in reportsEveryKindOfException; 3 has no
    // case of its own and takes the default. QStringLiteral takes its length from the literal's
    // size, so the NUL stays in the expected text.
    QTest::newRow("a failure with a NUL byte in its message")
        << 0 << QStringLiteral("a\0b.") << QString() << QStringLiteral("開けません");
    QTest::newRow("a standard exception")
        << 1 << QStringLiteral("bad thing.") << QString() << QString();
    QTest::newRow("out of memory") << 2 << QStringLiteral("std::bad_alloc.") << QString()
                                   << QStringLiteral("メモリーが足りません");
    QTest::newRow("something that is no exception")
        << 3 << QStringLiteral("Unknown failure.") << QString() << QString();
    QTest::newRow("a line that does not convert, far down a large file")
        << 4 << QStringLiteral("\"1,500\" is an invalid integer.")
        << QStringLiteral("ファイルの 1048577 行目") << QStringLiteral("桁区切り");
}

void FailureReportTest::reportsEveryKindOfException() {
    QFETCH(int, kind);
    QFETCH(QString, shown);
    QFETCH(QString, where);
    QFETCH(QString, adviceSays);
    const QString file = QStringLiteral("/tmp/家計簿.csv");
    QString seenText;
    QString seenTitle;
    // Set up before the failure is raised, because the report's exec() blocks until the box is
    // answered. Text and title are copied out here, as the box is a local of ReportFailure and is
    // gone once that returns.
    ModalScript script({AnswerMessageBox(QMessageBox::Ok, [&](QMessageBox* box) {
        seenText = box->text();
        seenTitle = box->windowTitle();
        return QString();
    })});
    QWidget parent;
    RunReportingFailures(
        &parent,
        [kind] {
            switch (kind) {
                case 0:
                    // The length is given because a string made from the bare literal would end at
                    // the NUL, as "a".
                    throw tallyport::FileError(std::string("a\0b", 3));
                case 1:
                    throw std::runtime_error("bad thing");
                case 2:
                    throw std::bad_alloc();
                case 4:
                    throw tallyport::ConversionError(
                        "\"1,500\" is an invalid integer", 1048577,
                        tallyport::ConversionError::Fault::kInvalidAmount);
                default:
                    // An int matches none of the typed handlers, so only catch (...) can take it.
                    throw 42;
            }
        },
        file);
    // Comes first, since without an answered box seenText is empty and the checks below would fail
    // for a misleading reason.
    QVERIFY2(script.Done(), qPrintable(script.Problems().join(u';')));
    // The message, the line when there is one, the advice when there is one, the file, then a
    // blank line before what the buttons do.
    QStringList lines = seenText.split(u'\n');
    // Each takeFirst removes the line it checks, so the order is tested too, and a line that
    // should not be there shifts into the next comparison and fails it.
    QCOMPARE(lines.takeFirst(), shown);
    if (!where.isEmpty()) {
        QCOMPARE(lines.takeFirst(), where);
    }
    if (!adviceSays.isEmpty()) {
        const QString advice = lines.takeFirst();
        QVERIFY2(advice.contains(adviceSays), qPrintable(advice));
    }
    QCOMPARE(lines.takeFirst(),
             QStringLiteral("変換していたファイル: ") + QDir::toNativeSeparators(file));
    QCOMPARE(lines.takeFirst(), QString());
    // What is left is the text on the buttons, one line for OK and one for Cancel.
    QCOMPARE(lines.size(), 2);
    // The title is the base name of the running program, so this holds only while the test's
    // executable has this name.
    QCOMPARE(seenTitle, QStringLiteral("failure_report_test"));
}

QTEST_MAIN(FailureReportTest)
#include "failure_report_test.moc"
