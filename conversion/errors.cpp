#include "conversion/errors.h"

namespace tallyport {

std::string PathText(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    return path.native();
#endif
}

std::filesystem::path PathFromUtf8(std::string_view text) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(std::string(text));
#endif
}

std::string ListIndexMessage(std::size_t index) {
    return "List index (" + std::to_string(index) + ") out of bounds";
}

std::string InvalidIntegerMessage(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 25);
    message.append("\"").append(text).append("\" is an invalid integer");
    return message;
}

std::string OpenFileMessage(const std::filesystem::path& path) {
    return "Unable to open file \"" + PathText(path) + "\"";
}

std::string CreateFileMessage(const std::filesystem::path& path) {
    return "Unable to create file \"" + PathText(path) + "\"";
}

}  // namespace tallyport
