// Fresh, unguessable names beside a save's target (files/fresh_names.h) for the files that only
// that save uses, tried until one is free, so that nobody can plant a link where the bytes go.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tallyport::posix {

// Calls make with fresh names beside target until it succeeds, or fails for a reason other than
// the name being taken (make leaves errno set when it fails). Returns the name made, or an empty
// one.
std::string MakeUnderFreshName(const std::filesystem::path& target,
                               const std::function<bool(const std::string& name)>& make);

// Whether name (a file name alone) is one MakeUnderFreshName may make beside target.
bool IsFreshName(const std::filesystem::path& target, const std::filesystem::path& name);

}  // namespace tallyport::posix
