// One OFX file of bank statements made from a Money Forward export, one statement per
// institution (保有金融機関), as Microsoft Money, GnuCash (libofx) and KMyMoney import it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/chunk_write.h"
#include "conversion/csv/lines.h"
#include "conversion/files/file_io.h"
#include "conversion/ofx/element_text.h"
#include "conversion/ofx/transaction_ids.h"
#include "conversion/pieces/institution_dealer.h"
#include "conversion/roads/converted_line.h"

namespace tallyport::ofx {

// What the file holds besides the export's own text.
inline constexpr std::string_view kBankId = "tallyport";
inline constexpr std::string_view kOrganisation = "Money Forward (tallyport)";
// The most characters of a NAME and of a MEMO.
inline constexpr std::size_t kMostNameCharacters = 32;
inline constexpr std::size_t kMostMemoCharacters = 255;

// Builds the file from the converted lines of an export, each as the streaming converter hands it
// on (header first), in one pass: each institution's transactions are set aside in a spool of
// its own until the file is written whole. Memory stays small however long the export.
//
// A transaction becomes one STMTTRN: its date at noon GMT (the same calendar day in every zone
// from UTC-11 to UTC+11), its amount signed with TRNTYPE DEP above zero, DEBIT below and OTHER at
// zero; NAME the 内容 trimmed and cut to kMostNameCharacters; MEMO 大項目, 中項目 and メモ, each
// trimmed, joined by spaces, after the whole 内容 when NAME had to cut it, cut to
// kMostMemoCharacters; an empty NAME or MEMO is left out. FITID comes from TransactionIds.
class StatementFile {
  public:
    StatementFile();
    ~StatementFile();
    StatementFile(const StatementFile&) = delete;
    StatementFile& operator=(const StatementFile&) = delete;

    // Takes the next converted line, header first, and deals it to its institution's statement
    // (InstitutionDealer). Throws ConversionError, naming the line, for a line too short to name
    // its institution and for a date that is no calendar day; Failure where the system has no
    // CP932 conversion.
    void AddLine(const ConvertedLine& line);

    // More institutions than kMostInstitutions: nothing is to be written.
    bool TooManyInstitutions() const { return dealer_.too_many(); }
    // Whether any transaction came: without one there is no statement to write.
    bool HasTransactions() const { return !accounts_.empty(); }

    // Writes the whole file to write (whose own failures its writer reports). Returns false when
    // a spool could not be written or read back: the text written is then not whole.
    bool Write(const ChunkWrite& write);

  private:
    struct Account;
    void AddAccount(std::string_view institution_field);
    void AddTransaction(std::size_t account_index, std::uint32_t date);
    // Field index of the line under way, or nothing when it has no such field.
    std::string_view Field(std::size_t index) const {
        return index < fields_.size() ? fields_[index] : std::string_view();
    }

    InstitutionDealer dealer_;
    std::optional<CellReader> reader_;
    std::vector<std::unique_ptr<Account>> accounts_;
    TransactionIds ids_;

    // Reused for every line, so that a line costs no allocation.
    FieldList fields_;
    std::string description_;
    std::string major_;
    std::string minor_;
    std::string memo_;
    std::string joined_memo_;
    std::string export_id_;
    std::string id_;
    std::string transaction_;
};

}  // namespace tallyport::ofx
