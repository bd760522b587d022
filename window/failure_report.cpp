#include "window/failure_report.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <string>

#include "conversion/text/cp932.h"

namespace {

const char* const kAdviceText =
    "OK を押すとこのエラーを無視して続けます。\n"
    "キャンセルを押すとプログラムを終了します。";

QString ProgramFileBaseName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

}  // namespace

QString DecodeMessageBytes(std::string_view bytes) {
    const std::string readable = tallyport::ReadableText(bytes);
    return QString::fromUtf8(readable.data(), static_cast<qsizetype>(readable.size()));
}

QString FailureReportMessage(std::string_view message) {
    QString text = DecodeMessageBytes(message);
    if (!text.isEmpty() && !text.endsWith(u'.')) {
        text.append(u'.');
    }
    return text;
}

QString FailureLineText(std::uint64_t line_number) {
    return QStringLiteral("ファイルの %1 行目").arg(line_number);
}

QString ConvertedFileText(const QString& file) {
    return QStringLiteral("変換していたファイル: ") + QDir::toNativeSeparators(file);
}

void ReportFailure(QWidget* parent, std::string_view message, std::uint64_t line_number,
                   std::string_view advice, const QString& file) {
    // One text rather than a separate advice: Qt narrows an informative text to the width of
    // a short message and breaks the advice in the middle of its sentences.
    QString text = FailureReportMessage(message);
    if (line_number != 0) {
        text += u'\n' + FailureLineText(line_number);
    }
    if (!advice.empty()) {
        text += u'\n' + QString::fromUtf8(advice.data(), static_cast<qsizetype>(advice.size()));
    }
    if (!file.isEmpty()) {
        text += u'\n' + ConvertedFileText(file);
    }
    text += QStringLiteral("\n\n") + QString::fromUtf8(kAdviceText);
    QMessageBox box(QMessageBox::Critical, ProgramFileBaseName(), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape dismisses the report as OK does: only the Cancel button ends the program.
    box.setEscapeButton(QMessageBox::Ok);
    if (box.exec() != QMessageBox::Ok) {
        QCoreApplication::exit(kEndedAfterFailureExitCode);
    }
}
