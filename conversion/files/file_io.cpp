// The parts of file handling that are the same on every system.
#include "conversion/files/file_io.h"

#include <system_error>

namespace tallyport {

bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

void SaveText(const std::filesystem::path& path, const TextProducer& produce, Staging staging) {
    SaveSet save(staging);
    save.Add(path);
    if (produce([&save](std::string_view chunk) { return save.Write(0, chunk); })) {
        save.Commit();
    }
}

}  // namespace tallyport
