#include "conversion/compose/piece_files.h"

#include <optional>
#include <utility>

#include "conversion/pieces/institution_names.h"

namespace tallyport {

// chosen_ is declared before dealer_, so it is already set when PieceNameRoom reads it.
PieceFiles::PieceFiles(std::filesystem::path chosen)
    : chosen_(std::move(chosen)), dealer_(PieceNameRoom(chosen_)) {}

void PieceFiles::Take(const ConvertedLine& line) {
    const std::optional<std::size_t> piece = dealer_.Deal(line);
    if (line.line_number == 1) [[unlikely]] {
        header_.assign(line.head).append(line.tail);
        return;
    }
    if (!piece) {
        return;
    }
    // Piece numbers follow first appearance: with two files open, 2 means a new one.
    if (*piece == paths_.size()) [[unlikely]] {
        AddPiece(*piece);
    }
    pieces_.Write(*piece, line.head, line.tail);
}

void PieceFiles::AddPiece(std::size_t piece) {
    paths_.push_back(PiecePath(chosen_, dealer_.names()[piece]));
    pieces_.Add(paths_.back());
    pieces_.Write(piece, header_);
}

}  // namespace tallyport
