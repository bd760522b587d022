// Reading and saving files on POSIX systems, whole or block by block.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sendfile.h>
#endif

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "conversion/errors.h"
#include "conversion/file_conversion.h"
#include "conversion/line_writer.h"
#include "conversion/lines.h"

namespace tallyport {
namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.descriptor_) {
        other.descriptor_ = -1;
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    int get() const { return descriptor_; }
    bool valid() const { return descriptor_ >= 0; }
    // Closes now and reports whether the close succeeded (it can report a late write error).
    bool close() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return ::close(descriptor) == 0;
    }

  private:
    int descriptor_;
};

bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string ReadAll(int descriptor, std::size_t expected_size) {
    std::string text;
    // Read one byte more than expected, so a file that has not grown needs no second buffer.
    std::size_t capacity = expected_size + 1;
    std::size_t filled = 0;
    while (true) {
        text.resize(capacity);
        const ssize_t got = ::read(descriptor, text.data() + filled, capacity - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(std::string(kStreamReadMessage));
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
        if (filled == capacity) {
            capacity *= 2;
        }
    }
    text.resize(filled);
    return text;
}

// Maps a regular file instead of copying it: its bytes are already in the page cache, and
// fresh memory for a copy costs more than the whole conversion.
std::shared_ptr<const void> MapFile(int descriptor, std::size_t size) {
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
    if (address == MAP_FAILED) {
        return nullptr;
    }
    return std::shared_ptr<const void>(
        address, [size](const void* mapped) { ::munmap(const_cast<void*>(mapped), size); });
}

// The file a chain of symbolic links ends at, so that saving replaces that file and keeps the
// links. A name that is no link is its own end; a chain that loops or cannot be read has none.
std::optional<std::filesystem::path> FinalTarget(std::filesystem::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(path, error)) {
            return path;
        }
        std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) {
            return std::nullopt;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::nullopt;
}

std::filesystem::path FolderOf(const std::filesystem::path& target) {
    return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

// An unguessable name beside the target, for a temporary file that only this save uses.
std::string TemporaryNameBeside(const std::filesystem::path& target, std::random_device& random) {
    constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    // Leave room for the prefix and suffix within the system's limit on a name's length.
    std::string file_name = ".";
    file_name.append(target.filename().string().substr(0, 200)).append(".");
    for (int letter = 0; letter < 12; ++letter) {
        file_name.push_back(kLetters[pick(random)]);
    }
    return (FolderOf(target) / file_name).string();
}

// Tries fresh names until make succeeds or fails for a reason other than the name being taken,
// so that nobody can plant a link where the bytes go. Returns the name made, or an empty one.
template <typename Make>
std::string MakeUnderFreshName(const std::filesystem::path& target, Make make) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryNameBeside(target, random);
        if (make(name)) {
            return name;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return {};
}

// Only a regular file is replaced: renaming over a device, a pipe or a socket would put a plain
// file in place of something other programs rely on.
bool IsRegularOrAbsent(const std::filesystem::path& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(status.st_mode);
}

// Saving over a file keeps who may read and write it.
bool KeepModeOf(const std::filesystem::path& target, int descriptor) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        return true;
    }
    return ::fchmod(descriptor, status.st_mode & 07777) == 0;
}

FileDescriptor OpenForReading(const std::filesystem::path& path, struct stat& status) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || S_ISDIR(status.st_mode)) {
        throw FileError(OpenFileMessage(path));
    }
    return file;
}

// Writes a file on a thread of its own, in large buffers, so that the conversion of the next
// block and the copying of the last ones into the page cache run side by side. It also has the
// system start writing to disk as it goes (sync_file_range), so that the final fsync finds
// little left to wait for; the data is flushed for certain only by that fsync. A failure shows
// on later calls.
class BackgroundWriter {
  public:
    explicit BackgroundWriter(int descriptor) : descriptor_(descriptor) {
        for (int buffer = 0; buffer < kBuffers; ++buffer) {
            free_.emplace_back(new char[kBufferSize]);
        }
        thread_ = std::thread([this] { Run(); });
    }
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;
    // What is not yet written is dropped: the file is being abandoned.
    ~BackgroundWriter() {
        if (thread_.joinable()) {
            Stop(true);
        }
    }

