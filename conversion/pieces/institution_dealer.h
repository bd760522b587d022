// Deals the converted lines of an export out by institution (保有金融機関), so that each account
// imports into an account of its own: the one place that reads a line's institution, tells
// institutions apart, keeps to kMostInstitutions and refuses a line too short to name one. The
// files one per institution (PieceFiles) and the OFX statements both deal their lines here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "conversion/pieces/institution_names.h"
#include "conversion/roads/converted_line.h"
#include "conversion/rules/export_rules.h"

namespace tallyport {

class InstitutionDealer {
  public:
    // Names are cut to name_room units of the system's file names (PieceNameRoom).
    explicit InstitutionDealer(std::size_t name_room = PieceNames::kNoNameLimit)
        : name_room_(name_room) {}

    // Takes the lines in order, the header first, and returns the piece a transaction line goes
    // to, numbered from 0 in order of first appearance; nothing for the header, and nothing for
    // every line once the export has named more than kMostInstitutions institutions (lines are
    // still taken then, so that a later line's failure still shows). Throws ConversionError,
    // naming its line, for a transaction line too short to name its institution.
    std::optional<std::size_t> Deal(const ConvertedLine& line) {
        if (line.line_number == 1) [[unlikely]] {
            TakeHeader(line);
            return std::nullopt;
        }
        RequireInstitutionField(line.field_count, line.line_number);
        if (too_many_) {
            return std::nullopt;
        }
        const std::size_t piece = names_->PieceFor(line.institution_field);
        too_many_ = piece >= kMostInstitutions;
        return too_many_ ? std::nullopt : std::optional(piece);
    }

    // More institutions than kMostInstitutions: nothing is to be saved.
    bool too_many() const { return too_many_; }
    // Whether the export is UTF-8 (its converted header starts with the byte-order mark the rules
    // give it), so that institutions are read as UTF-8 rather than CP932.
    bool utf8_export() const { return names_ && names_->utf8_export(); }
    // The pieces' unique file names (UTF-8), by piece: as many as there are pieces so far.
    const std::vector<std::string>& names() const { return names_->names(); }

  private:
    // Kept out of Deal, which every line goes through and which is inlined where lines are dealt.
    void TakeHeader(const ConvertedLine& header);

    std::size_t name_room_;
    std::optional<PieceNames> names_;
    bool too_many_ = false;
};

}  // namespace tallyport
