/*
 * Keeps one block of converted samples as a window, offset_ and size_, into a reused buffer, plus
 * a count of silent frames that goes out ahead of it. After StartRange, a caller reserves room,
 * writes into it, passes its position to Hold and drains it with Take. Reserve returns the start
 * of the buffer, so samples still held there would be overwritten.
 */
#include "convert/pending_samples.h"

#include <algorithm>
#include <cstring>

namespace tarvex {

void PendingSamples::StartRange(std::int64_t mark) {
    mark_ = mark;
    started_ = false;
    silence_ = 0;
}

void PendingSamples::BeginWithSilence(std::int64_t frames) {
    silence_ = frames;
    started_ = true;
}

std::uint8_t* PendingSamples::Reserve(std::size_t frames) {
    const std::size_t bytes = frames * frameBytes_;
    if (buffer_.size() < bytes)
        buffer_.resize(bytes);
    return buffer_.data();
}

void PendingSamples::Hold(std::int64_t first, std::size_t count) {
    first_ = first;
    offset_ = 0;
    size_ = count * frameBytes_;
    // With the mark at 1000, a first block at 1200 queues 200 silent frames; one at 900 loses its
    // first 100 frames instead.
    if (!started_ && first > mark_)
        BeginWithSilence(first - mark_);
    DropBefore(mark_);
    if (size_ > 0)
        started_ = true;
}

void PendingSamples::DropBeforeMark() {
    DropBefore(mark_);
    started_ = size_ > 0;
}

void PendingSamples::DropBefore(std::int64_t sample) {
    const auto frames = static_cast<std::int64_t>(size_ / frameBytes_);
    // A mark before the block drops nothing; one past its end empties it.
    const std::int64_t skip = std::clamp<std::int64_t>(sample - first_, 0, frames);
    offset_ += static_cast<std::size_t>(skip) * frameBytes_;
    size_ -= static_cast<std::size_t>(skip) * frameBytes_;
    first_ += skip;
}

std::size_t PendingSamples::Take(std::uint8_t* buffer, std::size_t capacity) {
    std::size_t done = 0;
    if (silence_ > 0) {
        const auto frames = static_cast<std::size_t>(
            std::min(static_cast<std::int64_t>(capacity / frameBytes_), silence_));
        std::memset(buffer, 0, frames * frameBytes_);
        silence_ -= static_cast<std::int64_t>(frames);
        done = frames * frameBytes_;
    }
    const std::size_t n = std::min(capacity - done, size_);
    if (n == 0)
        return done;
    std::memcpy(buffer + done, buffer_.data() + offset_, n);
    offset_ += n;
    size_ -= n;
    first_ += static_cast<std::int64_t>(n / frameBytes_);
    return done + n;
}

}  // namespace tarvex
