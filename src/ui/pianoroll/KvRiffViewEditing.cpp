/*
 * Turns pointer and key events into edits of the riffs' notes, whose starts and lengths are in
 * hundredths of a step. mouseDown opens the undo transaction, chooses an action with
 * getProposedAction and remembers the grabbed note by riff and index. mouseDrag feeds dragTo,
 * which writes intermediate states straight into the sequencer, so the model is already up to date
 * before the button is released. mouseUp then applies what must wait for the drop, such as
 * removing conflicting notes, and endGesture closes the transaction. The selection is kept as an
 * index plus a copy of the note, so code that changes the selected note has to call selectNote
 * again afterwards.
 */
#include "ui/pianoroll/KvRiffView.h"

#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "ui/common/KvUiHelpers.h"

#include <cmath>

// The riff view's editing: hit tests, the gesture from press to release (one undo step), double
// clicks, right clicks, arrow keys and MIDI file drops.

namespace
{
// Works in whole steps, with start and length cut down separately. Start 250 and length 150 cover
// column 2 alone (2 <= column < 3), and a note shorter than 100 covers no column.
bool coversColumn (const KvNote& n, int column)
{
    const int s = n.start / 100;
    return s <= column && column < s + n.length / 100;
}

// Runs an edit that may switch gate-grid blocks: under MONO it takes the other riffs' locks
// while holding this riff's, so the processor's callback lock comes first.
template <typename Fn>
void withCallbackLock (KvManager& manager, Fn&& fn)
{
    const juce::ScopedLock callbackLock (manager.getCallbackLock());
    fn();
}

using NestedTransaction = KvUndoTransaction;
} // namespace

//==================================================================================================
// Geometry of the pointer

float KvRiffView::fractionalStepAtX (int x) const
{
    const int W = getWidth();
    // Step 0 begins after a strip of 3% of the width, in whole pixels: a width of 1030 gives 30,
    // so with 50 pixel columns x = 155 is step 2.5.
    const int x0 = 3 * W / 100;
    const float cw = columnWidth();
    const int n = stepCountOf (focusedSequencer);
    // A drag can leave the view, so x is pinned to it first. The inner jmax keeps the upper limit
    // from going below 0 while the width is 0.
    const int xc = juce::jlimit (0, juce::jmax (0, W - 1), x);
    return cw > 0 ? juce::jlimit (0.0f, (float) n, (float) (xc - x0) / cw) : 0.0f;
}

int KvRiffView::columnAtX (int x) const
{
    // fractionalStepAtX may return the step count itself at the right edge, so 16.0 in a 16 step
    // riff has to come back to column 15.
    return juce::jlimit (0, stepCountOf (focusedSequencer) - 1, (int) fractionalStepAtX (x));
}

//==================================================================================================
// Hit test and proposed action

bool KvRiffView::hitTestNoteAtPosition (juce::Point<int> p, std::uint8_t& riffOut, std::uint8_t& noteOut,
                                        juce::Rectangle<float>& boundsOut, float& endXOut)
{
    // Before layout there are no columns, and columnBounds.back() below needs at least one.
    if (columnBounds.empty())
        return false;

    // All riffs are copied before the first test because a solo in one of them decides whether the
    // others are audible. The geometry below then works on the copies without holding a riff's
    // lock.
    std::array<RiffSnapshot, KvManager::numRiffs> riffs;
    bool anySolo = false;
    for (int r = 0; r < KvManager::numRiffs; ++r)
    {
        riffs[(size_t) r] = takeSnapshot (r);
        anySolo = anySolo || (riffs[(size_t) r].exists && riffs[(size_t) r].solo);
    }

    // The order is the priority: the focused riff wins where notes overlap, then the others from
    // the highest index down. Within one riff the lowest note index wins.
    juce::Array<int> candidates { (int) focusedRiff };
    if (autoSelectRiff)
        for (int r = KvManager::numRiffs - 1; r >= 0; --r)
            if (r != focusedRiff)
                candidates.add (r);

    const auto layout = layoutRows();
    const float cw = columnWidth();
    const float lastRight = columnBounds.back().getRight();
    const int column = columnAtX (p.x);
    const auto point = p.toFloat();

    for (int r : candidates)
    {
        const auto& riff = riffs[(size_t) r];
        if (! isAudible (riff, anySolo))
            continue;
        // With autoSelectRiff a riff answers only where its block under the pointer is active, and
        // that includes the focused riff. Without it, focused notes in inactive blocks can still
        // be grabbed.
        if (autoSelectRiff && (column >= riff.stepCount || ! riff.blockActiveForStep (column)))
            continue;
        for (int k = 0; k < (int) riff.notes.size(); ++k)
        {
            const auto& note = riff.notes[(size_t) k];
            if (note.continuation)
                continue;
            const int rowIndex = layout.pitches.indexOf (note.pitch);
            if (rowIndex < 0)
                continue;
            const auto row = layout.rows[(size_t) rowIndex];
            const float x1 = stepToX ((float) note.start / 100.0f, 0);
            const float endX = juce::jmin (lastRight, stepToX ((float) (note.start + note.length) / 100.0f, 0));
            // Very short notes keep a body that can be grabbed, at least a quarter column or 4
            // pixels wide: 10 pixels for a 40 pixel column, 4 for a 10 pixel one. endX stays the
            // note's real end, cut at the last column, so the caller must not take the body's
            // right edge for it.
            const float width = juce::jmax (0.0f, juce::jmax (endX - x1, juce::jmax (cw * 25.0f / 100.0f, 4.0f)));
            // The body fills the middle 80% of the row, so a point in the top or bottom tenth
            // misses the note and getProposedAction falls through to its column test.
            const juce::Rectangle<float> body (x1, row.getY() + 0.1f * row.getHeight(), width, 0.8f * row.getHeight());
            if (body.contains (point))
            {
                riffOut = (std::uint8_t) r;
                noteOut = (std::uint8_t) k;
                boundsOut = body;
                endXOut = endX;
                return true;
            }
        }
    }
    return false;
}

