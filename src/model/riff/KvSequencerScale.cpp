#include "model/riff/KvSequencer.h"

#include <algorithm>

// The riff's scale, fold and the dice pitch range. The pitch range is counted in rows of the
// riff's pitch map, so whenever the map changes (scale, root while folded, fold) the range is
// re-anchored on the pitch that sat at its bottom row, keeping its height in rows.

namespace
{
void snapToScale (KvNoteList& notes, const KvScale& scale, bool preferUp)
{
    for (auto& note : notes)
    {
        int pitch = note.pitch;
        quantizeToScale (scale, pitch, std::nullopt, preferUp);
        note.pitch = (std::uint8_t) pitch;
    }
}
} // namespace

void KvSequencer::reanchorPitchRange (bool newFolded)
{
    auto& map = dice.pitchMap;
    juce::Range<int> current;

    {
        const juce::ScopedLock diceLock (dice.lock);
        current = dice.pitchRange;
    }

    const int s = current.getStart();
    const int e = current.getEnd();
    const int anchor = map.count > 0 ? map.pitches[(size_t) juce::jlimit (0, (int) map.count - 1, s)] : 0;

    map.folded = newFolded;
    map.buildScalePitchMap();

    const int c = std::max ((int) map.count, 0);
    int lo = map.count == 0 ? 0
                            : (int) (std::lower_bound (map.pitches.begin(), map.pitches.begin() + map.count, anchor)
                                     - map.pitches.begin());
    int hi = std::max (lo, lo + (e - s));

    if (lo < 0 || hi > c)
    {
        // Pushed down so that it ends at the top of the map; a range taller than the map starts at 0.
        if (hi > c)
        {
            lo = lo - hi + c;
            hi = std::max (lo, c);
        }

        if (lo < 0)
        {
            hi = std::max (hi - lo, 0);
            lo = 0;
        }
    }

    dice.setPitchRange ({ lo, hi });
}

void KvSequencer::setScaleRoot (std::uint8_t root)
{
    const juce::ScopedLock sl (lock);

    if (root == scale.getRoot())
        return;

    const int delta = (int) root - (int) scale.getRoot();

    scale.setRoot (root);

    // Unfolded, rows are pitches whatever the scale: only a folded map moves with the root.
    if (foldActive)
        reanchorPitchRange (true);

    for (auto& note : notes)
    {
        // A note counts from its start step even when it ends inside it, so a short note in the
        // range's first step moves with the others.
        const int firstStep = note.start / kvOneStep;
        const int endStep = std::max (firstStep + 1, (note.start + note.length) / kvOneStep);

        if (firstStep > range.last || endStep <= range.first)
            continue;

        int pitch = (int) note.pitch + delta;
        quantizeToScale (scale, pitch, std::nullopt, delta > 0);
        note.pitch = (std::uint8_t) pitch;
    }

    listeners.call (&Listener::notesChanged);
    pushRiffHost (kvMidiCommandId ("scale-root"));
    focusPitchRange (false);
}

void KvSequencer::setScaleType (std::uint16_t id)
{
    // The degree set is read by the audio thread (incoming notes, pitch infinity): change it
    // under the riff lock like the root.
    const juce::ScopedLock sl (lock);

    scale.setScaleType (id);
    reanchorPitchRange (foldActive);
    focusPitchRange (false);
}

void KvSequencer::setFold (bool on)
{
    const juce::ScopedLock sl (lock);

    if (on == foldActive)
        return;

    foldActive = on;
    reanchorPitchRange (on);
    listeners.call (&Listener::foldChanged, riffIndex, on);
}

void KvSequencer::setShowScale (bool on)
{
    const juce::ScopedLock sl (lock);

    if (on == showScaleActive)
        return;

    showScaleActive = on;
    listeners.call (&Listener::showScaleChanged, riffIndex, on);
}

void KvSequencer::focusPitchRange (bool force)
{
    const juce::ScopedLock sl (lock);

    int low = 128;
    int high = -1;

    for (const auto& note : notes)
    {
        if (note.continuation)
            continue;

        low = std::min (low, (int) note.pitch);
        high = std::max (high, (int) note.pitch);
    }

    // Nothing to focus on: an empty riff keeps the range the user set.
    if (high < 0)
        return;

    const auto& map = dice.pitchMap;
    const int lowRow = map.lookupScalePitch (low).first;
    const int highRow = map.lookupScalePitch (high).first;

    juce::Range<int> current;

    {
        const juce::ScopedLock diceLock (dice.lock);
        current = dice.pitchRange;
    }

    const int s = current.getStart();
    const int e = current.getEnd();
    const int height = e - s;
    int start = 0;
    int end = 0;

    if (highRow - lowRow > height || force)
    {
        start = lowRow;
        end = std::max (lowRow, highRow);
    }
    else if (highRow > e)
    {
        start = juce::jlimit (0, 126, highRow - height);
        end = highRow < 1 ? std::max (start, 1) : std::max (start, std::min (highRow, 127));
    }
    else if (lowRow < s)
    {
        start = juce::jlimit (0, 126, lowRow);
        const int top = lowRow + height;
        end = top < 1 ? std::max (start, 1) : std::max (start, std::min (top, 127));
    }
    else
    {
        return;
    }

    dice.setPitchRange ({ start, end });
}

void KvSequencer::fitToScale()
{
    {
        const juce::ScopedLock sl (lock);
        snapToScale (notes, scale, true);
    }

    listeners.call (&Listener::notesChanged);
}

void KvSequencer::applyScaleDegrees (const KvNoteList* newNotes, const KvScaleDegrees* degrees)
{
    {
        const juce::ScopedLock sl (lock);

        if (newNotes != nullptr && newNotes != &notes)
            notes = *newNotes;

        if (degrees != nullptr)
        {
            if (degrees != &scale.getDegrees())
                scale.setDegrees (*degrees);

            snapToScale (notes, scale, true);
        }
        else
        {
            scale.setScaleType (scale.getScaleType());
        }
    }

    listeners.call (&Listener::notesChanged);
}

void KvSequencer::stashNotes()
{
    const juce::ScopedLock sl (lock);
    stashedNotes = notes;
}

void KvSequencer::restoreStashedNotes()
{
    const juce::ScopedLock sl (lock);
    notes = stashedNotes;
    listeners.call (&Listener::notesChanged);
}

void KvSequencer::restoreStashedSteps()
{
    const juce::ScopedLock sl (lock);
    std::copy (std::begin (stashedSteps), std::end (stashedSteps), std::begin (steps));
    listeners.call (&Listener::stepsChanged);
}

std::pair<std::uint8_t, std::uint8_t> KvSequencer::getPitchRange() const
{
    const juce::ScopedLock sl (lock);
    int lowest = 128, highest = -1;

    for (const auto& n : notes)
    {
        if (n.continuation)
            continue;
        lowest = std::min (lowest, (int) n.pitch);
        highest = std::max (highest, (int) n.pitch);
    }

    if (highest < 0)
        return { 128, 128 };
    return { (std::uint8_t) lowest, (std::uint8_t) highest };
}
