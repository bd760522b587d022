// Saving on POSIX systems: each text is staged in a new file beside its target, written on a
// thread of its own, flushed, and renamed over the target (conversion/file_io.h has the contract).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "conversion/errors.h"
#include "conversion/files/file_io.h"
#include "conversion/files/posix/background_writer.h"
#include "conversion/files/posix/descriptor.h"
#include "conversion/files/posix/fresh_names.h"
#include "conversion/files/posix/save_target.h"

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
            reason_ = posix::RefusalReason(target_);
            return;
        }
        if (staging == Staging::kUnnamedWherePossible) {
            file_ = CreateUnnamed();
        }
        if (!file_.valid()) {
            name_ = posix::MakeUnderFreshName(target_, [this](const std::string& name) {
                file_ = FileDescriptor(
                    ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
                reason_ = file_.valid() ? FileReason::kUnknown : posix::ReasonOfErrno(errno);
                return file_.valid();
            });
        }
        file_ = posix::AboveStandardStreams(std::move(file_));
        mode_kept_ = !file_.valid() || posix::KeepModeOf(target_, file_.get());
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile() {
        if (!name_.empty()) {
            ::unlink(name_.c_str());
        }
    }

    // The open file to write the text into, or -1 when there is none.
    int descriptor() const { return file_.valid() ? file_.get() : -1; }

    void ThrowUnlessCreated() const {
        if (!file_.valid()) {
            throw CreateFileError(requested_, reason_);
        }
    }

    // Everything but the rename, once the text is written: the text on disk under a name of its
    // own. write_errno is what failed the writing, if it did.
    void Prepare(bool written, int write_errno) {
        if (!written || !mode_kept_) {
            throw FileError(std::string(kStreamWriteMessage), posix::ReasonOfErrno(write_errno));
        }
        if (::fsync(file_.get()) != 0) {
            throw FileError(std::string(kStreamWriteMessage), posix::ReasonOfErrno(errno));
        }
        if (name_.empty() && !GiveName()) {
            throw CreateFileError(requested_, posix::ReasonOfErrno(errno));
        }
        if (!file_.close()) {
            throw FileError(std::string(kStreamWriteMessage), posix::ReasonOfErrno(errno));
        }
    }

    // Puts the prepared text in place of the target, and the folder's new entry on disk too.
    void Replace() {
        if (::rename(name_.c_str(), target_.c_str()) != 0) {
            throw CreateFileError(requested_, posix::ReasonOfErrno(errno));
        }
        name_.clear();
        FileDescriptor folder(::open(posix::FolderOf(target_).c_str(), O_RDONLY | O_CLOEXEC));
        if (folder.valid()) {
            ::fsync(folder.get());
        }
    }

  private:
    FileDescriptor CreateUnnamed() {
#ifdef O_TMPFILE
        FileDescriptor file(
            ::open(posix::FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        reason_ = file.valid() ? FileReason::kUnknown : posix::ReasonOfErrno(errno);
        return file;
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
    bool mode_kept_ = true;
    // Why no file could be created, as the system said.
    FileReason reason_ = FileReason::kUnknown;
};

// Each file gathers this much before the writing thread takes it: enough to keep system calls
// few, little enough for a set of many files.
constexpr std::size_t kWriteBufferSize = std::size_t{64} << 10;

}  // namespace

struct SaveSet::Files {
    explicit Files(Staging staging) : staging(staging), writer(kWriteBufferSize) {}

    Staging staging;
    std::vector<std::unique_ptr<StagedFile>> staged;
    // The writer's number for each staged file, or none where no file could be created.
    std::vector<std::optional<std::size_t>> written_as;
    // Declared after the files, so that it stops before they close.
    posix::BackgroundWriter writer;
};

SaveSet::SaveSet(Staging staging) : files_(std::make_unique<Files>(staging)) {}
SaveSet::~SaveSet() = default;

std::size_t SaveSet::Add(const std::filesystem::path& path) {
    files_->staged.push_back(std::make_unique<StagedFile>(path, files_->staging));
    const int descriptor = files_->staged.back()->descriptor();
    files_->written_as.push_back(descriptor >= 0 ? std::optional(files_->writer.AddFile(descriptor))
                                                 : std::nullopt);
    return files_->staged.size() - 1;
}

bool SaveSet::Write(std::size_t target, std::string_view text) {
    const std::optional<std::size_t> file = files_->written_as[target];
    return file && files_->writer.Write(*file, text);
}

void SaveSet::Commit() {
    const bool written = files_->writer.Finish();
    for (const std::unique_ptr<StagedFile>& staged : files_->staged) {
        staged->ThrowUnlessCreated();
    }
    for (const std::unique_ptr<StagedFile>& staged : files_->staged) {
        staged->Prepare(written, files_->writer.failure_errno());
    }
    for (const std::unique_ptr<StagedFile>& staged : files_->staged) {
        staged->Replace();
    }
}

}  // namespace tallyport
