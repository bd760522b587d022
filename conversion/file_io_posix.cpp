// Reading and saving whole files on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

std::string ReadAll(int descriptor, const std::filesystem::path& path) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        throw FileError(OpenFileMessage(path));
    }
    std::string text;
    // Read one byte more than the size, so a file that has not grown needs no second buffer.
    std::size_t capacity = static_cast<std::size_t>(status.st_size) + 1;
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

// The file a chain of symbolic links ends at, so that saving replaces that file and keeps the
// links. A name that is no link is its own end.
std::filesystem::path FinalTarget(std::filesystem::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(path, error)) {
            return path;
        }
        std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) {
            return path;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

mode_t NewFileMode(const std::filesystem::path& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0) {
        return status.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A new, exclusively created file with an unguessable name beside the target, so that the
// target is replaced by one rename and nobody can plant a link where the bytes go.
std::string CreateTemporaryBeside(const std::filesystem::path& target, int& descriptor) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // Leave room for the prefix and suffix within the system's limit on a name's length.
    const std::string base = target.filename().string().substr(0, 200);
    std::string name = (folder / ("." + base + ".XXXXXX")).string();
    descriptor = ::mkstemp(name.data());
    return name;
}

}  // namespace

LineList LoadLines(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        throw FileError(OpenFileMessage(path));
    }
    return LineList::FromText(ReadAll(file.get(), path));
}

void SaveLines(const std::filesystem::path& path, const LineList& lines) {
    const std::filesystem::path target = FinalTarget(path);
    int descriptor = -1;
    const std::string temporary = CreateTemporaryBeside(target, descriptor);
    if (descriptor < 0) {
        throw FileError(CreateFileMessage(path));
    }
    FileDescriptor file(descriptor);
    bool written = ::fchmod(file.get(), NewFileMode(target)) == 0;
    written = written && WriteLinesInChunks(lines, [&](std::string_view chunk) {
                  return WriteAll(file.get(), chunk);
              });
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
    FileDescriptor folder(::open(target.has_parent_path() ? target.parent_path().c_str() : ".",
                                 O_RDONLY | O_CLOEXEC));
    if (folder.get() >= 0) {
        ::fsync(folder.get());
    }
}

}  // namespace tallyport
