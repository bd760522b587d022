/*
 * Builds the texts of failures around the value at fault, which is quoted just as it came. The
 * functions share no changing state; creation failures share their opening words, by which
 * IsCreateFileMessage knows them again.
 */
#include "conversion/base/errors.h"

#include "conversion/base/path_text.h"

namespace tallyport {

std::string ListIndexMessage(std::size_t index) {
    return "List index (" + std::to_string(index) + ") out of bounds";
}

std::string InvalidIntegerMessage(std::string_view text) {
    std::string message;
    // The quotes and fixed words take 24 bytes, so the message fits in one allocation.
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

std::string AccountTableMessage(AccountTableError::Problem problem, std::string_view cell,
                                std::string_view other) {
    using Problem = AccountTableError::Problem;
    // Most problems continue from the quoted cell, as in "X1" is not a valid bank code; the two
    // that concern no single cell return a text of their own.
    std::string message = "\"";
    message.append(cell).append("\"");
    switch (problem) {
        case Problem::kNotATable:
            return "Not a table of accounts";
        case Problem::kNoInstitution:
            return "A row names no institution";
        case Problem::kKind:
            return message.append(" is not a kind of account");
        case Problem::kAccountNumber:
            return message.append(" is not a valid account number");
        case Problem::kBankCode:
            return message.append(" is not a valid bank code");
        case Problem::kBranchNumber:
            return message.append(" is not a valid branch number");
        case Problem::kNamedTwice:
            return message.append(" is named twice");
        case Problem::kSameAccount:
            return message.append(" and \"").append(other).append("\" would be one account");
    }
    // Every listed problem has returned by now; this serves a value outside the enumeration.
    return message;
}

std::string OpenFileMessage(const std::filesystem::path& path) {
    return "Unable to open file \"" + PathText(path) + "\"";
}

namespace {
// Used both to build and to recognise the message, so a change of wording keeps the two in step.
constexpr std::string_view kCreateFileStart = "Unable to create file \"";
}  // namespace

std::string CreateFileMessage(const std::filesystem::path& path) {
    return std::string(kCreateFileStart) + PathText(path) + "\"";
}

bool IsCreateFileMessage(std::string_view message) { return message.starts_with(kCreateFileStart); }

// Carries the path beside the text, so that a handler need not take it out of the message.
FileError CreateFileError(const std::filesystem::path& path, FileReason reason) {
    return FileError(CreateFileMessage(path), reason, path);
}

}  // namespace tallyport
