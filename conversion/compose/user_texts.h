// Texts that every front end shows the user in the same words; the version text comes from the
// generated conversion/compose/version.h.
#pragma once

#include <string>
#include <string_view>

#include "conversion/compose/version.h"
#include "conversion/pieces/institution_names.h"

namespace tallyport {

inline constexpr std::string_view kFileNotFoundText = "ファイルが見つかりません。";
inline constexpr std::string_view kNotConvertibleText = "データ変換できるファイルではありません。";
inline std::string TooManyInstitutionsText() {
    return "保有金融機関が " + std::to_string(kMostInstitutions) +
           " を超えるため、金融機関ごとに分けて保存できません。";
}
inline std::string TooManyInstitutionsForOfxText() {
    return "保有金融機関が " + std::to_string(kMostInstitutions) +
           " を超えるため、OFXファイルに保存できません。";
}
// An export with no transaction lines names no institution, so it is dealt into no files, and
// has no account to write a statement for.
inline constexpr std::string_view kNoTransactionsText =
    "取引の行がないため、金融機関ごとのファイルは保存していません。";
inline constexpr std::string_view kNoTransactionsForOfxText =
    "取引の行がないため、OFXファイルは保存していません。";

}  // namespace tallyport
