// Converts an export block by block as its bytes arrive, in memory that does not grow with it,
// into the same text that LoadLines, ConvertExport and SaveLines give together.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "conversion/base/chunk_write.h"
#include "conversion/base/errors.h"
#include "conversion/csv/byte_scanner.h"
#include "conversion/roads/converted_line.h"
#include "conversion/rules/export_rules.h"

namespace tallyport {

template <typename Scanner>
class BasicExportStream {
  public:
    // The converted text goes to write in chunks. Once a write fails, the rest of the text is
    // dropped but the conversion goes on, so that its own outcome is still known at the end.
    explicit BasicExportStream(ChunkWrite write);

    // Hands the converted text on line by line instead, for an export dealt into one file per
    // institution. A line that lies whole in one block goes on in place, followed by its cells;
    // only a line cut by a block's end, or one that needs changing bytes, is held whole.
    explicit BasicExportStream(ConvertedLineSink sink);

    // Converts the next bytes of the file, which may end anywhere, even inside a line break.
    // Throws ConversionError at the first line that cannot be converted.
    void Convert(std::string_view bytes);
    // Ends the file, converting a last line that has no line break, and hands over the rest of
    // the text. Returns ConversionResult::lastFieldCount for the file.
    std::int32_t Finish();
    // What the file showed of itself, once finished. A file whose first bytes show it is no CSV
    // text has none of its lines read and none of its text handed on.
    ExportVerdict verdict() const { return {last_field_count_, converted_header_, non_text_}; }

  private:
    // Converts the line starting at line_start when it ends inside the block and has no NUL
    // between fields, as nearly every line does, in one step from the scanner's description.
    // Returns its break, or nullptr to leave the line to ConvertByFields.
    const char* ConvertWholeLine(Scanner& scanner, const char* line_start);
    // Converts the line under way field by field up to its break (which it returns) or to the
    // end of the block, where it keeps its place for the next block.
    const char* ConvertByFields(Scanner& scanner, const char* position, const char* end);
    // Walks the field under way from position (before end); returns its separator or line
    // break, or end when the field goes on in the next block.
    const char* FindFieldEnd(Scanner& scanner, const char* position, const char* end);
    // Appends the line's cells and its break. in_place: when lines are handed on, the line's
    // bytes still in the block, which were not added to the output; fields: its fields, where
    // they are known (ConvertedLine::fields).
    void EndLine(bool has_bytes, std::uint64_t separators, std::string_view amount_field,
                 std::string_view institution_field, std::string_view in_place = {},
                 const FieldList* fields = nullptr);
    // Hands the line ended on to the sink: its bytes and cells so far in the output, or in_place.
    void HandOnLine(std::uint64_t field_count, std::string_view institution_field,
                    std::string_view in_place, std::string_view cells, const FieldList* fields);
    // Keeps the bytes of the field under way that the rules read, which a block may cut.
    void KeepReadField(const char* from, const char* to);
    // While the line under way has shown no data, takes the next bytes of its field under way.
    // Returns false, having released the line, when they show data.
    bool HoldFieldBytes(const char* from, const char* to);
    // Notes the held field, just ended by a separator, as one more empty field.
    void HoldEmptyField();
    // Emits what was held of the line under way: it holds data, and its bytes go on as they come.
    // (Of a line that began with more empty cells than one that converts may, only the first are
    // emitted: it fails at its end, and its text goes nowhere.)
    void ReleaseHeldLine();
    // Passes over a line that holds no data: nothing of it is emitted, but it counts.
    void LeaveOutLine();
    // Forgets what was read of the line under way, once it has ended.
    void ClearLineUnderWay();
    // Adds text to the output; a chunk's worth goes on to write.
    void Emit(std::string_view text) {
        if (text.size() < room_) {
            std::memcpy(output_.get() + output_size_, text.data(), text.size());
            output_size_ += text.size();
            room_ -= text.size();
            return;
        }
        EmitAndFlush(text);
    }
    void Emit(const char* begin, const char* end) {
        Emit(std::string_view(begin, static_cast<std::size_t>(end - begin)));
    }
    // Converts bytes once the file's first bytes have shown it to be text.
    void ConvertText(std::string_view bytes);
    void ConvertLines(std::string_view bytes);
    // Holds the file's first bytes until they show what the file is, then converts them and what
    // follows, or ignores the whole file when it is no text.
    void TakeFirstBytes(std::string_view bytes, bool at_end);
    // Adds bytes of the input's lines. The header's are held back until it is settled whether
    // the text starts with a byte-order mark, and its end is kept to see whether it was converted
    // already.
    void EmitLineBytes(std::string_view bytes) {
        if (in_header_) [[unlikely]] {
            TakeHeaderBytes(bytes);
            return;
        }
        Emit(bytes);
    }
    void EmitLineBytes(const char* begin, const char* end) {
        EmitLineBytes(std::string_view(begin, static_cast<std::size_t>(end - begin)));
    }
    void TakeHeaderBytes(std::string_view bytes);
    void HoldHeader(std::string_view bytes);
    // Notes on a line too short whether the line before it ended inside a quoted cell.
    void NoteOpenQuoteBefore(ConversionError& failure) const;
    // Emits the byte-order mark if the header calls for one, then the header's bytes so far.
    void ReleaseHeader();
    void EmitAndFlush(std::string_view text);
    void Flush();

