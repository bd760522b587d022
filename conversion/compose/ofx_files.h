// An export saved as one OFX file of bank statements (statement_file.h), from the export's file
// in one streaming pass or from the lines the window has converted, with the same bytes either
// way.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "conversion/books/account_table.h"
#include "conversion/compose/file_conversion.h"
#include "conversion/ofx/account_statements.h"
#include "conversion/roads/export_conversion.h"

namespace tallyport {

// Where the window remembers the user's table of accounts, under the user's configuration folder
// (~/.config on Linux, %LOCALAPPDATA% on Windows), '/' between the names; the command line files
// statements by the same table where --accounts names none.
inline constexpr std::string_view kRememberedAccountsFile = "tallyport/accounts.csv";

// Converts the export at input and saves its statements at output (which may be input itself)
// under SaveText's contract. Failures and their precedence are those of ConvertExportFile, a line
// too short to name its institution failing as one too short for an amount, and a date that is no
// calendar day as an amount that is no integer ("\"2024/13/45\" is not a valid date"). Nothing
// is written for a file that is not an export, names more than kMostInstitutions institutions or
// has no transaction. A spool that cannot be written fails with "Stream write error". Accounts
// are as accounts sets them (books::ResolveAccounts), whose AccountTableError also writes nothing.
FileConversion ConvertExportFileToOfx(const ExportSource& input,
                                      const std::filesystem::path& output,
                                      const books::AccountTable& accounts = {},
                                      ExportVerdict* verdict = nullptr,
                                      ofx::Payee payee = ofx::Payee::kDescription);

// verdict, when given, receives what the file showed of itself (why it is not an export); payee
// is what each transaction's NAME holds (ofx::Payee).

// The same, sent to an open stream (SendText): only once the whole file has converted.
FileConversion ConvertExportFileToOfxStream(const ExportSource& input, std::FILE* stream,
                                            const books::AccountTable& accounts = {},
                                            ExportVerdict* verdict = nullptr,
                                            ofx::Payee payee = ofx::Payee::kDescription);

// The same from an export the window has converted line by line, saved at output.
FileConversion SaveOfx(const ConversionResult& converted, const std::filesystem::path& output,
                       const books::AccountTable& accounts = {},
                       ofx::Payee payee = ofx::Payee::kDescription);

// The accounts an export's statements would be filed under, in their order, with the outcome
// of the conversion (nothing is listed but for kConverted). Fails as the conversion does. Two
// institutions the table files in one account are listed as they stand (books::ArrangeAccounts),
// for the caller to refuse or to have mended.
struct AccountListing {
    FileConversion outcome = FileConversion::kConverted;
    // The export's institutions, which a table may set otherwise (ResolveAccounts).
    std::vector<books::ExportInstitution> institutions;
    std::vector<books::StatementAccount> accounts;
};
AccountListing ListAccounts(const ExportSource& input, const books::AccountTable& accounts,
                            ExportVerdict* verdict = nullptr);
// The same for an export the window has converted.
AccountListing ListAccounts(const ConversionResult& converted, const books::AccountTable& accounts);

}  // namespace tallyport
