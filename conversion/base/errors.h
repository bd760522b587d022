// The failures of reading, converting and writing files. Each carries the exact text shown to
// the user; expected outcomes (no such file, not an export) are results, not failures.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallyport {

// A failure with its message. The message may quote a file's bytes, NUL bytes included, so
// message() rather than what() gives all of it.
class Failure : public std::exception {
  public:
    explicit Failure(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

  private:
    std::string message_;
};

// A line of the export that cannot be converted.
class ConversionError : public Failure {
  public:
    // What about the line keeps it from converting, for the advice shown below the message.
    enum class Fault : std::uint8_t {
        kOther,
        // Too few fields for the amount or the institution (field_count says how many).
        kTooFewFields,
        // An amount outside the integer rule.
        kInvalidAmount,
        // A date that is no calendar day.
        kInvalidDate,
    };

    // line_number counts from 1, the header being line 1, as an editor counts; 0 for none.
    explicit ConversionError(std::string message, std::uint64_t line_number = 0,
                             Fault fault = Fault::kOther, std::uint64_t field_count = 0)
        : Failure(std::move(message)),
          line_number_(line_number),
          field_count_(field_count),
          fault_(fault) {}
    std::uint64_t line_number() const noexcept { return line_number_; }
    Fault fault() const noexcept { return fault_; }
    // The fields of the line, for a line too short.
    std::uint64_t field_count() const noexcept { return field_count_; }
    // Whether the line before it ended inside a quoted cell: a cell holding a line break (Excel's
    // Alt+Enter), which broke one line in two. Noted by the conversion that saw that line; lines
    // between them that hold no data (an empty line in the cell) do not count.
    bool follows_open_quote() const noexcept { return follows_open_quote_; }
    void NoteFollowsOpenQuote(bool follows) noexcept { follows_open_quote_ = follows; }

  private:
    std::uint64_t line_number_;
    std::uint64_t field_count_;
    Fault fault_;
    bool follows_open_quote_ = false;
};

// Why the system would not create or write a file, as far as the user can do something about it.
enum class FileReason : std::uint8_t {
    kUnknown,
    kNoSuchFolder,
    kNotAllowed,
    kNameTooLong,
    kDiskFull,
    // Larger than the file system or the process may make a file (4 GB on FAT32).
    kFileTooLarge,
    // A folder, a device or a pipe stands at the path, which a save does not replace.
    kNotAFile,
    kReadOnly,
    // Another program holds the file open and shares with nobody what the step needs: writing
    // while it is read, or its deletion while it is replaced (as Excel holds the file it shows).
    // Only Windows locks files so.
    kHeldOpen,
};

// A file that cannot be opened, created, read or written.
class FileError : public Failure {
  public:
    // path is the file concerned, where the message names one.
    explicit FileError(std::string message, FileReason reason = FileReason::kUnknown,
                       std::filesystem::path path = {})
        : Failure(std::move(message)), reason_(reason), path_(std::move(path)) {}
    FileReason reason() const noexcept { return reason_; }
    const std::filesystem::path& path() const noexcept { return path_; }

  private:
    FileReason reason_;
    std::filesystem::path path_;
};

// A table of accounts (one row per institution) that cannot be used: its own failure, for the
// line and the problem are shown below the message.
class AccountTableError : public Failure {
  public:
    enum class Problem : std::uint8_t {
        // No such table: not the header, a row of other than five cells, a file that is no text.
        kNotATable,
        kNoInstitution,
        kKind,
        kAccountNumber,
        kBankCode,
        kBranchNumber,
        kNamedTwice,
        // Two institutions of one export that would be filed in one account.
        kSameAccount,
    };

    // line_number counts from 1, the header being line 1; 0 for an entry made in the window.
    // institutions are the one or two the problem concerns, as the table names them.
    AccountTableError(std::string message, Problem problem, std::uint64_t line_number = 0,
                      std::vector<std::string> institutions = {})
        : Failure(std::move(message)),
          problem_(problem),
          line_number_(line_number),
          institutions_(std::move(institutions)) {}
    Problem problem() const noexcept { return problem_; }
    std::uint64_t line_number() const noexcept { return line_number_; }
    const std::vector<std::string>& institutions() const noexcept { return institutions_; }

  private:
    Problem problem_;
    std::uint64_t line_number_;
    std::vector<std::string> institutions_;
};

std::string ListIndexMessage(std::size_t index);
// cell is the entry at fault; other the second institution of kSameAccount.
std::string AccountTableMessage(AccountTableError::Problem problem, std::string_view cell = {},
                                std::string_view other = {});
std::string InvalidIntegerMessage(std::string_view text);
std::string InvalidDateMessage(std::string_view text);
// These name the path as PathText (conversion/base/path_text.h) shows it.
std::string OpenFileMessage(const std::filesystem::path& path);
std::string CreateFileMessage(const std::filesystem::path& path);
bool IsCreateFileMessage(std::string_view message);
// The failure to create or replace the file at path, for the reason the system gave.
FileError CreateFileError(const std::filesystem::path& path,
                          FileReason reason = FileReason::kUnknown);
inline constexpr std::string_view kStreamWriteMessage = "Stream write error";
inline constexpr std::string_view kStreamReadMessage = "Stream read error";
// A file given as the record of saved transactions that is no such record.
inline constexpr std::string_view kNotARecordMessage = "Not a record of saved transactions";

}  // namespace tallyport
