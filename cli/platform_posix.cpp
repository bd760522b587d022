#include "cli/platform.h"

#include <fcntl.h>

namespace tallyport::cli {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool WriteText(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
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
