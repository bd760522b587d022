#include "conversion/roads/export_conversion.h"

#include "conversion/base/errors.h"
#include "conversion/rules/export_rules.h"

namespace tallyport {
namespace {

// Whether a NUL byte ended one of the fields, which joining turns into a comma.
bool NulSeparated(const FieldList& fields) {
    for (std::size_t index = 0; index + 1 < fields.size(); ++index) {
        if (fields[index].data()[fields[index].size()] == '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

ConversionResult ConvertExport(LineList OpenList) {
    ConversionResult result;
    result.lines = ExtendedLineList(std::move(OpenList));
    ExtendedLineList& SaveList = result.lines;
    const LineList& lines = SaveList.base();
    result.nonText = NonTextOf(lines.text().substr(0, kSignatureBytes));
    if (result.nonText != NonText::kNone) {
        return result;
    }
    const std::size_t n = lines.size();
    // Two commas and two short cells per line, reserved once so the list never regrows.
    SaveList.reserve(n, n * 16);

    FieldList SL;
    char cells[kMostTransactionCellBytes];
    std::string joined;
    std::size_t I = 0;
    std::size_t last_kept = 0;
    std::size_t last_kept_fields = 0;
    try {
        for (; I < n; ++I) {
            const std::string_view line = lines[I];
            SplitFields(line, SL);
            if (I > 0 && HoldsNoData(SL)) {
                SaveList.LeaveOut();
                continue;
            }
            std::string_view added;
            bool byte_order_mark = false;
            if (I == 0) {
                added = HeaderCells(!line.empty());
                byte_order_mark = HeaderByteOrderMark::NeededFor(line);
            } else {
                const std::string_view amount_field =
                    SL.size() > kAmountField ? SL[kAmountField] : "";
                const char* const end =
                    WriteTransactionCells(SL.size(), amount_field, I + 1, cells);
                added = std::string_view(cells, static_cast<std::size_t>(end - cells));
            }
            // The line followed by its cells is what joining its fields gives, except where a NUL
            // byte separated two fields: only then, or with a byte-order mark, is it stored whole.
            if (byte_order_mark || NulSeparated(SL)) {
                JoinFields(SL, joined);
                joined.insert(0, byte_order_mark ? kUtf8ByteOrderMark : "");
                SaveList.Replace(joined, added);
            } else {
                SaveList.Extend(added);
            }
            last_kept = I;
            last_kept_fields = SL.size();
        }
    } catch (ConversionError& failure) {
        failure.NoteFollowsOpenQuote(I > 0 && EndsInsideQuotes(lines[last_kept]));
        throw;
    }
    result.lastFieldCount = n == 0 ? 0 : ConvertedFieldCount(last_kept_fields);
    result.convertedHeader = n > 0 && IsConvertedHeader(lines[0]);
    return result;
}

void HandOnLines(const ConversionResult& converted, const ConvertedLineSink& take) {
    const LineList& lines = converted.lines.base();
    FieldList fields;
    // What a line gains is short (its cells, or the header's): it is copied with the break.
    std::string tail;
    for (std::size_t index = 0; index < converted.lines.size(); ++index) {
        const std::size_t base_index = converted.lines.base_index(index);
        SplitFields(lines[base_index], fields);
        const LinePieces line = converted.lines.pieces(index);
        tail.assign(line.tail).append(kLineBreak);
        const std::string_view institution_field =
            index > 0 && fields.size() > kInstitutionField ? fields[kInstitutionField] : "";
        try {
            take(ConvertedLine{base_index + 1, fields.size(), institution_field, line.head, tail,
                               &fields});
        } catch (ConversionError& failure) {
            failure.NoteFollowsOpenQuote(
                index > 0 && EndsInsideQuotes(lines[converted.lines.base_index(index - 1)]));
            throw;
        }
    }
}

}  // namespace tallyport
