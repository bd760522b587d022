// Reading files on POSIX systems: whole, or block by block as a conversion goes.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/files/file_io.h"
#include "conversion/files/posix/descriptor.h"

namespace tallyport {
namespace {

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

}  // namespace

LoadedFile LoadFile(const std::filesystem::path& path) {
    struct stat status {};
    posix::FileDescriptor file = posix::OpenForReading(path, status);
    const auto size = static_cast<std::size_t>(status.st_size);
    if (S_ISREG(status.st_mode) && size > 0) {
        if (std::shared_ptr<const void> mapping = MapFile(file.get(), size)) {
            const std::string_view bytes(static_cast<const char*>(mapping.get()), size);
            return {std::move(mapping), bytes};
        }
    }
    auto text = std::make_shared<const std::string>(ReadAll(file.get(), size));
    const std::string_view bytes(*text);
    return {std::move(text), bytes};
}

void ReadInBlocks(const std::filesystem::path& path,
                  const std::function<void(std::string_view)>& take) {
    struct stat status {};
    const posix::FileDescriptor file = posix::OpenForReading(path, status);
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

}  // namespace tallyport
