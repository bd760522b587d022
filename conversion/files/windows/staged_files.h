// The staged files of a save on Windows: each text in a new file beside its target, written
// through a small buffer, flushed, and put in place of the target with the old file kept beside it
// until the whole set is in place (files/file_io.h has the contract, files/save_set.cpp the
// order of the steps).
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
#include "conversion/files/staged_files.h"
#include "conversion/files/windows/handle.h"
#include "conversion/files/windows/save_target.h"

namespace tallyport::windows {

// Each file gathers this much before it is written: enough to keep system calls few, little
// enough for a set of many files.
inline constexpr std::size_t kWriteBufferSize = std::size_t{64} << 10;

// Windows has no unnamed files, but a named one marked to be deleted on closing comes as close:
// where the staging allows, the temporary file carries that mark until just before the rename.
// Nobody else may open it while it is being written.
class StagedFile {
  public:
    StagedFile(const std::filesystem::path& requested, Staging staging);
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    // Appends text, handing it to the file a buffer at a time; false once that failed.
    bool Write(std::string_view text);
    // Hands what the buffer holds to the file; false once writing failed.
    bool WriteOut();

    const std::filesystem::path& requested() const { return requested_; }
    const std::filesystem::path& target() const { return target_; }
    bool created() const { return file_.valid() || !temporary_.empty(); }
    // Why the last step that failed did, as the system said.
    FileReason reason() const { return reason_; }
    Prepared Prepare();
    bool CanReplaceTarget();
    bool Replace();
    void Undo();
    void ForgetOld();

  private:
    // Takes what a write came to: the first failure and its reason are kept.
    void NoteWrite(bool written);
    bool ReplaceExisting();

    std::filesystem::path requested_;
    std::filesystem::path target_;
    // The temporary file's name, while it is still to be renamed or removed.
    std::filesystem::path temporary_;
    FileHandle file_{INVALID_HANDLE_VALUE};
    bool marked_ = false;
    std::string buffer_;
    bool write_failed_ = false;
    FileReason reason_ = FileReason::kUnknown;
    // The file at the target when it was checked, or none when the name was free.
    std::optional<FileIdentity> found_;
    bool replaced_ = false;
    // The target's old file, kept under a hidden name of its own while the set is renamed.
    std::filesystem::path kept_;
};

class StagedFiles {
  public:
    using Staged = StagedFile;

    explicit StagedFiles(Staging staging) : staging_(staging) {}

    std::size_t Add(const std::filesystem::path& path);
    bool Write(std::size_t target, std::string_view text) { return staged_[target]->Write(text); }
    bool Write(std::size_t target, std::string_view text, std::string_view more) {
        return staged_[target]->Write(text) && staged_[target]->Write(more);
    }
    bool FinishWriting();
    FileReason WriteFailureReason() const;
    // Nothing to do: Windows has no flush of a folder's entries (the moves are written through
    // where the call allows it).
    void FlushRenames() const {}
    std::size_t size() const { return staged_.size(); }
    StagedFile& operator[](std::size_t target) { return *staged_[target]; }

  private:
    Staging staging_;
    std::vector<std::unique_ptr<StagedFile>> staged_;
};

}  // namespace tallyport::windows
