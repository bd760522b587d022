// One OFX file of bank statements made from a Money Forward export, one statement per
// institution (保有金融機関), as Microsoft Money, GnuCash (libofx) and KMyMoney import it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "conversion/base/chunk_write.h"
#include "conversion/books/account_table.h"
#include "conversion/books/institution_list.h"
#include "conversion/books/line_fields.h"
#include "conversion/csv/lines.h"
#include "conversion/ofx/account_statements.h"
#include "conversion/roads/converted_line.h"

namespace tallyport::ofx {

// What the file holds besides the export's own text and its accounts.
inline constexpr std::string_view kOrganisation = "Money Forward (tallyport)";

// Builds the file from the converted lines of an export, each as a road hands it on (header
// first), in one pass: each line is read and dealt to its institution (books::InstitutionList), and
// its text made there (AccountStatements), each institution's set aside until the file is
// written whole. Memory stays small however long the export. Each institution's account is as
// table sets it (books::ResolveAccounts): the statements of banks come first, then those of credit
// cards.
class StatementFile {
  public:
    // table outlives the file; payee is what each NAME holds.
    explicit StatementFile(const books::AccountTable& table, Payee payee = Payee::kDescription)
        : table_(table), payee_(payee) {}
    StatementFile(const StatementFile&) = delete;
    StatementFile& operator=(const StatementFile&) = delete;

    // Takes the next converted line, header first. Throws ConversionError, naming the line, for a
    // line too short to name its institution and for a date that is no calendar day; Failure
    // where the system has no CP932 conversion.
    void AddLine(const ConvertedLine& line);

    // More institutions than kMostInstitutions: nothing is to be written.
    bool TooManyInstitutions() const { return institutions_.TooManyInstitutions(); }
    // Whether any transaction came: without one there is no statement to write.
    bool HasTransactions() const { return accounts_ > 0; }

    // Writes the whole file to write (whose own failures its writer reports). Returns false when a
    // spool could not be written or read back: the text written is then not whole. Throws
    // AccountTableError, before writing anything, where the table would file two institutions
    // in one account.
    bool Write(const ChunkWrite& write);

  private:
    // Writes one account's statement; false as Write.
    bool WriteStatement(AccountStatement& statement, const books::StatementAccount& account,
                        std::string& text, const ChunkWrite& write);

    const books::AccountTable& table_;
    Payee payee_;
    books::InstitutionList institutions_;
    // The fields of a line handed on without them.
    books::LineFields fields_;
    // The accounts dealt so far: none once there are too many.
    std::size_t accounts_ = 0;
    std::optional<AccountStatements> statements_;
};

}  // namespace tallyport::ofx
