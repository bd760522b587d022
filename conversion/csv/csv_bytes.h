// The few byte values that give a file its lines and fields. Everything else is carried as it is.
#pragma once

namespace tallyport {

inline constexpr char kQuote = '"';

inline bool IsLineBreak(char byte) { return byte == '\r' || byte == '\n'; }
// A comma separates fields, and so does a NUL byte, which comes out as a comma.
inline bool IsFieldSeparator(char byte) { return byte == ',' || byte == '\0'; }

}  // namespace tallyport
