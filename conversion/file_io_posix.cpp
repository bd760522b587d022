// Reading and saving whole files on POSIX systems.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "conversion/errors.h"
#include "conversion/line_writer.h"
#include "conversion/lines.h"

namespace tallyport {
namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    int get() const { return descriptor_; }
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

// A new, exclusively created file with an unguessable name beside the target, so that the
// target is replaced by one rename and nobody can plant a link where the bytes go. It is made
// with the usual mode for a new file, narrowed by the umask, as the target itself would be.
std::string CreateTemporaryBeside(const std::filesystem::path& target, int& descriptor) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // Leave room for the prefix and suffix within the system's limit on a name's length.
    std::string prefix = ".";
    prefix.append(target.filename().string().substr(0, 200)).append(".");
    constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string file_name = prefix;
        for (int letter = 0; letter < 12; ++letter) {
            file_name.push_back(kLetters[pick(random)]);
        }
        name = (folder / file_name).string();
        descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            break;
        }
    }
    return name;
}

// Saving over a file keeps who may read and write it.
bool KeepModeOf(const std::filesystem::path& target, int descriptor) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        return true;
    }
    return ::fchmod(descriptor, status.st_mode & 07777) == 0;
}

}  // namespace

LineList LoadLines(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || S_ISDIR(status.st_mode)) {
        throw FileError(OpenFileMessage(path));
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (S_ISREG(status.st_mode) && size > 0) {
        if (std::shared_ptr<const void> mapping = MapFile(file.get(), size)) {
            const std::string_view bytes(static_cast<const char*>(mapping.get()), size);
            return LineList::FromBytes(std::move(mapping), bytes);
        }
    }
    return LineList::FromText(ReadAll(file.get(), size));
}

void SaveText(const std::filesystem::path& path, const TextProducer& produce) {
    const std::optional<std::filesystem::path> final_target = FinalTarget(path);
    if (!final_target) {
        throw FileError(CreateFileMessage(path));
    }
    const std::filesystem::path& target = *final_target;
    int descriptor = -1;
    const std::string temporary = CreateTemporaryBeside(target, descriptor);
    if (descriptor < 0) {
        throw FileError(CreateFileMessage(path));
    }
    FileDescriptor file(descriptor);
    bool written = KeepModeOf(target, file.get());
    written =
        written && produce([&file](std::string_view chunk) { return WriteAll(file.get(), chunk); });
    written = written && ::fsync(file.get()) == 0;
    written = file.close() && written;
    if (!written) {
        ::unlink(temporary.c_str());
        throw FileError(std::string(kStreamWriteMessage));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw FileError(CreateFileMessage(path));
    }
    // The rename itself reaches the disk only with its folder.
    FileDescriptor folder(::open(target.has_parent_path() ? target.parent_path().c_str() : ".",
                                 O_RDONLY | O_CLOEXEC));
    if (folder.get() >= 0) {
        ::fsync(folder.get());
    }
}

}  // namespace tallyport
