// Turns a line list into the CR LF text of a saved file, handed to a writer in large chunks,
// so saving needs no second copy of the whole output in memory.
#pragma once

#include <string>
#include <string_view>

#include "conversion/base/chunk_write.h"
#include "conversion/csv/csv_bytes.h"
#include "conversion/csv/lines.h"

namespace tallyport {

// Hands every line, followed by CR LF, to write. Short lines are gathered into chunks; a piece
// longer than a chunk is handed over in place rather than copied.
template <typename Lines>
bool WriteLinesInChunks(const Lines& lines, const ChunkWrite& write) {
    constexpr std::size_t kChunkSize = std::size_t{1} << 18;
    std::string chunk;
    chunk.reserve(kChunkSize);
    const auto flush = [&] {
        const bool written = chunk.empty() || write(std::string_view(chunk));
        chunk.clear();
        return written;
    };
    const auto add = [&](std::string_view piece) {
        if (chunk.size() + piece.size() > kChunkSize && !flush()) {
            return false;
        }
        if (piece.size() > kChunkSize) {
            return write(piece);
        }
        chunk.append(piece);
        return true;
    };
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const LinePieces line = lines.pieces(index);
        if (!add(line.head) || !add(line.tail) || !add(kLineBreak)) {
            return false;
        }
    }
    return flush();
}

}  // namespace tallyport
