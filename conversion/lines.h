// Lines and fields as raw bytes: breaking a file into lines, a line into fields, and back.
// Nothing here decodes text; only CR, LF, comma, double quote and NUL have a meaning.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallyport {

// An ordered list of lines without their terminators. All lines live back to back in one
// buffer, so a whole file costs one allocation for its bytes and one for the line index.
class LineList {
  public:
    LineList() = default;

    // Breaks text into lines: CR LF, a lone LF and a lone CR each end one line; a break at the
    // very end adds no empty line; LF CR and CR CR are two breaks with an empty line between.
    static LineList FromText(std::string text);

    std::size_t size() const { return spans_.size(); }
    bool empty() const { return spans_.empty(); }
    std::string_view operator[](std::size_t index) const {
        const Span& span = spans_[index];
        return std::string_view(text_).substr(span.offset, span.length);
    }

    void push_back(std::string_view line);
    void reserve(std::size_t lines, std::size_t bytes);

    // Total bytes of all lines, terminators excluded.
    std::size_t byte_count() const;

  private:
    struct Span {
        std::size_t offset;
        std::size_t length;
    };
    std::string text_;
    std::vector<Span> spans_;
};

// A line's fields, as views into the line they were split from.
using FieldList = std::vector<std::string_view>;

// Reads the whole file and breaks it into lines. Throws FileError("Unable to open file \"...\"")
// when it cannot be opened or read.
LineList LoadLines(const std::filesystem::path& path);

// Writes every line followed by CR LF. The file is replaced only once the new content is safely
// on disk; on failure any existing file stays as it was. Throws FileError with
// "Unable to create file \"...\"" or "Stream write error".
void SaveLines(const std::filesystem::path& path, const LineList& lines);

// Writes every line followed by CR LF to an open stream (standard output, for instance).
void WriteLines(std::FILE* stream, const LineList& lines);

// Splits at every comma and NUL byte outside double quotes. A field that starts with a double
// quote runs to its closing quote ("" inside stands for one quote); quotes stay in the field.
// An empty line has no fields; a line with k separators has k + 1.
FieldList SplitFields(std::string_view line);
void SplitFields(std::string_view line, FieldList& fields);

// Joins fields with one comma between neighbours; nothing is quoted or escaped.
std::string JoinFields(const FieldList& fields);
void JoinFields(const FieldList& fields, std::string& line);

// True when a regular file (after following links) is at path.
bool IsRegularFile(const std::filesystem::path& path);

}  // namespace tallyport