    // Returns false once a write has failed.
    bool Write(std::string_view bytes) {
        while (!bytes.empty()) {
            if (!filling_) {
                filling_ = TakeFreeBuffer();
            }
            const std::size_t count = std::min(bytes.size(), kBufferSize - filled_);
            std::memcpy(filling_.get() + filled_, bytes.data(), count);
            filled_ += count;
            bytes.remove_prefix(count);
            if (filled_ == kBufferSize) {
                HandOver();
            }
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        return !failed_;
    }

    // Writes what is left and waits for it; true when every byte was written.
    bool Finish() {
        if (filled_ > 0) {
            HandOver();
        }
        Stop(false);
        return !failed_;
    }

  private:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
    static constexpr int kBuffers = 4;
    static constexpr off_t kWriteBackStep = off_t{8} << 20;

    struct FullBuffer {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };

    std::unique_ptr<char[]> TakeFreeBuffer() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty(); });
        std::unique_ptr<char[]> buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
    }

    void HandOver() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            full_.push_back({std::move(filling_), filled_});
        }
        filled_ = 0;
        changed_.notify_all();
    }

    void Stop(bool drop_the_rest) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            failed_ = failed_ || drop_the_rest;
        }
        changed_.notify_all();
        thread_.join();
    }

    void Run() {
        off_t written = 0;
        off_t written_back = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return !full_.empty() || stopping_; });
            if (full_.empty()) {
                return;
            }
            FullBuffer buffer = std::move(full_.front());
            full_.pop_front();
            const bool skip = failed_;
            lock.unlock();
            const bool written_whole =
                !skip && WriteAll(descriptor_, std::string_view(buffer.bytes.get(), buffer.size));
            written += static_cast<off_t>(buffer.size);
            if (written_whole && written - written_back >= kWriteBackStep) {
                StartWriteBack(written_back, written - written_back);
                written_back = written;
            }
            lock.lock();
            failed_ = failed_ || !written_whole;
            free_.push_back(std::move(buffer.bytes));
            changed_.notify_all();
        }
    }

    void StartWriteBack([[maybe_unused]] off_t offset, [[maybe_unused]] off_t length) const {
#ifdef __linux__
        ::sync_file_range(descriptor_, offset, length, SYNC_FILE_RANGE_WRITE);
#endif
    }

    const int descriptor_;
    // The buffer being filled, which only the converting thread touches.
    std::unique_ptr<char[]> filling_;
    std::size_t filled_ = 0;
    // The rest is shared with the writing thread, under the mutex.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<char[]>> free_;
    std::deque<FullBuffer> full_;
    bool stopping_ = false;
    bool failed_ = false;
    std::thread thread_;
};

