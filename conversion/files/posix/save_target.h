// Which file a save on a POSIX system replaces, and whether it may: the end of a chain of links,
// a regular file the user may write or a name not yet taken, and the permissions it keeps.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "conversion/base/errors.h"

namespace tallyport::posix {

// The file a chain of symbolic links ends at, so that saving replaces that file and keeps the
// links. A name that is no link is its own end; a chain that loops or cannot be read has none.
std::optional<std::filesystem::path> FinalTarget(const std::filesystem::path& path);

// The folder a target's temporary file goes in: the target's own.
std::filesystem::path FolderOf(const std::filesystem::path& target);

// True when a save may put a new file at target: nothing is there, or a regular file the user
// may write and rename over.
bool MayReplace(const std::filesystem::path& target);

// A file as the system knows it, whatever its name.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};

// The file at path (a link itself, not what it names), or none when nothing there can be looked
// at.
std::optional<FileIdentity> IdentityAt(const std::filesystem::path& path);

// Why a save may not put a new file at target, where MayReplace said it may not.
FileReason RefusalReason(const std::filesystem::path& target);

// What an error the system gave (errno) on creating or writing a file means to the user.
FileReason ReasonOfSystemError(int error_number);

// Gives the file open at descriptor the permissions of the file at target, if there is one.
// False when that fails.
bool KeepModeOf(const std::filesystem::path& target, int descriptor);

}  // namespace tallyport::posix