// The checks run from the strongest rule to the weakest: modes first, then a hit on a note body,
// then the focused riff's notes by column. isMouseDown changes nothing but the last answer, where
// hovering gives None and pressing gives Erase.
KvRiffView::MouseAction KvRiffView::getProposedAction (int x, int y, bool isMouseDown)
{
    const int pitch = pitchAtY (y);
    if (pitch < 0 || noteLockMode)
        return MouseAction::None;
    if (manager.lockMode.load() == KvLockMode::Steps)
        return MouseAction::LockSteps;

    std::uint8_t riff = 0, index = 0;
    juce::Rectangle<float> r;
    float endX = 0;
    if (hitTestNoteAtPosition ({ x, y }, riff, index, r, endX))
    {
        // The grip around an edge is a fifth of the body height but at least 4 pixels: a 24 pixel
        // body gives 4.8. The start is tested first, so on a note so narrow that both grips
        // overlap the start is resized.
        const float t = juce::jmax (0.2f * r.getHeight(), 4.0f);
        if (std::abs (r.getX() - (float) x) <= t)
            return MouseAction::ResizeStart;
        if (std::abs (endX - (float) x) <= t)
            return MouseAction::ResizeEnd;
        return MouseAction::Move;
    }

    if (autoSelectRiff || focusedSequencer == nullptr)
        return MouseAction::Draw;

    const int column = columnAtX (x);
    const auto found = focusedSequencer->findNoteIndexIf ([column] (const KvNote& n) { return coversColumn (n, column); });
    if (! found.found)
        return MouseAction::Draw;
    KvNote note;
    {
        const juce::ScopedLock sl (focusedSequencer->lock);
        // The search and this copy are separate steps, so the list may have changed between them
        // and the index is checked again under the lock.
        if (found.index >= focusedSequencer->notes.size())
            return MouseAction::Draw;
        note = focusedSequencer->notes[found.index];
    }
    if (note.continuation || note.pitch != pitch)
        return MouseAction::Draw;

    // The end is counted in whole steps, as in coversColumn. Start 200 and length 300 end at 5, so
    // a pointer after 4.75 and up to 5.01 resizes, and the rest of the covered steps can be
    // erased.
    const float end = (float) (note.start / 100 + note.length / 100);
    const float f = fractionalStepAtX (x);
    if (end - 0.25f < f && f <= end + 0.01f)
        return MouseAction::ResizeEnd;
    return isMouseDown ? MouseAction::Erase : MouseAction::None;
}

//==================================================================================================
// Selection

