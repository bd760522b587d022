// The parts of file handling that are the same on every system.
#include "conversion/files/file_io.h"

#include <system_error>
#include <vector>

#include "conversion/errors.h"

namespace tallyport {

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

void SaveText(const std::filesystem::path& path, const TextProducer& produce, Staging staging) {
    SaveSet save(staging);
    save.Add(path);
    if (produce([&save](std::string_view chunk) { return save.Write(0, chunk); })) {
        save.Commit();
    }
}

}  // namespace tallyport
