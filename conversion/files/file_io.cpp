// The parts of file handling that are the same on every system.
#include "conversion/files/file_io.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "conversion/base/errors.h"

namespace tallyport {

// Uses the overload that reports through an error_code, so a missing file or a folder that cannot
// be searched gives false rather than an exception.
bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

void ReadStreamInBlocks(std::FILE* stream, const std::function<void(std::string_view)>& take) {
    std::vector<char> block(std::size_t{1} << 18);
    while (true) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), stream);
        if (got > 0) {
            take(std::string_view(block.data(), got));
        }
        // A short read alone does not tell a failure from the end, so the error flag is asked
        // first; with neither flag set, reading goes on.
        if (got < block.size()) {
            if (std::ferror(stream) != 0) {
                throw FileError(std::string(kStreamReadMessage));
            }
            if (std::feof(stream) != 0) {
                return;
            }
        }
    }
}

bool Spool::Write(std::string_view text) {
    if (failed_) {
        return false;
    }
    // The buffer is reserved at the first write, so a spool that never gets text costs no buffer
    // memory.
    if (buffer_.capacity() < buffer_size_) {
        buffer_.reserve(buffer_size_);
    }
    if (buffer_.size() + text.size() <= buffer_size_) {
        buffer_.append(text);
        return true;
    }
    if (!file_) {
        OpenSpoolFile(file_);
    }
    // The buffer goes to the file before text, which keeps the order written. With a 32768-byte
    // buffer holding 30000, a text of 5000 sends the 30000 to the file and then waits in the
    // buffer; a text of 40000 follows them straight into the file.
    failed_ = !file_ || !AppendToSpoolFile(*file_, buffer_) ||
              (text.size() > buffer_size_ && !AppendToSpoolFile(*file_, text));
    filed_ += buffer_.size();
    buffer_.clear();
    if (text.size() <= buffer_size_) {
        buffer_.append(text);
    } else {
        filed_ += text.size();
    }
    return !failed_;
}

bool Spool::ReadBack(std::uint64_t at, std::size_t size, std::string& out) {
    if (failed_) {
        return false;
    }
    // Clamping at first keeps the subtraction on the next line from wrapping below zero.
    at = std::min(at, this->size());
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, this->size() - at));
    out.resize(size);
    // With 100 bytes filed and 20 in the buffer, reading 25 from 90 takes 10 from the file and 15
    // from the buffer's start.
    const std::size_t from_file =
        at < filed_ ? static_cast<std::size_t>(std::min<std::uint64_t>(size, filed_ - at)) : 0;
    if (from_file > 0 && !ReadSpoolFile(*file_, at, from_file, out.data())) {
        return false;
    }
    if (size > from_file) {
        const auto in_buffer = static_cast<std::size_t>(at + from_file - filed_);
        std::copy_n(buffer_.data() + in_buffer, size - from_file, out.data() + from_file);
    }
    return true;
}

void TextDestination::Deliver(const TextProducer& produce) const {
    if (stream_ != nullptr) {
        SendText(stream_, produce);
    } else {
        SaveText(path_, produce);
    }
}

bool Spool::HandOn(const ChunkWrite& write) {
    if (failed_) {
        return false;
    }
    bool taken = true;
    // Remembers a refusal, so that write is not called again, neither for a later block of the
    // file nor for the buffer.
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
