// One QIF file made from a Money Forward export, for GnuCash, KMyMoney, HomeBank and Microsoft
// Money: an account per institution with its transactions, each with its category, and each
// transfer between two of the user's accounts written once, as a transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/base/chunk_write.h"
#include "conversion/books/account_table.h"
#include "conversion/books/element_text.h"
#include "conversion/books/institution_list.h"
#include "conversion/books/line_fields.h"
#include "conversion/books/transaction_ids.h"
#include "conversion/csv/field_key.h"
#include "conversion/csv/lines.h"
#include "conversion/files/file_io.h"
#include "conversion/qif/saved_transactions.h"
#include "conversion/roads/converted_line.h"

namespace tallyport::qif {

// The category of a 振替 row whose other side is not among the transactions written: neither
// spending nor income, for the user to map once.
inline constexpr std::string_view kTransferCategory = "振替";
// The 大項目 whose categories are income; every other one is spending.
inline constexpr std::string_view kIncomeMajorCategory = "収入";
// The most categories listed as income or spending at the file's start; those past it are still
// each transaction's category, and a reader takes them for spending.
inline constexpr std::size_t kMostListedCategories = 4096;

// The accounts a GnuCash book keeps its categories under, which the categories are written under
// for GnuCash to file them there without asking (費用 and 収益 in its Japanese template); empty
// for none, as KMyMoney and HomeBank want them, each keeping its own.
struct CategoryParents {
    std::string expense;
    std::string income;
};

// Builds the file from the converted lines of an export (header first), in one pass:
// - Each institution is an account (`!Account`, its name as the table of accounts names it,
//   `Bank` or `CCard` by its kind), in the order books::ResolveAccounts gives: banks, then cards,
//   each by name. Every account is declared before the first transaction, so that a transfer names
//   an account the reader knows the kind of (KMyMoney makes a bank account of a card named first in
//   a transfer), and then comes again with its transactions.
// - Each transaction is a record: D its date, T its amount, P its 内容, M its メモ, L its
//   大項目:中項目, texts decoded and trimmed.
// - Two rows are one transfer when both are marked 振替, on the same day, with opposite amounts,
//   of different institutions; each row pairs at most once, with the earliest row waiting for
//   it. A pair is written once, as the first row's record with L[the other account]; a 振替 row
//   left without its other side gets the category 振替.
// - A transaction whose identity the record of saved transactions holds is left out, before any
//   pairing. Its identity is its export ID where that may serve (books::IsUsableExportId), else
//   its account's name, a tab, and the identifier made from its key and rank as an OFX FITID is.
// Records wait in a spool per account until the file is written whole; 振替 rows wait in memory
// for their other side.
class QifFile {
  public:
    // What the file keeps of each transaction's identity.
    enum class Identities {
        // Nothing: no record is kept.
        kNone,
        // Those of the transactions written, for a record.
        kOfNewTransactions,
    };
    // table and saved (none for a file of every transaction) outlive the file.
    QifFile(const books::AccountTable& table, const SavedTransactions* saved, Identities identities,
            CategoryParents parents = {})
        : table_(table),
          saved_(saved),
          keep_identities_(identities != Identities::kNone),
          parents_(std::move(parents)) {}
    QifFile(const QifFile&) = delete;
    QifFile& operator=(const QifFile&) = delete;

    // Takes the next converted line, header first. Throws ConversionError, naming the line, for a
    // line too short to name its institution and for a date that is no calendar day; Failure
    // where the system has no CP932 conversion.
    void AddLine(const ConvertedLine& line);

    bool TooManyInstitutions() const { return institutions_.TooManyInstitutions(); }
    // Whether any transaction came, new or saved before.
    bool HasTransactions() const { return transactions_ > 0; }
    // The transactions written and those left out as saved before.
    std::uint64_t new_transactions() const { return new_transactions_; }
    std::uint64_t saved_before() const { return transactions_ - new_transactions_; }
    // The identities of the transactions written, each followed by CR LF, where they are kept.
    std::string_view new_identities() const { return new_identities_; }

    // Writes the whole file to write. Returns false when a spool could not be written or read
    // back. Throws AccountTableError, before writing anything, where the table would file two
    // institutions in one account.
    bool Write(const ChunkWrite& write);

  private:
    struct Account {
        // As a table names it (books::TableNames), written as QIF names it.
        std::string name;
        Spool records;
        bool named = false;
    };
    // A 振替 row waiting for its other side: where its record, but for its category and end,
    // stands among the waiting records.
    struct WaitingTransfer {
        std::size_t account = 0;
        std::size_t at = 0;
        std::size_t size = 0;
    };
    using TransferKey = std::pair<std::uint32_t, std::int64_t>;

    void AddInstitution();
    // The identity of a transaction of account, into identity_.
    void Identify(std::size_t account, std::uint32_t date, std::int64_t amount,
                  std::string_view description, std::string_view id_field);
    // The record into record_: whole, where its category (maybe none) is given, else but for its
    // L line and end.
    void MakeRecord(std::uint32_t date, std::int64_t amount, const books::ElementText& description,
                    const books::ElementText& memo, std::optional<std::string_view> category);
    // The category of a 大項目 and a 中項目 cell (empty for none), noted for the list at the
    // start; valid until the next.
    std::string_view CategoryOf(std::string_view major_field, std::string_view minor_field);
    // The category into category_.
    void MakeCategory(const books::ElementText& major, const books::ElementText& minor);
    // Pairs a 振替 row with the earliest row waiting for it, or leaves it waiting.
    void AddTransfer(std::size_t account, std::uint32_t date, std::int64_t amount);
    // Lets go of the record of a row no longer waiting.
    void ForgetWaiting(const WaitingTransfer& row);
    // Writes a record, but for its category and end, with them.
    void Finish(std::size_t account, std::string_view record, std::string_view category);

    const books::AccountTable& table_;
    const SavedTransactions* saved_;
    bool keep_identities_;
    CategoryParents parents_;
    books::InstitutionList institutions_;
    std::optional<books::CellReader> reader_;
    std::optional<books::ColumnTexts> descriptions_;
    std::optional<books::ColumnTexts> major_categories_;
    std::optional<books::ColumnTexts> minor_categories_;
    std::optional<books::ColumnTexts> memos_;
    books::TransactionIds ids_;
    std::vector<Account> accounts_;
    // By date and amount; rows of the same key in the file's order.
    std::multimap<TransferKey, WaitingTransfer> waiting_;
    // The waiting rows' records, one after another, with those of rows since paired until they
    // outweigh the rest.
    std::string waiting_records_;
    std::size_t paired_bytes_ = 0;
    // A category made from a 大項目 and a 中項目 cell, remembered by the cells' bytes.
    struct CategoryMade {
        std::string major_field;
        std::string minor_field;
        FieldKey major_key;
        FieldKey minor_key;
        std::string category;
        bool used = false;
    };
    std::vector<CategoryMade> categories_made_ = std::vector<CategoryMade>(1024);
    // The categories used, each with whether it is income.
    std::map<std::string, bool, std::less<>> categories_;
    std::uint64_t transactions_ = 0;
    std::uint64_t new_transactions_ = 0;
    std::string new_identities_;
    books::LineFields fields_;
    // Reused for every transaction.
    std::string identity_;
    std::string made_id_;
    // The record is made in place in a buffer that only grows.
    std::string record_buffer_;
    std::string_view record_;
    std::string category_;
    std::string category_line_;
    std::string transfer_cell_;
};

}  // namespace tallyport::qif
