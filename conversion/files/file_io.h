// Reading and saving files as bytes: a whole file, a file block by block, text saved over a file
// only once it is safely on disk, and text sent to an open stream. Nothing here knows lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/base/chunk_write.h"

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
// error") when reading it fails; on Windows with the system's reason, kHeldOpen for a file that
// another program has open for writing.
LoadedFile LoadFile(const std::filesystem::path& path);

// Reads the file at path from start to end, handing each block to take, other programs kept from
// writing to it as by LoadFile. Throws FileError with "Unable to open file \"...\"" or "Stream
// read error", as LoadFile does.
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
// when that is a regular file the user may write (as access(W_OK) says on POSIX systems, and not
// another user's in a sticky folder such as /tmp; not marked read-only on Windows), or a name
// under which nothing exists yet. A folder, a device
// (/dev/null, CON, NUL, COM1, \\.\ paths), a pipe, a socket, a loop of links, a file the user
// may not write or a name in a missing folder is not replaced: the save fails with
// "Unable to create file \"...\"" naming the path as given.
//
// The staging: the text goes into a new file in the target's folder that nobody else can have
// planted or redirected (see Staging), is flushed to disk, and replaces the target in one
// rename; on POSIX systems the folder is flushed too. A replaced file's permissions are kept: its
// mode on POSIX systems; on Windows its hidden, system and not-indexed marks (the archive mark is
// set, the text being new), and its access control list as ReplaceFileW keeps it (wine does not).
// The owner is the saving user's.
//
// The order, for a set of one or many (files/save_set.cpp): every staged file is created, every
// text written, flushed and closed, every target checked, and only then are the targets replaced
// one after another (on POSIX systems each folder is flushed once, after the last). So a failure
// comes, for the whole set, in this order of precedence: the producer's exceptions; "Unable to
// create file \"...\"" for the first target whose file could not be created; "Stream write error"
// (writing or flushing failed); "Unable to create file \"...\"" for the first target that cannot be
// replaced now (on Windows also one that another program holds open without sharing its deletion,
// as Excel holds a workbook: kHeldOpen). Each carries the reason the system gave (FileReason),
// where it gave one. Up to there every target is as it was and nothing of the save is beside
// them. A producer that does not keep its text leaves everything as it was and throws
// nothing.
//
// Each replaced target's old file is kept under a hidden name beside it until the whole set is in
// place, and a file is replaced only while it is the one that was checked (a name that was free,
// only while it still is). A rename that fails even so throws "Unable to create file \"...\""
// naming its target, after the targets renamed before it have been put back as they were (one
// that cannot be put back keeps the new text, its old file beside it under the hidden name). Where
// a POSIX file system has no hard links the old file cannot be kept, and a target replaced before
// the failure keeps the new text.
//
// What a process killed while saving leaves: before the renames, the targets as they were and
// nothing beside them, except the named temporary files (see Staging); among the renames, the
// targets renamed so far with the new text, the others as they were, each temporary file not yet
// renamed, and the old files kept so far: all beside their targets under hidden names that start
// with a dot and the target's name, each holding a whole text. A power cut leaves the same
// (docs/ARCHITECTURE.md says what is flushed when). A later save of the same target removes, once
// the whole set is in place, the hidden files of that kind that were beside it when it began.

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

// Saves several texts, each at a path of its own, all or none, under the contract above. Writing
// is buffered in small buffers, so that many targets cost little memory each, and may go on
// beside the producer.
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
    // Appends text and then more, as the two Writes would: one call for a text that comes in two
    // pieces, such as a converted line.
    bool Write(std::size_t target, std::string_view text, std::string_view more);
    // Puts every text in place of its target, in the order and with the failures above; every
    // target then holds what it held before.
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

// Where a produced text goes: saved at a path (SaveText) or sent to an open stream (SendText).
class TextDestination {
  public:
    explicit TextDestination(std::filesystem::path path) : path_(std::move(path)) {}
    explicit TextDestination(std::FILE* stream) : stream_(stream) {}

    // Saves or sends the produced text, as SaveText or SendText does.
    void Deliver(const TextProducer& produce) const;

  private:
    std::filesystem::path path_;
    std::FILE* stream_ = nullptr;
};

// The buffer size of the next of many spools side by side, given how many came before it: large
// for the first eight, which hold most of the text (an export's first accounts, say), the least
// after them, so that 256 spools buffer 10 MiB at most.
inline std::size_t SpoolBufferSize(std::size_t spools_before);

// Text set aside until it is read back once, whole, in the order written: an unnamed temporary
// file in $TMPDIR (or /tmp; on Windows the user's temporary folder, the file deleted on closing),
// so that memory stays small however much is set aside and nothing is left behind however the
// process ends. A text that fits in its buffer never reaches a file.
class Spool {
  public:
    // Text waits in a buffer of at least this size before it goes to the file, in one system
    // call; a spool that is one of many side by side takes no more.
    static constexpr std::size_t kLeastBufferSize = std::size_t{32} << 10;
    // The buffer of one of the few spools that take most of a text: system calls are costly (in
    // a virtual machine above all), and few.
    static constexpr std::size_t kLargeBufferSize = std::size_t{256} << 10;

    explicit Spool(std::size_t buffer_size = kLeastBufferSize);
    Spool(Spool&&) noexcept;
    Spool& operator=(Spool&&) noexcept;
    ~Spool();

    // Appends text; false once the spool could not be written (what follows is then dropped).
    bool Write(std::string_view text);
    // How many bytes have been written.
    std::uint64_t size() const { return filed_ + buffer_.size(); }
    // Reads back, into out, size bytes written earlier from at on (fewer where fewer were
    // written). False when the spool could not be written or read back.
    bool ReadBack(std::uint64_t at, std::size_t size, std::string& out);
    // Hands everything written to write, in blocks, stopping where write refuses one (whose own
    // failure its writer reports). False when the spool could not be written or read back.
    bool HandOn(const ChunkWrite& write);

  private:
    // The temporary file, as each system keeps it.
    struct File;
    // Leaves file empty where no file can be created.
    static void OpenSpoolFile(std::unique_ptr<File>& file);
    static bool AppendToSpoolFile(File& file, std::string_view text);
    static bool HandOnSpoolFile(File& file, const ChunkWrite& write);
    // Reads size bytes from at on, all of them in the file, into out.
    static bool ReadSpoolFile(File& file, std::uint64_t at, std::size_t size, char* out);

    std::unique_ptr<File> file_;
    // How many bytes the file holds; the rest wait in buffer_.
    std::uint64_t filed_ = 0;
    std::size_t buffer_size_;
    std::string buffer_;
    bool failed_ = false;
};

inline std::size_t SpoolBufferSize(std::size_t spools_before) {
    constexpr std::size_t kLargeSpools = 8;
    return spools_before < kLargeSpools ? Spool::kLargeBufferSize : Spool::kLeastBufferSize;
}

}  // namespace tallyport
