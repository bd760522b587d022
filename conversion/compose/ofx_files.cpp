/*
 * Turns an export's converted lines into one OFX text, or into a listing of the accounts they
 * would be filed under. SaveStatements does the saving for every entry point that writes: its feed
 * either streams the export's file or hands on lines already converted, and from there both take
 * the same path. The feed runs inside the destination's producer, and the outcome is settled
 * before the statements write any text. ListAccounts gathers institutions from the same two
 * sources and saves nothing.
 */
#include "conversion/compose/ofx_files.h"

#include <functional>
#include <string>
#include <string_view>

#include "conversion/base/errors.h"
#include "conversion/books/institution_list.h"
#include "conversion/compose/line_feed.h"
#include "conversion/files/file_io.h"
#include "conversion/ofx/statement_file.h"
#include "conversion/rules/export_rules.h"

namespace tallyport {
namespace {

// Hands every converted line of an export to statements; returns whether the file is an export.
using LineFeed = std::function<bool(ofx::StatementFile&)>;
FileConversion SaveStatements(const LineFeed& feed, const TextDestination& destination,
                              const books::AccountTable& accounts, ofx::Payee payee) {
    FileConversion outcome = FileConversion::kConverted;
    destination.Deliver([&](const ChunkWrite& write) {
        ofx::StatementFile statements(accounts, payee);
        const bool export_file = feed(statements);
        // Set by reference from inside the producer, whose own result can only say whether there
        // is text to save, not why there is none.
        outcome = OutcomeOf(export_file, statements);
        if (outcome != FileConversion::kConverted) {
            return false;
        }
        // A false result here would pass for a declined save while outcome still says kConverted,
        // so a failed write has to throw.
        if (!statements.Write(write)) {
            throw FileError(std::string(kStreamWriteMessage));
        }
        return true;
    });
    return outcome;
}

// The feed keeps input by reference, so the source must outlive it; the callers below use the feed
// up within the call that creates it.
LineFeed StreamedFile(const ExportSource& input, ExportVerdict* verdict) {
    return [&input, verdict](ofx::StatementFile& statements) {
        return StreamLines(input, verdict, statements);
    };
}

AccountListing Listing(bool export_file, const books::InstitutionList& institutions,
                       const books::AccountTable& accounts) {
    const FileConversion outcome = OutcomeOf(export_file, institutions);
    if (outcome != FileConversion::kConverted) {
        // Both lists stay empty, so a caller must look at the outcome before reading an empty
        // listing as an export without accounts.
        return {outcome, {}, {}};
    }
    return {outcome, institutions.institutions(),
            books::ArrangeAccounts(institutions.institutions(), accounts)};
}

}  // namespace

FileConversion ConvertExportFileToOfx(const ExportSource& input,
                                      const std::filesystem::path& output,
                                      const books::AccountTable& accounts, ExportVerdict* verdict,
                                      ofx::Payee payee) {
    return SaveStatements(StreamedFile(input, verdict), TextDestination(output), accounts, payee);
}

FileConversion ConvertExportFileToOfxStream(const ExportSource& input, std::FILE* stream,
                                            const books::AccountTable& accounts,
                                            ExportVerdict* verdict, ofx::Payee payee) {
    return SaveStatements(StreamedFile(input, verdict), TextDestination(stream), accounts, payee);
}

FileConversion SaveOfx(const ConversionResult& converted, const std::filesystem::path& output,
                       const books::AccountTable& accounts, ofx::Payee payee) {
    const LineFeed lines = [&converted](ofx::StatementFile& statements) {
        return HandOnConverted(converted, statements);
    };
    return SaveStatements(lines, TextDestination(output), accounts, payee);
}

AccountListing ListAccounts(const ExportSource& input, const books::AccountTable& accounts,
                            ExportVerdict* verdict) {
    books::InstitutionList institutions;
    const bool export_file = StreamLines(input, verdict, institutions);
    return Listing(export_file, institutions, accounts);
}

AccountListing ListAccounts(const ConversionResult& converted,
                            const books::AccountTable& accounts) {
    books::InstitutionList institutions;
    const bool export_file = HandOnConverted(converted, institutions);
    return Listing(export_file, institutions, accounts);
}

}  // namespace tallyport
