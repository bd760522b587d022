// What each line of a Money Forward export becomes in FeliCa2Money's file: the rules that both
// the line-by-line conversion and the streaming converter follow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conversion/utf8_check.h"

namespace tallyport {

// The amount text of a transaction's amount field. Money Forward quotes every cell, and the
// quotes are dropped; a spreadsheet that saved the file again writes numbers bare, and a bare
// field is the amount text as it stands.
std::string_view AmountText(std::string_view amount_field);

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Whether the converted file must start with a UTF-8 byte-order mark. FeliCa2Money reads a file
// in the Windows code page (CP932 in Japan) unless a byte-order mark says otherwise, so a UTF-8
// export without one (as many spreadsheets save it) would never match its rule's header. The
// header line alone decides: well-formed UTF-8, at least one byte from 0x80 up, and no mark of
// its own. A Money Forward download is CP932, never well-formed UTF-8 in its header.
//
// Only the header's first kLookLimit bytes are looked at, so that a stream holding the header
// back until this is settled holds a bounded amount; a character cut at the limit counts as
// well-formed.
class HeaderByteOrderMark {
  public:
    static constexpr std::size_t kLookLimit = std::size_t{1} << 16;

    // The answer for a whole header line.
    static bool NeededFor(std::string_view header);

    // Takes the header's next bytes; returns true once the answer is settled whatever follows.
    bool Take(std::string_view bytes);
    // The answer once settled, or once the header's last byte was taken.
    bool Needed() const;

  private:
    bool StartsWithOwnMark() const;

    Utf8Check utf8_;
    std::size_t looked_at_ = 0;
    bool saw_high_byte_ = false;
    std::array<char, 3> start_{};
};

}  // namespace tallyport
