// The accounts of one statement file as their transactions come: each institution's account,
// and the STMTTRN text of each of its transactions, set aside in a spool of its own until the file
// is written whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/books/account_table.h"
#include "conversion/books/element_text.h"
#include "conversion/books/transaction_ids.h"
#include "conversion/files/file_io.h"

namespace tallyport::ofx {

// The most UTF-16 units of a NAME and of a MEMO: characters as Windows programs count them.
inline constexpr std::size_t kMostNameUnits = 32;
inline constexpr std::size_t kMostMemoUnits = 255;

// A sum of amounts, which any number of the largest amounts cannot overflow.
__extension__ typedef __int128 AmountSum;

// A transaction as its line gives it: what is read of the line, and the fields its text comes
// from as they stand there.
struct TransactionFields {
    // Numbered from 0 in order of first appearance.
    std::size_t account = 0;
    // The day as YYYYMMDD.
    std::uint32_t date = 0;
    std::int64_t amount = 0;
    // The institution, given with the account's first transaction only.
    const books::ExportInstitution* institution = nullptr;
    std::string_view description;
    std::string_view major_category;
    std::string_view minor_category;
    std::string_view memo;
    std::string_view id;
};

// One account's statement as far as it has come.
struct AccountStatement {
    // The institution's name, decoded.
    std::string institution;
    std::string id;
    std::uint32_t first_date = 0;
    std::uint32_t last_date = 0;
    // The sum of its transactions' amounts.
    AmountSum balance = 0;
    Spool transactions;
};

// What a transaction's NAME holds, which Microsoft Money files the payee under and learns a
// category from.
enum class Payee : std::uint8_t {
    // 内容, the shop or the sender.
    kDescription,
    // 大項目/中項目, for a user who has Money learn each category from its payee; 内容 then
    // leads the MEMO.
    kCategory,
};

// Makes each transaction's STMTTRN text. A transaction becomes one STMTTRN: its date at noon GMT
// (the same calendar day in every zone from UTC-11 to UTC+11), its amount signed with TRNTYPE DEP
// above zero, DEBIT below and OTHER at zero; NAME the 内容 trimmed and cut to kMostNameUnits;
// MEMO 大項目, 中項目 and メモ, each trimmed, joined by spaces, after the whole 内容 when NAME had
// to cut it, cut to kMostMemoUnits; an empty NAME or MEMO is left out. With Payee::kCategory,
// NAME is 大項目/中項目 instead and MEMO 内容 and メモ, after the whole category when NAME had to
// cut it. FITID comes from books::TransactionIds, the same for either payee.
class AccountStatements {
  public:
    // id_hash keeps the IDs given (books::TransactionIds); any will do.
    explicit AccountStatements(
        bool utf8_export,
        books::TransactionIds::IdHash id_hash = books::TransactionIds::QuickIdHash,
        Payee payee = Payee::kDescription)
        : payee_(payee),
          reader_(utf8_export),
          descriptions_(reader_),
          major_categories_(reader_),
          minor_categories_(reader_),
          memos_(reader_),
          ids_(id_hash) {}

    // Takes the next transaction; its account is the next new one or one already taken. Its text
    // reaches its account's spool once the next transaction is taken, or Settled is asked: so the
    // look-up of its FITID among the IDs given, which misses the cache in a large export, has
    // had the time of a whole transaction to arrive. Throws Failure where the system has no CP932
    // conversion.
    void Add(const TransactionFields& transaction);
    // The accounts, every transaction taken in their spools.
    const std::vector<std::unique_ptr<AccountStatement>>& Settled();

  private:
    // A transaction made but for its FITID. Its text holds the export's ID as FITID, or none when
    // that cannot serve.
    struct MadeTransaction {
        std::size_t account = 0;
        books::TransactionKey key;
        // The key's 内容, kept while the transaction waits.
        std::string description;
        // Its export ID as looked up, viewing the text.
        books::TransactionIds::IdLookUp look_up;
        // Only ever lengthens; the text is its first text_size bytes, the FITID's from id_at to
        // id_end.
        std::string text;
        std::size_t text_size = 0;
        std::size_t id_at = 0;
        std::size_t id_end = 0;
        // Made, and not yet in its account's spool.
        bool waiting = false;
    };
    // The IDs given as FITIDs, read back from the accounts' spools.
    class SpooledIds final : public books::GivenIdText {
      public:
        explicit SpooledIds(const std::vector<std::unique_ptr<AccountStatement>>& accounts)
            : accounts_(accounts) {}
        bool MayHold(std::size_t account, std::uint64_t where, std::string_view id) override;

      private:
        const std::vector<std::unique_ptr<AccountStatement>>& accounts_;
        std::string read_;
    };

    void AddAccount(const books::ExportInstitution& institution);
    // The NAME's whole text before it is cut: 内容, or 大項目/中項目 (into category_).
    books::ElementText PayeeText(const TransactionFields& transaction,
                                 const books::ElementText& description);
    // Gathers the MEMO's pieces in memo_, the whole NAME first when it was cut.
    void GatherMemo(const TransactionFields& transaction, const books::ElementText& description,
                    const books::ElementText& payee, bool name_cut);
    // Makes the transaction's STMTTRN text with export_id, where it may serve, as FITID.
    void MakeText(MadeTransaction& made, const books::ElementText& name,
                  std::string_view export_id);
    // Gives a transaction made its FITID and writes it to its account's spool.
    void Settle(MadeTransaction& made);

    Payee payee_;
    books::CellReader reader_;
    books::ColumnTexts descriptions_;
    books::ColumnTexts major_categories_;
    books::ColumnTexts minor_categories_;
    books::ColumnTexts memos_;
    std::vector<std::unique_ptr<AccountStatement>> accounts_;
    books::TransactionIds ids_;

    // Reused for every transaction, so that one costs no allocation.
    // The MEMO's pieces, joined by spaces: none when it is empty.
    std::vector<books::ElementText> memo_;
    std::string cut_memo_;
    std::string category_;
    std::string id_;
    // The transaction under way and the one before it, which waits to be settled.
    MadeTransaction made_[2];
    std::size_t next_made_ = 0;
    SpooledIds spooled_ids_{accounts_};
};

// Appends an amount (a balance) in decimal, led by a minus sign below zero.
void AppendAmount(AmountSum amount, std::string& out);

// Appends a day at noon GMT, which Money shows on the same day for a user in any zone from UTC-11
// to UTC+11, and libofx reads as that day's noon.
void AppendDateTime(std::uint32_t date, std::string& out);

}  // namespace tallyport::ofx
