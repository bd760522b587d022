#include "conversion/file_conversion.h"

#include "conversion/files/file_io.h"
#include "conversion/pieces/institution_names.h"
#include "conversion/pieces/institution_split.h"
#include "conversion/roads/export_conversion.h"
#include "conversion/roads/export_stream.h"

#include <optional>
#include <string>

namespace tallyport {

bool ConvertExportBlocks(const std::filesystem::path& input, const ChunkWrite& write) {
    ExportStream stream(write);
    ReadInBlocks(input, [&stream](std::string_view block) { stream.Convert(block); });
    return IsExportFieldCount(stream.Finish());
}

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

InstitutionConversion ConvertExportFileByInstitution(const std::filesystem::path& input,
                                                     const std::filesystem::path& chosen) {
    SaveSet pieces;
    std::vector<std::filesystem::path> paths;
    std::string header;
    std::optional<PieceNames> names;
    bool too_many = false;
    ExportStream stream([&](std::uint64_t line_index, std::string_view institution_field,
                            std::string_view text) {
        if (line_index == 0) {
            header.assign(text);
            names.emplace(IsUtf8Header(header));
            return;
        }
        const std::size_t piece = too_many ? kMostInstitutions : names->PieceFor(institution_field);
        if (piece == kMostInstitutions) {
            // Nothing more is written, but the file converts to its end for its own outcome.
            too_many = true;
            return;
        }
        if (piece == paths.size()) {
            paths.push_back(PiecePath(chosen, names->names()[piece]));
            pieces.Add(paths.back());
            pieces.Write(piece, header);
        }
        pieces.Write(piece, text);
    });
    ReadInBlocks(input, [&stream](std::string_view block) { stream.Convert(block); });
    if (!IsExportFieldCount(stream.Finish())) {
        return {FileConversion::kNotAnExport, {}};
    }
    if (too_many) {
        return {FileConversion::kTooManyInstitutions, {}};
    }
    pieces.Commit();
    return {FileConversion::kConverted, std::move(paths)};
}

}  // namespace tallyport