void KvRiffView::selectNote (std::uint8_t riff, int index)
{
    auto* seq = riff < KvManager::numRiffs ? manager.sequencers[riff].get() : nullptr;
    if (seq == nullptr)
    {
        clearSelection();
        return;
    }
    {
        const juce::ScopedLock sl (seq->lock);
        if (index < 0 || index >= (int) seq->notes.size())
        {
            hasSelection = false;
            markDirty();
            return;
        }
        // The copy is what lets getSelectedNote recognise the note once indexes have shifted.
        // After any change to the note it is stale, and without a new selectNote call the
        // selection would be dropped.
        selectedCopy = seq->notes[(size_t) index];
    }
    hasSelection = true;
    selectedRiff = riff;
    selectedIndex = (std::uint8_t) index;
    markDirty();
}

void KvRiffView::clearSelection()
{
    hasSelection = false;
    markDirty();
    requestRepaint (false);
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> KvRiffView::getSelectedNote()
{
    if (! hasSelection)
        return std::nullopt;
    auto* seq = manager.sequencers[selectedRiff].get();
    if (seq != nullptr)
    {
        const juce::ScopedLock sl (seq->lock);
        // The stored index is tried first and trusted only while the note there still equals the
        // copy. Otherwise the list is scanned and the index updated; among equal notes the first
        // one is taken.
        if (selectedIndex < seq->notes.size() && seq->notes[selectedIndex] == selectedCopy)
            return std::make_pair (selectedRiff, selectedIndex);
        for (size_t i = 0; i < seq->notes.size(); ++i)
            if (seq->notes[i] == selectedCopy)
            {
                selectedIndex = (std::uint8_t) i;
                return std::make_pair (selectedRiff, selectedIndex);
            }
    }
    // The note was removed or changed without a new selectNote call, so the selection is given up
    // here, during a query. Callers must be ready for an empty result.
    hasSelection = false;
    markDirty();
    return std::nullopt;
}

//==================================================================================================
// Blocks

void KvRiffView::activateBlocksForNote (std::uint8_t riffIndex, const KvNote& note, bool fromFirstActive)
{
    auto* riff = riffIndex < KvManager::numRiffs ? manager.sequencers[riffIndex].get() : nullptr;
    if (riff == nullptr)
        return;

    const int count = (int) manager.gategridBlocksCount.load();
    // The span calculation gets at least one block, while the loop below still compares with the
    // real count, so a count of 0 switches nothing on.
    const int b = juce::jmax (1, count);
    const int noteEnd = note.start + note.length;

    // The MONO rule takes the other riffs' locks while this riff's is held.
    const juce::ScopedLock callbackLock (manager.getCallbackLock());
    const juce::ScopedLock sl (riff->lock);
    const int n = riff->stepCount;

    // Block spans are in steps and are scaled to the note's hundredths. Both comparisons are
    // strict: for a block from step 4 to 8, a note ending at exactly 400 does not touch it, and
    // one ending at 401 does.
    auto overlaps = [&] (int k) {
        const auto span = KvSequencerBase::blockStepSpan (k, n, b);
        return noteEnd > span.first * 100 && note.start < span.end * 100;
    };

    // With fromFirstActive, overlapped blocks before the first active one stay off. If a note
    // overlaps blocks 1, 2 and 3 and just 2 is active, the loop starts at 2 and switches on 3.
    // When none is active, -1 becomes 0 and all overlapped blocks are considered.
    int firstActive = -1;
    if (fromFirstActive)
        for (int k = 0; k < b && firstActive < 0; ++k)
            if (overlaps (k) && riff->isBlockActive ((std::uint8_t) k))
                firstActive = k;

    for (int k = juce::jmax (0, firstActive); k < b; ++k)
    {
        // Locked blocks keep their state, and blocks already on are skipped so that setBlockActive
        // is not called without a change.
        if (! overlaps (k) || k >= count || k >= 16 || riff->isBlockLocked ((std::uint8_t) k)
            || riff->isBlockActive ((std::uint8_t) k))
            continue;
        riff->setBlockActive ((std::uint8_t) k, true, false, true, true);
    }
}

//==================================================================================================
// Conflicts and snapping

bool KvRiffView::conflictsOnDrop (const KvNote& m, const KvNote& o)
{
    // The moved note is still in the list that is being filtered, and this comparison by value is
    // what keeps it from removing itself.
    if (o == m || o.continuation)
        return false;
    const int ms = m.start, me = juce::jmax (ms, ms + m.length);
    const int os = o.start, oe = juce::jmax (os, os + o.length);
    // Notes that merely touch, such as 0 to 100 and 100 to 200, do not conflict, whatever their
    // pitches.
    if (! (os < me && ms < oe))
        return false;
    if (o.pitch == m.pitch || os / 100 == ms / 100)
        return true;
    // Up to a quarter step of overlap is tolerated between different pitches starting in different
    // steps. With the moved note at 200 to 300, a note at 150 to 225 stays and one at 150 to 230
    // goes.
    if (juce::jmin (oe, me) - juce::jmax (os, ms) > 25)
        return true;
    // Catches short notes the quarter step allowance would spare: a moved note at 180 to 230
    // swallows one at 200 to 220, although they share just 20.
    if (ms <= os && me > oe)
        return true;
    // The reverse case, a very short moved note dropped inside a longer one: 200 to 220 removes a
    // note at 150 to 250.
    return me - ms <= 25 && os <= ms && oe > me;
}

int KvRiffView::snapResizeValue (int v)
{
    // Whole steps pull from 12 hundredths away, quarter steps from 5, so whole steps win near
    // their lines. 212 becomes 200, 220 becomes 225, and 213 stays as it is because it is 13 from
    // 200 and 12 from 225.
    const int r = (v + 50) / 100 * 100;
    if (std::abs (v - r) <= 12)
        return r;
    const int q = (v + 12) / 25 * 25;
    return std::abs (v - q) < 6 ? q : v;
}

void KvRiffView::removeConflictsOf (std::uint8_t riffIndex, std::uint8_t index)
{
    auto* riff = riffIndex < KvManager::numRiffs ? manager.sequencers[riffIndex].get() : nullptr;
    if (riff == nullptr)
        return;
    KvNote moved;
    {
        const juce::ScopedLock sl (riff->lock);
        if (index >= riff->notes.size())
            return;
        moved = riff->notes[index];
    }
    // The predicate holds its own copy of the moved note, so it does not depend on list positions
    // that change during removal. Indexes held by the caller may be out of date afterwards.
    riff->removeNotesIf ([moved] (const KvNote& o) { return conflictsOnDrop (moved, o); });
}

//==================================================================================================
// Press, drag, release

void KvRiffView::endGesture()
{
    currentAction = MouseAction::None;
    // Rows frozen for the gesture may differ from the normal ones, so thawing them needs a fresh
    // grid picture.
    if (! frozenRows.isEmpty())
    {
        frozenRows.clear();
        markDirty();
        repaint();
    }
    // Destroying the transaction closes the undo step, so edits that belong to the gesture must
    // come before this call. Without an open gesture it does nothing.
    gestureTransaction.reset();
}

void KvRiffView::visibilityChanged()
{
    if (! isVisible())
        endGesture();
}

void KvRiffView::parentHierarchyChanged()
{
    // isShowing also takes the parents into account, so this covers a hidden or detached ancestor,
    // which isVisible on the view itself would not reveal.
    if (! isShowing())
        endGesture();
}

void KvRiffView::enablementChanged()
{
    if (! isEnabled())
        endGesture();
}

void KvRiffView::mouseMove (const juce::MouseEvent& e)
{
    switch (getProposedAction (e.x, e.y, false))
    {
        case MouseAction::ResizeStart: setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor); break;
        case MouseAction::ResizeEnd: setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
        case MouseAction::Move: setMouseCursor (juce::MouseCursor::DraggingHandCursor); break;
        default: setMouseCursor (juce::MouseCursor::NormalCursor); break;
    }
}

