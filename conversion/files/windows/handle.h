// An open file handle that closes itself, and what every part of the Windows file layer uses:
// opening a file to read, writing every byte, and what the system's errors mean to the user.
// Every path goes through the wide-character API, so names outside the system's ANSI code page
// (Japanese ones on a Western system) work.
#pragma once

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <utility>

#include "conversion/base/errors.h"

namespace tallyport::windows {

class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(FileHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle& operator=(FileHandle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~FileHandle() {
        if (valid()) {
            ::CloseHandle(handle_);
        }
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // Closes now and reports whether the close succeeded.
    bool close() {
        const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        return ::CloseHandle(handle) != 0;
    }

  private:
    HANDLE handle_;
};

// ReadFile and WriteFile move at most a DWORD's worth of bytes per call.
inline constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// Writes every byte; false when a write fails.
bool WriteAll(HANDLE file, std::string_view bytes);

// Opens a file to read it, welcoming other readers and keeping writers out until it is closed.
// Throws FileError("Unable to open file \"...\"") with the system's reason, kHeldOpen where
// another program has the file open for writing (as Excel has the file it shows).
FileHandle OpenForReading(const std::filesystem::path& path);

// What an error the system gave (GetLastError) on opening, reading, creating, writing or
// replacing a file means to the user.
FileReason ReasonOfSystemError(DWORD error);

// The failure to read the file at path (FileError("Stream read error")), for the error the
// system gave.
FileError ReadError(const std::filesystem::path& path, DWORD error);

}  // namespace tallyport::windows
