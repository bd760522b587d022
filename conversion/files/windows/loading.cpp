// Reading files on Windows: whole, or block by block as a conversion goes.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/files/file_io.h"
#include "conversion/files/windows/handle.h"

namespace tallyport {
namespace {

// path is the file's, for the failure's reason.
std::string ReadAll(HANDLE file, const std::filesystem::path& path) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        throw windows::ReadError(path, ::GetLastError());
    }
    std::string text;
    // Read one byte more than the size, so a file that has not grown needs no second buffer.
    std::size_t capacity = static_cast<std::size_t>(size.QuadPart) + 1;
    std::size_t filled = 0;
    while (true) {
        text.resize(capacity);
        const auto wanted =
            static_cast<DWORD>(std::min(capacity - filled, windows::kLargestTransfer));
        DWORD got = 0;
        if (!::ReadFile(file, text.data() + filled, wanted, &got, nullptr)) {
            throw windows::ReadError(path, ::GetLastError());
        }
        if (got == 0) {
            break;
        }
        filled += got;
        if (filled == capacity) {
            capacity *= 2;
        }
    }
    text.resize(filled);
    return text;
}

}  // namespace

LoadedFile LoadFile(const std::filesystem::path& path) {
    const windows::FileHandle file = windows::OpenForReading(path);
    auto text = std::make_shared<const std::string>(ReadAll(file.get(), path));
    const std::string_view bytes(*text);
    return {std::move(text), bytes};
}

void ReadInBlocks(const std::filesystem::path& path,
                  const std::function<void(std::string_view)>& take) {
    const windows::FileHandle file = windows::OpenForReading(path);
    std::vector<char> block(std::size_t{1} << 18);
    while (true) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &got,
                        nullptr)) {
            throw windows::ReadError(path, ::GetLastError());
        }
        if (got == 0) {
            return;
        }
        take(std::string_view(block.data(), got));
    }
}

}  // namespace tallyport
