// The parts of file handling that are the same on every system.
#include "conversion/files/file_io.h"

#include <system_error>

namespace tallyport {

bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace tallyport
