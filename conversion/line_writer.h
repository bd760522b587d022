// Feeds a line list to a writer as CR LF text in large chunks, so saving needs no second copy
// of the whole output in memory.
#pragma once

#include <string>
#include <string_view>

#include "conversion/lines.h"

namespace tallyport {

// Calls write(piece) for consecutive pieces of the text, every line followed by CR LF; stops
// and returns false as soon as a write returns false. Short lines are gathered into chunks;
// a line longer than a chunk is handed over in place rather than copied.
template <typename Write>
bool WriteLinesInChunks(const LineList& lines, Write&& write) {
    constexpr std::size_t kChunkSize = std::size_t{1} << 18;
    constexpr std::string_view kLineEnd = "\r\n";
    std::string chunk;
    chunk.reserve(kChunkSize);
    const auto flush = [&] {
        const bool ok = chunk.empty() || write(std::string_view(chunk));
        chunk.clear();
        return ok;
    };
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        if (chunk.size() + line.size() + kLineEnd.size() > kChunkSize && !flush()) {
            return false;
        }
        if (line.size() + kLineEnd.size() > kChunkSize) {
            if (!write(line)) {
                return false;
            }
        } else {
            chunk.append(line);
        }
        chunk.append(kLineEnd);
    }
    return flush();
}

}  // namespace tallyport
