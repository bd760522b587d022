// Reading and saving files as bytes: a whole file, a file block by block, text saved over a file
// only once it is safely on disk, and text sent to an open stream. Nothing here knows lines.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/chunk_write.h"

namespace tallyport {

// True when a regular file (after following links) is at path.
bool IsRegularFile(const std::filesystem::path& path);

// A whole file's bytes, kept alive by owner: a mapping of the file where the system allows, or
// a copy read into memory.
struct LoadedFile {
    std::shared_ptr<const void> owner;
    std::string_view bytes;
};

// Reads the whole file, keeping other programs from writing to it while it is read. Throws
// FileError("Unable to open file \"...\"") when it cannot be opened, FileError("Stream read
// error") when reading it fails.
LoadedFile LoadFile(const std::filesystem::path& path);

// Reads the file at path from start to end, handing each block to take. Throws FileError with
// "Unable to open file \"...\"" or "Stream read error".
void ReadInBlocks(const std::filesystem::path& path,
                  const std::function<void(std::string_view)>& take);

// Reads an open stream (standard input, say) from where it stands to its end, handing each
// block to take. Throws FileError("Stream read error") when reading fails.
void ReadStreamInBlocks(std::FILE* stream, const std::function<void(std::string_view)>& take);

// Produces a whole text into a ChunkWrite; returns whether the text is to be kept.
using TextProducer = std::function<bool(const ChunkWrite&)>;

// Every save below keeps one contract, on every system.
//
// What it may replace: the file the path names after following symbolic links (the links stay),
// when that is a regular file the user may write (as access(W_OK) says on POSIX systems; not
// marked read-only on Windows), or a name under which nothing exists yet. A folder, a device
// (/dev/null, CON, NUL, COM1, \\.\ paths), a pipe, a socket, a loop of links, a file the user
// may not write or a name in a missing folder is not replaced: the save fails with
// "Unable to create file \"...\"" naming the path as given.
//
// The staging: the text goes into a new file in the target's folder that nobody else can have
// planted or redirected (see Staging), is flushed to disk, and replaces the target in one
// rename; a replaced file's permissions are kept, and on POSIX systems the folder is flushed too.
//
// What a failure leaves: the target as it was, and nothing of the save beside it, except the
// named temporary file of a process killed before its rename. The save's own failures come only
// after the producer has finished, so the producer's exceptions take precedence, then
// "Unable to create file \"...\"", then "Stream write error" (writing or flushing failed). A
// producer that does not keep its text leaves everything as it was and throws nothing.

// Where a save's text waits until it replaces the target.
enum class Staging {
    // A file without a name (Linux's O_TMPFILE), given one only just before the rename, or on
    // Windows a named one marked to be deleted on closing until then: a process killed at any
    // earlier moment leaves nothing behind. Where the file system offers neither, a named file
    // as below.
    kUnnamedWherePossible,
    // Always a new file with an unguessable name of its own beside the target.
    kNamed,
};

// Saves the produced text at path, under the contract above: a set of one (SaveSet below).
void SaveText(const std::filesystem::path& path, const TextProducer& produce,
              Staging staging = Staging::kUnnamedWherePossible);

// Saves several texts, each at a path of its own, all or none, each target under the contract
// above. The texts are staged side by side; Commit flushes every one of them to disk and only then
// renames them over their targets, one after another, so that a failure or refusal before the
// renames leaves every target as it was and nothing beside them. Writing is buffered in small
// buffers, so that many targets cost little memory each, and may go on beside the producer.
class SaveSet {
  public:
    explicit SaveSet(Staging staging = Staging::kUnnamedWherePossible);
    SaveSet(const SaveSet&) = delete;
    SaveSet& operator=(const SaveSet&) = delete;
    // Whatever was not committed is discarded.
    ~SaveSet();

    // Adds a target; its texts are written by its number, counted from 0 in the order added.
    // Failures to create its file show only at Commit.
    std::size_t Add(const std::filesystem::path& path);
    // Appends text to a target's file; false once writing that file failed.
    bool Write(std::size_t target, std::string_view text);
    // Puts every text in place of its target. Throws FileError("Unable to create file \"...\"")
    // naming the first target that cannot be created or replaced, or "Stream write error"; before
    // the first rename, every target is then left as it was.
    void Commit();

  private:
    // The staged files and what writes them, as each system keeps them.
    struct Files;
    std::unique_ptr<Files> files_;
};

// Sends the produced text to an open stream only once the producer has finished and keeps it:
// a stream such as a pipe or a terminal cannot take back what it was given, so nothing reaches
// it otherwise. Throws FileError("Stream write error"), after the producer's own exceptions, when
// the stream does not take all of it, a closed standard stream included.
void SendText(std::FILE* stream, const TextProducer& produce);

}  // namespace tallyport
