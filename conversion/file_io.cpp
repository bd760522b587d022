// The parts of file handling that are the same on every system.
#include <system_error>

#include "conversion/errors.h"
#include "conversion/line_writer.h"
#include "conversion/lines.h"

namespace tallyport {
namespace {

template <typename Lines>
void WriteLinesTo(std::FILE* stream, const Lines& lines) {
    const bool written = WriteLinesInChunks(lines, [stream](std::string_view piece) {
        return std::fwrite(piece.data(), 1, piece.size(), stream) == piece.size();
    });
    if (!written || std::fflush(stream) != 0) {
        throw FileError(std::string(kStreamWriteMessage));
    }
}

template <typename Lines>
void SaveLinesAt(const std::filesystem::path& path, const Lines& lines) {
    // A failed write is for the save to report: the lines are kept whatever happened.
    SaveText(path, [&lines](const ChunkWrite& write) {
        WriteLinesInChunks(lines, write);
        return true;
    });
}

}  // namespace

void SaveLines(const std::filesystem::path& path, const LineList& lines) {
    SaveLinesAt(path, lines);
}

void SaveLines(const std::filesystem::path& path, const ExtendedLineList& lines) {
    SaveLinesAt(path, lines);
}

void WriteLines(std::FILE* stream, const LineList& lines) { WriteLinesTo(stream, lines); }

void WriteLines(std::FILE* stream, const ExtendedLineList& lines) { WriteLinesTo(stream, lines); }

bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace tallyport
