// The few byte values that give a file its lines and fields. Everything else is carried as it is.
#pragma once

#include <string_view>

namespace tallyport {

inline constexpr char kQuote = '"';
// The break after every line a conversion writes, whatever ended the line in the export.
inline constexpr std::string_view kLineBreak = "\r\n";

inline bool IsLineBreak(char byte) { return byte == '\r' || byte == '\n'; }
// A comma separates fields, and so does a NUL byte, which comes out as a comma.
inline bool IsFieldSeparator(char byte) { return byte == ',' || byte == '\0'; }

}  // namespace tallyport
