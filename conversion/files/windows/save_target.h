// Which file a save on Windows replaces, and whether it may: the file a symbolic link names, a
// regular file that is not read-only or a name not yet taken; whether anybody holds it open
// against its replacement, and the marks it passes on.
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

// A file as the system knows it, whatever its name.
struct FileIdentity {
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
    bool operator==(const FileIdentity&) const = default;
};

// The file at path, or none when nothing there can be looked at.
std::optional<FileIdentity> IdentityAt(const std::filesystem::path& path);

// Whether the file at target could be replaced right now: it could be opened for deletion, so
// nobody holds it open without sharing deletion (as Excel holds a workbook) and the user may
// delete it; or no file is there. found tells which file it is, or none.
bool MayReplaceNow(const std::filesystem::path& target, std::optional<FileIdentity>& found);

// What an error the system gave (GetLastError) on writing or flushing a file means to the user;
// creating and replacing are told from the path.
FileReason ReasonOfSystemError(DWORD error);

// Gives the open file the hidden, system and not-indexed marks of the file at target, if there
// is one; false when that fails.
bool KeepAttributesOf(const std::filesystem::path& target, HANDLE file);

}  // namespace tallyport::windows
