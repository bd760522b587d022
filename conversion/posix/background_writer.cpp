/*
 * Passes bytes from the converting thread to a writing thread through a fixed stock of buffers:
 * Write fills one and queues it, Run writes it out and returns it to the free list. When the disk
 * falls behind, Write waits for a free buffer, which bounds memory at four buffers of 1 MiB. One
 * mutex and one condition variable serve both directions. Finish ends the thread, so it comes
 * after the last Write and before the descriptor is closed.
 */
#include "conversion/posix/background_writer.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "conversion/posix/descriptor.h"

namespace tallyport::posix {

BackgroundWriter::BackgroundWriter(int descriptor) : descriptor_(descriptor) {
    for (int buffer = 0; buffer < kBuffers; ++buffer) {
        free_.emplace_back(new char[kBufferSize]);
    }
    thread_ = std::thread([this] { Run(); });
}

BackgroundWriter::~BackgroundWriter() {
    // After Finish the thread is already joined, and joining it again would throw.
    if (thread_.joinable()) {
        Stop(true);
    }
}

bool BackgroundWriter::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (!filling_) {
            filling_ = TakeFreeBuffer();
        }
        const std::size_t count = std::min(bytes.size(), kBufferSize - filled_);
        std::memcpy(filling_.get() + filled_, bytes.data(), count);
        filled_ += count;
        bytes.remove_prefix(count);
        if (filled_ == kBufferSize) {
            HandOver();
        }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    return !failed_;
}

bool BackgroundWriter::Finish() {
    if (filled_ > 0) {
        HandOver();
    }
    Stop(false);
    // The join in Stop has ended the other thread, so failed_ is read here without the mutex.
    return !failed_;
}

std::unique_ptr<char[]> BackgroundWriter::TakeFreeBuffer() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty(); });
    std::unique_ptr<char[]> buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
}

void BackgroundWriter::HandOver() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        full_.push_back({std::move(filling_), filled_});
    }
    filled_ = 0;
    changed_.notify_all();
}

void BackgroundWriter::Stop(bool drop_the_rest) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        failed_ = failed_ || drop_the_rest;
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundWriter::Run() {
    off_t written = 0;
    off_t written_back = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return !full_.empty() || stopping_; });
        // Stopping ends the loop only once the queue is empty, so that Finish leaves no buffer
        // behind.
        if (full_.empty()) {
            return;
        }
        FullBuffer buffer = std::move(full_.front());
        full_.pop_front();
        // After a failure buffers are still taken and given back unwritten; otherwise Write would
        // wait for a free one forever.
        const bool skip = failed_;
        lock.unlock();
        const bool written_whole =
            !skip && WriteAll(descriptor_, std::string_view(buffer.bytes.get(), buffer.size));
        written += static_cast<off_t>(buffer.size);
        if (written_whole && written - written_back >= kWriteBackStep) {
            StartWriteBack(written_back, written - written_back);
            written_back = written;
        }
        lock.lock();
        failed_ = failed_ || !written_whole;
        free_.push_back(std::move(buffer.bytes));
        changed_.notify_all();
    }
}

void BackgroundWriter::StartWriteBack([[maybe_unused]] off_t offset,
                                      [[maybe_unused]] off_t length) const {
#ifdef __linux__
    ::sync_file_range(descriptor_, offset, length, SYNC_FILE_RANGE_WRITE);
#endif
}

}  // namespace tallyport::posix
