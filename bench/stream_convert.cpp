// Converts an export with the streaming engine straight to standard output, as it goes: neither
// staged nor flushed. With the output at /dev/null it times the conversion itself, reading
// included, for the benchmark. Usage: stream_convert INPUT >OUTPUT
#include <cstdio>
#include <exception>
#include <string_view>

#include "conversion/files/file_io.h"
#include "conversion/roads/export_stream.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: stream_convert INPUT >OUTPUT\n");
        return 64;
    }
    try {
        tallyport::ExportStream stream([](std::string_view chunk) {
            return std::fwrite(chunk.data(), 1, chunk.size(), stdout) == chunk.size();
        });
        tallyport::ReadInBlocks(argv[1],
                                [&stream](std::string_view block) { stream.Convert(block); });
        stream.Finish();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 2;
    }
    return std::fflush(stdout) == 0 ? 0 : 2;
}
