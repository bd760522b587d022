/*
 * Runs an export, read from a path or an open stream, through the stream converter and delivers
 * the result to one file, to a stream or to an InstitutionDealer. Whether the input is an export
 * is asked after its last block, so output is produced first and then kept or dropped. A caller
 * that passes a verdict pointer gets the verdict in both cases, but not when an exception leaves
 * the function.
 */
#include "conversion/file_conversion.h"

#include "conversion/files/file_io.h"
#include "conversion/roads/export_stream.h"

namespace tallyport {

void ExportSource::Read(const std::function<void(std::string_view)>& take) const {
    if (stream_ != nullptr) {
        ReadStreamInBlocks(stream_, take);
    } else {
        ReadInBlocks(path_, take);
    }
}

ExportVerdict ConvertExportBlocks(const ExportSource& input, const ChunkWrite& write) {
    ExportStream stream(write);
    input.Read([&stream](std::string_view block) { stream.Convert(block); });
    // Finish must come before the verdict is read, as it converts a last line that has no line
    // break.
    stream.Finish();
    return stream.verdict();
}

FileConversion ConvertExportFile(const ExportSource& input, const std::filesystem::path& output,
                                 ExportVerdict* verdict) {
    ExportVerdict seen;
    // Returning false makes SaveText leave the target as it was, so an input that is no export
    // replaces nothing.
    SaveText(output, [&](const ChunkWrite& write) {
        seen = ConvertExportBlocks(input, write);
        return seen.IsExport();
    });
    if (verdict != nullptr) {
        *verdict = seen;
    }
    return seen.IsExport() ? FileConversion::kConverted : FileConversion::kNotAnExport;
}

FileConversion ConvertExportFileToStream(const ExportSource& input, std::FILE* stream,
                                         ExportVerdict* verdict) {
    ExportVerdict seen;
    SendText(stream, [&](const ChunkWrite& write) {
        seen = ConvertExportBlocks(input, write);
        return seen.IsExport();
    });
    if (verdict != nullptr) {
        *verdict = seen;
    }
    return seen.IsExport() ? FileConversion::kConverted : FileConversion::kNotAnExport;
}

namespace {

// What dealing came to, once every line has converted.
FileConversion DealtOutcome(bool is_export, const InstitutionDealer& dealer) {
    // This test comes first, so an input that is no export is reported as such even if the dealer
    // also has too many.
    if (!is_export) {
        return FileConversion::kNotAnExport;
    }
    return dealer.too_many() ? FileConversion::kTooManyInstitutions : FileConversion::kConverted;
}

}  // namespace

void DealConvertedExport(const ConversionResult& converted, InstitutionDealer& dealer) {
    HandOnLines(converted, [&dealer](const ConvertedLine& line) { dealer.Take(line); });
}

InstitutionConversion ConvertExportFileByInstitution(const ExportSource& input,
                                                     const std::filesystem::path& chosen,
                                                     ExportVerdict* verdict) {
    InstitutionDealer dealer(chosen);
    ExportStream stream([&dealer](const ConvertedLine& line) { dealer.Take(line); });
    input.Read([&stream](std::string_view block) { stream.Convert(block); });
    stream.Finish();
    if (verdict != nullptr) {
        *verdict = stream.verdict();
    }
    const FileConversion outcome = DealtOutcome(stream.verdict().IsExport(), dealer);
    // Commit is reached only once the whole input has converted; an exception from reading or
    // converting leaves before it too.
    if (outcome != FileConversion::kConverted) {
        return {outcome, {}};
    }
    dealer.Commit();
    return {outcome, dealer.paths()};
}

}  // namespace tallyport
