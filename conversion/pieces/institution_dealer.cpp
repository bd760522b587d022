/*
 * Creates the piece names from the header line; Deal dereferences them for every transaction line
 * after it.
 */
#include "conversion/pieces/institution_dealer.h"

#include "conversion/rules/export_rules.h"

namespace tallyport {

void InstitutionDealer::TakeHeader(const ConvertedLine& header) {
    // With an empty head the line's first bytes, and so any mark, are in tail.
    const bool marked = header.head.empty() ? header.tail.starts_with(kUtf8ByteOrderMark)
                                            : header.head.starts_with(kUtf8ByteOrderMark);
    names_.emplace(marked, name_room_);
}

}  // namespace tallyport