    ChunkWrite write_;
    ConvertedLineSink line_sink_;
    bool whole_lines_ = false;
    // Text is handed on in chunks of this size; a piece as large goes on in place. The buffer
    // grows as a short text needs it, up to twice a chunk: a chunk less a byte, and a piece
    // less than a chunk.
    static constexpr std::size_t kChunkSize = std::size_t{1} << 18;
    bool output_lost_ = false;
    std::unique_ptr<char[]> output_;
    std::size_t output_capacity_ = 0;
    std::size_t output_size_ = 0;
    // What fits before the buffer is full or holds a chunk.
    std::size_t room_ = 0;

    // What is done with the input's bytes: the first are held until they show what the file is.
    enum class Intake : std::uint8_t { kFirstBytes, kText, kIgnored };
    Intake intake_ = Intake::kFirstBytes;
    std::string first_bytes_;
    NonText non_text_ = NonText::kNone;

    bool in_header_ = true;
    bool holding_header_ = true;
    HeaderByteOrderMark header_mark_;
    std::string held_header_;
    std::string header_end_;
    bool converted_header_ = false;

    // Whether the last line before the one under way ended inside a quoted cell: known at once
    // for a line walked field by field, and for a line converted whole (described_line_, in the
    // current block) worked out only when a failure asks or the block ends.
    bool settled_open_quote_ = false;
    std::string_view described_line_;

    std::uint64_t line_index_ = 0;
    FieldState state_ = FieldState::kStart;
    // Whether the line under way has a byte other than its break; an empty line has no fields.
    bool line_has_bytes_ = false;
    // The last block ended with CR: an LF at the start of the next one belongs to that break.
    bool skip_lf_ = false;
    std::uint64_t separators_ = 0;
    // The amount field of the line under way, whole: the amount, or the text a failure quotes.
    std::string amount_field_;
    std::string institution_field_;
    // The fields of a line described whole, handed on with it; reused from line to line.
    FieldList whole_line_fields_;
    // Whether the line under way (after the header) has shown no data yet. Its bytes are then
    // not emitted but held: its empty fields with their separators, as far as a line that
    // converts may have them (MayConvertAfterEmptyCells), and the first bytes of the field under
    // way, at most those of an empty cell.
    bool holding_line_ = false;
    std::string held_fields_;
    std::string held_cell_;
    std::int32_t last_field_count_ = 0;
};

using ExportStream = BasicExportStream<FastScanner>;

}  // namespace tallyport
