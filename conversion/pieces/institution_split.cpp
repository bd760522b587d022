/*
 * Works in two passes: PlanInstitutionPieces reads the institution of each transaction line and
 * notes a piece number, and SaveInstitutionPieces copies whole lines out by those numbers without
 * splitting a field again. Piece numbers index both the plan's paths and the targets of the
 * SaveSet, so the paths are added to a fresh set in plan order. A plan is to be saved only with
 * the ConversionResult it was made from.
 */
#include "conversion/pieces/institution_split.h"

#include "conversion/errors.h"
#include "conversion/files/file_io.h"
#include "conversion/pieces/institution_names.h"
#include "conversion/rules/export_rules.h"

namespace tallyport {

bool IsUtf8Header(std::string_view converted_header) {
    return converted_header.starts_with(kUtf8ByteOrderMark);
}

InstitutionPlan PlanInstitutionPieces(const ConversionResult& converted,
                                      const std::filesystem::path& chosen) {
    InstitutionPlan plan;
    const LineList& lines = converted.lines.base();
    // Without this, lines[0] would not exist and lines.size() - 1 would wrap round.
    if (lines.empty()) {
        return plan;
    }
    PieceNames names(IsUtf8Header(converted.lines[0]));
    plan.piece_of_line.reserve(lines.size() - 1);
    FieldList fields;
    for (std::size_t index = 1; index < lines.size(); ++index) {
        SplitFields(lines[index], fields);
        try {
            RequireInstitutionField(fields.size(), index + 1);
        } catch (ConversionError& failure) {
            failure.NoteFollowsOpenQuote(EndsInsideQuotes(lines[index - 1]));
            throw;
        }
        const std::size_t piece = names.PieceFor(fields[kInstitutionField]);
        if (piece == kMostInstitutions) {
            return InstitutionPlan{{}, {}, true};
        }
        // A number equal to the count of paths is a first appearance: the third institution gets 2
        // while two paths exist.
        if (piece == plan.paths.size()) {
            plan.paths.push_back(PiecePath(chosen, names.names()[piece]));
        }
        plan.piece_of_line.push_back(static_cast<std::uint32_t>(piece));
    }
    return plan;
}

void SaveInstitutionPieces(const InstitutionPlan& plan, const ConversionResult& converted) {
    SaveSet pieces;
    const auto write_line = [&](std::size_t piece, std::size_t index) {
        const LinePieces line = converted.lines.pieces(index);
        pieces.Write(piece, line.head);
        pieces.Write(piece, line.tail);
        pieces.Write(piece, "\r\n");
    };
    for (std::size_t piece = 0; piece < plan.paths.size(); ++piece) {
        pieces.Add(plan.paths[piece]);
        write_line(piece, 0);
    }
    for (std::size_t index = 1; index < converted.lines.size(); ++index) {
        write_line(plan.piece_of_line[index - 1], index);
    }
    // The results of Write are not looked at above because Commit throws for a piece that could
    // not be created or written.
    pieces.Commit();
}

}  // namespace tallyport