void KvRiffView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (mouseListener != nullptr)
        mouseListener->mouseWheelMove (e, wheel);
}

void KvRiffView::mouseDown (const juce::MouseEvent& e)
{
    // A press can arrive while a gesture is still open. Its step is closed first, because the
    // assignment below builds the new transaction before it destroys the old one.
    endGesture();
    gestureTransaction = std::make_unique<GestureTransaction> (manager.undoHistory);
    frozenRows.clear();
    currentAction = MouseAction::None;
    hasDragNote = false;
    movedSinceDown = false;
    // Watches that the button is still held (see timerCallback).
    if (! isTimerRunning())
        startTimer (33);

    const int x = e.x, y = e.y;
    if (pitchAtY (y) < 0)
        return;
    grabKeyboardFocus();

    std::uint8_t riff = 0, index = 0;
    juce::Rectangle<float> bounds;
    float endX = 0;

    // The lock is toggled on the press and currentAction stays None, so dragging on afterwards
    // passes through handleCell without editing.
    if (noteLockMode)
    {
        if (! e.mods.isLeftButtonDown() || ! hitTestNoteAtPosition (e.getPosition(), riff, index, bounds, endX))
            return;
        auto& seq = *manager.sequencers[riff];
        {
            const juce::ScopedLock sl (seq.lock);
            if (index < seq.notes.size() && ! seq.notes[index].continuation)
            {
                seq.notes[index].locked = ! seq.notes[index].locked;
                // The flag is written directly instead of through setNote, so the listeners have
                // to be told here.
                seq.listeners.call (&KvSequencer::Listener::notesChanged);
            }
        }
        markDirty();
        return;
    }

    if (autoSelectRiff && manager.lockMode.load() != KvLockMode::Steps
        && hitTestNoteAtPosition (e.getPosition(), riff, index, bounds, endX) && riff != focusedRiff && onRiffClicked)
    {
        // The rows are frozen before the callback, which may change the focus, so the pitches
        // under the pointer cannot shift in mid gesture. Non-empty frozen rows also make dragTo
        // refuse pitches outside the scale.
        if (scaleFold)
            frozenRows = getVisiblePitches (getVisiblePitchRange());
        onRiffClicked (riff);
    }

    if (e.mods.isRightButtonDown())
    {
        // The hit test is repeated because the callback above may have changed the focused riff,
        // and with it which of several overlapping notes comes first.
        if (hitTestNoteAtPosition (e.getPosition(), riff, index, bounds, endX))
        {
            clearSelection();
            {
                NestedTransaction nested (manager.undoHistory);
                manager.sequencers[riff]->removeNote (index);
            }
            markDirty();
            repaint();
        }
        return;
    }

    mouseDownPoint = e.getPosition();
    clickedSelectedNote = false;
    currentAction = getProposedAction (x, y, true);

    switch (currentAction)
    {
        case MouseAction::LockSteps:
            // The lock itself is toggled on release. Dragging meanwhile runs through handleCell,
            // which edits nothing for this action but moves lastCellColumn along with the pointer.
            lastCellColumn = (std::uint8_t) columnAtX (x);
            return;

        case MouseAction::Draw:
        case MouseAction::Erase:
            // Pitches end at 127, so 0xff matches no cell, and the cell under the press is handled
            // at once even if the previous gesture ended there.
            lastCellColumn = lastCellPitch = 0xff;
            dragTo (e.getPosition());
            return;

        case MouseAction::Move:
        {
            if (! hitTestNoteAtPosition (e.getPosition(), riff, index, bounds, endX))
                return;
            // The old selection must be read before selectNote replaces it. Release uses the
            // answer to deselect a note that was already selected and is clicked without moving.
            const auto selected = getSelectedNote();
            clickedSelectedNote = selected.has_value() && selected->first == riff && selected->second == index;
            selectNote (riff, index);
            dragRiff = riff;
            dragNote = index;
            hasDragNote = true;
            {
                auto& seq = *manager.sequencers[riff];
                const juce::ScopedLock sl (seq.lock);
                startBeforeGesture = seq.notes[index].start;
            }
            // The grab point and the note's start are both kept, so the note moves by the
            // pointer's travel instead of jumping its start to the pointer.
            grabPosition = (std::uint16_t) (juce::jmin ((float) stepCountOf (focusedSequencer), fractionalStepAtX (x)) * 100.0f);
            return;
        }

        default:
        {
            const int column = columnAtX (x);
            lastCellColumn = (std::uint8_t) column;
            if (hitTestNoteAtPosition (e.getPosition(), riff, index, bounds, endX))
            {
                selectNote (riff, index);
                dragRiff = riff;
                dragNote = index;
                hasDragNote = true;
            }
            else
            {
                clearSelection();
                if (focusedSequencer != nullptr)
                {
                    // No body was hit, as when the resize was proposed by the column test, so the
                    // note is found by its first or last whole step. Start 200 and length 300
                    // match columns 2 and 4.
                    const auto found = focusedSequencer->findNoteIndexIf ([column] (const KvNote& n) {
                        const int s = n.start / 100;
                        return s == column || s - 1 + n.length / 100 == column;
                    });
                    if (found.found)
                    {
                        dragRiff = focusedRiff;
                        dragNote = found.index;
                        hasDragNote = true;
                    }
                }
            }
            return;
        }
    }
}

