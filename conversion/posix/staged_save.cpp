// Saving on POSIX systems: the text is staged in a new file beside the target, written on a
// thread of its own, flushed, and renamed over the target (conversion/file_io.h has the contract).
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "conversion/errors.h"
#include "conversion/file_io.h"
#include "conversion/posix/background_writer.h"
#include "conversion/posix/descriptor.h"
#include "conversion/posix/fresh_names.h"
#include "conversion/posix/save_target.h"

namespace tallyport {
namespace {

using posix::FileDescriptor;

// Where a save's text waits until it replaces the target. Where the system allows, it is an
// unnamed file in the target's folder (O_TMPFILE) that gets a name only just before the rename,
// so a process killed at any earlier moment leaves nothing behind; elsewhere a new file with an
// unguessable name. Either is made with the usual mode for a new file, narrowed by the umask.
class StagedFile {
  public:
    StagedFile(const std::filesystem::path& requested, Staging staging) : requested_(requested) {
        const std::optional<std::filesystem::path> final_target = posix::FinalTarget(requested);
        if (!final_target) {
            return;
        }
        target_ = *final_target;
        if (!posix::MayReplace(target_)) {
            return;
        }
        if (staging == Staging::kUnnamedWherePossible) {
            file_ = CreateUnnamed();
        }
        if (!file_.valid()) {
            name_ = posix::MakeUnderFreshName(target_, [this](const std::string& name) {
                file_ = FileDescriptor(
                    ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
                return file_.valid();
            });
        }
        file_ = posix::AboveStandardStreams(std::move(file_));
        write_failed_ = file_.valid() && !posix::KeepModeOf(target_, file_.get());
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
        FileDescriptor folder(::open(posix::FolderOf(target_).c_str(), O_RDONLY | O_CLOEXEC));
        if (folder.valid()) {
            ::fsync(folder.get());
        }
    }

  private:
    FileDescriptor CreateUnnamed() const {
#ifdef O_TMPFILE
        return FileDescriptor(
            ::open(posix::FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
#else
        return FileDescriptor(-1);
#endif
    }

    bool GiveName() {
        const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
        name_ = posix::MakeUnderFreshName(target_, [&self](const std::string& name) {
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
    std::optional<posix::BackgroundWriter> writer_;
};

}  // namespace

void SaveText(const std::filesystem::path& path, const TextProducer& produce, Staging staging) {
    StagedFile staged(path, staging);
    if (produce([&staged](std::string_view chunk) { return staged.Write(chunk); })) {
        staged.Commit();
    }
}

}  // namespace tallyport
