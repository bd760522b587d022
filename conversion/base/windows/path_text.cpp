// On Windows a name is UTF-16; messages and arguments carry it as UTF-8.
#include "conversion/base/path_text.h"

namespace tallyport {

std::string PathText(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace tallyport
