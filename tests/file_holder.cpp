// Holds a file open from a process of its own, as a spreadsheet program holds the file it shows:
// reading and writing, sharing only reading (not deletion). Tests start it to save over a file
// another process holds. It answers "held" or "failed" on a line, then keeps the file until its
// standard input closes.
#include <windows.h>

#include <string_view>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return 2;
    }
    const HANDLE file = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::string_view answer = file != INVALID_HANDLE_VALUE ? "held\n" : "failed\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), answer.data(), static_cast<DWORD>(answer.size()),
                &written, nullptr);
    char byte = 0;
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
    }
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    ::CloseHandle(file);
    return 0;
}