void KvRiffView::mouseDrag (const juce::MouseEvent& e)
{
    // The gesture may have been ended while the button is still down, for example when the view
    // was disabled. Later drag events must not edit outside an undo step.
    if (gestureTransaction == nullptr)
        return;
    // Stays set for the rest of the gesture, so returning to the press point still counts as a
    // drag on release.
    if (e.getPosition() != e.getMouseDownPosition())
        movedSinceDown = true;
    dragTo (e.getPosition());
}

void KvRiffView::dragTo (juce::Point<int> p)
{
    if (pitchAtY (p.y) < 0)
        return;

    // The note and its neighbours are read afresh on each drag event, since earlier events have
    // changed them. The lock is released before the edits below.
    auto* riff = hasDragNote ? manager.sequencers[dragRiff].get() : nullptr;
    KvNote d;
    bool haveNote = false;
    KvNoteList others;
    if (riff != nullptr)
    {
        const juce::ScopedLock sl (riff->lock);
        if (dragNote < riff->notes.size())
        {
            d = riff->notes[dragNote];
            haveNote = true;
            for (size_t i = 0; i < riff->notes.size(); ++i)
                if (i != dragNote)
                    others.push_back (riff->notes[i]);
        }
    }
    const int n = stepCountOf (focusedSequencer);
    const float cw = columnWidth();

    switch (currentAction)
    {
        case MouseAction::ResizeStart:
        {
            if (! haveNote || d.continuation || d.start / 100 >= n)
                return;
            const int s = d.start, e = d.start + d.length;
            // The start may move back no further than the latest end of an earlier note of the
            // same pitch.
            int lo = 0;
            for (auto& o : others)
                if (! o.continuation && o.pitch == d.pitch && o.start + o.length <= s)
                    lo = juce::jmax (lo, o.start + o.length);
            const float xlo = stepToX ((float) lo / 100.0f, 0);
            // The end stays fixed, and the pointer is held a quarter column before it so that at
            // least 25 hundredths remain.
            const float xhi = stepToX ((float) e / 100.0f, 0) - 0.25f * cw;
            const float mx = juce::jmax (xlo, juce::jmin ((float) p.x, xhi));
            const int column = columnAtX ((int) mx);
            const auto left = getColumnBounds (column);
            int start = column * 100 + (int) ((mx - left.getX()) / juce::jmax (left.getWidth(), 0.001f) * 100.0f);
            start = juce::jlimit (lo, juce::jmax (lo, e - 25), start);
            // Limited again because snapping can cross the limit: with the end at 315 the start
            // may reach 290, which snaps to 300 and has to come back to 290.
            start = juce::jlimit (lo, juce::jmax (lo, e - 25), snapResizeValue (start));
            if (start != s)
            {
                d.start = (std::uint16_t) start;
                d.length = (std::uint16_t) (e - start);
                riff->setNote (dragNote, d);
                selectNote (dragRiff, dragNote);
                activateBlocksForNote (dragRiff, d, false);
            }
            mouseDownPoint = p;
            return;
        }

        case MouseAction::ResizeEnd:
        {
            if (! haveNote || d.continuation || d.start / 100 >= n)
                return;
            const int startStep = d.start / 100;
            // The limit includes the whole step in which the next note of the same pitch starts:
            // from step 2 with that note at step 5, it is 4 steps. The overlap this permits is
            // settled on release, where the conflict rule removes the other note.
            int limit = n - startStep;
            for (auto& o : others)
                if (! o.continuation && o.pitch == d.pitch && o.start / 100 > startStep)
                    limit = juce::jmin (limit, o.start / 100 - startStep + 1);
            const auto column = getColumnBounds (startStep);
            const float mx = juce::jlimit (column.getX(), column.getX() + (float) (n - startStep) * cw, (float) p.x);
            int length = juce::jmax (25, (int) ((mx - column.getX()) / cw * 100.0f));
            // The end is snapped, not the length, so a note that starts off the grid can still end
            // on it: start 210 and length 185 end at 395, which snaps to 400 and gives length 190.
            const int end = snapResizeValue (d.start + length);
            length = juce::jmin (juce::jmax (25, end - d.start), limit * 100);
            if (length != d.length)
            {
                d.length = (std::uint16_t) length;
                riff->setNote (dragNote, d);
                selectNote (dragRiff, dragNote);
                activateBlocksForNote (dragRiff, d, true);
            }
            mouseDownPoint = p;
            return;
        }

        case MouseAction::Move:
        {
            if (! haveNote || d.continuation)
                return;
            const float f = fractionalStepAtX (p.x);
            // For a note that started at 430 and was grabbed at 450, a pointer at step 6.75 gives
            // 675 - 450 + 430 = 655. The nearest quarter is 650, within 7, so it snaps. 633 would
            // stay, being 8 from 625.
            int start = (int) (f * 100.0f) - grabPosition + startBeforeGesture;
            const int nearest = (int) std::lround ((double) start / 25.0) * 25;
            if (std::abs (start - nearest) <= 7)
                start = nearest;
            KvNote moved = d;
            // A note longer than the riff cannot fit at any start, so it is cut to one step. The
            // unchanged test below compares the length too, so that this cut gets written.
            if (moved.length > n * 100)
                moved.length = 100;
            // The whole note has to stay inside the riff: with 16 steps and length 150 the last
            // start is 1450.
            start = juce::jlimit (0, juce::jmax (0, n * 100 - moved.length), start);
            const auto range = getVisiblePitchRange();
            int pitch = juce::jlimit (range.getStart(), range.getEnd(), pitchAtY (p.y));
            if (! frozenRows.isEmpty())
            {
                const juce::ScopedLock sl (riff->lock);
                // With frozen rows an off-scale pitch leaves the note on its present pitch, while
                // the start still follows the pointer.
                if (! riff->scale.isOnScale (pitch))
                    pitch = d.pitch;
            }
            if (start == d.start && pitch == d.pitch && moved.length == d.length)
                return;
            moved.start = (std::uint16_t) start;
            moved.pitch = (std::uint8_t) pitch;
            riff->setNote (dragNote, moved);
            selectNote (dragRiff, dragNote);
            activateBlocksForNote (dragRiff, moved, false);
            markDirty();
            // Without a play position the view and the step sliders are repainted at once.
            // Otherwise requestRepaint can hold the work back to the next timer tick.
            if (manager.playhead.getPosition() < 0)
            {
                repaint();
                for (int s = 0; s < n; ++s)
                    stepSliders[(size_t) s]->repaint();
            }
            else
                requestRepaint (true);
            return;
        }

        default:
        {
            const auto from = mouseDownPoint.toFloat(), to = p.toFloat();
            const float length = from.getDistanceFrom (to);
            if (length <= 0.0f)
                handleCell (p);
            else
                for (float t = 0.0f; t < length; t += 1.0f)
                {
                    const auto q = from + (to - from) * (t / length);
                    handleCell ({ juce::roundToInt (q.x), juce::roundToInt (q.y) });
                }
            mouseDownPoint = p;
            return;
        }
    }
}

