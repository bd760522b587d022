#include "conversion/compose/ofx_files.h"

#include <functional>
#include <string>
#include <string_view>

#include "conversion/base/errors.h"
#include "conversion/files/file_io.h"
#include "conversion/ofx/statement_file.h"
#include "conversion/roads/export_stream.h"
#include "conversion/rules/export_rules.h"

namespace tallyport {
namespace {

// Hands every converted line of an export to statements; returns whether the file is an export.
using LineFeed = std::function<bool(ofx::StatementFile&)>;
// Saves or sends what a producer makes.
using TextSave = std::function<void(const TextProducer&)>;

FileConversion SaveStatements(const LineFeed& feed, const TextSave& save) {
    FileConversion outcome = FileConversion::kConverted;
    save([&](const ChunkWrite& write) {
        ofx::StatementFile statements;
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

LineFeed StreamedFile(const ExportSource& input, ExportVerdict* verdict) {
    return [&input, verdict](ofx::StatementFile& statements) {
        ExportStream stream([&statements](const ConvertedLine& line) { statements.AddLine(line); });
        input.Read([&stream](std::string_view block) { stream.Convert(block); });
        stream.Finish();
        if (verdict != nullptr) {
            *verdict = stream.verdict();
        }
        return stream.verdict().IsExport();
    };
}

}  // namespace

FileConversion ConvertExportFileToOfx(const ExportSource& input,
                                      const std::filesystem::path& output, ExportVerdict* verdict) {
    return SaveStatements(StreamedFile(input, verdict),
                          [&output](const TextProducer& produce) { SaveText(output, produce); });
}

FileConversion ConvertExportFileToOfxStream(const ExportSource& input, std::FILE* stream,
                                            ExportVerdict* verdict) {
    return SaveStatements(StreamedFile(input, verdict),
                          [stream](const TextProducer& produce) { SendText(stream, produce); });
}

FileConversion SaveOfx(const ConversionResult& converted, const std::filesystem::path& output) {
    const LineFeed lines = [&converted](ofx::StatementFile& statements) {
        HandOnLines(converted,
                    [&statements](const ConvertedLine& line) { statements.AddLine(line); });
        return IsConvertibleExport(converted);
    };
    return SaveStatements(lines,
                          [&output](const TextProducer& produce) { SaveText(output, produce); });
}

}  // namespace tallyport
