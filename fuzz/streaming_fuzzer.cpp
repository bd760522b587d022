// Fuzz target for the streaming conversion, held to the line-by-line conversion it replaced
// (LoadLines' line breaking, ConvertExport and SaveLines' text): the same bytes, fed in blocks
// of many sizes and through each scanner, must give the same text and field count, or the same
// failure message, and the same advice below a failure or a refusal. A writer that fails must
// change neither outcome. Lines handed on one by one (for one file per institution) must come as
// the line-by-line conversion hands them on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/csv/byte_scanner.h"
#include "conversion/csv/lines.h"
#include "conversion/roads/export_conversion.h"
#include "conversion/roads/export_stream.h"
#include "fuzz/property.h"
#include "tests/conversion_outcome.h"
#include "tests/handed_lines.h"

namespace {

using tallyport::fuzzing::Require;

using tallyport::testing::ByLines;
using tallyport::testing::ByStream;
using tallyport::testing::Outcome;

void RequireSame(const Outcome& expected, const Outcome& streamed, bool writer_fails) {
    Require(streamed.failure == expected.failure && streamed.failing_line == expected.failing_line,
            "the stream fails exactly where lines fail");
    Require(streamed.advice == expected.advice, "the stream advises as the lines do");
    if (!expected.failure.empty()) {
        return;
    }
    Require(streamed.lastFieldCount == expected.lastFieldCount,
            "the stream counts the last line's fields as the lines do");
    Require(writer_fails ? streamed.text.empty() : streamed.text == expected.text,
            "the stream writes the text the lines give");
}

template <typename Scanner>
void CheckEveryBlockSize(std::string_view bytes, const Outcome& expected) {
    for (const std::size_t block_size : {1, 2, 3, 5, 16, 17, 64, 4096}) {
        RequireSame(expected, ByStream<Scanner>(bytes, block_size, false), false);
    }
    const std::size_t whole = bytes.size() + 1;
    RequireSame(expected, ByStream<Scanner>(bytes, whole, false), false);
    RequireSame(expected, ByStream<Scanner>(bytes, whole, true), true);
}

// Lines handed on come as the window's road hands on the same file's lines: the same lines, left
// out or not, with the same numbers, field counts and institutions.
template <typename Scanner>
void CheckLinesHandedOn(std::string_view bytes,
                        const std::vector<tallyport::testing::HandedLine>& expected) {
    for (const std::size_t block_size :
         {std::size_t{1}, std::size_t{3}, std::size_t{17}, bytes.size() + 1}) {
        std::vector<tallyport::testing::HandedLine> handed;
        tallyport::BasicExportStream<Scanner> stream(tallyport::testing::KeepLines(handed));
        for (std::size_t start = 0; start < bytes.size(); start += block_size) {
            stream.Convert(bytes.substr(start, block_size));
        }
        stream.Finish();
        Require(handed == expected, "the stream hands on the lines the lines hand on");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Outcome expected = ByLines(bytes);
    CheckEveryBlockSize<tallyport::PlainScanner>(bytes, expected);
    CheckEveryBlockSize<tallyport::FastScanner>(bytes, expected);
    if (expected.failure.empty()) {
        std::vector<tallyport::testing::HandedLine> handed;
        tallyport::HandOnLines(
            tallyport::ConvertExport(tallyport::LineList::FromText(std::string(bytes))),
            tallyport::testing::KeepLines(handed));
        CheckLinesHandedOn<tallyport::PlainScanner>(bytes, handed);
        CheckLinesHandedOn<tallyport::FastScanner>(bytes, handed);
    }
    return 0;
}
