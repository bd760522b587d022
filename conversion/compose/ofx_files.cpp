#include "conversion/compose/ofx_files.h"

#include <functional>
#include <string>
#include <string_view>

#include "conversion/base/errors.h"
#include "conversion/books/institution_list.h"
#include "conversion/files/file_io.h"
#include "conversion/ofx/statement_file.h"
#include "conversion/roads/export_stream.h"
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
        if (!feed(statements)) {
            outcome = FileConversion::kNotAnExport;
        } else if (statements.TooManyInstitutions()) {
            outcome = FileConversion::kTooManyInstitutions;
        } else if (!statements.HasTransactions()) {
            outcome = FileConversion::kNoTransactions;
        }
        if (outcome != FileConversion::kConverted) {
            return false;
        }
        if (!statements.Write(write)) {
            throw FileError(std::string(kStreamWriteMessage));
        }
        return true;
    });
    return outcome;
}

// Hands every converted line of the export at input to take; returns whether it is an export.
template <typename Take>
bool StreamLines(const ExportSource& input, ExportVerdict* verdict, Take& take) {
    ExportStream stream([&take](const ConvertedLine& line) { take.AddLine(line); });
    input.Read([&stream](std::string_view block) { stream.Convert(block); });
    stream.Finish();
    if (verdict != nullptr) {
        *verdict = stream.verdict();
    }
    return stream.verdict().IsExport();
}

template <typename Take>
bool HandOnConverted(const ConversionResult& converted, Take& take) {
    HandOnLines(converted, [&take](const ConvertedLine& line) { take.AddLine(line); });
    return converted.IsExport();
}

LineFeed StreamedFile(const ExportSource& input, ExportVerdict* verdict) {
    return [&input, verdict](ofx::StatementFile& statements) {
        return StreamLines(input, verdict, statements);
    };
}

AccountListing Listing(bool export_file, const books::InstitutionList& institutions,
                       const books::AccountTable& accounts) {
    if (!export_file) {
        return {FileConversion::kNotAnExport, {}, {}};
    }
    if (institutions.TooManyInstitutions()) {
        return {FileConversion::kTooManyInstitutions, {}, {}};
    }
    if (institutions.institutions().empty()) {
        return {FileConversion::kNoTransactions, {}, {}};
    }
    return {FileConversion::kConverted, institutions.institutions(),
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
