// An export saved as one QIF file (qif_file.h), from the export's file in one streaming pass or
// from the lines the window has converted, with the same bytes either way, and the record of the
// transactions saved before kept beside it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "conversion/books/account_table.h"
#include "conversion/compose/file_conversion.h"
#include "conversion/qif/qif_file.h"
#include "conversion/roads/export_conversion.h"

namespace tallyport {

// The record of saved transactions a QIF save keeps.
struct SavedRecord {
    // Created when missing. Read before anything is converted: a file that is no such record
    // fails with Failure(kNotARecordMessage), and nothing is written.
    std::filesystem::path path;
    // Write every transaction, and let the record hold this save's alone: for a new book.
    bool start_again = false;
};

struct QifSave {
    FileConversion outcome = FileConversion::kConverted;
    // The transactions written, and those left out as the record holds them.
    std::uint64_t new_transactions = 0;
    std::uint64_t saved_before = 0;
};

// Converts the export at input and saves its QIF file at output (which may be input itself)
// under SaveText's contract, with the failures and precedence of ConvertExportFileToOfx. With a
// record, only the transactions it does not hold are written (kNothingNew, and nothing saved,
// when there is none), and the record then holds them too: the file and the record are saved as
// one set, the file renamed first, so that a failure leaves both as they were, and a power cut
// between the two renames leaves the record behind the file (the next save repeats its
// transactions rather than losing any). parents, when named, are what the categories are put
// under (qif::CategoryParents).
QifSave ConvertExportFileToQif(const ExportSource& input, const std::filesystem::path& output,
                               const books::AccountTable& accounts = {},
                               const std::optional<SavedRecord>& record = std::nullopt,
                               ExportVerdict* verdict = nullptr,
                               const qif::CategoryParents& parents = {});

// The same, sent to an open stream (SendText) once the whole file has converted; the record is
// saved after the stream has taken the whole text.
QifSave ConvertExportFileToQifStream(const ExportSource& input, std::FILE* stream,
                                     const books::AccountTable& accounts = {},
                                     const std::optional<SavedRecord>& record = std::nullopt,
                                     ExportVerdict* verdict = nullptr,
                                     const qif::CategoryParents& parents = {});

// The same from an export the window has converted line by line, saved at output.
QifSave SaveQif(const ConversionResult& converted, const std::filesystem::path& output,
                const books::AccountTable& accounts = {},
                const std::optional<SavedRecord>& record = std::nullopt,
                const qif::CategoryParents& parents = {});

}  // namespace tallyport
