#include "conversion/file_conversion.h"

#include "conversion/files/file_io.h"
#include "conversion/pieces/institution_names.h"
#include "conversion/pieces/institution_split.h"
#include "conversion/roads/export_conversion.h"
#include "conversion/roads/export_stream.h"

#include <optional>
#include <string>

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
    stream.Finish();
    return stream.verdict();
}

FileConversion ConvertExportFile(const ExportSource& input, const std::filesystem::path& output,
                                 ExportVerdict* verdict) {
    ExportVerdict seen;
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

InstitutionConversion ConvertExportFileByInstitution(const ExportSource& input,
                                                     const std::filesystem::path& chosen,
                                                     ExportVerdict* verdict) {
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
    input.Read([&stream](std::string_view block) { stream.Convert(block); });
    stream.Finish();
    if (verdict != nullptr) {
        *verdict = stream.verdict();
    }
    if (!stream.verdict().IsExport()) {
        return {FileConversion::kNotAnExport, {}};
    }
    if (too_many) {
        return {FileConversion::kTooManyInstitutions, {}};
    }
    pieces.Commit();
    return {FileConversion::kConverted, std::move(paths)};
}

}  // namespace tallyport
