#include "conversion/text/utf8_check.h"

namespace tallyport {
namespace {

struct LeadByte {
    std::uint8_t continuations;
    std::uint8_t lowest_next;
    std::uint8_t highest_next;
};

// What a byte that starts a character asks of the bytes after it; false for a byte that
// cannot start one.
bool ReadLead(std::uint8_t byte, LeadByte& lead) {
    if (byte >= 0xC2 && byte <= 0xDF) {
        lead = {1, 0x80, 0xBF};
    } else if (byte == 0xE0) {
        lead = {2, 0xA0, 0xBF};  // no overlong three-byte forms
    } else if (byte == 0xED) {
        lead = {2, 0x80, 0x9F};  // no surrogates
    } else if (byte >= 0xE1 && byte <= 0xEF) {
        lead = {2, 0x80, 0xBF};
    } else if (byte == 0xF0) {
        lead = {3, 0x90, 0xBF};  // no overlong four-byte forms
    } else if (byte >= 0xF1 && byte <= 0xF3) {
        lead = {3, 0x80, 0xBF};
    } else if (byte == 0xF4) {
        lead = {3, 0x80, 0x8F};  // nothing above U+10FFFF
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool Utf8Check::Take(std::string_view bytes) {
    for (const char character : bytes) {
        if (!well_formed_) {
            return false;
        }
        const auto byte = static_cast<std::uint8_t>(character);
        if (continuations_due_ > 0) {
            well_formed_ = byte >= lowest_next_ && byte <= highest_next_;
            --continuations_due_;
            lowest_next_ = 0x80;
            highest_next_ = 0xBF;
            continue;
        }
        if (byte < 0x80) {
            continue;
        }
        LeadByte lead{};
        well_formed_ = ReadLead(byte, lead);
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

void AppendWellFormedUtf8(std::string_view bytes, std::string& out) {
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<std::uint8_t>(bytes[at]);
        std::size_t size = 1;
        LeadByte lead{};
        if (byte >= 0x80) {
            size = 0;
            if (ReadLead(byte, lead) && at + lead.continuations < bytes.size()) {
                bool whole = true;
                for (std::uint8_t next = 1; next <= lead.continuations && whole; ++next) {
                    const auto continuation = static_cast<std::uint8_t>(bytes[at + next]);
                    const std::uint8_t lowest = next == 1 ? lead.lowest_next : 0x80;
                    const std::uint8_t highest = next == 1 ? lead.highest_next : 0xBF;
                    whole = continuation >= lowest && continuation <= highest;
                }
                size = whole ? std::size_t{lead.continuations} + 1 : 0;
            }
        }
        if (size == 0) {
            out.append("\xEF\xBF\xBD");
            ++at;
            continue;
        }
        out.append(bytes.substr(at, size));
        at += size;
    }
}

}  // namespace tallyport
