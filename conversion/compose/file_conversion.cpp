#include "conversion/compose/file_conversion.h"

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

namespace {

// Converts the export at input, handing the converted text to write in chunks as it goes.
// Returns what the file showed of itself; only for an export is the text to be kept.
ExportVerdict ConvertExportBlocks(const ExportSource& input, const ChunkWrite& write) {
    ExportStream stream(write);
    input.Read([&stream](std::string_view block) { stream.Convert(block); });
    stream.Finish();
    return stream.verdict();
}

// Converts the export at input into destination, which keeps the text only for an export.
FileConversion ConvertExportTo(const ExportSource& input, const TextDestination& destination,
                               ExportVerdict* verdict) {
    ExportVerdict seen;
    destination.Deliver([&](const ChunkWrite& write) {
        seen = ConvertExportBlocks(input, write);
        return seen.IsExport();
    });
    if (verdict != nullptr) {
        *verdict = seen;
    }
    return seen.IsExport() ? FileConversion::kConverted : FileConversion::kNotAnExport;
}

}  // namespace

FileConversion ConvertExportFile(const ExportSource& input, const std::filesystem::path& output,
                                 ExportVerdict* verdict) {
    return ConvertExportTo(input, TextDestination(output), verdict);
}

FileConversion ConvertExportFileToStream(const ExportSource& input, std::FILE* stream,
                                         ExportVerdict* verdict) {
    return ConvertExportTo(input, TextDestination(stream), verdict);
}

namespace {

// What dealing came to, once every line has converted.
FileConversion DealtOutcome(bool is_export, const PieceFiles& pieces) {
    if (!is_export) {
        return FileConversion::kNotAnExport;
    }
    if (pieces.too_many()) {
        return FileConversion::kTooManyInstitutions;
    }
    return pieces.paths().empty() ? FileConversion::kNoTransactions : FileConversion::kConverted;
}

}  // namespace

void DealConvertedExport(const ConversionResult& converted, PieceFiles& pieces) {
    HandOnLines(converted, [&pieces](const ConvertedLine& line) { pieces.Take(line); });
}

InstitutionConversion ConvertExportFileByInstitution(const ExportSource& input,
                                                     const std::filesystem::path& chosen,
                                                     ExportVerdict* verdict) {
    PieceFiles pieces(chosen);
    ExportStream stream([&pieces](const ConvertedLine& line) { pieces.Take(line); });
    input.Read([&stream](std::string_view block) { stream.Convert(block); });
    stream.Finish();
    if (verdict != nullptr) {
        *verdict = stream.verdict();
    }
    const FileConversion outcome = DealtOutcome(stream.verdict().IsExport(), pieces);
    if (outcome != FileConversion::kConverted) {
        return {outcome, {}};
    }
    pieces.Commit();
    return {outcome, pieces.paths()};
}

}  // namespace tallyport
