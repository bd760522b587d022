// Deals a converted export into one file per institution (保有金融機関), so that each account
// imports into its own FeliCa2Money and Money account: every piece starts with the converted
// header, then the converted lines of its institution in the export's order. Both roads (the
// window's line lists and the command line's stream) hand their lines to this one dealer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/files/file_io.h"
#include "conversion/pieces/institution_names.h"
#include "conversion/roads/converted_line.h"

namespace tallyport {

class InstitutionDealer {
  public:
    // The pieces go beside chosen (see PiecePath).
    explicit InstitutionDealer(std::filesystem::path chosen);

    // Takes the lines in order, the header first. Throws ConversionError, naming its line, for a
    // transaction line too short to name its institution. Past kMostInstitutions nothing more is
    // written, but lines are still taken, so that a later line's failure still shows.
    void Take(const ConvertedLine& line);

    // More institutions than kMostInstitutions: nothing is to be saved.
    bool too_many() const { return too_many_; }
    // The pieces' paths, in order of the institutions' first appearance.
    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    // Puts every piece in place, all or none (SaveSet::Commit). Without it, nothing is saved.
    void Commit();

  private:
    std::optional<std::size_t> PieceFor(std::string_view institution_field);
    std::size_t OpenPiece(std::size_t piece);

    std::filesystem::path chosen_;
    std::string header_;
    std::optional<PieceNames> names_;
    SaveSet pieces_;
    std::vector<std::filesystem::path> paths_;
    bool too_many_ = false;
};

}  // namespace tallyport
