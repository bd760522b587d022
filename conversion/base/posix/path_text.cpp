// On POSIX systems a name is its own bytes, whatever they encode.
#include "conversion/base/path_text.h"

namespace tallyport {

std::string PathText(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

}  // namespace tallyport