// Where a save's text waits until it replaces the target. Where the system allows, it is an
// unnamed file in the target's folder (O_TMPFILE) that gets a name only just before the rename,
// so a process killed at any earlier moment leaves nothing behind; elsewhere a new file with an
// unguessable name. Either is made with the usual mode for a new file, narrowed by the umask.
class StagedFile {
  public:
    StagedFile(const std::filesystem::path& requested, Staging staging) : requested_(requested) {
        const std::optional<std::filesystem::path> final_target = FinalTarget(requested);
        if (!final_target) {
            return;
        }
        target_ = *final_target;
        if (!IsRegularOrAbsent(target_)) {
            return;
        }
        if (staging == Staging::kUnnamedWherePossible) {
            file_ = CreateUnnamed();
        }
        if (!file_.valid()) {
            name_ = MakeUnderFreshName(target_, [this](const std::string& name) {
                file_ = FileDescriptor(
                    ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
                return file_.valid();
            });
        }
        write_failed_ = file_.valid() && !KeepModeOf(target_, file_.get());
        if (file_.valid()) {
            writer_.emplace(file_.get());
        }
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile() {
        if (!name_.empty()) {
            ::unlink(name_.c_str());
        }
    }

    bool Write(std::string_view chunk) {
        write_failed_ = write_failed_ || !writer_ || !writer_->Write(chunk);
        return !write_failed_;
    }

    // Puts the text on disk, in place of the target, and the folder's new entry on disk too.
    void Commit() {
        if (!file_.valid()) {
            throw FileError(CreateFileMessage(requested_));
        }
        write_failed_ = !writer_->Finish() || write_failed_;
        if (write_failed_ || ::fsync(file_.get()) != 0) {
            throw FileError(std::string(kStreamWriteMessage));
        }
        if (name_.empty() && !GiveName()) {
            throw FileError(CreateFileMessage(requested_));
        }
        if (!file_.close()) {
            throw FileError(std::string(kStreamWriteMessage));
        }
        if (::rename(name_.c_str(), target_.c_str()) != 0) {
            throw FileError(CreateFileMessage(requested_));
        }
        name_.clear();
        FileDescriptor folder(::open(FolderOf(target_).c_str(), O_RDONLY | O_CLOEXEC));
        if (folder.valid()) {
            ::fsync(folder.get());
        }
    }

  private:
    FileDescriptor CreateUnnamed() const {
#ifdef O_TMPFILE
        return FileDescriptor(
            ::open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
#else
        return FileDescriptor(-1);
#endif
    }

    bool GiveName() {
        const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
        name_ = MakeUnderFreshName(target_, [&self](const std::string& name) {
            return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        });
        return !name_.empty();
    }

    std::filesystem::path requested_;
    std::filesystem::path target_;
    FileDescriptor file_{-1};
    // The temporary file's name, while it has one that is still to be renamed or removed.
    std::string name_;
    bool write_failed_ = false;
    // Declared after the file, so that it stops before the file closes.
    std::optional<BackgroundWriter> writer_;
};

// An unnamed file for the converted text on its way to a stream, which the system removes
// however the process ends.
FileDescriptor CreateScratchFile() {
    const char* const variable = std::getenv("TMPDIR");
    const std::string folder = variable != nullptr && *variable != '\0' ? variable : "/tmp";
#ifdef O_TMPFILE
    FileDescriptor unnamed(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
    if (unnamed.valid()) {
        return unnamed;
    }
#endif
    std::string name = folder + "/.tallyport.XXXXXX";
    FileDescriptor named(::mkstemp(name.data()));
    if (named.valid()) {
        ::unlink(name.c_str());
    }
    return named;
}

bool CopyByReading(int from, int to, off_t offset, off_t size) {
    std::vector<char> block(std::size_t{1} << 18);
    while (offset < size) {
        const ssize_t got = ::pread(from, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 ||
            !WriteAll(to, std::string_view(block.data(), static_cast<std::size_t>(got)))) {
            return false;
        }
        offset += got;
    }
    return true;
}

// Copies the whole of one file to another descriptor, inside the kernel where it can.
bool CopyWhole(int from, int to) {
    struct stat status {};
    if (::fstat(from, &status) != 0) {
        return false;
    }
    off_t offset = 0;
#ifdef __linux__
    while (offset < status.st_size) {
        const ssize_t sent =
            ::sendfile(to, from, &offset, static_cast<std::size_t>(status.st_size - offset));
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EINVAL || errno == ENOSYS)) {
            break;
        }
        if (sent <= 0) {
            return false;
        }
    }
#endif
    return CopyByReading(from, to, offset, status.st_size);
}

}  // namespace

LineList LoadLines(const std::filesystem::path& path) {
    struct stat status {};
    FileDescriptor file = OpenForReading(path, status);
    const auto size = static_cast<std::size_t>(status.st_size);
    if (S_ISREG(status.st_mode) && size > 0) {
        if (std::shared_ptr<const void> mapping = MapFile(file.get(), size)) {
            const std::string_view bytes(static_cast<const char*>(mapping.get()), size);
            return LineList::FromBytes(std::move(mapping), bytes);
        }
    }
    return LineList::FromText(ReadAll(file.get(), size));
}

void ReadInBlocks(const std::filesystem::path& path,
                  const std::function<void(std::string_view)>& take) {
    struct stat status {};
    FileDescriptor file = OpenForReading(path, status);
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // A block small enough to stay in the processor's cache while it is converted.
    std::vector<char> block(std::size_t{1} << 18);
    while (true) {
        const ssize_t got = ::read(file.get(), block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw FileError(std::string(kStreamReadMessage));
        }
        if (got == 0) {
            return;
        }
        take(std::string_view(block.data(), static_cast<std::size_t>(got)));
    }
}

void SaveText(const std::filesystem::path& path, const TextProducer& produce, Staging staging) {
    StagedFile staged(path, staging);
    if (produce([&staged](std::string_view chunk) { return staged.Write(chunk); })) {
        staged.Commit();
    }
}

FileConversion ConvertExportFileToStream(const std::filesystem::path& input, std::FILE* stream) {
    const FileDescriptor scratch = CreateScratchFile();
    bool written = scratch.valid();
    const bool is_export = ConvertExportBlocks(input, [&](std::string_view chunk) {
        written = written && WriteAll(scratch.get(), chunk);
        return written;
    });
    if (!is_export) {
        return FileConversion::kNotAnExport;
    }
    if (!written || std::fflush(stream) != 0 || !CopyWhole(scratch.get(), ::fileno(stream))) {
        throw FileError(std::string(kStreamWriteMessage));
    }
    return FileConversion::kConverted;
}

}  // namespace tallyport
