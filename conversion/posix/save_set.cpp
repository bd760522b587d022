// Saving several files at once on POSIX systems: each text staged beside its target, all of them
// flushed, then all renamed (conversion/file_io.h has the contract).
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "conversion/errors.h"
#include "conversion/file_io.h"
#include "conversion/posix/descriptor.h"
#include "conversion/posix/fresh_names.h"
#include "conversion/posix/save_target.h"

namespace tallyport {

using posix::FileDescriptor;

// One file of the set on its way from creation to rename. Failures in Create and Write are only
// remembered, as an invalid file or in write_failed; Prepare is what throws for them.
struct SaveSet::Staged {
    static constexpr std::size_t kBufferSize = std::size_t{64} << 10;
    // The system is asked to start writing each file to disk every so often, so that flushing
    // them all at the end finds little left to wait for.
    static constexpr off_t kWriteBackStep = off_t{8} << 20;

    // The path as the caller gave it, which error messages show; target is what FinalTarget made
    // of it, and what the rename replaces.
    std::filesystem::path requested;
    std::filesystem::path target;
    FileDescriptor file{-1};
    // The temporary file's name, while it has one that is still to be renamed or removed.
    std::string name;
    std::string buffer;
    bool write_failed = false;
    off_t written = 0;
    off_t written_back = 0;

    // Removes a named temporary file that was never renamed. One without a name vanishes when its
    // descriptor closes.
    ~Staged() {
        if (!name.empty()) {
            ::unlink(name.c_str());
        }
    }

    void Create(Staging staging) {
        const std::optional<std::filesystem::path> final_target = posix::FinalTarget(requested);
        if (!final_target || !posix::MayReplace(*final_target)) {
            // The file stays invalid, so that Write returns false and Prepare throws.
            return;
        }
        target = *final_target;
#ifdef O_TMPFILE
        if (staging == Staging::kUnnamedWherePossible) {
            file = FileDescriptor(
                ::open(posix::FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        }
#endif
        // Also reached when the open above failed, as on file systems that do not support
        // O_TMPFILE.
        if (!file.valid()) {
            name = posix::MakeUnderFreshName(target, [this](const std::string& fresh) {
                file = FileDescriptor(
                    ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
                return file.valid();
            });
        }
        file = posix::AboveStandardStreams(std::move(file));
        // A mode that cannot be kept counts as a failed write, so the target is not replaced by a
        // file with other permissions.
        write_failed = file.valid() && !posix::KeepModeOf(target, file.get());
        buffer.reserve(kBufferSize);
    }

    bool Write(std::string_view text) {
        // With 65,000 bytes held, 1,000 more would pass the 65,536 of the buffer: the 65,000 are
        // written out and the 1,000 start it afresh. A text larger than the whole buffer skips it.
        if (buffer.size() + text.size() > kBufferSize) {
            WriteOut(buffer);
            buffer.clear();
            if (text.size() > kBufferSize) {
                WriteOut(text);
                return !write_failed;
            }
        }
        buffer.append(text);
        return !write_failed;
    }

    void WriteOut(std::string_view bytes) {
        write_failed = write_failed || !posix::WriteAll(file.get(), bytes);
        written += static_cast<off_t>(bytes.size());
        if (written - written_back >= kWriteBackStep) {
#ifdef __linux__
            ::sync_file_range(file.get(), written_back, written - written_back,
                              SYNC_FILE_RANGE_WRITE);
#endif
            written_back = written;
        }
    }

    // Everything but the rename: the text on disk under a name of its own.
    void Prepare() {
        if (!file.valid()) {
            throw FileError(CreateFileMessage(requested));
        }
        WriteOut(buffer);
        buffer.clear();
        // The flush has to precede the rename, or a crash could leave the target's name on a file
        // whose text never reached the disk.
        if (write_failed || ::fsync(file.get()) != 0) {
            throw FileError(std::string(kStreamWriteMessage));
        }
        if (name.empty() && !GiveName()) {
            throw FileError(CreateFileMessage(requested));
        }
        if (!file.close()) {
            throw FileError(std::string(kStreamWriteMessage));
        }
    }

    void Replace() {
        if (::rename(name.c_str(), target.c_str()) != 0) {
            throw FileError(CreateFileMessage(requested));
        }
        // The temporary name is gone after the rename, so the destructor must not unlink it.
        name.clear();
        // Flushing the folder puts the rename itself on disk. Its result is ignored, since the
        // target is already replaced.
        FileDescriptor folder(::open(posix::FolderOf(target).c_str(), O_RDONLY | O_CLOEXEC));
        if (folder.valid()) {
            ::fsync(folder.get());
        }
    }

    bool GiveName() {
        // Following this link lets linkat name a file that has none. It fails where the name is
        // taken, so no existing file is overwritten.
        const std::string self = "/proc/self/fd/" + std::to_string(file.get());
        name = posix::MakeUnderFreshName(target, [&self](const std::string& fresh) {
            return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, fresh.c_str(), AT_SYMLINK_FOLLOW) ==
                   0;
        });
        return !name.empty();
    }
};

SaveSet::SaveSet(Staging staging) : staging_(staging) {}
SaveSet::~SaveSet() = default;

std::size_t SaveSet::Add(const std::filesystem::path& path) {
    auto staged = std::make_unique<Staged>();
    staged->requested = path;
    staged->Create(staging_);
    staged_.push_back(std::move(staged));
    return staged_.size() - 1;
}

bool SaveSet::Write(std::size_t target, std::string_view text) {
    Staged& staged = *staged_[target];
    return staged.file.valid() && staged.Write(text);
}

void SaveSet::Commit() {
    // Every text is flushed and named before the first rename, so a failure in any Prepare leaves
    // all targets as they were.
    for (const std::unique_ptr<Staged>& staged : staged_) {
        staged->Prepare();
    }
    for (const std::unique_ptr<Staged>& staged : staged_) {
        staged->Replace();
    }
}

}  // namespace tallyport
