/*
 * Passes arguments and text through as plain bytes, with one exception: text that is not
 * well-formed UTF-8 and is bound for a terminal showing UTF-8. WriteText makes that choice,
 * Cp932ToUtf8 decodes through iconv, and WriteWhole writes and flushes either way.
 * KeepClosedStandardStreamsClosed has to run before the program opens files, as one of them could
 * otherwise take a number from 0 to 2.
 */
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>

#include "cli/platform.h"
#include "conversion/utf8_check.h"

namespace tallyport::cli {
namespace {

bool ShowsUtf8(std::FILE* stream) {
    if (::isatty(::fileno(stream)) == 0) {
        return false;
    }
    // A C program starts in the "C" locale, so nl_langinfo reports the user's encoding only once
    // the environment's locale is set.
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
}

// CP932 text as UTF-8; a byte that does not decode shows as U+FFFD.
std::string Cp932ToUtf8(std::string_view bytes) {
    const iconv_t converter = ::iconv_open("UTF-8", "CP932");
    // Without a converter for CP932 the bytes are written as they came.
    if (converter == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) {
        return std::string(bytes);
    }
    std::string input(bytes);
    char* in = input.data();
    std::size_t in_left = input.size();
    std::string output;
    char buffer[256];
    while (in_left > 0) {
        char* out = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t converted = ::iconv(converter, &in, &in_left, &out, &out_left);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        // E2BIG only says that the 256-byte buffer is full; the next pass goes on from in. Any
        // other error, an incomplete last character included, costs one byte and shows one U+FFFD.
        if (converted == static_cast<std::size_t>(-1) && errno != E2BIG) {
            output.append("\xEF\xBF\xBD");
            ++in;
            --in_left;
        }
    }
    ::iconv_close(converter);
    return output;
}

bool WriteWhole(std::FILE* stream, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
           std::fflush(stream) == 0;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool WriteText(std::FILE* stream, std::string_view text) {
    if (!IsWellFormedUtf8(text) && ShowsUtf8(stream)) {
        return WriteWhole(stream, Cp932ToUtf8(text));
    }
    return WriteWhole(stream, text);
}

void UseBinaryStandardStreams() {}

// open() takes the lowest free number, so going up from 0 puts each stand-in on its own stream.
void KeepClosedStandardStreamsClosed() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) < 0) {
            ::open("/dev/null", (descriptor == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        }
    }
}

}  // namespace tallyport::cli
