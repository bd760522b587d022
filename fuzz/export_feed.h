// What the fuzzers of the files made from an export share: any bytes fed to such a file as the
// window's road hands an export on, the amount each transaction carries noted on the way, and the
// file written back whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/csv/lines.h"
#include "conversion/roads/export_conversion.h"
#include "fuzz/cell_oracle.h"
#include "fuzz/property.h"

namespace tallyport::fuzzing {

// Feeds bytes to file (an OFX statement file, a QIF file) line by line. Returns the amount each
// transaction line's cells carry, in order; nothing where no file is to be written: the bytes are
// no export, a line fails (or the system has no CP932 conversion), or the export names too many
// institutions or no transaction.
template <typename File>
std::optional<std::vector<std::int64_t>> FeedExport(const std::string& bytes, File& file) {
    std::vector<std::int64_t> amounts;
    try {
        const ConversionResult converted = ConvertExport(LineList::FromText(bytes));
        if (!converted.IsExport()) {
            return std::nullopt;
        }
        HandOnLines(converted, [&](const ConvertedLine& line) {
            file.AddLine(line);
            if (line.line_number > 1) {
                amounts.push_back(AmountOfCells(line.tail));
            }
        });
    } catch (const Failure&) {
        return std::nullopt;
    }
    if (file.TooManyInstitutions() || !file.HasTransactions()) {
        return std::nullopt;
    }
    return amounts;
}

// The whole text file writes, which must be whole.
template <typename File>
std::string WrittenText(File& file) {
    std::string text;
    const bool whole = file.Write([&text](std::string_view chunk) {
        text.append(chunk);
        return true;
    });
    Require(whole, "the file is written whole");
    return text;
}

}  // namespace tallyport::fuzzing
