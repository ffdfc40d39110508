// The converted samples an audio source holds until they are read, counted in sample frames from
// media position 0: what lies before the range's first sample (its mark) is dropped, and where the
// audio begins after the mark, silence is handed out first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvex {

class PendingSamples {
  public:
    void SetFrameBytes(std::size_t frameBytes) { frameBytes_ = frameBytes; }

    // A range starts at sample `mark`; nothing of it is handed out yet.
    void StartRange(std::int64_t mark);
    // The range begins with `frames` of silence: the audio starts after the mark.
    void BeginWithSilence(std::int64_t frames);
    std::int64_t Mark() const { return mark_; }

    // Room for `frames` converted sample frames, to be held next.
    std::uint8_t* Reserve(std::size_t frames);
    // The `count` frames written into the room start at sample `first`: the ones before the mark
    // are dropped, and the first ones after the mark begin with the silence up to them.
    void Hold(std::int64_t first, std::size_t count);
    // Drops the samples before the mark; the range has begun when any are left.
    void DropBeforeMark();
    void Clear() { size_ = 0; }

    // The sample held first (after the last one handed out when none is left).
    std::int64_t First() const { return first_; }
    bool HoldsSamples() const { return size_ > 0; }
    // Samples or silence are waiting to be handed out.
    bool HasOutput() const { return size_ > 0 || silence_ > 0; }
    // The bytes of silence and samples waiting to be handed out.
    std::size_t HeldBytes() const {
        return size_ + static_cast<std::size_t>(silence_) * frameBytes_;
    }

    // Copies the silence, then the samples, into `buffer` up to `capacity` bytes (whole frames);
    // returns the bytes copied.
    std::size_t Take(std::uint8_t* buffer, std::size_t capacity);

  private:
    void DropBefore(std::int64_t sample);

    std::size_t frameBytes_ = 1;
    std::vector<std::uint8_t> buffer_;
    std::size_t offset_ = 0;  // bytes of buffer_ handed out or dropped
    std::size_t size_ = 0;    // bytes of buffer_ still held
    std::int64_t first_ = 0;
    std::int64_t silence_ = 0;  // frames
    std::int64_t mark_ = 0;
    // Something of the range was handed out or is held: later audio follows without silence.
    bool started_ = false;
};

}  // namespace tarvex
