// The institutions of an export, dealt from its converted lines, whose accounts an OFX or a QIF
// file is made of.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "conversion/books/account_table.h"
#include "conversion/books/element_text.h"
#include "conversion/pieces/institution_dealer.h"
#include "conversion/roads/converted_line.h"

namespace tallyport::books {

// The institutions of an export as its accounts name them, dealt from the converted lines
// (InstitutionDealer), each decoded once and given its default ACCTID: those an OFX or a QIF file
// writes, and on their own for a user to see and set which account is which before saving.
class InstitutionList {
  public:
    // Takes the next converted line, header first, and returns the number of its institution
    // (none for the header and past the most institutions). Throws ConversionError for a line too
    // short to name its institution, Failure where the system has no CP932 conversion.
    std::optional<std::size_t> AddLine(const ConvertedLine& line) {
        const std::optional<std::size_t> piece = dealer_.Deal(line);
        if (line.line_number == 1 || (piece && *piece == institutions_.size())) {
            TakeUp(line);
        }
        return piece;
    }

    bool TooManyInstitutions() const { return dealer_.too_many(); }
    // Whether any transaction came: without one, the export names no institution.
    bool HasTransactions() const { return !institutions_.empty(); }
    // As the header says, once it has come.
    bool utf8_export() const { return dealer_.utf8_export(); }
    // In order of first appearance, each with its default ACCTID.
    const std::vector<ExportInstitution>& institutions() const { return institutions_; }

  private:
    // Reads how the header says the export is encoded, or names a new institution: kept out of
    // the line's own way.
    void TakeUp(const ConvertedLine& line);

    InstitutionDealer dealer_;
    std::optional<CellReader> reader_;
    std::string name_;
    std::vector<ExportInstitution> institutions_;
};

}  // namespace tallyport::books
