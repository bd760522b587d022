// The parts of file handling that are the same on every system.
#include "conversion/files/file_io.h"

#include <system_error>

namespace tallyport {

bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Small enough for a buffer per institution, large enough that the file sees few writes.
constexpr std::size_t kSpoolBufferSize = std::size_t{1} << 15;

bool Spool::Write(std::string_view text) {
    if (failed_) {
        return false;
    }
    if (buffer_.capacity() < kSpoolBufferSize) {
        buffer_.reserve(kSpoolBufferSize);
    }
    if (buffer_.size() + text.size() <= kSpoolBufferSize) {
        buffer_.append(text);
        return true;
    }
    if (!file_) {
        OpenSpoolFile(file_);
    }
    failed_ = !file_ || !AppendToSpoolFile(*file_, buffer_) ||
              (text.size() > kSpoolBufferSize && !AppendToSpoolFile(*file_, text));
    buffer_.clear();
    if (text.size() <= kSpoolBufferSize) {
        buffer_.append(text);
    }
    return !failed_;
}

bool Spool::HandOn(const ChunkWrite& write) {
    if (failed_) {
        return false;
    }
    bool taken = true;
    const ChunkWrite take = [&](std::string_view block) { return taken = taken && write(block); };
    if (file_ && !HandOnSpoolFile(*file_, take)) {
        return false;
    }
    if (!buffer_.empty() && taken) {
        write(buffer_);
    }
    return true;
}

}  // namespace tallyport
