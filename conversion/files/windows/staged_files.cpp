#include "conversion/files/windows/staged_files.h"

#include <windows.h>

#include "conversion/files/windows/fresh_names.h"

namespace tallyport::windows {
namespace {

// Marks an open file to be deleted once its handle closes, or takes the mark back. A marked file
// vanishes however the process ends, as an unnamed file does on Linux.
bool DeleteOnClose(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

}  // namespace

// The file is created only where no file of its name exists, so that nothing planted there is
// written through; it may be deleted through its handle.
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
    temporary_ = MakeUnderFreshName(target_, [this](const std::filesystem::path& name) {
        file_ = FileHandle(::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        reason_ = file_.valid() ? FileReason::kUnknown : ReasonOfSystemError(::GetLastError());
        return file_.valid();
    });
    marked_ = file_.valid() && staging == Staging::kUnnamedWherePossible &&
              DeleteOnClose(file_.get(), true);
    buffer_.reserve(kWriteBufferSize);
}

// An old file kept beside its target is left alone even here: it is there only when putting it
// back failed, and it may then be the only copy of what the target held.
StagedFile::~StagedFile() {
    if (file_.valid()) {
        file_.close();
    }
    if (!temporary_.empty()) {
        ::DeleteFileW(temporary_.c_str());
    }
}

bool StagedFile::Write(std::string_view text) {
    if (!file_.valid()) {
        return false;
    }
    if (buffer_.size() + text.size() > kWriteBufferSize) {
        WriteOut();
        if (text.size() > kWriteBufferSize) {
            NoteWrite(WriteAll(file_.get(), text));
            return !write_failed_;
        }
    }
    buffer_.append(text);
    return !write_failed_;
}

void StagedFile::NoteWrite(bool written) {
    if (!written && !write_failed_) {
        write_failed_ = true;
        reason_ = ReasonOfSystemError(::GetLastError());
    }
}

bool StagedFile::WriteOut() {
    if (file_.valid()) {
        NoteWrite(WriteAll(file_.get(), buffer_));
        buffer_.clear();
    }
    return !write_failed_;
}

Prepared StagedFile::Prepare() {
    if (write_failed_) {
        return Prepared::kWriteFailed;
    }
    if (!KeepAttributesOf(target_, file_.get()) || !::FlushFileBuffers(file_.get())) {
        reason_ = ReasonOfSystemError(::GetLastError());
        return Prepared::kWriteFailed;
    }
    const bool named = !marked_ || DeleteOnClose(file_.get(), false);
    if (!named) {
        reason_ = ReasonOfSystemError(::GetLastError());
    }
    if (!file_.close()) {
        reason_ = ReasonOfSystemError(::GetLastError());
        return Prepared::kWriteFailed;
    }
    return named ? Prepared::kOnDisk : Prepared::kNotNamed;
}

bool StagedFile::CanReplaceTarget() {
    if (!MayReplace(target_)) {
        reason_ = RefusalReason(target_);
        return false;
    }
    if (!MayDeleteNow(target_, found_)) {
        reason_ = ReasonOfSystemError(::GetLastError());
        return false;
    }
    return true;
}

// A name that was free when it was checked is taken only while it still is, and a file is
// replaced only while it is still the one that was checked: a file put there since, by another
// program or by another target of the same set, is not replaced unseen.
bool StagedFile::Replace() {
    if (!found_ && !::MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) {
        reason_ = ReasonOfSystemError(::GetLastError());
        return false;
    }
    if (found_ && !ReplaceExisting()) {
        return false;
    }
    temporary_.clear();
    replaced_ = true;
    return true;
}

// ReplaceFileW moves the old file to the kept name and the new one in its place, and on Windows
// gives the new file the old one's permissions (access control list) as well. Some of its failures
// leave the old file under the kept name: it goes back.
bool StagedFile::ReplaceExisting() {
    if (IdentityAt(target_) != found_) {
        reason_ = FileReason::kUnknown;
        return false;
    }
    kept_ = FreshNameBeside(target_);
    if (::ReplaceFileW(target_.c_str(), temporary_.c_str(), kept_.c_str(),
                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    if (::GetFileAttributesW(kept_.c_str()) != INVALID_FILE_ATTRIBUTES) {
        ::MoveFileExW(kept_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH);
    }
    kept_.clear();
    reason_ = ReasonOfReplaceError(target_, error);
    return false;
}

// A target that held no file is removed again.
void StagedFile::Undo() {
    if (!replaced_) {
        return;
    }
    if (!kept_.empty()) {
        if (::MoveFileExW(kept_.c_str(), target_.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            kept_.clear();
        }
    } else {
        ::DeleteFileW(target_.c_str());
    }
    replaced_ = false;
}

void StagedFile::ForgetOld() {
    if (!kept_.empty()) {
        ::DeleteFileW(kept_.c_str());
        kept_.clear();
    }
}

std::size_t StagedFiles::Add(const std::filesystem::path& path) {
    staged_.push_back(std::make_unique<StagedFile>(path, staging_));
    return staged_.size() - 1;
}

bool StagedFiles::FinishWriting() {
    bool written = true;
    for (const std::unique_ptr<StagedFile>& staged : staged_) {
        written = staged->WriteOut() && written;
    }
    return written;
}

FileReason StagedFiles::WriteFailureReason() const {
    for (const std::unique_ptr<StagedFile>& staged : staged_) {
        if (staged->reason() != FileReason::kUnknown) {
            return staged->reason();
        }
    }
    return FileReason::kUnknown;
}

}  // namespace tallyport::windows
