// Tells whether bytes are well-formed UTF-8, taking them piece by piece as a stream brings them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyport {

// Well-formed as Unicode defines it: no overlong forms, no surrogates, nothing above U+10FFFF.
class Utf8Check {
  public:
    // Takes the next bytes, which may end inside a character. Returns false from the first
    // byte that cannot belong to well-formed UTF-8 on.
    bool Take(std::string_view bytes);
    // Whether every byte so far was well-formed; a character still open counts as well-formed.
    bool WellFormedSoFar() const { return well_formed_; }
    // Whether the bytes so far end with a whole character.
    bool AtCharacterEnd() const { return continuations_due_ == 0; }

  private:
    bool well_formed_ = true;
    std::uint8_t continuations_due_ = 0;
    // The range the next continuation byte must fall in: narrower after some lead bytes.
    std::uint8_t lowest_next_ = 0x80;
    std::uint8_t highest_next_ = 0xBF;
};

bool IsWellFormedUtf8(std::string_view bytes);

}  // namespace tallyport
