// Fresh, unguessable names beside a save's target (files/fresh_names.h) for the files that only
// that save uses: the temporary file the text waits in, and the target's old file while a set is
// renamed.
#pragma once

#include <filesystem>
#include <functional>

namespace tallyport::windows {

// A hidden-looking name beside target that no file is likely ever to have had:
// ".NAME.tallyport-HASH-RANDOM.tmp".
std::filesystem::path FreshNameBeside(const std::filesystem::path& target);

// Whether name (a file name alone) is one FreshNameBeside may give beside target.
bool IsFreshName(const std::filesystem::path& target, const std::filesystem::path& name);

// Calls make with fresh names beside target until it succeeds, or fails for a reason other than
// the name being taken (make leaves the last error set when it fails). Returns the name made, or
// an empty one.
std::filesystem::path MakeUnderFreshName(
    const std::filesystem::path& target,
    const std::function<bool(const std::filesystem::path& name)>& make);

}  // namespace tallyport::windows
