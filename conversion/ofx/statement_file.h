// One OFX file of bank statements made from a Money Forward export, one statement per
// institution (保有金融機関), as Microsoft Money, GnuCash (libofx) and KMyMoney import it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "conversion/base/chunk_write.h"
#include "conversion/csv/lines.h"
#include "conversion/ofx/account_statements.h"
#include "conversion/pieces/institution_dealer.h"
#include "conversion/roads/converted_line.h"

namespace tallyport::ofx {

// What the file holds besides the export's own text.
inline constexpr std::string_view kBankId = "tallyport";
inline constexpr std::string_view kOrganisation = "Money Forward (tallyport)";

// Builds the file from the converted lines of an export, each as a road hands it on (header
// first), in one pass: each line is read and dealt to its institution (InstitutionDealer), and
// its text made there (AccountStatements), each institution's set aside until the file is
// written whole. Memory stays small however long the export.
class StatementFile {
  public:
    StatementFile() = default;
    StatementFile(const StatementFile&) = delete;
    StatementFile& operator=(const StatementFile&) = delete;

    // Takes the next converted line, header first. Throws ConversionError, naming the line, for a
    // line too short to name its institution and for a date that is no calendar day; Failure
    // where the system has no CP932 conversion.
    void AddLine(const ConvertedLine& line);

    // More institutions than kMostInstitutions: nothing is to be written.
    bool TooManyInstitutions() const { return dealer_.too_many(); }
    // Whether any transaction came: without one there is no statement to write.
    bool HasTransactions() const { return accounts_ > 0; }

    // Writes the whole file to write (whose own failures its writer reports). Returns false when a
    // spool could not be written or read back: the text written is then not whole.
    bool Write(const ChunkWrite& write);

  private:
    // Field index of the line under way, or nothing when it has no such field.
    std::string_view Field(std::size_t index) const {
        return index < fields_.size() ? fields_[index] : std::string_view();
    }

    InstitutionDealer dealer_;
    FieldList fields_;
    // The accounts dealt so far: none once there are too many.
    std::size_t accounts_ = 0;
    std::optional<AccountStatements> statements_;
};

}  // namespace tallyport::ofx
