#include "conversion/pieces/institution_dealer.h"

#include <utility>

#include "conversion/rules/export_rules.h"

namespace tallyport {

InstitutionDealer::InstitutionDealer(std::filesystem::path chosen) : chosen_(std::move(chosen)) {}

void InstitutionDealer::Take(const ConvertedLine& line) {
    if (line.line_number == 1) {
        header_.assign(line.head).append(line.tail);
        // A UTF-8 export's converted header starts with the byte-order mark the rules give it.
        names_.emplace(header_.starts_with(kUtf8ByteOrderMark), PieceNameRoom(chosen_));
        return;
    }
    RequireInstitutionField(line.field_count, line.line_number);
    if (too_many_) {
        return;
    }
    const std::optional<std::size_t> piece = PieceFor(line.institution_field);
    if (!piece) {
        // Nothing more is written, but the file converts to its end for its own outcome.
        too_many_ = true;
        return;
    }
    pieces_.Write(*piece, line.head);
    pieces_.Write(*piece, line.tail);
}

std::optional<std::size_t> InstitutionDealer::PieceFor(std::string_view institution_field) {
    const std::size_t piece = names_->PieceFor(institution_field);
    if (piece >= kMostInstitutions) {
        return std::nullopt;
    }
    return piece == paths_.size() ? OpenPiece(piece) : piece;
}

std::size_t InstitutionDealer::OpenPiece(std::size_t piece) {
    paths_.push_back(PiecePath(chosen_, names_->names()[piece]));
    pieces_.Add(paths_.back());
    pieces_.Write(piece, header_);
    return piece;
}

void InstitutionDealer::Commit() { pieces_.Commit(); }

}  // namespace tallyport
