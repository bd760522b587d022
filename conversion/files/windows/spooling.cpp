// Text set aside on Windows: a spool in the user's temporary folder, and text sent to an open
// stream, which waits in memory until it is known to be kept (a closed standard stream has no
// descriptor, and writing to it fails).
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/files/file_io.h"
#include "conversion/files/windows/fresh_names.h"
#include "conversion/files/windows/handle.h"

namespace tallyport {

using windows::FileHandle;

struct Spool::File {
    explicit File(HANDLE opened) : handle(opened) {}
    FileHandle handle;
};

Spool::Spool(std::size_t buffer_size) : buffer_size_(buffer_size) {}
Spool::Spool(Spool&&) noexcept = default;
Spool& Spool::operator=(Spool&&) noexcept = default;
Spool::~Spool() = default;

// A file of a fresh name in the user's temporary folder that only this process opens and the
// system deletes when it is closed, however the process ends.
void Spool::OpenSpoolFile(std::unique_ptr<File>& file) {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        return;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    windows::MakeUnderFreshName(
        std::filesystem::path(folder) / L"tallyport", [&handle](const std::filesystem::path& name) {
            handle =
                ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            return handle != INVALID_HANDLE_VALUE;
        });
    if (handle != INVALID_HANDLE_VALUE) {
        file = std::make_unique<File>(handle);
    }
}

bool Spool::AppendToSpoolFile(File& file, std::string_view text) {
    return windows::WriteAll(file.handle.get(), text);
}

bool Spool::HandOnSpoolFile(File& file, const ChunkWrite& write) {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file.handle.get(), start, nullptr, FILE_BEGIN)) {
        return false;
    }
    std::vector<char> block(std::size_t{1} << 18);
    while (true) {
        DWORD got = 0;
        if (!::ReadFile(file.handle.get(), block.data(), static_cast<DWORD>(block.size()), &got,
                        nullptr)) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!write(std::string_view(block.data(), got))) {
            return true;
        }
    }
}

// Reads at an offset; the file's pointer, which the read moves, is put back at the end for the
// appends that follow.
bool Spool::ReadSpoolFile(File& file, std::uint64_t at, std::size_t size, char* out) {
    bool read = true;
    for (std::size_t done = 0; read && done < size;) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at + done);
        where.OffsetHigh = static_cast<DWORD>((at + done) >> 32);
        DWORD got = 0;
        read = ::ReadFile(file.handle.get(), out + done, static_cast<DWORD>(size - done), &got,
                          &where) &&
               got > 0;
        done += got;
    }
    LARGE_INTEGER none{};
    return ::SetFilePointerEx(file.handle.get(), none, nullptr, FILE_END) && read;
}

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
