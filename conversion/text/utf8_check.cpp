/*
 * The continuation bytes still due and the range of the next one carry over between Take calls, so
 * a character may be split across pieces. Take alone accepts text cut inside a character; a full
 * verdict also needs AtCharacterEnd.
 */
#include "conversion/text/utf8_check.h"

#include "conversion/text/utf8_walk.h"

namespace tallyport {

bool Utf8Check::Take(std::string_view bytes) {
    for (const char character : bytes) {
        if (!well_formed_) {
            return false;
        }
        const auto byte = static_cast<std::uint8_t>(character);
        if (continuations_due_ > 0) {
            well_formed_ = byte >= lowest_next_ && byte <= highest_next_;
            --continuations_due_;
            // Only the first continuation is narrowed: after 0xE0 it starts at 0xA0, later ones at
            // 0x80.
            lowest_next_ = 0x80;
            highest_next_ = 0xBF;
            continue;
        }
        if (byte < 0x80) {
            continue;
        }
        Utf8Lead lead;
        well_formed_ = ReadUtf8Lead(byte, lead);
        continuations_due_ = lead.continuations;
        lowest_next_ = lead.lowest_next;
        highest_next_ = lead.highest_next;
    }
    return well_formed_;
}

bool IsWellFormedUtf8(std::string_view bytes) {
    Utf8Check check;
    return check.Take(bytes) && check.AtCharacterEnd();
}

}  // namespace tallyport
