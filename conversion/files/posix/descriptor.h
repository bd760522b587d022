// An open file descriptor that closes itself, and the few calls on descriptors that every part of
// the POSIX file layer makes: opening a file to read, writing every byte.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

namespace tallyport::posix {

class FileDescriptor {
  public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.descriptor_) {
        other.descriptor_ = -1;
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return descriptor_; }
    bool valid() const { return descriptor_ >= 0; }
    // Closes now and reports whether the close succeeded (it can report a late write error).
    bool close();

  private:
    int descriptor_;
};

// The same file under a number above those of the standard streams (0 to 2), which a file opened
// while one of them was closed would take: anything then written to that stream, a stray
// message say, would land in the file. The number the file had is freed again.
FileDescriptor AboveStandardStreams(FileDescriptor file);

// Writes every byte, going on after interruptions; false when a write fails.
bool WriteAll(int descriptor, std::string_view bytes);

// Opens a file that is not a folder for reading, filling in its status. Throws
// FileError("Unable to open file \"...\"").
FileDescriptor OpenForReading(const std::filesystem::path& path, struct stat& status);

}  // namespace tallyport::posix
