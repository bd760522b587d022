// The failures of reading, converting and writing files. Each carries the exact text shown to
// the user; expected outcomes (no such file, not an export) are results, not failures.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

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
    // line_number counts from 1, the header being line 1, as an editor counts; 0 for none.
    explicit ConversionError(std::string message, std::uint64_t line_number = 0)
        : Failure(std::move(message)), line_number_(line_number) {}
    std::uint64_t line_number() const noexcept { return line_number_; }

  private:
    std::uint64_t line_number_;
};

// A file that cannot be opened, created, read or written.
class FileError : public Failure {
  public:
    using Failure::Failure;
};

std::string ListIndexMessage(std::size_t index);
std::string InvalidIntegerMessage(std::string_view text);
std::string InvalidDateMessage(std::string_view text);
// These name the path as PathText (conversion/text/path_text.h) shows it.
std::string OpenFileMessage(const std::filesystem::path& path);
std::string CreateFileMessage(const std::filesystem::path& path);
inline constexpr std::string_view kStreamWriteMessage = "Stream write error";
inline constexpr std::string_view kStreamReadMessage = "Stream read error";

}  // namespace tallyport
