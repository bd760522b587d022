// Which file a save on Windows replaces, and whether it may: the file a symbolic link names, a
// regular file that is not read-only or a name not yet taken, and why not; whether anybody holds
// it open against its replacement, and the marks it passes on.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

#include "conversion/base/errors.h"

namespace tallyport::windows {

// The file a symbolic link names, so that saving replaces that file and keeps the link. Any
// other name is its own end, and so is a link that cannot be followed: there is always one.
std::optional<std::filesystem::path> FinalTarget(const std::filesystem::path& path);

// True when a save may put a new file at target: nothing is there, or a regular file that is not
// marked read-only.
bool MayReplace(const std::filesystem::path& target);

// Why a save may not put a new file at target, where MayReplace said it may not.
FileReason RefusalReason(const std::filesystem::path& target);

// A file as the system knows it, whatever its name.
struct FileIdentity {
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
    bool operator==(const FileIdentity&) const = default;
};

// The file at path, or none when nothing there can be looked at.
std::optional<FileIdentity> IdentityAt(const std::filesystem::path& path);

// Whether the file at target, which MayReplace allows, could be replaced right now: it could be
// opened for deletion, so nobody holds it open without sharing its deletion (as Excel holds the
// file it shows) and the user may delete it; or no file is there. found tells which file it is,
// or none. Where it could not, GetLastError says why.
bool MayDeleteNow(const std::filesystem::path& target, std::optional<FileIdentity>& found);

// Why ReplaceFileW failed to put a file in place of target, for the error it gave.
FileReason ReasonOfReplaceError(const std::filesystem::path& target, DWORD error);

// Gives the open file the hidden, system and not-indexed marks of the file at target, if there
// is one; false when that fails.
bool KeepAttributesOf(const std::filesystem::path& target, HANDLE file);

}  // namespace tallyport::windows
