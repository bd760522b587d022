/*
 * Converts file paths in both directions, with the system's branch picked at compile time so that
 * the two functions use matching encodings.
 */
#include "window/qt_paths.h"

#include <QByteArray>
#include <QFile>
#include <string>

std::filesystem::path PathFromQString(const QString& text) {
#ifdef _WIN32
    return std::filesystem::path(text.toStdWString());
#else
    const QByteArray name = QFile::encodeName(text);
    // The string copies the bytes, so the path does not depend on name.
    return std::filesystem::path(
        std::string(name.constData(), static_cast<std::size_t>(name.size())));
#endif
}

QString QStringFromPath(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}
