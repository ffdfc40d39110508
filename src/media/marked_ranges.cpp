/*
 * Edits the marks and segments of a file by value. An edit copies the current state, changes the
 * copy and hands it to Step, which drops it if it equals the current state and otherwise records
 * the old one for undo. An edit refused on the way therefore leaves nothing half changed. Undo and
 * Redo go round Step and pass whole states between the two stacks, so marks, segments and
 * selection come back together.
 */
#include "media/marked_ranges.h"

#include <algorithm>
#include <utility>

#include "convert/sample_time.h"

namespace tarvex {
namespace {

// Enough for any list a user edits by hand; the oldest steps go first.
constexpr std::size_t kMaxUndoSteps = 1000;

}  // namespace

// Takes the times as given, without putting them on samples. An open gesture ends here, but the
// sample rate stays until SetSampleRate changes it.
void MarkedRanges::Reset(MediaTime start, MediaTime end, std::vector<Segment> segments) {
    state_ = State{start, end, std::move(segments), -1};
    undo_.clear();
    redo_.clear();
    gestureOpen_ = gestureRecorded_ = false;
}

// Also used on the selection, where -1 counts as not valid.
bool MarkedRanges::Valid(int index) const {
    return index >= 0 && index < static_cast<int>(state_.segments.size());
}

MediaTime MarkedRanges::OnSampleStart(MediaTime time) const {
    return sampleRate_ == 0 ? time : SampleStartTime(SampleAtTime(time, sampleRate_), sampleRate_);
}

MediaTime MarkedRanges::OnSampleEnd(MediaTime time) const {
    return sampleRate_ == 0 ? time : ExactEndTime(SampleAtTime(time, sampleRate_), sampleRate_);
}

// An unchanged state returns early, which also leaves the redo steps in place.
bool MarkedRanges::Step(State next) {
    if (next == state_)
        return false;
    // Within a gesture only its first change keeps what was before it.
    if (!gestureOpen_ || !gestureRecorded_) {
        // This empties state_, which is filled again from `next` below.
        undo_.push_back(std::move(state_));
        if (undo_.size() > kMaxUndoSteps)
            undo_.erase(undo_.begin());
        // Outside a gesture this stays false, so the next change is recorded as well.
        gestureRecorded_ = gestureOpen_;
    }
    // The undone states no longer follow from the new one.
    redo_.clear();
    state_ = std::move(next);
    return true;
}

bool MarkedRanges::SetMarks(MediaTime start, MediaTime end) {
    State next = state_;
    next.startMark = start;
    next.endMark = end;
    // An empty or reversed range moves the marks alone; the selected segment keeps its last proper
    // range.
    if (Valid(next.selected) && start < end) {
        next.segments[static_cast<std::size_t>(next.selected)].start = start;
        next.segments[static_cast<std::size_t>(next.selected)].end = end;
    }
    return Step(std::move(next));
}

bool MarkedRanges::AddMarkedRange(const QString& namePattern) {
    if (state_.endMark <= state_.startMark)
        return false;
    // A translation that lost its number still numbers the names, which keeps them apart.
    const QString pattern =
        namePattern.contains(QLatin1String("%1")) ? namePattern : namePattern + QLatin1String(" %1");
    State next = state_;
    const auto taken = [&](const QString& name) {
        return std::any_of(next.segments.begin(), next.segments.end(),
                           [&](const Segment& segment) { return segment.name == name; });
    };
    // With three segments the search starts at 4; if "Segment 4" is taken, the new one becomes
    // "Segment 5".
    int number = static_cast<int>(next.segments.size()) + 1;
    while (taken(pattern.arg(number)))
        ++number;
    next.segments.push_back(Segment{pattern.arg(number), state_.startMark, state_.endMark});
    next.selected = -1;
    return Step(std::move(next));
}

bool MarkedRanges::Remove(int index) {
    if (!Valid(index))
        return false;
    State next = state_;
    next.segments.erase(next.segments.begin() + index);
    // The selection is an index, so it moves up with its segment: with 3 selected, removing 1
    // leaves 2. The marks stay where they are.
    if (next.selected == index)
        next.selected = -1;
    else if (next.selected > index)
        --next.selected;
    return Step(std::move(next));
}

// Does not look for a duplicate name; segments are told apart by index.
bool MarkedRanges::Rename(int index, const QString& name) {
    if (!Valid(index))
        return false;
    State next = state_;
    next.segments[static_cast<std::size_t>(index)].name = name;
    return Step(std::move(next));
}

bool MarkedRanges::SetRange(int index, MediaTime start, MediaTime end) {
    if (!Valid(index))
        return false;
    start = OnSampleStart(std::max<MediaTime>(start, 0));
    end = OnSampleEnd(end);
    // Checked after the rounding, which can bring two close times together.
    if (end <= start)
        return false;
    State next = state_;
    next.segments[static_cast<std::size_t>(index)].start = start;
    next.segments[static_cast<std::size_t>(index)].end = end;
    if (next.selected == index) {
        next.startMark = start;
        next.endMark = end;
    }
    return Step(std::move(next));
}

bool MarkedRanges::Move(int from, int to) {
    if (!Valid(from) || !Valid(to) || from == to)
        return false;
    State next = state_;
    // Taken from the copy, since the rotation must not touch state_. With A B C D E, moving 1 to 3
    // gives A C D B E, and moving 3 to 1 gives A D B C E.
    const auto first = next.segments.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    // The selection stays with its segment, whether that is the one moved or one that shifted by a
    // place. If 1 moves to 3 while 2 is selected, the selection becomes 1.
    if (next.selected == from)
        next.selected = to;
    else if (from < to && next.selected > from && next.selected <= to)
        --next.selected;
    else if (from > to && next.selected >= to && next.selected < from)
        ++next.selected;
    return Step(std::move(next));
}

// The selection is part of the state, so choosing another segment is an undo step too.
bool MarkedRanges::Select(int index) {
    if (index != -1 && !Valid(index))
        return false;
    State next = state_;
    next.selected = index;
    if (index != -1) {
        next.startMark = next.segments[static_cast<std::size_t>(index)].start;
        next.endMark = next.segments[static_cast<std::size_t>(index)].end;
    }
    return Step(std::move(next));
}

bool MarkedRanges::Append(const std::vector<Segment>& segments) {
    State next = state_;
    for (const Segment& segment : segments) {
        const MediaTime start = OnSampleStart(std::max<MediaTime>(segment.start, 0));
        const MediaTime end = OnSampleEnd(segment.end);
        // Ranges that are empty once on sample boundaries are left out; if none remains, Step sees
        // no change and the result is false.
        if (start < end)
            next.segments.push_back(Segment{segment.name, start, end});
    }
    return Step(std::move(next));
}

void MarkedRanges::BeginGesture() {
    gestureOpen_ = true;
    // Makes the first change of the gesture record the state before it.
    gestureRecorded_ = false;
}

void MarkedRanges::EndGesture() {
    gestureOpen_ = gestureRecorded_ = false;
}

bool MarkedRanges::Undo() {
    if (undo_.empty())
        return false;
    redo_.push_back(std::move(state_));
    state_ = std::move(undo_.back());
    undo_.pop_back();
    // If a gesture is still open, its next change must record again, or the state just restored
    // could not be returned to.
    gestureRecorded_ = false;
    return true;
}

// The mirror of Undo; it can run until a new change in Step clears the stack.
bool MarkedRanges::Redo() {
    if (redo_.empty())
        return false;
    undo_.push_back(std::move(state_));
    state_ = std::move(redo_.back());
    redo_.pop_back();
    gestureRecorded_ = false;
    return true;
}

}  // namespace tarvex
