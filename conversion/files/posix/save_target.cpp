#include "conversion/files/posix/save_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tallyport::posix {

std::optional<std::filesystem::path> FinalTarget(const std::filesystem::path& link) {
    std::filesystem::path path = link;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(path, error)) {
            return path;
        }
        std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) {
            return std::nullopt;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::nullopt;
}

std::filesystem::path FolderOf(const std::filesystem::path& target) {
    return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

namespace {

// In a folder marked sticky, as /tmp is, only the file's owner or the folder's may rename over a
// file, whatever the file's own permissions say.
bool StickyFolderForbids(const std::filesystem::path& target, const struct stat& file) {
    struct stat folder {};
    if (::stat(FolderOf(target).c_str(), &folder) != 0 || !(folder.st_mode & S_ISVTX)) {
        return false;
    }
    const uid_t user = ::geteuid();
    return user != 0 && user != file.st_uid && user != folder.st_uid;
}

}  // namespace

// Only a regular file is replaced: renaming over a device, a pipe or a socket would put a plain
// file in place of something other programs rely on. A file the user may not write is kept as
// cp, editors and Qt's own saving keep it, although the folder would allow the rename.
bool MayReplace(const std::filesystem::path& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(status.st_mode) && ::access(target.c_str(), W_OK) == 0 &&
           !StickyFolderForbids(target, status);
}

std::optional<FileIdentity> IdentityAt(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

FileReason RefusalReason(const std::filesystem::path& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        return ReasonOfSystemError(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return FileReason::kNotAFile;
    }
    return FileReason::kReadOnly;
}

FileReason ReasonOfSystemError(int error_number) {
    switch (error_number) {
        case ENOENT:
        case ENOTDIR:
            return FileReason::kNoSuchFolder;
        case EACCES:
        case EPERM:
            return FileReason::kNotAllowed;
        case ENAMETOOLONG:
            return FileReason::kNameTooLong;
        case ENOSPC:
        case EDQUOT:
            return FileReason::kDiskFull;
        case EFBIG:
            return FileReason::kFileTooLarge;
        case EROFS:
            return FileReason::kReadOnly;
        case EISDIR:
            return FileReason::kNotAFile;
        default:
            return FileReason::kUnknown;
    }
}

// Saving over a file keeps who may read and write it.
bool KeepModeOf(const std::filesystem::path& target, int descriptor) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        return true;
    }
    return ::fchmod(descriptor, status.st_mode & 07777) == 0;
}

}  // namespace tallyport::posix
