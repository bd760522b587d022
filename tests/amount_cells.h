// The income and outgo cells of one amount text, for the tests and the fuzzer that hold the
// amount rule to readings of their own.
#pragma once

#include <string>
#include <string_view>

#include "conversion/rules/export_rules.h"

namespace tallyport::testing {

struct AmountCellPair {
    std::string income;
    std::string outgo;
};

// The cells WriteTransactionCells gives a line whose amount field is S between quotes:
// "1500" gives "\"1500\"" and "\"\""; "-1500" and "0" go to the outgo cell without sign.
// Throws ConversionError("\"S\" is an invalid integer") for text outside the integer rule.
inline AmountCellPair AmountCells(std::string_view S) {
    std::string field(1, kQuote);
    field.append(S).push_back(kQuote);
    char cells[kMostTransactionCellBytes];
    const char* const end = WriteTransactionCells(kAmountField + 1, field, 0, cells);
    // The cells hold digits and quotes only: the second comma is the one between them.
    const std::string_view written(cells, static_cast<std::size_t>(end - cells));
    const std::size_t between = written.find(',', 1);
    return {std::string(written.substr(1, between - 1)), std::string(written.substr(between + 1))};
}

}  // namespace tallyport::testing
