#include "conversion/file_conversion.h"

#include "conversion/export_conversion.h"
#include "conversion/export_stream.h"
#include "conversion/file_io.h"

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

}  // namespace tallyport
