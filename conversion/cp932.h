// Reads one CP932 character with the system's own conversion (iconv on POSIX systems, code page
// 932 on Windows), so that names read here as Windows reads them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tallyport {

class Cp932Decoder {
  public:
    // Throws Failure when the system has no CP932 conversion.
    Cp932Decoder();
    Cp932Decoder(const Cp932Decoder&) = delete;
    Cp932Decoder& operator=(const Cp932Decoder&) = delete;
    Cp932Decoder(Cp932Decoder&&) noexcept;
    Cp932Decoder& operator=(Cp932Decoder&&) noexcept;
    ~Cp932Decoder();

    // Appends the UTF-8 text of one character (one byte, or a lead and a trail byte) to out.
    // Returns false, appending nothing, when the code page has no character for those bytes.
    bool AppendCharacter(std::string_view character, std::string& out);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tallyport
