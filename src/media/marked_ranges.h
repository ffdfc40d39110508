// The marks of the open file and its list of segments (named ranges cut from it), with the undo
// and redo of every change to either. Plain values without signals: MediaSession owns one and
// tells the windows what changed.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "core/media_time.h"

namespace tarvex {

struct Segment {
    QString name;
    MediaTime start = 0;
    MediaTime end = 0;
    bool operator==(const Segment&) const = default;
};

class MarkedRanges {
  public:
    // What one undo step gives back.
    struct State {
        MediaTime startMark = 0;
        MediaTime endMark = 0;
        std::vector<Segment> segments;
        int selected = -1;  // the segment the marks follow; -1 for none
        bool operator==(const State&) const = default;
    };

    const State& Current() const { return state_; }
    MediaTime StartMark() const { return state_.startMark; }
    MediaTime EndMark() const { return state_.endMark; }
    const std::vector<Segment>& Segments() const { return state_.segments; }
    int Selected() const { return state_.selected; }

    // A new file: its marks and segments, with nothing to undo.
    void Reset(MediaTime start, MediaTime end, std::vector<Segment> segments = {});

    // The sound's sample rate, once known: times given to the segments are put on sample
    // boundaries as the marks are, so that a segment converts to exactly the samples between its
    // two times and segments that share a time join. 0: times are kept as given.
    void SetSampleRate(std::uint32_t rate) { sampleRate_ = rate; }

    // Every edit below is one undo step, unless a gesture is open (see BeginGesture), and returns
    // whether anything changed (an edit that changes nothing is no step).

    // The marks move; the selected segment, if any, with them.
    bool SetMarks(MediaTime start, MediaTime end);
    // The marked range becomes a segment at the end of the list, named `namePattern` with the
    // first number from the list's length + 1 up that no segment has ("Segment %1"; a pattern
    // without %1 gets the number after a blank). Nothing
    // is selected afterwards, so that the next marks make the next segment. False for an empty
    // range.
    bool AddMarkedRange(const QString& namePattern);
    bool Remove(int index);
    bool Rename(int index, const QString& name);
    // False (and nothing changed) unless 0 <= start < end; the times go on sample boundaries.
    bool SetRange(int index, MediaTime start, MediaTime end);
    // Moves segment `from` to place `to` in the list order.
    bool Move(int from, int to);
    // The marks take the segment's range and follow it; -1 lets them go (they stay where they
    // are).
    bool Select(int index);
    // Appends these segments (a label file's, a file's chapters) with one step.
    bool Append(const std::vector<Segment>& segments);

    // Between the two, all the changes make one step: a drag of a mark is undone at once.
    void BeginGesture();
    void EndGesture();

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    bool Undo();
    bool Redo();

  private:
    // Applies `next` as one step; false when it is the current state.
    bool Step(State next);
    bool Valid(int index) const;
    MediaTime OnSampleStart(MediaTime time) const;
    MediaTime OnSampleEnd(MediaTime time) const;

    State state_;
    std::vector<State> undo_;
    std::vector<State> redo_;
    std::uint32_t sampleRate_ = 0;
    bool gestureOpen_ = false;
    bool gestureRecorded_ = false;
};

}  // namespace tarvex
