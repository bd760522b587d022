#include "conversion/qif/qif_text.h"

#include <charconv>

#include "conversion/rules/export_rules.h"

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

void AppendName(std::string_view name, std::string& out) {
    // Nearly every name holds none of them: found a stretch at a time, not a byte at a time.
    for (std::size_t at = name.find_first_of(":/[]"); at != name.npos;
         at = name.find_first_of(":/[]")) {
        out.append(name.substr(0, at)).append(FullWidthOf(name[at]));
        name.remove_prefix(at + 1);
    }
    out.append(name);
}

char* WriteText(std::string_view text, char* out) { return cells::Put(text, out); }

char* WriteDate(std::uint32_t day, char* out) {
    const std::uint32_t year = day / 10000;
    for (const std::uint32_t part : {day / 100 % 100, day % 100}) {
        *out++ = static_cast<char>('0' + part / 10);
        *out++ = static_cast<char>('0' + part % 10);
        *out++ = '/';
    }
    for (std::uint32_t unit = 1000; unit > 0; unit /= 10) {
        *out++ = static_cast<char>('0' + year / unit % 10);
    }
    return out;
}

char* WriteAmount(std::int64_t amount, char* out) {
    return std::to_chars(out, out + kMostAmountBytes, amount).ptr;
}

}  // namespace tallyport::qif
