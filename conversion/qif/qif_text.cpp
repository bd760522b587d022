#include "conversion/qif/qif_text.h"

#include <charconv>

namespace tallyport::qif {
namespace {

// The full-width form of a character a name may not hold, or nothing.
std::string_view FullWidthOf(char character) {
    switch (character) {
        case ':':
            return "：";
        case '/':
            return "／";
        case '[':
            return "［";
        case ']':
            return "］";
        default:
            return {};
    }
}

}  // namespace

void AppendText(std::string_view text, TextPlace place, std::string& out) {
    if (place != TextPlace::kName) {
        out.append(text);
        return;
    }
    // Nearly every name holds none of them: found a stretch at a time, not a byte at a time.
    for (std::size_t at = text.find_first_of(":/[]"); at != text.npos;
         at = text.find_first_of(":/[]")) {
        out.append(text.substr(0, at)).append(FullWidthOf(text[at]));
        text.remove_prefix(at + 1);
    }
    out.append(text);
}

void AppendDate(std::uint32_t day, std::string& out) {
    const std::uint32_t year = day / 10000;
    char text[10];
    char* end = text;
    for (const std::uint32_t part : {day / 100 % 100, day % 100}) {
        *end++ = static_cast<char>('0' + part / 10);
        *end++ = static_cast<char>('0' + part % 10);
        *end++ = '/';
    }
    for (std::uint32_t unit = 1000; unit > 0; unit /= 10) {
        *end++ = static_cast<char>('0' + year / unit % 10);
    }
    out.append(text, end);
}

void AppendAmount(std::int64_t amount, std::string& out) {
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, amount).ptr);
}

}  // namespace tallyport::qif
