// The staged files of a save on POSIX systems: each text in a new file beside its target, written
// on a thread of its own, flushed, and renamed over the target (files/file_io.h has the contract,
// files/save_set.cpp the order of the steps).
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/files/file_io.h"
#include "conversion/files/posix/background_writer.h"
#include "conversion/files/posix/descriptor.h"
#include "conversion/files/posix/save_target.h"
#include "conversion/files/staged_files.h"

namespace tallyport::posix {

// Each file gathers this much before the writing thread takes it: enough to keep system calls
// few, little enough for a set of many files.
inline constexpr std::size_t kWriteBufferSize = std::size_t{64} << 10;

// Where a save's text waits until it replaces the target. Where the system allows, it is an
// unnamed file in the target's folder (O_TMPFILE) that gets a name only just before the rename,
// so a process killed at any earlier moment leaves nothing behind; elsewhere a new file with an
// unguessable name. Either is made with the usual mode for a new file, narrowed by the umask, and
// takes the replaced file's mode.
class StagedFile {
  public:
    StagedFile(const std::filesystem::path& requested, Staging staging);
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    // The open file to write the text into, or -1 when there is none.
    int descriptor() const { return file_.valid() ? file_.get() : -1; }

    const std::filesystem::path& requested() const { return requested_; }
    const std::filesystem::path& target() const { return target_; }
    // The folder the target is in, where its new entry is made.
    std::filesystem::path folder() const { return FolderOf(target_); }
    bool created() const { return created_; }
    // Why the last step that failed did, as the system said.
    FileReason reason() const { return reason_; }
    Prepared Prepare();
    bool CanReplaceTarget();
    bool Replace();
    void Undo();
    void ForgetOld();

  private:
    FileDescriptor CreateUnnamed() const;
    bool GiveName();
    bool KeepOldTarget();
    bool MoveInPlace();

    std::filesystem::path requested_;
    std::filesystem::path target_;
    FileDescriptor file_{-1};
    bool created_ = false;
    bool mode_kept_ = true;
    FileReason reason_ = FileReason::kUnknown;
    // The temporary file's name, while it has one that is still to be renamed or removed.
    std::string name_;
    // The file at the target when it was checked, or none when the name was free.
    std::optional<FileIdentity> found_;
    bool replaced_ = false;
    // The target's old file, kept under a hidden name of its own while the set is renamed.
    std::string kept_;
};

class StagedFiles {
  public:
    using Staged = StagedFile;

    explicit StagedFiles(Staging staging);

    std::size_t Add(const std::filesystem::path& path);
    bool Write(std::size_t target, std::string_view text) {
        const std::optional<std::size_t>& file = written_as_[target];
        return file && writer_.Write(*file, text);
    }
    bool Write(std::size_t target, std::string_view text, std::string_view more) {
        const std::optional<std::size_t>& file = written_as_[target];
        return file && writer_.Write(*file, text, more);
    }
    bool FinishWriting() { return writer_.Finish(); }
    // Once FinishWriting has failed: why, as the system said.
    FileReason WriteFailureReason() const { return ReasonOfSystemError(writer_.failure_errno()); }
    // Flushes each folder that holds a target once, however many of the set's targets it holds.
    void FlushRenames() const;
    std::size_t size() const { return staged_.size(); }
    StagedFile& operator[](std::size_t target) { return *staged_[target]; }

  private:
    Staging staging_;
    std::vector<std::unique_ptr<StagedFile>> staged_;
    // The writer's number for each staged file, or none where no file could be created.
    std::vector<std::optional<std::size_t>> written_as_;
    // Declared after the files, so that it stops before they close.
    BackgroundWriter writer_;
};

}  // namespace tallyport::posix
