#include "conversion/ofx/statement_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "conversion/rules/export_rules.h"

namespace tallyport::ofx {
namespace {

// The header Microsoft Money's Japanese edition asks for: OFX 1.0.2 in UTF-8.
constexpr std::string_view kFileHeader =
    "OFXHEADER:100\r\n"
    "DATA:OFXSGML\r\n"
    "VERSION:102\r\n"
    "SECURITY:NONE\r\n"
    "ENCODING:UTF-8\r\n"
    "CHARSET:CSUNICODE\r\n"
    "COMPRESSION:NONE\r\n"
    "OLDFILEUID:NONE\r\n"
    "NEWFILEUID:NONE\r\n"
    "\r\n";

constexpr std::string_view kStatus = "<STATUS><CODE>0<SEVERITY>INFO</STATUS>\r\n";

}  // namespace

void StatementFile::AddLine(const ConvertedLine& line) {
    const std::optional<std::size_t> piece = dealer_.Deal(line);
    if (line.line_number == 1) {
        statements_.emplace(dealer_.utf8_export());
        return;
    }
    SplitFields(line.head, fields_);
    // Past the most institutions nothing more is written, but every date is still checked, as
    // every amount is.
    const std::uint32_t date = DayNumber(ReadDate(Field(kDateField), line.line_number));
    if (!piece) {
        accounts_ = 0;
        return;
    }
    std::int64_t amount = 0;
    ParseAmount(AmountText(Field(kAmountField)), amount);
    const bool new_account = *piece == accounts_;
    accounts_ += new_account ? 1 : 0;
    statements_->Add({*piece, date, amount,
                      new_account ? line.institution_field : std::string_view(),
                      Field(kDescriptionField), Field(kMajorCategoryField),
                      Field(kMinorCategoryField), Field(kMemoField), Field(kIdField)});
}

bool StatementFile::Write(const ChunkWrite& write) {
    statements_->Finish();
    const auto& accounts = statements_->accounts();
    std::uint32_t server_date = 0;
    for (const auto& account : accounts) {
        server_date = std::max(server_date, account->last_date);
    }
    std::string text(kFileHeader);
    text.append("<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n").append(kStatus);
    text.append("<DTSERVER>");
    AppendDateTime(server_date, text);
    text.append("\r\n<LANGUAGE>JPN\r\n<FI><ORG>").append(kOrganisation);
    text.append("</FI>\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1>\r\n");
    bool spooled = true;
    for (const auto& account : accounts) {
        text.append("<STMTTRNRS>\r\n<TRNUID>0\r\n").append(kStatus);
        text.append("<STMTRS>\r\n<CURDEF>JPY\r\n<BANKACCTFROM><BANKID>").append(kBankId);
        text.append("<ACCTID>").append(account->id).append("<ACCTTYPE>SAVINGS</BANKACCTFROM>\r\n");
        text.append("<BANKTRANLIST>\r\n<DTSTART>");
        AppendDateTime(account->first_date, text);
        text.append("\r\n<DTEND>");
        AppendDateTime(account->last_date, text);
        text.append("\r\n");
        write(text);
        spooled = account->transactions.HandOn(write) && spooled;
        text.assign("</BANKTRANLIST>\r\n<LEDGERBAL><BALAMT>0<DTASOF>");
        AppendDateTime(account->last_date, text);
        text.append("</LEDGERBAL>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n");
    }
    text.append("</BANKMSGSRSV1>\r\n</OFX>\r\n");
    write(text);
    return spooled;
}

}  // namespace tallyport::ofx
