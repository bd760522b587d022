// Lines and fields as raw bytes: breaking a file into lines, a line into fields, and back.
// Nothing here decodes text; only CR, LF, comma, double quote and NUL have a meaning.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyport {

// A line held as up to two pieces of bytes, the second following the first.
struct LinePieces {
    std::string_view head;
    std::string_view tail;
};

// An ordered list of lines without their terminators, as views into one block of bytes: a
// loaded file stays as it was read (or mapped), and only a small index is added per line.
class LineList {
  public:
    LineList() = default;

    // Breaks text into lines: CR LF, a lone LF and a lone CR each end one line; a break at the
    // very end adds no empty line; LF CR and CR CR are two breaks with an empty line between.
    static LineList FromText(std::string text);
    // The same over bytes that owner keeps alive (a mapped file, for instance).
    static LineList FromBytes(std::shared_ptr<const void> owner, std::string_view bytes);

    std::size_t size() const { return spans_.size(); }
    bool empty() const { return spans_.empty(); }
    std::string_view operator[](std::size_t index) const {
        const Span& span = spans_[index];
        return bytes_.substr(span.offset, span.length);
    }
    LinePieces pieces(std::size_t index) const { return {(*this)[index], {}}; }
    // The bytes the lines were broken from (for a list built line by line, its lines run
    // together).
    std::string_view text() const { return bytes_; }

    void push_back(std::string_view line);

  private:
    struct Span {
        std::size_t offset;
        std::size_t length;
    };
    void BreakIntoLines();

    // Keeps borrowed bytes alive, or holds the list's own bytes; bytes_ views one of the two.
    std::shared_ptr<const void> owner_;
    std::shared_ptr<std::string> own_text_;
    std::string_view bytes_;
    std::vector<Span> spans_;
};

// The lines of a base list, each followed by bytes of its own or replaced by them, or left out.
// Only the added bytes are stored, so extending every line of a large file costs little memory.
class ExtendedLineList {
  public:
    ExtendedLineList() = default;
    explicit ExtendedLineList(LineList base);

    std::size_t size() const { return tail_ends_.size(); }
    bool empty() const { return tail_ends_.empty(); }
    const LineList& base() const { return base_; }
    // The index in the base list of line `index`: the same unless lines before it were left out.
    std::size_t base_index(std::size_t index) const {
        return left_out_.empty() ? index : index + LeftOutBefore(index);
    }
    LinePieces pieces(std::size_t index) const;
    std::string operator[](std::size_t index) const;

    // Adds the next line: the next base line followed by tail, which may be given as pieces to
    // save assembling it first.
    void Extend(std::string_view tail) { Extend({tail}); }
    void Extend(std::initializer_list<std::string_view> tail_pieces);
    // Adds the next line as line followed by tail, in place of the next base line.
    void Replace(std::string_view line, std::string_view tail = {});
    // Passes over the next base line: it has no line in this list.
    void LeaveOut();
    void reserve(std::size_t lines, std::size_t tail_bytes);

  private:
    // Base lines left out before the line at index.
    std::size_t LeftOutBefore(std::size_t index) const;

    // Lines that follow one another in both lists, and how many base lines were left out
    // before them: only where lines were left out, so an ordinary export adds nothing here.
    struct LeftOut {
        std::size_t first_line;
        std::size_t base_lines_before;
    };

    // A line that replaces its base line: where its own text ends in its stored bytes, the rest
    // being its tail. Only for such lines, which are few.
    struct Replaced {
        std::size_t line;
        std::size_t own_bytes;
    };

    LineList base_;
    std::string tails_;
    std::vector<std::size_t> tail_ends_;
    std::vector<Replaced> replacements_;
    std::vector<LeftOut> left_out_;
};

// A line's fields, as views into the line they were split from.
using FieldList = std::vector<std::string_view>;

// Splits at every comma and NUL byte outside double quotes. A field that starts with a double
// quote runs to its closing quote ("" inside stands for one quote); quotes stay in the field.
// An empty line has no fields; a line with k separators has k + 1.
FieldList SplitFields(std::string_view line);
void SplitFields(std::string_view line, FieldList& fields);

// The comma or NUL that ends the field starting at field_start within a line ending at end, or
// end. open tells whether the field opened a quote that nothing up to end closes.
const char* FieldEndInLine(const char* field_start, const char* end, bool& open);

// Whether the line's last field opened a double quote that the line does not close: the line
// broke inside a quoted cell, as a cell holding a line break breaks it.
bool EndsInsideQuotes(std::string_view line);

// Joins fields with one comma between neighbours; nothing is quoted or escaped.
std::string JoinFields(const FieldList& fields);
void JoinFields(const FieldList& fields, std::string& line);

}  // namespace tallyport
