// Text set aside on POSIX systems, in unnamed temporary files: a spool read back once, and text on
// its way to an open stream, which waits there until it is known to be kept and is then copied to
// the stream inside the kernel. Memory stays constant, and the file vanishes however the process
// ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sendfile.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/files/file_io.h"
#include "conversion/files/posix/descriptor.h"

namespace tallyport {
namespace {

using posix::FileDescriptor;

// True when the descriptor is open for writing. A closed standard stream is not: text sent
// there goes nowhere, and must not be reported as sent.
bool IsOpenForWriting(int descriptor) {
    const int flags = descriptor >= 0 ? ::fcntl(descriptor, F_GETFL) : -1;
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// An unnamed file for the text on its way to a stream, in $TMPDIR or /tmp.
FileDescriptor CreateSpoolFile() {
    const char* const variable = std::getenv("TMPDIR");
    const std::string folder = variable != nullptr && *variable != '\0' ? variable : "/tmp";
#ifdef O_TMPFILE
    FileDescriptor unnamed(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
    if (unnamed.valid()) {
        return posix::AboveStandardStreams(std::move(unnamed));
    }
#endif
    std::string name = folder + "/.tallyport.XXXXXX";
    FileDescriptor named(::mkstemp(name.data()));
    if (named.valid()) {
        ::unlink(name.c_str());
    }
    return posix::AboveStandardStreams(std::move(named));
}

bool CopyByReading(int from, int to, off_t offset, off_t size) {
    std::vector<char> block(std::size_t{1} << 18);
    while (offset < size) {
        const ssize_t got = ::pread(from, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 ||
            !posix::WriteAll(to, std::string_view(block.data(), static_cast<std::size_t>(got)))) {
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

struct Spool::File {
    FileDescriptor descriptor;
};

Spool::Spool(std::size_t buffer_size) : buffer_size_(buffer_size) {}
Spool::Spool(Spool&&) noexcept = default;
Spool& Spool::operator=(Spool&&) noexcept = default;
Spool::~Spool() = default;

void Spool::OpenSpoolFile(std::unique_ptr<File>& file) {
    FileDescriptor descriptor = CreateSpoolFile();
    if (descriptor.valid()) {
        file = std::make_unique<File>(File{std::move(descriptor)});
    }
}

bool Spool::AppendToSpoolFile(File& file, std::string_view text) {
    return posix::WriteAll(file.descriptor.get(), text);
}

bool Spool::HandOnSpoolFile(File& file, const ChunkWrite& write) {
    std::vector<char> block(std::size_t{1} << 18);
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(file.descriptor.get(), block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        if (!write(std::string_view(block.data(), static_cast<std::size_t>(got)))) {
            return true;
        }
        offset += got;
    }
}

bool Spool::ReadSpoolFile(File& file, std::uint64_t at, std::size_t size, char* out) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t got =
            ::pread(file.descriptor.get(), out + done, size - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

void SendText(std::FILE* stream, const TextProducer& produce) {
    const int descriptor = ::fileno(stream);
    const bool open = IsOpenForWriting(descriptor);
    const FileDescriptor spool = open ? CreateSpoolFile() : FileDescriptor(-1);
    bool written = spool.valid();
    const bool keep = produce([&](std::string_view chunk) {
        written = written && posix::WriteAll(spool.get(), chunk);
        return written;
    });
    if (!keep) {
        return;
    }
    if (!written || std::fflush(stream) != 0 || !CopyWhole(spool.get(), descriptor)) {
        throw FileError(std::string(kStreamWriteMessage));
    }
}

}  // namespace tallyport
