/*
 * Writes the bytes of several files on one background thread while the caller goes on producing
 * them. The calling thread collects small texts per file, copies them into large buffers and
 * queues each full one in full_; Run writes the queue in order and gives the buffers back through
 * free_. Both queues and the stop flag are guarded by mutex_, while the half-filled buffers belong
 * to the calling thread alone. Finish comes once, after the last write, since it ends the thread.
 */
#include "conversion/files/posix/background_writer.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "conversion/files/posix/descriptor.h"

namespace tallyport::posix {

BackgroundWriter::BackgroundWriter(std::size_t buffer_size) : buffer_size_(buffer_size) {
    for (std::size_t buffer = 0; buffer < kSpareBuffers; ++buffer) {
        free_.emplace_back(new char[buffer_size_]);
    }
    // Started last, because Run uses the other members at once.
    thread_ = std::thread([this] { Run(); });
}

// The thread is still joinable only when Finish did not run; what is queued is then dropped.
BackgroundWriter::~BackgroundWriter() {
    if (thread_.joinable()) {
        Stop(true);
    }
}

std::size_t BackgroundWriter::AddFile(int descriptor) {
    // Progress sits in its own allocation, so the pointer a queued buffer carries stays good when
    // files_ grows.
    files_.push_back({std::make_unique<Progress>(Progress{descriptor}),
                      std::unique_ptr<char[]>(new char[buffer_size_]), 0,
                      std::unique_ptr<char[]>(new char[kGatheringSize]), 0});
    return files_.size() - 1;
}

void BackgroundWriter::PassOnGathered(Filling& file) {
    if (file.gathered > 0) {
        WriteThroughBuffers(file, std::string_view(file.gathering.get(), file.gathered), {});
        file.gathered = 0;
    }
}

// Passes on what was gathered earlier before taking the new bytes, or the file's order would
// break. The result can lag: a failed write shows only once the background thread has met it.
bool BackgroundWriter::WriteGathered(Filling& file, std::string_view bytes, std::string_view more) {
    PassOnGathered(file);
    if (bytes.size() + more.size() <= kGatheringSize) {
        Gather(file, bytes, more);
    } else {
        WriteThroughBuffers(file, bytes, more);
    }
    return !failed_.load(std::memory_order_relaxed);
}

void BackgroundWriter::WriteThroughBuffers(Filling& file, std::string_view bytes,
                                           std::string_view more) {
    for (std::string_view text : {bytes, more}) {
        // A text may span buffers: with room for 8 bytes and 6 filled, a text of 5 adds 2, hands
        // the buffer over and puts 3 in the next.
        while (!text.empty()) {
            if (!file.bytes) {
                file.bytes = TakeFreeBuffer();
            }
            const std::size_t count = std::min(text.size(), buffer_size_ - file.size);
            std::memcpy(file.bytes.get() + file.size, text.data(), count);
            file.size += count;
            text.remove_prefix(count);
            if (file.size == buffer_size_) {
                HandOver(file);
            }
        }
    }
}

bool BackgroundWriter::Finish() {
    for (Filling& file : files_) {
        PassOnGathered(file);
        if (file.size > 0) {
            HandOver(file);
        }
    }
    // Stop joins the thread after it has written the queue, so Progress can be used below without
    // a lock.
    Stop(false);
    // Every file's last stretch starts on its way to disk at once, so that the fsyncs that follow
    // one file at a time find it written rather than each wait for its own.
    for (Filling& file : files_) {
        StartWriteBack(*file.progress);
    }
    return !failed_;
}

std::unique_ptr<char[]> BackgroundWriter::TakeFreeBuffer() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Another buffer is allocated before anyone waits, up to the limit. It is counted under the
    // lock but allocated outside it, so the writing thread is not held up.
    if (free_.empty() && spare_buffers_ < kMostSpareBuffers) {
        ++spare_buffers_;
        lock.unlock();
        return std::unique_ptr<char[]>(new char[buffer_size_]);
    }
    buffers_free_.wait(lock, [this] { return !free_.empty(); });
    std::unique_ptr<char[]> buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
}

void BackgroundWriter::HandOver(Filling& file) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        full_.push_back({file.progress.get(), std::move(file.bytes), file.size});
        // Waking the thread only for several buffers saves switches; fewer stay queued until more
        // come or Stop is called.
        wake = full_.size() >= kBuffersPerWaking;
    }
    file.size = 0;
    if (wake) {
        buffers_full_.notify_one();
    }
}

void BackgroundWriter::Stop(bool drop_the_rest) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so that Run cannot miss it between testing its condition and going
        // to sleep.
        stopping_ = true;
        if (drop_the_rest) {
            // Makes Run skip the writing while it still empties the queue.
            failed_ = true;
        }
    }
    buffers_full_.notify_one();
    thread_.join();
}

// Every spare buffer that is not free is full and waiting here or being written, so the converting
// thread, once out of free buffers, always finds this thread awake or about to be.
void BackgroundWriter::Run() {
    std::deque<FullBuffer> taken;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        buffers_full_.wait(lock, [this] { return full_.size() >= kBuffersPerWaking || stopping_; });
        // Buffers still queued when stopping_ is set get one more round first; the thread ends
        // when it finds the queue empty.
        if (full_.empty()) {
            return;
        }
        // Takes the whole queue at once, so the lock is free during the slow writes.
        taken.swap(full_);
        const bool skip = failed_;
        lock.unlock();
        bool written_whole = !skip;
        int error_number = 0;
        // After a failure the remaining buffers, whichever file they belong to, are not written.
        // errno is saved at once, before another call can change it.
        for (FullBuffer& buffer : taken) {
            if (written_whole && !WriteOut(buffer)) {
                written_whole = false;
                error_number = errno;
            }
        }
        lock.lock();
        if (!written_whole) {
            failed_ = true;
            // Keeps the first error number; a skipped round brings 0 and changes nothing.
            failure_errno_ = failure_errno_ != 0 ? failure_errno_ : error_number;
        }
        // Buffers go back even after a failure, or a caller waiting in TakeFreeBuffer would never
        // wake.
        for (FullBuffer& buffer : taken) {
            free_.push_back(std::move(buffer.bytes));
        }
        taken.clear();
        buffers_free_.notify_one();
    }
}

bool BackgroundWriter::WriteOut(FullBuffer& buffer) {
    Progress& file = *buffer.file;
    if (!WriteAll(file.descriptor, std::string_view(buffer.bytes.get(), buffer.size))) {
        return false;
    }
    file.written += static_cast<off_t>(buffer.size);
    if (file.written - file.written_back >= kWriteBackStep) {
        StartWriteBack(file);
    }
    return true;
}

// Asks Linux to start writing the new range without waiting for it. The result is ignored because
// this only spreads the work; the later fsync is what makes the data durable. Moving written_back
// on keeps a range from being asked for twice.
void BackgroundWriter::StartWriteBack(Progress& file) {
#ifdef __linux__
    ::sync_file_range(file.descriptor, file.written_back, file.written - file.written_back,
                      SYNC_FILE_RANGE_WRITE);
#endif
    file.written_back = file.written;
}

}  // namespace tallyport::posix
