// The parts of file handling that are the same on every system.
#include <system_error>

#include "conversion/errors.h"
#include "conversion/line_writer.h"
#include "conversion/lines.h"

namespace tallyport {

void WriteLines(std::FILE* stream, const LineList& lines) {
    const bool written = WriteLinesInChunks(lines, [stream](std::string_view piece) {
        return std::fwrite(piece.data(), 1, piece.size(), stream) == piece.size();
    });
    if (!written || std::fflush(stream) != 0) {
        throw FileError(std::string(kStreamWriteMessage));
    }
}

bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace tallyport
