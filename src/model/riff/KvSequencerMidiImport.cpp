#include "model/riff/KvSequencer.h"

#include "model/manager/KvManager.h"
#include "model/riff/KvMidiImport.h"

#include <algorithm>
#include <iterator>
#include <optional>

// The riff's side of a MIDI file import: the popup that asks how to import, the import into this
// riff (notes, steps, velocities into every riff's volume lane) and the copy into the other riffs.
// Every way the file can fail ends in a popup with the riff and the other riffs unchanged.

namespace
{
// Whether the import may write a velocity into this step of a riff it was not dropped on: the
// user's locks (the riff, the step's volume, the gate-grid block) keep what they hold.
bool velocityIsLocked (const KvSequencer& riff, int step)
{
    if (riff.steps[step].lockVolume)
        return true;

    const int blockCount = std::min ((int) riff.getNumBlocks(), 16);
    const int block = KvSequencerBase::blockIndexOfStep (step, riff.stepCount, blockCount);
    return block >= 0 && block < blockCount && riff.gategridLocks[block];
}
} // namespace

void KvSequencer::importMidi (const juce::URL& file)
{
    manager.addPopupMessage (KvPopupType::midiImportChoice, {},
                             [this, file] (int choice) { importMidiAnswer (file, choice); });
}

void KvSequencer::importMidiAnswer (const juce::URL& file, int answer)
{
    if (answer < 0 || answer > 2)
        return;

    // Opened just before the import changes anything, closed when everything below is done.
    std::optional<KvUndoTransaction> transaction;
    const bool imported = performMidiImport (file, answer != 2, [this, &transaction] {
        transaction.emplace (manager.undoHistory);
    });

    if (imported && answer == 1)
        finishMidiImport (true);

    if (imported && answer == 2)
    {
        finishMidiImport (false);
        manager.setGategridMode (KvManager::MONO);
    }
}

bool KvSequencer::refuseMidiImport (const juce::String& name, const juce::String& reason)
{
    manager.addPopupMessage (KvPopupType::midiImportFailed, reason.isEmpty() ? name : name + ": " + reason, nullptr);
    return false;
}

bool KvSequencer::importMidiBytes (const juce::String& name, const juce::MemoryBlock& bytes, bool fitToScaleAfter,
                                   const std::function<void()>& beforeChange)
{
    KvMidiImportResult result;
    {
        juce::MemoryInputStream stream (bytes, false);

        KvNoteLength stepLength;
        int currentSteps;
        {
            const juce::ScopedLock sl (lock);
            stepLength = quantization;
            currentSteps = stepCount;
        }

        result = readMidiImport (stream, stepLength, currentSteps);
    }

    if (! result.ok)
        return refuseMidiImport (name, result.reason);

    if (beforeChange)
        beforeChange();

    const auto stepsAfter = (std::uint8_t) result.steps;
    setSteps (stepsAfter);
    setStepRange ({ 0, (std::uint8_t) (stepsAfter - 1) });

    {
        const juce::ScopedLock sl (lock);
        std::fill (std::begin (steps), std::end (steps), KvStep {});
        notes.clear();

        for (const auto& record : result.notes)
            appendNote (notes, record.note);

        stretchLevel = 0;
        stretchHistory.clear();
        bends.clear();

        if (! result.notes.empty())
        {
            const int low = std::max (0, result.lowestPitch - 12);
            dice.setPitchRange ({ low, std::max (low, std::min (127, result.highestPitch + 12)) });
        }
    }

    if (fitToScaleAfter)
        fitToScale();

    // The velocities go to this riff and to every other riff the user has not locked, each under
    // its own lock; fn (riff, mayWrite (step)).
    auto forEachVelocityTarget = [this] (auto&& fn) {
        for (auto& riffPtr : manager.sequencers)
        {
            if (riffPtr == nullptr)
                continue;

            auto& riff = *riffPtr;
            const bool other = &riff != this;

            if (other && riff.locked.load())
                continue;

            const juce::ScopedLock sl (riff.lock);
            fn (riff, [&riff, other] (int step) { return ! (other && velocityIsLocked (riff, step)); });
        }
    };

    for (const auto& record : result.notes)
    {
        const int step = record.note.start / kvOneStep;

        if (step >= stepsAfter)
            continue;

        manager.globalVolumes[(size_t) step] = record.velocity;

        forEachVelocityTarget ([&] (KvSequencer& riff, auto&& mayWrite) {
            if (riff.stepCount > step && riff.steps[step].volume != record.velocity && mayWrite (step))
                riff.steps[step].volume = record.velocity;
        });

        manager.updateHostDisplay();
    }

    manager.listeners.call (&KvManager::Listener::globalVolumesChanged);

    forEachVelocityTarget ([] (KvSequencer& riff, auto&& mayWrite) {
        for (int step = 0; step < kvMaxSteps; ++step)
            if (mayWrite (step))
                riff.volumeLane[step] = riff.steps[step].volume == 0 ? (std::uint8_t) 80 : riff.steps[step].volume;
    });

    if (result.skipped > 0)
        manager.addPopupMessage (KvPopupType::midiFileTruncated, juce::String (result.skipped) + " notes were skipped.",
                                 nullptr);

    listeners.call (&Listener::stepsChanged);
    listeners.call (&Listener::notesChanged);
    listeners.call (&Listener::bendsChanged);
    listeners.call (&Listener::blocksChanged, riffIndex);
    return true;
}

void KvSequencer::finishMidiImport (bool remix)
{
    KvStep importedSteps[kvMaxSteps];
    KvNoteList importedNotes;
    std::uint8_t importedStepCount;
    KvSequencerRange importedRange;
    juce::Range<int> pitchRange;
    {
        const juce::ScopedLock sl (lock);
        std::copy (std::begin (steps), std::end (steps), std::begin (importedSteps));
        importedNotes = notes;
        importedStepCount = stepCount;
        importedRange = range;

        const juce::ScopedLock diceLock (dice.lock);
        pitchRange = dice.pitchRange;
    }

    for (auto& riffPtr : manager.sequencers)
    {
        if (riffPtr == nullptr || riffPtr.get() == this || riffPtr->locked.load())
            continue;

        auto& riff = *riffPtr;
        riff.setSteps (importedStepCount);
        riff.setStepRange (importedRange);
        riff.dice.setPitchRange (pitchRange);

        {
            const juce::ScopedLock sl (riff.lock);
            std::copy (std::begin (importedSteps), std::end (importedSteps), std::begin (riff.steps));
            riff.notes = importedNotes;
            riff.bends.clear();

            if (remix)
                riff.dice.remix (riff.steps, riff.notes);
        }

        riff.listeners.call (&Listener::stepsChanged);
        riff.listeners.call (&Listener::notesChanged);
        riff.listeners.call (&Listener::bendsChanged);
        riff.listeners.call (&Listener::blocksChanged, riff.riffIndex);
    }
}
