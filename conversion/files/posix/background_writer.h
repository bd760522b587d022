// Writes files on a thread of its own, in large buffers, so that the conversion of the next
// block and the copying of the last ones into the page cache run side by side.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace tallyport::posix {

// Several files may share the one thread: each fills a buffer of its own, and a few spare buffers
// are on their way to disk. Short texts, such as the lines of a file dealt out line by line, are
// first gathered in a small buffer of the file's own, which stays in the processor's cache:
// copied straight into a buffer that has just been on its way to disk, line after line waits on
// memory. So memory is a buffer and a small one per file, and eight more, or up to 32 while the
// thread falls behind (the write-back of several files started at once, say), so that the
// conversion goes on rather than wait. The thread is woken for several full buffers at a time,
// because waking it costs about as much as a buffer's write. It also has the system start writing
// to disk as it goes (sync_file_range), so that the final fsync finds little left to wait for; the
// data is flushed for certain only by that fsync. A failure shows on later calls.
class BackgroundWriter {
  public:
    // Short texts are gathered this much at a time before they go to a file's buffer: room for a
    // few hundred lines, and little enough for every file of a set to keep in cache.
    static constexpr std::size_t kGatheringSize = std::size_t{16} << 10;

    explicit BackgroundWriter(std::size_t buffer_size);
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;
    // What is not yet written is dropped: the files are being abandoned.
    ~BackgroundWriter();

    // Adds an open file, to be written by the number returned (counted from 0 in the order added).
    std::size_t AddFile(int descriptor);
    // Returns false once a write to any of the files has failed.
    bool Write(std::size_t file, std::string_view bytes) { return Write(file, bytes, {}); }
    // Writes bytes and then more. Written for every line of a file dealt out line by line, so
    // what the file's gathering buffer has room for takes no more than the copies.
    bool Write(std::size_t file, std::string_view bytes, std::string_view more) {
        Filling& filling = files_[file];
        if (bytes.size() + more.size() <= kGatheringSize - filling.gathered) {
            Gather(filling, bytes, more);
            return !failed_.load(std::memory_order_relaxed);
        }
        return WriteGathered(filling, bytes, more);
    }
    // Writes what is left and waits for it; true when every byte was written.
    bool Finish();
    // Once Finish has returned false: the errno of the write that failed (0 when none was seen).
    int failure_errno() const { return failure_errno_; }

  private:
    static constexpr std::size_t kSpareBuffers = 8;
    static constexpr std::size_t kBuffersPerWaking = kSpareBuffers / 2;
    static constexpr std::size_t kMostSpareBuffers = 32;
    static constexpr off_t kWriteBackStep = off_t{8} << 20;

    // What the writing thread keeps of a file.
    struct Progress {
        int descriptor;
        off_t written = 0;
        off_t written_back = 0;
    };
    // What the converting thread keeps of a file.
    struct Filling {
        std::unique_ptr<Progress> progress;
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::unique_ptr<char[]> gathering;
        std::size_t gathered = 0;
    };
    struct FullBuffer {
        Progress* file;
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };

    static void Gather(Filling& file, std::string_view bytes, std::string_view more) {
        char* const end = file.gathering.get() + file.gathered;
        if (!bytes.empty()) {
            std::memcpy(end, bytes.data(), bytes.size());
        }
        if (!more.empty()) {
            std::memcpy(end + bytes.size(), more.data(), more.size());
        }
        file.gathered += bytes.size() + more.size();
    }
    // Passes what the file has gathered on to its buffers.
    void PassOnGathered(Filling& file);
    // Passes what the file has gathered on, then gathers the texts or, when they are too long to,
    // passes them on too.
    bool WriteGathered(Filling& file, std::string_view bytes, std::string_view more);
    // Fills the file's buffers, handing each over as it fills.
    void WriteThroughBuffers(Filling& file, std::string_view bytes, std::string_view more);
    std::unique_ptr<char[]> TakeFreeBuffer();
    void HandOver(Filling& file);
    void Stop(bool drop_the_rest);
    void Run();
    // Writes a full buffer to its file; false when that fails.
    static bool WriteOut(FullBuffer& buffer);
    static void StartWriteBack(Progress& file);

    const std::size_t buffer_size_;
    // Only the converting thread touches these.
    std::vector<Filling> files_;
    // The rest is shared with the writing thread, under the mutex; failed_ is also read without it.
    std::mutex mutex_;
    std::condition_variable buffers_full_;
    std::condition_variable buffers_free_;
    std::vector<std::unique_ptr<char[]>> free_;
    std::size_t spare_buffers_ = kSpareBuffers;
    std::deque<FullBuffer> full_;
    bool stopping_ = false;
    std::atomic<bool> failed_ = false;
    int failure_errno_ = 0;
    std::thread thread_;
};

}  // namespace tallyport::posix
