#include "window/failure_report.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringDecoder>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const char* const kAdviceText =
    "OK を押すとこのエラーを無視して続けます。\n"
    "キャンセルを押すとプログラムを終了します。";

QString ProgramFileBaseName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

#ifdef _WIN32
// Windows converts code page 932 itself, whatever the system's own code page is; Qt for Windows
// is usually built without ICU and then knows only Unicode encodings.
QString DecodeCp932(const QByteArray& bytes) {
    constexpr UINT kCp932 = 932;
    if (bytes.isEmpty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(kCp932, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(kCp932, 0, bytes.constData(), int(bytes.size()), wide.data(), length);
    return QString::fromStdWString(wide);
}
#else
QString DecodeCp932(const QByteArray& bytes) {
    QStringDecoder decoder("windows-31j");
    if (!decoder.isValid()) {
        // Qt built without ICU knows only Unicode encodings; the system's own code page is
        // CP932 where such files are common.
        return QString::fromLocal8Bit(bytes);
    }
    return decoder.decode(bytes);
}
#endif

}  // namespace

QString DecodeMessageBytes(std::string_view bytes) {
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(raw);
    if (!utf8.hasError()) {
        return text;
    }
    return DecodeCp932(raw);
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

void ReportFailure(QWidget* parent, std::string_view message, std::uint64_t line_number) {
    // One text rather than a separate advice: Qt narrows an informative text to the width of
    // a short message and breaks the advice in the middle of its sentences.
    QString text = FailureReportMessage(message);
    if (line_number != 0) {
        text += u'\n' + FailureLineText(line_number);
    }
    text += QStringLiteral("\n\n") + QString::fromUtf8(kAdviceText);
    QMessageBox box(QMessageBox::Critical, ProgramFileBaseName(), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    if (box.exec() != QMessageBox::Ok) {
        QCoreApplication::exit(kEndedAfterFailureExitCode);
    }
}
