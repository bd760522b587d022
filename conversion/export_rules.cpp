/*
 * Strips the quotes from an amount field, and settles from the header's first bytes whether the
 * output must begin with a UTF-8 mark: Take gathers the evidence piece by piece, Needed reads the
 * answer.
 */
#include "conversion/export_rules.h"

#include <algorithm>

namespace tallyport {

std::string_view AmountText(std::string_view amount_field) {
    // The size test keeps a lone quote, which is both front and back, from giving a length of 1 -
    // 2.
    const bool quoted =
        amount_field.size() >= 2 && amount_field.front() == '"' && amount_field.back() == '"';
    return quoted ? amount_field.substr(1, amount_field.size() - 2) : amount_field;
}

bool HeaderByteOrderMark::NeededFor(std::string_view header) {
    HeaderByteOrderMark mark;
    mark.Take(header);
    return mark.Needed();
}

bool HeaderByteOrderMark::Take(std::string_view bytes) {
    const std::string_view looked = bytes.substr(0, kLookLimit - looked_at_);
    // The first three bytes are kept across calls, so a mark split between two blocks is still
    // recognised.
    for (std::size_t index = 0; index < looked.size() && looked_at_ + index < start_.size();
         ++index) {
        start_[looked_at_ + index] = looked[index];
    }
    looked_at_ += looked.size();
    saw_high_byte_ = saw_high_byte_ || std::any_of(looked.begin(), looked.end(), [](char byte) {
                         return static_cast<unsigned char>(byte) >= 0x80;
                     });
    utf8_.Take(looked);
    return !utf8_.WellFormedSoFar() || StartsWithOwnMark() || looked_at_ == kLookLimit;
}

bool HeaderByteOrderMark::Needed() const {
    // A header that ends inside a character does not count as UTF-8, unless the look limit made
    // the cut.
    const bool whole_characters = utf8_.AtCharacterEnd() || looked_at_ == kLookLimit;
    return saw_high_byte_ && utf8_.WellFormedSoFar() && whole_characters && !StartsWithOwnMark();
}

bool HeaderByteOrderMark::StartsWithOwnMark() const {
    return looked_at_ >= start_.size() &&
           std::string_view(start_.data(), start_.size()) == kUtf8ByteOrderMark;
}

}  // namespace tallyport
