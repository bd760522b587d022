// Paths between Qt's text and the standard library's paths: the system's own encoding of file
// names on POSIX systems, UTF-16 on Windows, so non-ASCII names reach the right file.
#pragma once

#include <QString>
#include <filesystem>

std::filesystem::path PathFromQString(const QString& text);
QString QStringFromPath(const std::filesystem::path& path);
