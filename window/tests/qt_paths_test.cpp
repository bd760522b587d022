// File names between Qt's text and the standard library's paths.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "window/qt_paths.h"

// Creates a file through the converted standard path, then finds and reads it through Qt's text,
// so a name the two sides encode differently fails. Qt Test runs the test once per row of its
// _data slot.
class QtPathsTest : public QObject {
    Q_OBJECT

  private slots:
    void namesTheSameFile_data();
    void namesTheSameFile();
};

void QtPathsTest::namesTheSameFile_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("ASCII") << QStringLiteral("export.csv");
    QTest::newRow("Japanese") << QStringLiteral("収入・支出詳細_2024年1月.csv");
    QTest::newRow("full-width and half-width katakana") << QStringLiteral("ＣＳＶ ｶﾝｼﾞｮｳ.csv");
    // U+1F4B4 takes two UTF-16 units in a QString (D83D DCB4) but four bytes in UTF-8, so
    // converting unit by unit would break it.
    QTest::newRow("outside the basic plane") << QStringLiteral("家計簿 \U0001F4B4.csv");
}

void QtPathsTest::namesTheSameFile() {
    QFETCH(QString, name);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(name);

    const std::filesystem::path converted = PathFromQString(path);
#ifndef _WIN32
    // Qt and the system agree that names are UTF-8.
    QCOMPARE(QByteArray::fromStdString(converted.native()), path.toUtf8());
#endif
    QCOMPARE(QStringFromPath(converted), path);

    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Qt reads it.
    std::ofstream(converted) << "x";
    QVERIFY(QFile::exists(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("x"));
}

QTEST_MAIN(QtPathsTest)
#include "qt_paths_test.moc"
