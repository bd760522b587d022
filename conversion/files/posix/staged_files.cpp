#include "conversion/files/posix/staged_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "conversion/files/posix/fresh_names.h"
#include "conversion/files/posix/save_target.h"

namespace tallyport::posix {
namespace {

// The folder's new entries go to disk with the text.
void FlushFolder(const std::filesystem::path& path) {
    const FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (folder.valid()) {
        ::fsync(folder.get());
    }
}

}  // namespace

StagedFile::StagedFile(const std::filesystem::path& requested, Staging staging)
    : requested_(requested) {
    const std::optional<std::filesystem::path> final_target = FinalTarget(requested);
    if (!final_target) {
        return;
    }
    target_ = *final_target;
    if (!MayReplace(target_)) {
        reason_ = RefusalReason(target_);
        return;
    }
    if (staging == Staging::kUnnamedWherePossible) {
        file_ = CreateUnnamed();
    }
    if (!file_.valid()) {
        name_ = MakeUnderFreshName(target_, [this](const std::string& name) {
            file_ =
                FileDescriptor(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            reason_ = file_.valid() ? FileReason::kUnknown : ReasonOfSystemError(errno);
            return file_.valid();
        });
    }
    file_ = AboveStandardStreams(std::move(file_));
    created_ = file_.valid();
    mode_kept_ = !created_ || KeepModeOf(target_, file_.get());
}

// An old file kept beside its target is left alone even here: it is there only when putting it
// back failed, and it may then be the only copy of what the target held.
StagedFile::~StagedFile() {
    if (!name_.empty()) {
        ::unlink(name_.c_str());
    }
}

Prepared StagedFile::Prepare() {
    if (!mode_kept_ || ::fsync(file_.get()) != 0) {
        reason_ = ReasonOfSystemError(errno);
        return Prepared::kWriteFailed;
    }
    const bool named = !name_.empty() || GiveName();
    if (!named) {
        reason_ = ReasonOfSystemError(errno);
    }
    if (!file_.close()) {
        reason_ = ReasonOfSystemError(errno);
        return Prepared::kWriteFailed;
    }
    return named ? Prepared::kOnDisk : Prepared::kNotNamed;
}

bool StagedFile::CanReplaceTarget() {
    if (!MayReplace(target_)) {
        reason_ = RefusalReason(target_);
        return false;
    }
    found_ = IdentityAt(target_);
    return true;
}

bool StagedFile::Replace() {
    if (found_ && !KeepOldTarget()) {
        reason_ = ReasonOfSystemError(errno);
        return false;
    }
    if (!MoveInPlace()) {
        reason_ = ReasonOfSystemError(errno);
        ForgetOld();
        return false;
    }
    name_.clear();
    replaced_ = true;
    return true;
}

// A target that held no file is removed again. Where the file system has no hard links, no old
// file was kept, and a replaced one cannot come back.
void StagedFile::Undo() {
    if (!replaced_) {
        return;
    }
    if (!kept_.empty()) {
        if (::rename(kept_.c_str(), target_.c_str()) == 0) {
            kept_.clear();
        }
    } else if (!found_) {
        ::unlink(target_.c_str());
    }
    replaced_ = false;
    FlushFolder(folder());
}

void StagedFile::ForgetOld() {
    if (!kept_.empty()) {
        ::unlink(kept_.c_str());
        kept_.clear();
    }
}

FileDescriptor StagedFile::CreateUnnamed() const {
#ifdef O_TMPFILE
    return FileDescriptor(
        ::open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
#else
    return FileDescriptor(-1);
#endif
}

bool StagedFile::GiveName() {
    const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
    name_ = MakeUnderFreshName(target_, [&self](const std::string& name) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    return !name_.empty();
}

// Keeps the target's old file reachable by a second link under a hidden name, and makes sure it
// is still the file that was checked: a file put there since, by another program or by another
// target of the same set, is not replaced unseen. Where the file system has no hard links it can
// only be checked.
bool StagedFile::KeepOldTarget() {
    kept_ = MakeUnderFreshName(target_, [this](const std::string& name) {
        return ::link(target_.c_str(), name.c_str()) == 0;
    });
    if (IdentityAt(kept_.empty() ? target_ : std::filesystem::path(kept_)) != found_) {
        ForgetOld();
        return false;
    }
    return true;
}

// A name that was free when it was checked is taken only while it still is, for the same reason;
// where the system cannot rename on that condition, it renames as it can.
bool StagedFile::MoveInPlace() {
#ifdef RENAME_NOREPLACE
    if (!found_) {
        if (::renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) ==
            0) {
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return false;
        }
    }
#endif
    return ::rename(name_.c_str(), target_.c_str()) == 0;
}

StagedFiles::StagedFiles(Staging staging) : staging_(staging), writer_(kWriteBufferSize) {}

std::size_t StagedFiles::Add(const std::filesystem::path& path) {
    staged_.push_back(std::make_unique<StagedFile>(path, staging_));
    const int descriptor = staged_.back()->descriptor();
    written_as_.push_back(descriptor >= 0 ? std::optional(writer_.AddFile(descriptor))
                                          : std::nullopt);
    return staged_.size() - 1;
}

// A set's pieces usually share one folder: flushing it once after the last rename takes every
// new entry to disk in one go, where a flush after each rename would wait on the disk each time.
void StagedFiles::FlushRenames() const {
    std::vector<std::filesystem::path> flushed;
    for (const std::unique_ptr<StagedFile>& staged : staged_) {
        std::filesystem::path folder = staged->folder();
        if (std::find(flushed.begin(), flushed.end(), folder) == flushed.end()) {
            FlushFolder(folder);
            flushed.push_back(std::move(folder));
        }
    }
}

}  // namespace tallyport::posix
