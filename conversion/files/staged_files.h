// What each system's file layer supplies for saving a set of files: each text staged in a file
// beside its target, and the steps that put it there, which save_set.cpp runs in one order.
#pragma once

#include <concepts>
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "conversion/base/errors.h"

namespace tallyport {

// How preparing a staged file ended.
enum class Prepared {
    // The text is on disk under a name of its own beside the target, its file closed.
    kOnDisk,
    // Writing, flushing or closing the file failed.
    kWriteFailed,
    // The text is on disk, but the file could not be given a name to rename.
    kNotNamed,
};

// One target's staged file. Every step reports failure by its result and leaves the target as it
// was; the staged file removes itself unless it was put in place.
template <typename Staged>
concept StagedTarget = requires(Staged& staged, const Staged& looked_at) {
    // The path the target was added under, for messages.
    { looked_at.requested() } -> std::convertible_to<std::filesystem::path>;
    // The file the save replaces: the end of the requested path's links.
    { looked_at.target() } -> std::convertible_to<std::filesystem::path>;
    // Whether the target may be replaced, as far as could be seen when it was added, and its
    // staged file was created.
    { looked_at.created() } -> std::same_as<bool>;
    // Why the last step that failed did, as far as the system tells.
    { looked_at.reason() } -> std::same_as<FileReason>;
    // Flushes the written text to disk and closes the file under a name beside the target.
    { staged.Prepare() } -> std::same_as<Prepared>;
    // Whether the target may be replaced now, nothing in the way: on Windows, nobody holds it
    // open against deletion. Remembers which file is there, so that a different one is not
    // replaced in its stead.
    { staged.CanReplaceTarget() } -> std::same_as<bool>;
    // Puts the staged file in place of the target, keeping the target's old file beside it
    // under a hidden name (or remembering there was none) so that Undo can bring it back.
    { staged.Replace() } -> std::same_as<bool>;
    // After Replace: puts back what the target held before.
    staged.Undo();
    // After Replace: removes the kept old file, once the whole set is in place.
    staged.ForgetOld();
};

// The staged files of one set, numbered from 0 in the order added, and what writes them.
template <typename Files>
concept StagedSet = requires(Files& files, const std::filesystem::path& path, std::size_t target,
                             std::string_view text) {
    { files.Add(path) } -> std::same_as<std::size_t>;
    // False once writing that target's file failed (or it has none).
    { files.Write(target, text) } -> std::same_as<bool>;
    // The same for text and then more.
    { files.Write(target, text, text) } -> std::same_as<bool>;
    // Hands every written byte to its file; false when any of them could not be written.
    { files.FinishWriting() } -> std::same_as<bool>;
    { files.WriteFailureReason() } -> std::same_as<FileReason>;
    // Once every target is replaced: puts the renames on disk, once for the whole set.
    files.FlushRenames();
    { files.size() } -> std::same_as<std::size_t>;
    { files[target] } -> std::same_as<typename Files::Staged&>;
}
&&StagedTarget<typename Files::Staged>;

}  // namespace tallyport
