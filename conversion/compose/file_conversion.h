// Converts an export file straight into its output in one pass, block by block, in memory that
// does not grow with the file. Nothing is written for a file that is refused or fails.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "conversion/base/chunk_write.h"
#include "conversion/compose/piece_files.h"
#include "conversion/roads/export_conversion.h"
#include "conversion/rules/export_rules.h"

namespace tallyport {

// Where an export is read from: a file, or an open stream such as standard input.
class ExportSource {
  public:
    // The file at path.
    ExportSource(std::filesystem::path path) : path_(std::move(path)) {}  // NOLINT: a path is one
    static ExportSource Stream(std::FILE* stream) { return ExportSource(stream); }

    // Hands the export's bytes to take block by block. Throws as ReadInBlocks does.
    void Read(const std::function<void(std::string_view)>& take) const;

  private:
    explicit ExportSource(std::FILE* stream) : stream_(stream) {}

    std::filesystem::path path_;
    std::FILE* stream_ = nullptr;
};

enum class FileConversion {
    kConverted,
    // The file converted, but its last line does not make it an export: nothing was written.
    kNotAnExport,
    // The export names more institutions than it can be dealt into: nothing was written.
    kTooManyInstitutions,
    // The export has no transaction line, so names no institution to deal into and no account
    // to write a statement for: nothing was written.
    kNoTransactions,
    // Every transaction is one saved before (a QIF save's record holds it): nothing was written.
    kNothingNew,
};

struct InstitutionConversion {
    FileConversion outcome;
    // The pieces saved, in order of their institutions' first appearance.
    std::vector<std::filesystem::path> pieces;
};

// Converts the export at input and deals it into one file per institution beside chosen (see
// PiecePath), in one pass and memory that does not grow with the number of lines. The whole file
// converts and passes the export check before any piece is put in place, and either every piece
// replaces its target or none does. Precedence: the first line that fails (its amount, or too
// short to name its institution), then a file that is not an export, then more institutions
// than kMostInstitutions, then the pieces' own failures. verdict, when given, receives what the
// file showed of itself (why it is not an export).
InstitutionConversion ConvertExportFileByInstitution(const ExportSource& input,
                                                     const std::filesystem::path& chosen,
                                                     ExportVerdict* verdict = nullptr);

// The window's road to the same dealer: the lines of an export it has converted and checked.
// Throws for the first line too short to name its institution; nothing is saved until the
// dealer commits.
void DealConvertedExport(const ConversionResult& converted, PieceFiles& pieces);

// Converts the export at input and saves the result at output, which may be input itself. The
// output replaces any file there only once the whole file has converted and is on disk. Throws
// ConversionError or FileError with the same messages, in the same order of precedence, as
// LoadLines, ConvertExport and SaveLines one after the other.
FileConversion ConvertExportFile(const ExportSource& input, const std::filesystem::path& output,
                                 ExportVerdict* verdict = nullptr);

// The same, written to an open stream (standard output, say): the stream receives the text only
// once the whole file has converted, and nothing otherwise.
FileConversion ConvertExportFileToStream(const ExportSource& input, std::FILE* stream,
                                         ExportVerdict* verdict = nullptr);

}  // namespace tallyport
