// Dealing a converted export into one file per institution (保有金融機関), so that each account
// imports into its own FeliCa2Money and Money account: every piece starts with the converted
// header, then the converted lines of its institution in the export's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "conversion/roads/export_conversion.h"

namespace tallyport {

// The most pieces one export is dealt into: each is an open file until the last line is known.
inline constexpr std::size_t kMostInstitutions = 256;

// Whether a converted header is that of a UTF-8 export, whose institutions are read as UTF-8.
bool IsUtf8Header(std::string_view converted_header);

// Where each line of a converted export goes.
struct InstitutionPlan {
    // The pieces' paths, in order of the institutions' first appearance.
    std::vector<std::filesystem::path> paths;
    // The piece of each transaction line (line I at I - 1).
    std::vector<std::uint32_t> piece_of_line;
    // More institutions than kMostInstitutions: nothing is to be saved.
    bool too_many = false;
};

// Deals the lines of a converted export (one that passed the export check) into pieces saved
// beside chosen (see PiecePath). Throws ConversionError for the first transaction line too short
// to name its institution.
InstitutionPlan PlanInstitutionPieces(const ConversionResult& converted,
                                      const std::filesystem::path& chosen);

// Saves every piece of the plan, all or none (SaveSet).
void SaveInstitutionPieces(const InstitutionPlan& plan, const ConversionResult& converted);

}  // namespace tallyport
