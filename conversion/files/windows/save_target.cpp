#include "conversion/files/windows/save_target.h"

#include <string>

#include "conversion/files/windows/handle.h"

namespace tallyport::windows {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The text a call writes into a buffer. The call returns the length it wrote, or the size it
// needs when the buffer is too small, or 0 when it fails (the text is then empty).
template <typename Fill>
std::wstring FilledText(Fill fill) {
    std::wstring text(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = fill(text.data(), static_cast<DWORD>(text.size()));
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(length);
    }
}

bool IsSymbolicLink(const std::filesystem::path& path) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW(path.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::FindClose(search);
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

// The path as Windows resolves it. A device name such as CON, NUL or COM1, in any folder and
// with any extension Windows ignores, comes back as \\.\NAME.
std::wstring FullPathOf(const std::filesystem::path& path) {
    return FilledText([&path](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
}

// Opens what is at path with the access asked for, sharing everything, without following a
// link at the end.
FileHandle OpenExisting(const std::filesystem::path& path, DWORD access) {
    return FileHandle(::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Whether an open file is a regular file: on a disk, neither a folder nor a device or pipe.
bool IsRegularFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    return ::GetFileType(file) == FILE_TYPE_DISK &&
           ::GetFileInformationByHandle(file, &information) &&
           !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<FileIdentity> IdentityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information)) {
        return std::nullopt;
    }
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                        information.nFileIndexLow};
}

// Why a save may not put a new file at target, or nothing where it may. Only a regular file the
// user may write, or a name where nothing is, is replaced: renaming over a device or a pipe would
// put a plain file where other programs expect something else, and Windows keeps a file marked
// read-only from being replaced, whatever the way of writing.
std::optional<FileReason> Refusal(const std::filesystem::path& target) {
    if (FullPathOf(target).starts_with(L"\\\\.\\")) {
        return FileReason::kNotAFile;
    }
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? std::nullopt
                                             : std::optional(ReasonOfSystemError(error));
    }
    const FileHandle file = OpenExisting(target, 0);
    if (!file.valid()) {
        return ReasonOfSystemError(::GetLastError());
    }
    if (!IsRegularFile(file.get())) {
        return FileReason::kNotAFile;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        return FileReason::kReadOnly;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> FinalTarget(const std::filesystem::path& path) {
    if (!IsSymbolicLink(path)) {
        return path;
    }
    const FileHandle file(::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        return path;
    }
    const std::wstring name = FilledText([&file](wchar_t* buffer, DWORD size) {
        return ::GetFinalPathNameByHandleW(file.get(), buffer, size,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    return name.empty() ? path : std::filesystem::path(name);
}

bool MayReplace(const std::filesystem::path& target) { return !Refusal(target).has_value(); }

FileReason RefusalReason(const std::filesystem::path& target) {
    return Refusal(target).value_or(FileReason::kUnknown);
}

std::optional<FileIdentity> IdentityAt(const std::filesystem::path& path) {
    const FileHandle file = OpenExisting(path, FILE_READ_ATTRIBUTES);
    return file.valid() ? IdentityOf(file.get()) : std::nullopt;
}

bool MayDeleteNow(const std::filesystem::path& target, std::optional<FileIdentity>& found) {
    found.reset();
    const FileHandle file = OpenExisting(target, DELETE | FILE_READ_ATTRIBUTES);
    if (!file.valid()) {
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    found = IdentityOf(file.get());
    return found.has_value();
}

// Where the old file could not be moved aside, ReplaceFileW says only that; opening it for
// deletion, as the check before the renames did, tells why (another program holding it, say).
FileReason ReasonOfReplaceError(const std::filesystem::path& target, DWORD error) {
    if (error != ERROR_UNABLE_TO_REMOVE_REPLACED) {
        return ReasonOfSystemError(error);
    }
    std::optional<FileIdentity> found;
    return MayDeleteNow(target, found) ? FileReason::kUnknown
                                       : ReasonOfSystemError(::GetLastError());
}

// The archive mark is set rather than kept: the text has changed, and backup programs go by it.
bool KeepAttributesOf(const std::filesystem::path& target, HANDLE file) {
    const DWORD old = ::GetFileAttributesW(target.c_str());
    if (old == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    constexpr DWORD kKept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO information{};
    information.FileAttributes = (old & kKept) | FILE_ATTRIBUTE_ARCHIVE;
    return ::SetFileInformationByHandle(file, FileBasicInfo, &information, sizeof information) != 0;
}

}  // namespace tallyport::windows
