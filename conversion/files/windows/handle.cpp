/*
 * Moves bytes through Win32 file handles and turns system error codes into the FileReason values
 * that failures carry. OpenForReading throws by itself, while WriteAll only returns false, so its
 * caller must read GetLastError before another system call replaces it. ReadError builds the
 * exception and leaves throwing it to the caller.
 */
#include "conversion/files/windows/handle.h"

#include <algorithm>
#include <string>

#include "conversion/base/errors.h"

namespace tallyport::windows {

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // The cap keeps the length within a DWORD: 3 GiB goes out as three writes if each is taken
        // in full.
        const auto wanted = static_cast<DWORD>(std::min(bytes.size(), kLargestTransfer));
        DWORD written = 0;
        // A write that succeeds but takes nothing counts as a failure, or the loop would never
        // end.
        if (!::WriteFile(file, bytes.data(), wanted, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

FileHandle OpenForReading(const std::filesystem::path& path) {
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        throw FileError(OpenFileMessage(path), ReasonOfSystemError(::GetLastError()), path);
    }
    return file;
}

FileReason ReasonOfSystemError(DWORD error) {
    switch (error) {
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return FileReason::kNoSuchFolder;
        case ERROR_ACCESS_DENIED:
            return FileReason::kNotAllowed;
        case ERROR_FILENAME_EXCED_RANGE:
            return FileReason::kNameTooLong;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileReason::kDiskFull;
        case ERROR_FILE_TOO_LARGE:
            return FileReason::kFileTooLarge;
        case ERROR_WRITE_PROTECT:
            return FileReason::kReadOnly;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return FileReason::kHeldOpen;
        // ERROR_FILE_NOT_FOUND also ends here, having no case of its own.
        default:
            return FileReason::kUnknown;
    }
}

FileError ReadError(const std::filesystem::path& path, DWORD error) {
    return FileError(std::string(kStreamReadMessage), ReasonOfSystemError(error), path);
}

}  // namespace tallyport::windows
