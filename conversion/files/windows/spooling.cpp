// Sending text to an open stream on Windows: the text waits in memory until it is known to be
// kept. A closed standard stream has no descriptor, and writing to it fails.
#include <cstdio>
#include <string>

#include "conversion/errors.h"
#include "conversion/files/file_io.h"

namespace tallyport {

void SendText(std::FILE* stream, const TextProducer& produce) {
    std::string text;
    const bool keep = produce([&text](std::string_view chunk) {
        text.append(chunk);
        return true;
    });
    if (!keep) {
        return;
    }
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() ||
        std::fflush(stream) != 0) {
        throw FileError(std::string(kStreamWriteMessage));
    }
}

}  // namespace tallyport
