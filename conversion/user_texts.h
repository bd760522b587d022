// Texts that every front end shows the user in the same words.
#pragma once

#include <string_view>

namespace tallyport {

inline constexpr std::string_view kVersionText = "tallyport 1.05";
inline constexpr std::string_view kFileNotFoundText = "ファイルが見つかりません。";
inline constexpr std::string_view kNotConvertibleText = "データ変換できるファイルではありません。";

}  // namespace tallyport
