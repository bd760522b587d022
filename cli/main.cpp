// tallyport-convert: converts one Money Forward export for FeliCa2Money from a script.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/platform.h"
#include "conversion/base/errors.h"
#include "conversion/base/path_text.h"
#include "conversion/compose/failure_advice.h"
#include "conversion/compose/file_conversion.h"
#include "conversion/compose/ofx_files.h"
#include "conversion/compose/user_texts.h"
#include "conversion/files/file_io.h"

namespace {

enum ExitStatus : int {
    kSuccess = 0,
    kRefused = 1,
    kFailed = 2,
    kUsageError = 64,
};

constexpr std::string_view kByInstitution = "--by-institution";
constexpr std::string_view kOfx = "--ofx";
constexpr std::string_view kEndOfOptions = "--";
// INPUT or OUTPUT: standard input or standard output.
constexpr std::string_view kStandardStream = "-";

constexpr std::string_view kUsage =
    "Usage: tallyport-convert [--by-institution | --ofx] [--] INPUT OUTPUT\n"
    "Converts a Money Forward CSV export (INPUT) into a CSV file for FeliCa2Money (OUTPUT).\n"
    "Every line keeps its bytes and gains an income and an outgo cell. OUTPUT may be INPUT\n"
    "itself; '-' as INPUT reads the export from standard input, as OUTPUT writes the result\n"
    "to standard output.\n"
    "\n"
    "  --by-institution  save one file per institution (保有金融機関) instead, named\n"
    "                    OUTPUT-STEM_INSTITUTION.EXT beside OUTPUT, all or none, and print\n"
    "                    the path of each, one a line\n"
    "  --ofx             write one OFX file of bank statements instead, one account per\n"
    "                    institution, for Microsoft Money, GnuCash, KMyMoney and others;\n"
    "                    '-' writes it to standard output\n"
    "  --                end the options: what follows is INPUT and OUTPUT, even if it\n"
    "                    starts with '-'\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 converted, 1 no such file or not an export, 2 a failure, 64 wrong usage.\n";

bool Print(std::FILE* stream, std::string_view text) {
    return tallyport::cli::WriteText(stream, text);
}

int Report(std::string_view message, int status) {
    std::string line = "tallyport-convert: ";
    line.append(message).append("\n");
    Print(stderr, line);
    return status;
}

// The line of advice below a message, when there is one.
int Advise(const std::string& advice, int status) {
    return advice.empty() ? status : Report(advice, status);
}

// What --help and --version print goes nowhere when standard output is closed: that is a failure.
int Show(std::string_view text) {
    if (!Print(stdout, text)) {
        return Report(tallyport::kStreamWriteMessage, kFailed);
    }
    return kSuccess;
}

// The message alone does not say where in a large file it comes from: the line follows it, then
// what to do about it.
int ReportConversionFailure(const tallyport::ConversionError& failure, std::string_view input) {
    Report(failure.message(), kFailed);
    if (failure.line_number() != 0) {
        std::string where = "line " + std::to_string(failure.line_number()) + " of ";
        Report(where.append(input == kStandardStream ? "standard input" : input), kFailed);
    }
    return Advise(tallyport::FailureAdvice(failure), kFailed);
}

int ReportNotAnExport(const tallyport::ExportVerdict& verdict) {
    Report(tallyport::kNotConvertibleText, kRefused);
    return Advise(tallyport::NotExportAdvice(verdict), kRefused);
}

// Standard input, or the file named, which must be there.
std::optional<tallyport::ExportSource> Source(std::string_view input) {
    if (input == kStandardStream) {
        return tallyport::ExportSource::Stream(stdin);
    }
    std::filesystem::path path = tallyport::PathFromUtf8(input);
    if (!tallyport::IsRegularFile(path)) {
        Report(tallyport::kFileNotFoundText, kRefused);
        Advise(tallyport::MissingFileAdvice(path), kRefused);
        return std::nullopt;
    }
    return tallyport::ExportSource(std::move(path));
}

// What a conversion that wrote nothing says, by its outcome; an export that converted says
// nothing here.
int ReportUnsaved(tallyport::FileConversion outcome, const tallyport::ExportVerdict& verdict,
                  bool statements) {
    switch (outcome) {
        case tallyport::FileConversion::kNotAnExport:
            return ReportNotAnExport(verdict);
        case tallyport::FileConversion::kTooManyInstitutions:
            return Report(statements ? tallyport::TooManyInstitutionsForOfxText()
                                     : tallyport::TooManyInstitutionsText(),
                          kRefused);
        case tallyport::FileConversion::kNoTransactions:
            return Report(
                statements ? tallyport::kNoTransactionsForOfxText : tallyport::kNoTransactionsText,
                kSuccess);
        case tallyport::FileConversion::kConverted:
            break;
    }
    return kSuccess;
}

int Convert(const tallyport::ExportSource& source, std::string_view output) {
    tallyport::ExportVerdict verdict;
    const tallyport::FileConversion outcome =
        output == kStandardStream
            ? tallyport::ConvertExportFileToStream(source, stdout, &verdict)
            : tallyport::ConvertExportFile(source, tallyport::PathFromUtf8(output), &verdict);
    return ReportUnsaved(outcome, verdict, false);
}

int ConvertByInstitution(const tallyport::ExportSource& source, std::string_view output) {
    tallyport::ExportVerdict verdict;
    const tallyport::InstitutionConversion converted = tallyport::ConvertExportFileByInstitution(
        source, tallyport::PathFromUtf8(output), &verdict);
    if (converted.outcome != tallyport::FileConversion::kConverted) {
        return ReportUnsaved(converted.outcome, verdict, false);
    }
    std::string listing;
    for (const std::filesystem::path& piece : converted.pieces) {
        listing.append(tallyport::PathText(piece)).push_back('\n');
    }
    return Show(listing);
}

int ConvertToOfx(const tallyport::ExportSource& source, std::string_view output) {
    tallyport::ExportVerdict verdict;
    const tallyport::FileConversion outcome =
        output == kStandardStream
            ? tallyport::ConvertExportFileToOfxStream(source, stdout, &verdict)
            : tallyport::ConvertExportFileToOfx(source, tallyport::PathFromUtf8(output), &verdict);
    return ReportUnsaved(outcome, verdict, true);
}

int Run(std::vector<std::string> arguments) {
    const bool by_institution = !arguments.empty() && arguments[0] == kByInstitution;
    const bool ofx = !arguments.empty() && arguments[0] == kOfx;
    if (by_institution || ofx) {
        arguments.erase(arguments.begin());
    }
    const bool options_ended = !arguments.empty() && arguments[0] == kEndOfOptions;
    if (options_ended) {
        arguments.erase(arguments.begin());
    }
    if (arguments.size() == 1 && arguments[0] == "--help" && !by_institution && !ofx &&
        !options_ended) {
        return Show(kUsage);
    }
    if (arguments.size() == 1 && arguments[0] == "--version" && !options_ended) {
        return Show(std::string(tallyport::kVersionText) + "\n");
    }
    // The pieces are files beside OUTPUT: standard output cannot hold them.
    if (arguments.size() != 2 || arguments[0].empty() || arguments[1].empty() ||
        (by_institution && arguments[1] == "-")) {
        Print(stderr, kUsage);
        return kUsageError;
    }
    try {
        const std::optional<tallyport::ExportSource> source = Source(arguments[0]);
        if (!source) {
            return kRefused;
        }
        if (by_institution) {
            return ConvertByInstitution(*source, arguments[1]);
        }
        return ofx ? ConvertToOfx(*source, arguments[1]) : Convert(*source, arguments[1]);
    } catch (const tallyport::ConversionError& failure) {
        return ReportConversionFailure(failure, arguments[0]);
    } catch (const tallyport::Failure& failure) {
        Report(failure.message(), kFailed);
        return Advise(tallyport::FailureAdvice(failure), kFailed);
    } catch (const std::exception& failure) {
        Report(failure.what(), kFailed);
        return Advise(tallyport::FailureAdvice(failure), kFailed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    tallyport::cli::KeepClosedStandardStreamsClosed();
    tallyport::cli::UseBinaryStandardStreams();
    return Run(tallyport::cli::ProgramArguments(argc, argv));
}
