/*
 * Carries arguments and text as bytes and finds the settings folder from the environment.
 * WriteText hands text to ReadableText only if it is not well-formed UTF-8 and ShowsUtf8 finds a
 * UTF-8 terminal; files and pipes get the bytes unchanged.
 */
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "cli/platform.h"
#include "conversion/text/cp932.h"
#include "conversion/text/utf8_check.h"

namespace tallyport::cli {
namespace {

bool ShowsUtf8(std::FILE* stream) {
    if (::isatty(::fileno(stream)) == 0) {
        return false;
    }
    // Until the environment's locale is set, nl_langinfo answers for the "C" locale the program
    // starts in.
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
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
        return WriteWhole(stream, ReadableText(text));
    }
    return WriteWhole(stream, text);
}

void UseBinaryStandardStreams() {}

std::filesystem::path WindowSettingsFolder() {
    const char* const config = std::getenv("XDG_CONFIG_HOME");
    // A relative value is passed over, as the XDG rules ask, and an empty one fails the same test;
    // both fall through to HOME.
    if (config != nullptr && config[0] == '/') {
        return config;
    }
    const char* const home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".config";
    }
    return {};
}

// open() takes the lowest free number, so going up from 0 puts each stand-in on its own stream.
void KeepClosedStandardStreamsClosed() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        // F_GETFD fails on a closed descriptor and changes nothing on an open one.
        if (::fcntl(descriptor, F_GETFD) < 0) {
            ::open("/dev/null", (descriptor == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        }
    }
}

}  // namespace tallyport::cli
