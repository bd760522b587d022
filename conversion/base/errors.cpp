#include "conversion/base/errors.h"

#include "conversion/base/path_text.h"

namespace tallyport {

std::string ListIndexMessage(std::size_t index) {
    return "List index (" + std::to_string(index) + ") out of bounds";
}

std::string InvalidIntegerMessage(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 25);
    message.append("\"").append(text).append("\" is an invalid integer");
    return message;
}

std::string InvalidDateMessage(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 23);
    message.append("\"").append(text).append("\" is not a valid date");
    return message;
}

std::string OpenFileMessage(const std::filesystem::path& path) {
    return "Unable to open file \"" + PathText(path) + "\"";
}

namespace {
constexpr std::string_view kCreateFileStart = "Unable to create file \"";
}  // namespace

std::string CreateFileMessage(const std::filesystem::path& path) {
    return std::string(kCreateFileStart) + PathText(path) + "\"";
}

bool IsCreateFileMessage(std::string_view message) { return message.starts_with(kCreateFileStart); }

FileError CreateFileError(const std::filesystem::path& path, FileReason reason) {
    return FileError(CreateFileMessage(path), reason, path);
}

}  // namespace tallyport