void KvRiffView::handleCell (juce::Point<int> p)
{
    const int pitch = pitchAtY (p.y);
    const int column = columnAtX (p.x);
    // A cell is edited once on entry, not again for each pixel inside it.
    if (pitch < 0 || (column == lastCellColumn && pitch == lastCellPitch))
        return;
    lastCellColumn = (std::uint8_t) column;
    lastCellPitch = (std::uint8_t) pitch;

    if (focusedSequencer == nullptr)
        return;
    if (currentAction == MouseAction::Draw)
        withCallbackLock (manager, [&] { focusedSequencer->addNoteInteractive ((std::uint8_t) column, (std::uint8_t) pitch); });
    else if (currentAction == MouseAction::Erase)
        focusedSequencer->removeNotesIf ([pitch, column] (const KvNote& n) { return n.pitch == pitch && coversColumn (n, column); });
}

void KvRiffView::mouseUp (const juce::MouseEvent&)
{
    if (gestureTransaction == nullptr)
        return;
    releaseGesture (movedSinceDown);
}

void KvRiffView::releaseGesture (bool dragged)
{
    switch (currentAction)
    {
        case MouseAction::LockSteps:
        {
            if (focusedSequencer == nullptr)
                break;
            auto& riff = *focusedSequencer;
            const auto found = riff.findNoteIndexAtStep (lastCellColumn);
            // A normal note has its lock flipped, a continuation is removed, and a column without
            // a note gets one through addNoteAtStep.
            if (found.found)
            {
                KvNote note;
                {
                    const juce::ScopedLock sl (riff.lock);
                    if (found.index >= riff.notes.size())
                        break;
                    note = riff.notes[found.index];
                }
                if (note.continuation)
                    riff.removeNote (found.index);
                else
                {
                    note.locked = ! note.locked;
                    riff.setNote (found.index, note);
                }
            }
            else
                withCallbackLock (manager, [&] { riff.addNoteAtStep (lastCellColumn, 1, 0, 1, 1, true); });
            break;
        }

        case MouseAction::Move:
            if (dragged && hasDragNote)
            {
                // Conflicts are removed at the drop, so notes merely passed over during the drag
                // survive. The removal can shift dragNote, which is why the note is then looked up
                // through getSelectedNote.
                removeConflictsOf (dragRiff, dragNote);
                if (const auto selected = getSelectedNote())
                {
                    KvNote moved;
                    auto& riff = *manager.sequencers[selected->first];
                    {
                        const juce::ScopedLock sl (riff.lock);
                        moved = riff.notes[selected->second];
                    }
                    activateBlocksForNote (selected->first, moved, false);
                }
            }
            else if (! dragged && clickedSelectedNote)
                clearSelection();
            break;

        case MouseAction::ResizeStart:
        case MouseAction::ResizeEnd:
            if (dragged && hasDragNote)
                removeConflictsOf (dragRiff, dragNote);
            break;

        case MouseAction::Erase:
            // A click without movement erases this pitch and column in all riffs, whereas
            // handleCell erases in the focused riff alone. 0xff means that no cell was handled.
            if (! dragged && lastCellPitch != 0xff)
            {
                clearSelection();
                const int pitch = lastCellPitch, column = lastCellColumn;
                for (auto& riff : manager.sequencers)
                    if (riff != nullptr)
                        riff->removeNotesIf ([pitch, column] (const KvNote& n) { return n.pitch == pitch && coversColumn (n, column); });
            }
            break;

        default:
            break;
    }

    hasDragNote = false;
    // Comes after the edits above so that they fall into the gesture's undo step.
    endGesture();
    markDirty();
    repaint();
}

