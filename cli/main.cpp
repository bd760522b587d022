// tallyport-convert: converts one Money Forward export for FeliCa2Money from a script.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/platform.h"
#include "conversion/errors.h"
#include "conversion/file_conversion.h"
#include "conversion/file_io.h"
#include "conversion/user_texts.h"

namespace {

enum ExitStatus : int {
    kSuccess = 0,
    kRefused = 1,
    kFailed = 2,
    kUsageError = 64,
};

constexpr std::string_view kUsage =
    "Usage: tallyport-convert INPUT OUTPUT\n"
    "Converts a Money Forward CSV export (INPUT) into a CSV file for FeliCa2Money (OUTPUT).\n"
    "Every line keeps its bytes and gains an income and an outgo cell. OUTPUT may be INPUT\n"
    "itself; '-' writes the result to standard output.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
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

// What --help and --version print goes nowhere when standard output is closed: that is a failure.
int Show(std::string_view text) {
    if (!Print(stdout, text)) {
        return Report(tallyport::kStreamWriteMessage, kFailed);
    }
    return kSuccess;
}

// The message alone does not say where in a large file it comes from: the line follows it.
int ReportConversionFailure(const tallyport::ConversionError& failure, std::string_view input) {
    Report(failure.message(), kFailed);
    if (failure.line_number() == 0) {
        return kFailed;
    }
    std::string where = "line " + std::to_string(failure.line_number()) + " of ";
    return Report(where.append(input), kFailed);
}

int Convert(const std::filesystem::path& input, std::string_view output) {
    if (!tallyport::IsRegularFile(input)) {
        return Report(tallyport::kFileNotFoundText, kRefused);
    }
    const tallyport::FileConversion outcome =
        output == "-" ? tallyport::ConvertExportFileToStream(input, stdout)
                      : tallyport::ConvertExportFile(input, tallyport::PathFromUtf8(output));
    if (outcome == tallyport::FileConversion::kNotAnExport) {
        return Report(tallyport::kNotConvertibleText, kRefused);
    }
    return kSuccess;
}

int Run(const std::vector<std::string>& arguments) {
    if (arguments.size() == 1 && arguments[0] == "--help") {
        return Show(kUsage);
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        return Show(std::string(tallyport::kVersionText) + "\n");
    }
    if (arguments.size() != 2 || arguments[0].empty() || arguments[1].empty()) {
        Print(stderr, kUsage);
        return kUsageError;
    }
    try {
        return Convert(tallyport::PathFromUtf8(arguments[0]), arguments[1]);
    } catch (const tallyport::ConversionError& failure) {
        return ReportConversionFailure(failure, arguments[0]);
    } catch (const tallyport::Failure& failure) {
        return Report(failure.message(), kFailed);
    } catch (const std::exception& failure) {
        return Report(failure.what(), kFailed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    tallyport::cli::KeepClosedStandardStreamsClosed();
    tallyport::cli::UseBinaryStandardStreams();
    return Run(tallyport::cli::ProgramArguments(argc, argv));
}
