// windows.h comes first: the other system headers build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <stdlib.h>

#include "cli/platform.h"
#include "conversion/text/cp932.h"

namespace tallyport::cli {
namespace {

// The first call measures, the second fills. The size is passed explicitly, so no terminating NUL
// is counted in the result; an empty text returns early because the system call rejects a length
// of 0.
std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

// Measures and fills in two calls as Utf8FromWide does, with the same early return for empty text.
std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

// GetConsoleMode succeeds only on a console handle, so a file, a pipe or a closed stream gives
// nullptr.
HANDLE ConsoleOf(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

// The narrow argv holds the arguments in the ANSI code page, which cannot hold every file
// name; the wide command line can.
std::vector<std::string> ProgramArguments(int, char**) {
    int count = 0;
    wchar_t** const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Starts at 1 to skip the program name; if the command line could not be split, wide is null
    // and the list stays empty.
    for (int index = 1; wide != nullptr && index < count; ++index) {
        arguments.push_back(Utf8FromWide(wide[index]));
    }
    ::LocalFree(wide);
    return arguments;
}

bool WriteText(std::FILE* stream, std::string_view text) {
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr) {
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
               std::fflush(stream) == 0;
    }
    // WriteConsoleW goes past the C library's buffer, so text still waiting there must go out
    // first to keep its order.
    std::fflush(stream);
    const std::wstring wide = WideFromUtf8(ReadableText(text));
    DWORD written = 0;
    return ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                           nullptr) != 0;
}

// Belongs before the first read or write, since the mode affects only what passes through the
// streams afterwards.
void UseBinaryStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

// Files are opened as handles, which never take the C library's numbers of the standard streams.
void KeepClosedStandardStreamsClosed() {}

std::filesystem::path WindowSettingsFolder() {
    // The wide variable keeps folder names that the ANSI code page cannot hold.
    const wchar_t* const local = ::_wgetenv(L"LOCALAPPDATA");
    return local != nullptr ? std::filesystem::path(local) : std::filesystem::path();
}

}  // namespace tallyport::cli
