// The parts of file handling that are the same on every system.
#include "conversion/file_io.h"

#include <system_error>

#include "conversion/errors.h"
#include "conversion/line_writer.h"

namespace tallyport {
namespace {

template <typename Lines>
void WriteLinesTo(std::FILE* stream, const Lines& lines) {
    // A short count from fwrite is reported as a failed piece.
    const bool written = WriteLinesInChunks(lines, [stream](std::string_view piece) {
        return std::fwrite(piece.data(), 1, piece.size(), stream) == piece.size();
    });
    // fwrite may leave bytes in the stream's buffer, so a full disk can first show up at fflush;
    // both results are needed.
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

std::string PathText(const std::filesystem::path& path) {
#ifdef _WIN32
    // u8string yields char8_t in C++20, which has to be copied into a char string; elsewhere the
    // path's own bytes are returned unchanged, whatever their encoding.
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    return path.native();
#endif
}

std::filesystem::path PathFromUtf8(std::string_view text) {
#ifdef _WIN32
    // Building from char8_t marks the bytes as UTF-8; plain char would be read in the system's
    // narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(std::string(text));
#endif
}

bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    // With an error code passed in, a failure such as a missing file or a barred folder gives
    // false instead of an exception.
    return std::filesystem::is_regular_file(path, error);
}

void SaveText(const std::filesystem::path& path, const TextProducer& produce, Staging staging) {
    SaveSet save(staging);
    save.Add(path);
    // Index 0 is the path just added. If the producer returns false or throws, Commit is not
    // reached.
    if (produce([&save](std::string_view chunk) { return save.Write(0, chunk); })) {
        save.Commit();
    }
}

void SaveLines(const std::filesystem::path& path, const LineList& lines) {
    SaveLinesAt(path, lines);
}

void SaveLines(const std::filesystem::path& path, const ExtendedLineList& lines) {
    SaveLinesAt(path, lines);
}

void WriteLines(std::FILE* stream, const LineList& lines) { WriteLinesTo(stream, lines); }

void WriteLines(std::FILE* stream, const ExtendedLineList& lines) { WriteLinesTo(stream, lines); }

}  // namespace tallyport