//==================================================================================================
// Double click, keys, file drops

void KvRiffView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // In this mode two quick clicks are two lock toggles, not a deletion.
    if (noteLockMode)
        return;
    std::uint8_t riff = 0, index = 0;
    juce::Rectangle<float> bounds;
    float endX = 0;
    if (! hitTestNoteAtPosition (e.getPosition(), riff, index, bounds, endX))
        return;
    clearSelection();
    {
        // JUCE reports the double click after the second mouseUp, which has closed the gesture's
        // step, so the removal needs a transaction of its own.
        NestedTransaction nested (manager.undoHistory);
        manager.sequencers[riff]->removeNote (index);
    }
    markDirty();
    repaint();
}

bool KvRiffView::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    if (key.getKeyCode() == juce::KeyPress::upKey)
        return transposeSelectedNote (1);
    if (key.getKeyCode() == juce::KeyPress::downKey)
        return transposeSelectedNote (-1);
    return false;
}

bool KvRiffView::transposeSelectedNote (int direction)
{
    const auto selected = getSelectedNote();
    // False lets the key travel on to other components. With a selection the key counts as handled
    // even when the note cannot move.
    if (! selected.has_value())
        return false;
    auto& riff = *manager.sequencers[selected->first];
    KvNote note;
    {
        const juce::ScopedLock sl (riff.lock);
        note = riff.notes[selected->second];
    }
    if (note.continuation)
        return true;

    int pitch = juce::jlimit (0, 127, (int) note.pitch + direction);
    // When folded, direction counts rows instead of semitones: with rows 60, 62 and 64, up from 60
    // gives 62. A note without a row stays put, and the outer rows are the limits.
    if (scaleFold)
    {
        const auto rows = getVisiblePitches (getVisiblePitchRange());
        const int i = rows.indexOf (note.pitch);
        if (i < 0)
            return true;
        pitch = rows[juce::jlimit (0, rows.size() - 1, i + direction)];
    }
    // Returns before a transaction is opened, so pressing against a limit adds no undo step.
    if (pitch == note.pitch)
        return true;

    note.pitch = (std::uint8_t) pitch;
    {
        NestedTransaction transaction (manager.undoHistory);
        riff.setNote (selected->second, note);
    }
    selectNote (selected->first, selected->second);
    markDirty();
    repaint();
    return true;
}

bool KvRiffView::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.size() != 1)
        return false;
    const auto extension = juce::File (files[0]).getFileExtension().toLowerCase();
    return extension == ".mid" || extension == ".midi";
}

void KvRiffView::fileDragEnter (const juce::StringArray&, int, int) { fadeIn (dropHint.get(), 100, false); }

void KvRiffView::fileDragExit (const juce::StringArray&) { fadeOut (dropHint.get(), 100, false); }

void KvRiffView::filesDropped (const juce::StringArray& files, int, int)
{
    // Comes before the check so that the hint also disappears when the drop is refused.
    fadeOut (dropHint.get(), 100, false);
    if (! isInterestedInFileDrag (files) || focusedSequencer == nullptr)
        return;
    // The import opens its undo step with the popup's answer.
    focusedSequencer->importMidi (juce::URL (juce::File (files[0])));
}
