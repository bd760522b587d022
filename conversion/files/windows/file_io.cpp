// Reading and saving files on Windows, whole or block by block. Every path goes through the
// wide-character API, so names outside the system's ANSI code page (Japanese ones on a Western
// system) work.
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "conversion/errors.h"
#include "conversion/files/file_io.h"

namespace tallyport {
namespace {

class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            if (valid()) {
                ::CloseHandle(handle_);
            }
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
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
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) != 0;
    }

  private:
    HANDLE handle_;
};

// ReadFile and WriteFile move at most a DWORD's worth of bytes per call.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto wanted = static_cast<DWORD>(std::min(bytes.size(), kLargestTransfer));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), wanted, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

std::string ReadAll(HANDLE file) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        throw FileError(std::string(kStreamReadMessage));
    }
    std::string text;
    // Read one byte more than the size, so a file that has not grown needs no second buffer.
    std::size_t capacity = static_cast<std::size_t>(size.QuadPart) + 1;
    std::size_t filled = 0;
    while (true) {
        text.resize(capacity);
        const auto wanted = static_cast<DWORD>(std::min(capacity - filled, kLargestTransfer));
        DWORD got = 0;
        if (!::ReadFile(file, text.data() + filled, wanted, &got, nullptr)) {
            throw FileError(std::string(kStreamReadMessage));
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

// The file a symbolic link names, so that saving replaces that file and keeps the link. Any
// other name is its own end.
std::filesystem::path FinalTarget(const std::filesystem::path& path) {
    if (!IsSymbolicLink(path)) {
        return path;
    }
    const FileHandle file(
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        return path;
    }
    const std::wstring name = FilledText([&file](wchar_t* buffer, DWORD size) {
        return ::GetFinalPathNameByHandleW(file.get(), buffer, size,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    return name.empty() ? path : std::filesystem::path(name);
}

// The path as Windows resolves it. A device name such as CON, NUL or COM1, in any folder and
// with any extension Windows ignores, comes back as \\.\NAME.
std::wstring FullPathOf(const std::filesystem::path& path) {
    return FilledText([&path](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
}

// Whether what is at path is a regular file: on a disk, neither a folder nor a device or pipe.
bool IsRegularFileAt(const std::filesystem::path& path) {
    const FileHandle file(
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    return ::GetFileType(file.get()) == FILE_TYPE_DISK &&
           ::GetFileInformationByHandle(file.get(), &information) &&
           !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Only a regular file the user may write, or a name where nothing is, is replaced: renaming over
// a device or a pipe would put a plain file where other programs expect something else, and
// Windows keeps a file marked read-only from being replaced, whatever the way of writing.
bool MayReplace(const std::filesystem::path& target) {
    if (FullPathOf(target).starts_with(L"\\\\.\\")) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    return !(attributes & FILE_ATTRIBUTE_READONLY) && IsRegularFileAt(target);
}

std::wstring RandomHex() {
    std::random_device random;
    const std::uint64_t value = (std::uint64_t{random()} << 32) ^ random();
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    return std::wstring(digits, end);
}

// A new file with an unguessable name beside the target, created only where no file of that
// name exists, so that the target is replaced by one rename and nothing planted there is
// written through. Nobody else may open it while it is being written; it may be deleted through
// its handle.
FileHandle CreateTemporaryBeside(const std::filesystem::path& target,
                                 std::filesystem::path& temporary) {
    // Leave room for the prefix and suffix within the system's limit on a name's length.
    const std::wstring base = target.filename().wstring().substr(0, 200);
    for (int attempt = 0; attempt < 8; ++attempt) {
        temporary = target.parent_path() / (L"." + base + L"." + RandomHex() + L".tmp");
        const HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return FileHandle(handle);
        }
    }
    return FileHandle(INVALID_HANDLE_VALUE);
}

// Marks an open file to be deleted once its handle closes, or takes the mark back. A marked file
// vanishes however the process ends, as an unnamed file does on Linux.
bool DeleteOnClose(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

// Other readers are welcome; writers are kept out until the whole file has been read.
HANDLE OpenForReading(const std::filesystem::path& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw FileError(OpenFileMessage(path));
    }
    return file;
}

}  // namespace

LoadedFile LoadFile(const std::filesystem::path& path) {
    const FileHandle file(OpenForReading(path));
    auto text = std::make_shared<const std::string>(ReadAll(file.get()));
    const std::string_view bytes(*text);
    return {std::move(text), bytes};
}

void ReadInBlocks(const std::filesystem::path& path,
                  const std::function<void(std::string_view)>& take) {
    const FileHandle file(OpenForReading(path));
    std::vector<char> block(std::size_t{1} << 18);
    while (true) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &got,
                        nullptr)) {
            throw FileError(std::string(kStreamReadMessage));
        }
        if (got == 0) {
            return;
        }
        take(std::string_view(block.data(), got));
    }
}

namespace {

// Windows has no unnamed files, but a named one marked to be deleted on closing comes as close:
// where the staging allows, the temporary file carries that mark until just before the rename.
struct StagedFile {
    static constexpr std::size_t kBufferSize = std::size_t{64} << 10;

    std::filesystem::path requested;
    std::filesystem::path target;
    std::filesystem::path temporary;
    FileHandle file{INVALID_HANDLE_VALUE};
    bool marked = false;
    bool renamed = false;
    std::string buffer;
    bool write_failed = false;

    // A file not renamed is removed, whether still open or already flushed and closed.
    ~StagedFile() {
        if (file.valid()) {
            file.close();
        }
        if (!renamed && !temporary.empty()) {
            ::DeleteFileW(temporary.c_str());
        }
    }

    void Create(Staging staging) {
        target = FinalTarget(requested);
        if (MayReplace(target)) {
            file = CreateTemporaryBeside(target, temporary);
        }
        marked = file.valid() && staging == Staging::kUnnamedWherePossible &&
                 DeleteOnClose(file.get(), true);
        buffer.reserve(kBufferSize);
    }

    bool Write(std::string_view text) {
        if (buffer.size() + text.size() > kBufferSize) {
            WriteOut();
            if (text.size() > kBufferSize) {
                write_failed = write_failed || !WriteAll(file.get(), text);
                return !write_failed;
            }
        }
        buffer.append(text);
        return !write_failed;
    }

    void WriteOut() {
        write_failed = write_failed || !WriteAll(file.get(), buffer);
        buffer.clear();
    }

    // Everything but the rename: the text on disk, no longer marked to be deleted.
    void Prepare() {
        if (!file.valid()) {
            throw CreateFileError(requested);
        }
        WriteOut();
        if (write_failed || !::FlushFileBuffers(file.get())) {
            throw FileError(std::string(kStreamWriteMessage));
        }
        if (marked && !DeleteOnClose(file.get(), false)) {
            throw CreateFileError(requested);
        }
        if (!file.close()) {
            throw FileError(std::string(kStreamWriteMessage));
        }
    }

    void Replace() {
        if (!::MoveFileExW(temporary.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            throw CreateFileError(requested);
        }
        renamed = true;
    }
};

}  // namespace

struct SaveSet::Files {
    Staging staging;
    std::vector<std::unique_ptr<StagedFile>> staged;
};

SaveSet::SaveSet(Staging staging) : files_(std::make_unique<Files>(Files{staging, {}})) {}
SaveSet::~SaveSet() = default;

std::size_t SaveSet::Add(const std::filesystem::path& path) {
    auto staged = std::make_unique<StagedFile>();
    staged->requested = path;
    staged->Create(files_->staging);
    files_->staged.push_back(std::move(staged));
    return files_->staged.size() - 1;
}

bool SaveSet::Write(std::size_t target, std::string_view text) {
    StagedFile& staged = *files_->staged[target];
    return staged.file.valid() && staged.Write(text);
}

void SaveSet::Commit() {
    for (const std::unique_ptr<StagedFile>& staged : files_->staged) {
        staged->Prepare();
    }
    for (const std::unique_ptr<StagedFile>& staged : files_->staged) {
        staged->Replace();
    }
}

// The text waits in memory until it is known to be kept. A closed standard stream has no
// descriptor, and writing to it fails.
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
