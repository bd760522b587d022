#include "conversion/compose/line_files.h"

#include "conversion/csv/line_writer.h"
#include "conversion/files/file_io.h"

namespace tallyport {
namespace {

template <typename Lines>
void SaveLinesAt(const std::filesystem::path& path, const Lines& lines) {
    // A failed write is for the save to report: the lines are kept whatever happened.
    SaveText(path, [&lines](const ChunkWrite& write) {
        WriteLinesInChunks(lines, write);
        return true;
    });
}

}  // namespace

LineList LoadLines(const std::filesystem::path& path) {
    LoadedFile file = LoadFile(path);
    return LineList::FromBytes(std::move(file.owner), file.bytes);
}

void SaveLines(const std::filesystem::path& path, const LineList& lines) {
    SaveLinesAt(path, lines);
}

void SaveLines(const std::filesystem::path& path, const ExtendedLineList& lines) {
    SaveLinesAt(path, lines);
}

}  // namespace tallyport
