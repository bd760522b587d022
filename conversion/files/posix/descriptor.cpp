/*
 * Closes descriptors through the one object that holds them, -1 meaning none, and wraps opening,
 * renumbering and complete writes.
 */
#include "conversion/files/posix/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "conversion/base/errors.h"

namespace tallyport::posix {

// The old descriptor passes to other, which closes it when destroyed.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

bool FileDescriptor::close() {
    const int descriptor = descriptor_;
    // Cleared first, so that the destructor does not close the number again once another file may
    // have it.
    descriptor_ = -1;
    return ::close(descriptor) == 0;
}

FileDescriptor AboveStandardStreams(FileDescriptor file) {
    if (!file.valid() || file.get() > 2) {
        return file;
    }
    // On return the parameter closes the old number; a failed duplication gives an invalid result.
    return FileDescriptor(::fcntl(file.get(), F_DUPFD_CLOEXEC, 3));
}

bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // After 3 of 10 bytes, 7 remain.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

FileDescriptor OpenForReading(const std::filesystem::path& path, struct stat& status) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || S_ISDIR(status.st_mode)) {
        throw FileError(OpenFileMessage(path));
    }
    return file;
}

}  // namespace tallyport::posix
