// Text as an OFX element holds it: `&`, `<` and `>` escaped, which would otherwise read as markup.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallyport::ofx {

// The most bytes one byte of text takes escaped.
inline constexpr std::size_t kMostEscapedBytes = 5;
// Writes text from out on with `&`, `<` and `>` written as `&amp;`, `&lt;` and `&gt;`, and
// returns where it ends; out has room for kMostEscapedBytes times text's bytes.
char* WriteEscaped(std::string_view text, char* out);
// The same, appended to out.
void AppendEscaped(std::string_view text, std::string& out);

}  // namespace tallyport::ofx
