// Saves an export as one CSV file per institution, dealt by InstitutionDealer: what joins the
// dealing of lines to the saving of files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/files/file_io.h"
#include "conversion/pieces/institution_dealer.h"
#include "conversion/roads/converted_line.h"

namespace tallyport {

// The export saved as one file per institution beside a chosen path (see PiecePath): every
// piece starts with the converted header, then its institution's converted lines in the
// export's order, and either every piece replaces its target or none does.
class PieceFiles {
  public:
    explicit PieceFiles(std::filesystem::path chosen);

    // Takes the lines in order, the header first; throws as InstitutionDealer::Deal does. The
    // pieces are staged as they grow: nothing replaces a file before Commit.
    void Take(const ConvertedLine& line);

    bool too_many() const { return dealer_.too_many(); }
    // The pieces' paths, in order of the institutions' first appearance.
    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    // Puts every piece in place, all or none (SaveSet::Commit). Without it, nothing is saved.
    void Commit() { pieces_.Commit(); }

  private:
    // Starts the file of a piece first met: its path, its target, its header.
    void AddPiece(std::size_t piece);

    std::filesystem::path chosen_;
    InstitutionDealer dealer_;
    std::string header_;
    SaveSet pieces_;
    std::vector<std::filesystem::path> paths_;
};

}  // namespace tallyport
