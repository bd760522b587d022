// Writes a file on a thread of its own, in large buffers, so that the conversion of the next
// block and the copying of the last ones into the page cache run side by side.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace tallyport::posix {

// It also has the system start writing to disk as it goes (sync_file_range), so that the final
// fsync finds little left to wait for; the data is flushed for certain only by that fsync. A
// failure shows on later calls.
class BackgroundWriter {
  public:
    explicit BackgroundWriter(int descriptor);
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;
    // What is not yet written is dropped: the file is being abandoned.
    ~BackgroundWriter();

    // Returns false once a write has failed.
    bool Write(std::string_view bytes);
    // Writes what is left and waits for it; true when every byte was written.
    bool Finish();

  private:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
    static constexpr int kBuffers = 4;
    static constexpr off_t kWriteBackStep = off_t{8} << 20;

    struct FullBuffer {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };

    std::unique_ptr<char[]> TakeFreeBuffer();
    void HandOver();
    void Stop(bool drop_the_rest);
    void Run();
    void StartWriteBack(off_t offset, off_t length) const;

    const int descriptor_;
    // The buffer being filled, which only the converting thread touches.
    std::unique_ptr<char[]> filling_;
    std::size_t filled_ = 0;
    // The rest is shared with the writing thread, under the mutex.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<char[]>> free_;
    std::deque<FullBuffer> full_;
    bool stopping_ = false;
    bool failed_ = false;
    std::thread thread_;
};

}  // namespace tallyport::posix
