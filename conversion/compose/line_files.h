// Files as line lists: a file loaded and broken into lines, and lines saved with the output's
// line break after each, through the file layer's reading and staged saving.
#pragma once

#include <filesystem>

#include "conversion/csv/lines.h"

namespace tallyport {

// Reads the whole file and breaks it into lines. Throws FileError("Unable to open file \"...\"")
// when it cannot be opened, FileError("Stream read error") when reading it fails.
LineList LoadLines(const std::filesystem::path& path);

// Saves every line followed by CR LF at path, under the save's contract
// (conversion/files/file_io.h).
void SaveLines(const std::filesystem::path& path, const LineList& lines);
void SaveLines(const std::filesystem::path& path, const ExtendedLineList& lines);

}  // namespace tallyport
