// Texts that every front end shows the user in the same words; the version text comes from the
// generated conversion/compose/version.h.
#pragma once

#include <cstdint>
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
inline std::string TooManyInstitutionsForQifText() {
    return "保有金融機関が " + std::to_string(kMostInstitutions) +
           " を超えるため、QIFファイルに保存できません。";
}
inline constexpr std::string_view kNoTransactionsForQifText =
    "取引の行がないため、QIFファイルは保存していません。";
// A QIF save whose every transaction was saved before: there is nothing for the money program to
// import again.
inline std::string NothingNewText(std::uint64_t saved_before) {
    return "すべての取引（" + std::to_string(saved_before) +
           " 件）が保存済みのため、QIFファイルは保存していません。";
}
// How many transactions a QIF save wrote, and how many it left out as saved before.
inline std::string QifCountsText(std::uint64_t new_transactions, std::uint64_t saved_before) {
    return "新しい取引 " + std::to_string(new_transactions) + " 件（保存済みで除いた取引 " +
           std::to_string(saved_before) + " 件）";
}

}  // namespace tallyport
