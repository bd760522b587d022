// Saving a set of files all or none, in the same order on every system; each system's file layer
// supplies the staged files (files/posix/, files/windows/).
#include <optional>
#include <string>

#include "conversion/base/errors.h"
#include "conversion/files/file_io.h"
#include "conversion/files/left_behind.h"
#include "conversion/files/staged_files.h"
#ifdef _WIN32
#include "conversion/files/windows/fresh_names.h"
#include "conversion/files/windows/staged_files.h"
#else
#include "conversion/files/posix/fresh_names.h"
#include "conversion/files/posix/staged_files.h"
#endif

namespace tallyport {
namespace {

#ifdef _WIN32
using SystemStagedFiles = windows::StagedFiles;
using windows::IsFreshName;
#else
using SystemStagedFiles = posix::StagedFiles;
using posix::IsFreshName;
#endif
static_assert(StagedSet<SystemStagedFiles>);

}  // namespace

struct SaveSet::Files : SystemStagedFiles {
    using SystemStagedFiles::SystemStagedFiles;
    LeftBehind left_behind{IsFreshName};
};

SaveSet::SaveSet(Staging staging) : files_(std::make_unique<Files>(staging)) {}
SaveSet::~SaveSet() = default;

// What a power cut left of earlier saves of the target is noted as it is added (the save's own
// staged file, where it has a name already, is in the target's place by the time they are
// removed).
std::size_t SaveSet::Add(const std::filesystem::path& path) {
    const std::size_t target = files_->Add(path);
    if ((*files_)[target].created()) {
        files_->left_behind.Note((*files_)[target].target());
    }
    return target;
}

bool SaveSet::Write(std::size_t target, std::string_view text) {
    return files_->Write(target, text);
}

bool SaveSet::Write(std::size_t target, std::string_view text, std::string_view more) {
    return files_->Write(target, text, more);
}

// Whatever can be found out before a target is touched is, for every target, so that a set that
// fails almost always fails before its first rename; a rename that still fails undoes the others.
void SaveSet::Commit() {
    Files& files = *files_;
    const std::size_t count = files.size();
    const bool written = files.FinishWriting();
    for (std::size_t target = 0; target < count; ++target) {
        if (!files[target].created()) {
            throw CreateFileError(files[target].requested(), files[target].reason());
        }
    }
    if (!written) {
        throw FileError(std::string(kStreamWriteMessage), files.WriteFailureReason());
    }
    std::optional<std::size_t> first_not_named;
    for (std::size_t target = 0; target < count; ++target) {
        const Prepared prepared = files[target].Prepare();
        if (prepared == Prepared::kWriteFailed) {
            throw FileError(std::string(kStreamWriteMessage), files[target].reason());
        }
        if (prepared == Prepared::kNotNamed && !first_not_named) {
            first_not_named = target;
        }
    }
    for (std::size_t target = 0; target < count; ++target) {
        if (target == first_not_named || !files[target].CanReplaceTarget()) {
            throw CreateFileError(files[target].requested(), files[target].reason());
        }
    }
    for (std::size_t target = 0; target < count; ++target) {
        if (!files[target].Replace()) {
            for (std::size_t replaced = target; replaced-- > 0;) {
                files[replaced].Undo();
            }
            throw CreateFileError(files[target].requested(), files[target].reason());
        }
    }
    files.FlushRenames();
    for (std::size_t target = 0; target < count; ++target) {
        files[target].ForgetOld();
    }
    files.left_behind.Remove();
}

void SaveText(const std::filesystem::path& path, const TextProducer& produce, Staging staging) {
    SaveSet save(staging);
    save.Add(path);
    if (produce([&save](std::string_view chunk) { return save.Write(0, chunk); })) {
        save.Commit();
    }
}

}  // namespace tallyport
