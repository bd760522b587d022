// What a power cut can leave of a folder, given the calls a save made (as record_calls.c logs
// them): the file system is taken to journal its names in order (ext4's default, data=ordered)
// and to keep a file's data only once that file is flushed, as POSIX promises.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tallyport::power_loss {

// One logged call.
struct Call {
    enum class Kind {
        kCreate,
        kTruncate,
        kWrite,
        kFlush,
        kFlushFolder,
        kLink,
        kRename,
        kUnlink,
        kOther
    };
    Kind kind = Kind::kOther;
    // The file (device.inode) for create, truncate, write, flush and link.
    std::string file;
    // The path for create (empty when unnamed), flush folder, link, rename (from) and unlink
    // (any call that removes a file's name: unlink, unlinkat, remove); the call's name for other.
    std::string path;
    // Where rename moves to.
    std::string to;
    // Where a write starts, or the size a truncate leaves.
    long long offset = 0;
    std::string bytes;
};

// Reads a log that record_calls.c wrote. Throws std::runtime_error for a line it cannot read.
std::vector<Call> ReadCallLog(const std::filesystem::path& log);

// A file in a folder before the save: its identity (device.inode) and bytes.
struct FileBefore {
    std::string file;
    std::string bytes;
};
// Names (in the folder) to files.
using FolderBefore = std::map<std::string, FileBefore>;

// The folder after a power cut: each name there, with every text its file may hold. The names'
// texts vary independently of each other, so the folder may be in any combination of them.
struct CrashState {
    // How many calls the save had made when the power went.
    std::size_t calls_made = 0;
    // How many of the changes to names made so far reached the disk.
    std::size_t names_changed = 0;
    std::map<std::string, std::vector<std::string>> texts;
    // How many folders this stands for: the product of the choices of text.
    std::size_t Combinations() const;
};

// Every state a power cut may leave in folder after each call of calls (and before the first),
// from the folder as it was before. Unflushed data of a file may be missing, partly written
// (cut at any write, or in the middle of one), or written with any of its writes still zeros;
// a flush keeps what the file held then. Changes to names (a name given, a rename, a name
// removed) reach the disk in the order made, at any point after the last that a flush of a folder
// (or a file's flush, for its own size) made sure of. Throws std::runtime_error for a call the
// model cannot follow, or a rename or removal of a name that was never there.
std::vector<CrashState> CrashStates(const std::filesystem::path& folder, const FolderBefore& before,
                                    const std::vector<Call>& calls);

// The folder as the calls leave it when the power stays on: every name and its text.
std::map<std::string, std::string> FinalFolder(const std::filesystem::path& folder,
                                               const FolderBefore& before,
                                               const std::vector<Call>& calls);

}  // namespace tallyport::power_loss
