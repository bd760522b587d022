/*
 * Builds the message texts for failures, quoting the offending text or path inside fixed wording.
 */
#include "conversion/errors.h"

#include "conversion/text/path_text.h"

namespace tallyport {

std::string ListIndexMessage(std::size_t index) {
    return "List index (" + std::to_string(index) + ") out of bounds";
}

std::string InvalidIntegerMessage(std::string_view text) {
    std::string message;
    // The fixed wording takes 24 bytes, so one reservation covers the whole message.
    message.reserve(text.size() + 25);
    message.append("\"").append(text).append("\" is an invalid integer");
    return message;
}

std::string InvalidDateMessage(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 23);
    // The text is appended by length, so NUL bytes in it are kept.
    message.append("\"").append(text).append("\" is not a valid date");
    return message;
}

std::string OpenFileMessage(const std::filesystem::path& path) {
    return "Unable to open file \"" + PathText(path) + "\"";
}

std::string CreateFileMessage(const std::filesystem::path& path) {
    return "Unable to create file \"" + PathText(path) + "\"";
}

}  // namespace tallyport
