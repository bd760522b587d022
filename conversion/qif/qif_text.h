// How a QIF file's values are written: dates, amounts, and text that no character of it can turn
// into another field, another record or another category.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyport::qif {

// Where a text stands in the file, which decides what it may not hold as it is. Every line starts
// with its field's letter, so no text starts a line: a leading `!` or `^` is read as text.
enum class TextPlace {
    // A payee (P) or memo (M): anything.
    kText,
    // A category's part (L大項目:中項目) or an account's name (N, and L[name]): not `:`, which
    // parts categories, `/`, which starts a class, nor `[` `]`, which name a transfer.
    kName,
};

// Appends text, well-formed UTF-8 without line breaks, with each character that would change
// the file's structure where it stands written as its full-width form (： ／ ［ ］), which reads
// as the same text.
void AppendText(std::string_view text, TextPlace place, std::string& out);

// The most bytes WriteDate and WriteAmount write.
inline constexpr std::size_t kDateBytes = 10;
inline constexpr std::size_t kMostAmountBytes = 20;

// Writes a day (YYYYMMDD) from out on as the date of a D line, and returns its end: MM/DD/YYYY,
// which HomeBank reads without asking, and GnuCash and KMyMoney too once any day of the file is
// above 12 (where none is, they ask once, proposing this order or offering it first); a year
// first is refused by HomeBank unless set otherwise, and a day first read wrong by HomeBank and
// KMyMoney.
char* WriteDate(std::uint32_t day, char* out);

// Writes an amount in yen from out on as a T line's value, and returns its end: digits, led by a
// minus sign below zero.
char* WriteAmount(std::int64_t amount, char* out);

}  // namespace tallyport::qif
