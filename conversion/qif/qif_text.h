// How a QIF file's values are written: dates, amounts, and text that no character of it can turn
// into another field, another record or another category.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyport::qif {

// Appends a category's part (L大項目:中項目) or an account's name (N, and L[name]), well-formed
// UTF-8 without line breaks, with each character that would change the file's structure there
// written as its full-width form, which reads as the same text: `:` (which parts categories) as
// ：, `/` (which starts a class) as ／, `[` and `]` (which name a transfer) as ［ and ］.
void AppendName(std::string_view name, std::string& out);

// Writes a payee's (P) or memo's (M) text, well-formed UTF-8 without line breaks, from out on, and
// returns its end: as it stands, since no character of it can make it more there. Every line
// starts with its field's letter, so no text starts a line: a leading `!` or `^` is read as text
// (as it is in a name).
char* WriteText(std::string_view text, char* out);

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
