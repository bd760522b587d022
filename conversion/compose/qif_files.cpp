/*
 * Writes an export as one QIF text and keeps the optional record of transactions saved before.
 * SaveQifFile reads the record first, runs the feed into a QifFile that can leave out what the
 * record holds, and calls Deliver only for a converted export with something new in it. Deliver
 * then brings the record up to date and picks the way out: the text alone, a stream followed by
 * the record, or file and record committed as one set.
 */
#include "conversion/compose/qif_files.h"

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "conversion/base/errors.h"
#include "conversion/compose/line_feed.h"
#include "conversion/files/file_io.h"
#include "conversion/qif/qif_file.h"
#include "conversion/qif/saved_transactions.h"

namespace tallyport {
namespace {

// Hands every converted line of an export to the file; returns whether it is an export.
using LineFeed = std::function<bool(qif::QifFile&)>;
using QifTarget = std::variant<std::filesystem::path, std::FILE*>;

// A record not yet on disk counts as an empty one, so the first save with it leaves nothing out.
qif::SavedTransactions LoadRecord(const std::optional<SavedRecord>& record) {
    if (!record || !std::filesystem::exists(record->path)) {
        return {};
    }
    return qif::SavedTransactions::Read(LoadFile(record->path).bytes);
}

void WriteWhole(qif::QifFile& file, const ChunkWrite& write) {
    if (!file.Write(write)) {
        throw FileError(std::string(kStreamWriteMessage));
    }
}

// Saves the file, and the record with its new transactions, at target.
void Deliver(qif::QifFile& file, const QifTarget& target, const std::optional<SavedRecord>& record,
             qif::SavedTransactions& saved) {
    const TextProducer produce = [&file](const ChunkWrite& write) {
        WriteWhole(file, write);
        return true;
    };
    if (!record) {
        std::holds_alternative<std::FILE*>(target)
            ? SendText(std::get<std::FILE*>(target), produce)
            : SaveText(std::get<std::filesystem::path>(target), produce);
        return;
    }
    // The old record has been read by now, so a file that is no record fails even when starting
    // again; only its contents are dropped here.
    if (record->start_again) {
        saved = {};
    }
    saved.AddLines(file.new_identities());
    if (std::holds_alternative<std::FILE*>(target)) {
        // The stream goes first: if it throws, the record stays as it was and does not claim
        // transactions that never arrived, which the next save would leave out.
        SendText(std::get<std::FILE*>(target), produce);
        SaveText(record->path, [&saved](const ChunkWrite& write) { return saved.Write(write); });
        return;
    }
    SaveSet set;
    // The file is added ahead of the record, in keeping with the rename order promised in the
    // header.
    const std::size_t qif = set.Add(std::get<std::filesystem::path>(target));
    const std::size_t kept = set.Add(record->path);
    // An exception from here leaves before Commit, so neither target is replaced.
    WriteWhole(file, [&set, qif](std::string_view text) { return set.Write(qif, text); });
    saved.Write([&set, kept](std::string_view text) { return set.Write(kept, text); });
    set.Commit();
}

QifSave SaveQifFile(const LineFeed& feed, const QifTarget& target,
                    const books::AccountTable& accounts, const std::optional<SavedRecord>& record,
                    const qif::CategoryParents& parents) {
    qif::SavedTransactions saved = LoadRecord(record);
    // When starting again the file gets no record to compare with, so every transaction counts as
    // new, and Deliver can empty saved without changing what is written. Identities are still
    // collected, as the record needs them.
    const bool skip_saved = record && !record->start_again;
    qif::QifFile file(
        accounts, skip_saved ? &saved : nullptr,
        record ? qif::QifFile::Identities::kOfNewTransactions : qif::QifFile::Identities::kNone,
        parents);
    const bool export_file = feed(file);
    FileConversion outcome = OutcomeOf(export_file, file);
    // If an export has 5 transactions and the record holds all 5, new_transactions is 0 and
    // saved_before is 5: Deliver is skipped, and the record is left untouched too.
    if (outcome == FileConversion::kConverted && file.new_transactions() == 0) {
        outcome = FileConversion::kNothingNew;
    }
    const QifSave result{outcome, file.new_transactions(), file.saved_before()};
    if (result.outcome == FileConversion::kConverted) {
        Deliver(file, target, record, saved);
    }
    return result;
}

LineFeed StreamedFile(const ExportSource& input, ExportVerdict* verdict) {
    return [&input, verdict](qif::QifFile& file) { return StreamLines(input, verdict, file); };
}

}  // namespace

QifSave ConvertExportFileToQif(const ExportSource& input, const std::filesystem::path& output,
                               const books::AccountTable& accounts,
                               const std::optional<SavedRecord>& record, ExportVerdict* verdict,
                               const qif::CategoryParents& parents) {
    return SaveQifFile(StreamedFile(input, verdict), output, accounts, record, parents);
}

QifSave ConvertExportFileToQifStream(const ExportSource& input, std::FILE* stream,
                                     const books::AccountTable& accounts,
                                     const std::optional<SavedRecord>& record,
                                     ExportVerdict* verdict, const qif::CategoryParents& parents) {
    // The argument's type selects the QifTarget alternative, a stream here and a path in the other
    // two entry points, and Deliver branches on it.
    return SaveQifFile(StreamedFile(input, verdict), stream, accounts, record, parents);
}

QifSave SaveQif(const ConversionResult& converted, const std::filesystem::path& output,
                const books::AccountTable& accounts, const std::optional<SavedRecord>& record,
                const qif::CategoryParents& parents) {
    const LineFeed lines = [&converted](qif::QifFile& file) {
        return HandOnConverted(converted, file);
    };
    return SaveQifFile(lines, output, accounts, record, parents);
}

}  // namespace tallyport
