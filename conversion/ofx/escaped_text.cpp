/*
 * Escapes markup by copying the stretches between special characters whole and writing an entity
 * for each such character. The appending form grows the string to the worst case, has the pointer
 * form fill it, then trims it.
 */
#include "conversion/ofx/escaped_text.h"

#include <cstring>

#include "conversion/books/element_text.h"

namespace tallyport::ofx {

char* WriteEscaped(std::string_view text, char* out) {
    const char* at = text.data();
    const char* const end = at + text.size();
    while (true) {
        const char* const markup = books::FindMarkup(at, end);
        std::memcpy(out, at, static_cast<std::size_t>(markup - at));
        out += markup - at;
        if (markup == end) {
            return out;
        }
        const std::string_view escaped = *markup == '&'   ? "&amp;"
                                         : *markup == '<' ? "&lt;"
                                                          : "&gt;";
        std::memcpy(out, escaped.data(), escaped.size());
        out += escaped.size();
        at = markup + 1;
    }
}

void AppendEscaped(std::string_view text, std::string& out) {
    const std::size_t start = out.size();
    // For "a<b" the string grows by 15 bytes and keeps the 6 of "a&lt;b".
    out.resize(start + kMostEscapedBytes * text.size());
    const char* const end = WriteEscaped(text, out.data() + start);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace tallyport::ofx
