#include "conversion/file_conversion.h"

#include "conversion/files/file_io.h"
#include "conversion/roads/export_stream.h"

namespace tallyport {
namespace {

// Converts the export at input, handing the converted text to write in chunks as it goes.
// Returns whether the file is an export; only then is the text to be kept.
bool ConvertExportBlocks(const std::filesystem::path& input, const ChunkWrite& write) {
    ExportStream stream(write);
    ReadInBlocks(input, [&stream](std::string_view block) { stream.Convert(block); });
    return IsExportFieldCount(stream.Finish());
}

}  // namespace

FileConversion ConvertExportFile(const std::filesystem::path& input,
                                 const std::filesystem::path& output) {
    bool is_export = false;
    SaveText(output, [&](const ChunkWrite& write) {
        is_export = ConvertExportBlocks(input, write);
        return is_export;
    });
    return is_export ? FileConversion::kConverted : FileConversion::kNotAnExport;
}

FileConversion ConvertExportFileToStream(const std::filesystem::path& input, std::FILE* stream) {
    bool is_export = false;
    SendText(stream, [&](const ChunkWrite& write) {
        is_export = ConvertExportBlocks(input, write);
        return is_export;
    });
    return is_export ? FileConversion::kConverted : FileConversion::kNotAnExport;
}

namespace {

// What dealing came to, once every line has converted.
FileConversion DealtOutcome(bool is_export, const PieceFiles& pieces) {
    if (!is_export) {
        return FileConversion::kNotAnExport;
    }
    return pieces.too_many() ? FileConversion::kTooManyInstitutions : FileConversion::kConverted;
}

}  // namespace

void DealConvertedExport(const ConversionResult& converted, PieceFiles& pieces) {
    HandOnLines(converted, [&pieces](const ConvertedLine& line) { pieces.Take(line); });
}

InstitutionConversion ConvertExportFileByInstitution(const std::filesystem::path& input,
                                                     const std::filesystem::path& chosen) {
    PieceFiles pieces(chosen);
    ExportStream stream([&pieces](const ConvertedLine& line) { pieces.Take(line); });
    ReadInBlocks(input, [&stream](std::string_view block) { stream.Convert(block); });
    const FileConversion outcome = DealtOutcome(IsExportFieldCount(stream.Finish()), pieces);
    if (outcome != FileConversion::kConverted) {
        return {outcome, {}};
    }
    pieces.Commit();
    return {outcome, pieces.paths()};
}

}  // namespace tallyport
