// Fuzz target for the text rules: breaking bytes into lines, splitting a line into fields and
// joining them back. Each rule is checked against a second, differently built statement of it,
// never against its own steps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/csv/lines.h"
#include "fuzz/property.h"

namespace {

using tallyport::FieldList;
using tallyport::LineList;
using tallyport::fuzzing::Require;

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string_view::npos;
         at = text.find(from, start)) {
        result.append(text.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    result.append(text.substr(start));
    return result;
}

// The lines by a second route: turn every break into a lone LF (CR LF first, then a lone CR),
// cut at each LF, and drop the empty piece that a final break leaves.
std::vector<std::string> LinesByNormalising(std::string_view bytes) {
    std::string text = ReplaceAll(bytes, "\r\n", "\n");
    std::replace(text.begin(), text.end(), '\r', '\n');
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool IsSeparator(char byte) { return byte == ',' || byte == '\0'; }

// Whether a quoted field's text after its opening quote holds its closing quote. Inside quotes
// a doubled quote stands for one, so the closing quote is the last of the first run of
// consecutive quotes whose length is odd.
bool HoldsClosingQuote(std::string_view after_opening_quote) {
    std::size_t run_start = after_opening_quote.find('"');
    while (run_start != std::string_view::npos) {
        const std::size_t run_end = std::min(after_opening_quote.find_first_not_of('"', run_start),
                                             after_opening_quote.size());
        if ((run_end - run_start) % 2 == 1) {
            return true;
        }
        run_start = after_opening_quote.find('"', run_end);
    }
    return false;
}

void CheckFieldsTileTheLine(std::string_view line, const FieldList& fields) {
    Require(line.empty() == fields.empty(), "only an empty line has no fields");
    if (fields.empty()) {
        return;
    }
    Require(fields.front().data() == line.data(), "the first field starts the line");
    Require(fields.back().data() + fields.back().size() == line.data() + line.size(),
            "the last field ends the line");
    for (std::size_t index = 0; index + 1 < fields.size(); ++index) {
        const char* const separator = fields[index].data() + fields[index].size();
        Require(IsSeparator(*separator), "neighbouring fields are parted by a comma or NUL");
        Require(fields[index + 1].data() == separator + 1, "one byte parts neighbouring fields");
    }
}

void CheckQuotingOfFields(const FieldList& fields) {
    for (std::size_t index = 0; index < fields.size(); ++index) {
        const std::string_view field = fields[index];
        const auto separator = std::find_if(field.begin(), field.end(), IsSeparator);
        if (field.empty() || field.front() != '"') {
            Require(separator == field.end(), "an unquoted field holds no comma or NUL");
            continue;
        }
        if (separator != field.end()) {
            const auto before = static_cast<std::size_t>(separator - field.begin());
            Require(!HoldsClosingQuote(field.substr(1, before - 1)),
                    "a comma or NUL in a field lies between its quotes");
        }
        if (index + 1 < fields.size()) {
            Require(HoldsClosingQuote(field.substr(1)),
                    "a quoted field ends at a separator only after its closing quote");
        }
    }
}

void CheckJoinGivesTheLineBack(std::string_view line, const FieldList& fields) {
    const std::string joined = tallyport::JoinFields(fields);
    if (line.find('\0') == std::string_view::npos) {
        Require(joined == line, "joining the split of a line without NUL gives the line");
        return;
    }
    Require(joined.size() == line.size(), "joining keeps the length of a line with NUL");
    for (std::size_t index = 0; index < line.size(); ++index) {
        Require(joined[index] == line[index] || (line[index] == '\0' && joined[index] == ','),
                "joining changes no byte but a NUL, and that only to a comma");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const LineList lines = LineList::FromText(std::string(bytes));
    const std::vector<std::string> expected = LinesByNormalising(bytes);
    Require(lines.size() == expected.size(), "line count matches breaks at CR LF, CR and LF");
    for (std::size_t index = 0; index < lines.size(); ++index) {
        Require(lines[index] == expected[index], "lines match breaks at CR LF, CR and LF");
        const FieldList fields = tallyport::SplitFields(lines[index]);
        CheckFieldsTileTheLine(lines[index], fields);
        CheckQuotingOfFields(fields);
        CheckJoinGivesTheLineBack(lines[index], fields);
    }
    // The whole input as one line too, so fields see CR and LF bytes as well.
    const FieldList fields = tallyport::SplitFields(bytes);
    CheckFieldsTileTheLine(bytes, fields);
    CheckQuotingOfFields(fields);
    CheckJoinGivesTheLineBack(bytes, fields);
    return 0;
}
