#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <boost/container/static_vector.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "model/generate/KvDice.h"
#include "model/core/KvListenerList.h"
#include "model/core/KvMidiBufferWriter.h"
#include "model/manager/KvMidiCommandId.h"
#include "model/core/KvNote.h"
#include "model/core/KvScale.h"
#include "model/core/KvSequencerBase.h"
#include "model/riff/KvSequencerState.h"

class KvManager;
enum class KvDiceMode : std::uint8_t;
class KvPlayhead;
class KvMidiManager;

// What riff infinity does when its loop count is reached.
enum class KvInfinityMode : std::uint8_t
{
    Infinity = 0,
    Disintegration = 1,
    Grow = 2,
};

// Loop counter of one lane's infinity mode.
struct KvLaneInfinity
{
    bool active = false;
    std::uint8_t loops = 1;    // 1..16
    std::uint8_t position = 0; // loops completed
};

// One riff: the six riffs of the system are six of these, owned by the manager.
class KvSequencer : public KvSequencerBase
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sequencerActiveChanged (bool active) {}
        virtual void muteChanged (std::uint8_t riff, bool mute) {}
        virtual void soloChanged (std::uint8_t riff, bool solo) {}
        virtual void fillAmountChanged (std::uint8_t riff, std::uint8_t amount) {}
        virtual void modeChanged (std::uint8_t riff, KvMode mode) {}
        virtual void stepChanged (std::uint8_t step) {}
        virtual void stepsChanged() {}
        virtual void notesChanged() {}
        virtual void bendsChanged() {}
        virtual void stepCountChanged (std::uint8_t riff, std::uint8_t count) {}
        virtual void stepRangeChanged (std::uint8_t riff, const KvSequencerRange& range) {}
        virtual void quantizationChanged (std::uint8_t riff, KvNoteLength quantization) {}
        virtual void shuffleChanged (std::uint8_t riff, std::uint8_t shuffle) {}
        virtual void motionChanged (std::uint8_t riff, KvMotion motion) {}
        virtual void staccatoChanged (std::uint8_t riff, bool on) {}
        virtual void legatoChanged (std::uint8_t riff, bool on) {}
        virtual void infinityModeChanged (std::uint8_t riff, KvInfinityMode mode) {}
        virtual void infinityLoopsChanged (std::uint8_t riff, std::uint8_t loops) {}
        virtual void infinityActiveChanged (std::uint8_t riff, bool active) {}
        virtual void infinityPositionChanged (std::uint8_t riff, std::uint8_t position) {}
        virtual void volumeInfinityActiveChanged (std::uint8_t riff, bool active) {}
        virtual void volumeInfinityLoopsChanged (std::uint8_t riff, std::uint8_t loops) {}
        virtual void volumeInfinityPositionChanged (std::uint8_t riff, std::uint8_t position) {}
        virtual void pitchInfinityActiveChanged (std::uint8_t riff, bool active) {}
        virtual void pitchInfinityLoopsChanged (std::uint8_t riff, std::uint8_t loops) {}
        virtual void pitchInfinityPositionChanged (std::uint8_t riff, std::uint8_t position) {}
        virtual void bendInfinityActiveChanged (std::uint8_t riff, bool active) {}
        virtual void bendInfinityLoopsChanged (std::uint8_t riff, std::uint8_t loops) {}
        virtual void bendInfinityPositionChanged (std::uint8_t riff, std::uint8_t position) {}
        virtual void octaveChanged (std::uint8_t riff, std::uint8_t octave) {}
        virtual void volumeLaneEnabledChanged (std::uint8_t riff, bool enabled) {}
        virtual void densityBypassChanged (std::uint8_t riff, bool bypass) {}
        virtual void bendBypassChanged (std::uint8_t riff, bool bypass) {}
        virtual void showScaleChanged (std::uint8_t riff, bool show) {}
        virtual void foldChanged (std::uint8_t riff, bool fold) {}
        virtual void sequenceEvolved (std::uint8_t riff, std::uint8_t loopPosition) {}
        virtual void linkChanged (std::uint8_t riff, bool link) {}
        virtual void instantRandomChanged (bool active) {}
        virtual void transpositionChanged (std::uint8_t riff, int semitones) {}
        virtual void blocksChanged (std::uint8_t riff) {}
        virtual void speedChanged (std::uint8_t riff, double factor) {}
        virtual void riffRandomized (std::uint8_t riff) {}
        virtual void fillChanged (std::uint8_t riff) {}
        virtual void lockedChanged (std::uint8_t riff, bool locked) {}
    };

    KvSequencer (KvManager& manager, KvPlayhead& playhead, KvMidiManager& midiManager, std::uint8_t riffIndex);
    ~KvSequencer() override;

    KvSequencer (const KvSequencer&) = delete;
    KvSequencer& operator= (const KvSequencer&) = delete;

    // ---- Engine hooks -----------------------------------------------------------------------
    KvFoundNoteIndex findNoteIndexAtStep (std::uint8_t step) const override;
    KvFoundNote findNoteAtStep (std::uint8_t step) const override;
    std::uint8_t getNumBlocks() const override;
    bool isBlockActive (std::uint8_t block) const override;
    void emitMidi (const juce::MidiMessage& message, int sampleIndex, int blockOffset) override;
    void onProcessMessagesNewStep() override;
    double getStepPairLength() const override;
    double getPosition (std::uint32_t sampleIndex) const override;
    bool isPlaying() const override;
    bool isTriggered() const override;
    bool shouldPlay() const override;
    std::uint8_t transposePitch (std::uint8_t pitch) const override;
    int getMidiChannel() const override;

    // ---- Playback and infinity settings -----------------------------------------------------
    void setMode (KvMode newMode);
    void setSteps (std::uint8_t count);
    void setStepRange (const KvSequencerRange& newRange);
    void setQuantization (KvNoteLength newQuantization);
    void setShuffle (std::uint8_t newShuffle);
    void setMotion (KvMotion newMotion);
    void setTransposition (int semitones, bool notify);
    void setOctave (std::uint8_t octaveIndex, bool moveNotes);
    void setStaccato (bool on);
    void setLegato (bool on);
    void setVolumeLaneEnabled (bool enabled);
    void setDensityBypass (bool bypass);
    void setBendBypass (bool bypass);
    void setSpeed (double factor);
    void setMute (bool shouldMute);
    void setSolo (bool shouldSolo);
    void setLink (bool shouldLink);
    void setInfinityMode (KvInfinityMode newMode);
    void setInfinityLoops (std::uint8_t loops);
    void setInfinityActive (bool shouldBeActive);
    void setVolumeInfinityActive (bool shouldBeActive);
    void setVolumeInfinityLoops (std::uint8_t loops);
    void setPitchInfinityActive (bool shouldBeActive);
    void setPitchInfinityLoops (std::uint8_t loops);
    void setBendInfinityActive (bool shouldBeActive);
    void setBendInfinityLoops (std::uint8_t loops);
    // Stores the riff's lock under its lock and announces a change (lockedChanged); the audio
    // thread reads the flag, so nothing else writes it.
    void setLocked (bool shouldBeLocked);

    // Moves every note by the given semitones; notes that would leave 0..127 are removed.
    void transpose (std::int8_t semitones);

    // Copies saved[i] into lane[i] for every step of each flagged gate-grid block.
    static void restoreBlockLaneValues (std::uint8_t lane[128], const std::uint8_t saved[128], const bool flags[16],
                                        std::uint8_t stepCount, std::uint8_t blockCount);

    // ---- Infinity evolution (KvSequencerInfinity.cpp) ------------------------------------------
    // One loop of riff infinity in Disintegration (removes a share of the note steps left) or Grow
    // (adds notes into free steps), from the riff's own infinity fields. At the loop count the
    // riff switches its infinity off, and the manager's on the message thread. A locked riff is
    // left as it is, position included. Run on the audio thread at a riff boundary.
    void disintegrateSequence();
    void growSequence();
    // Frees every note and every step's volume and density from its lock.
    void resetLocks();

    // ---- Rearrange (KvRearrange.cpp) --------------------------------------------------------
    // Runs the dice's rearrange, then tells the listeners that the steps changed. A locked riff is
    // left as it is.
    void rearrange();

    // ---- Fields ------------------------------------------------------------------------------
    KvPlayhead& playhead;
    std::atomic<KvMode> mode { KvMode::Pitch };
    KvManager& manager;
    KvMidiManager& midiManager;
    KvScale scale;
    KvDice dice;
    KvStep stashedSteps[128];
    KvNoteList stashedNotes;
    std::uint8_t stashedRoot = 0;
    std::uint16_t stashedScaleType = 4;
    std::atomic<bool> locked { false }; // written through setLocked
    // Level of the riff's MIDI activity (0..127) for its meter; nothing drives it yet.
    std::atomic<std::uint8_t> midiActivityLevel { 0 };
    std::atomic<bool> inSelection { false };
    KvInfinityMode infinityMode = KvInfinityMode::Infinity;
    std::uint8_t infinitySteps = 1;
    bool infinityActive = false;
    std::uint8_t infinityPosition = 0;
    KvLaneInfinity volumeInfinity;
    KvLaneInfinity pitchInfinity;
    KvLaneInfinity bendInfinity;
    std::atomic<std::uint8_t> octaveState { 2 };
    bool showScaleActive = false;
    bool foldActive = false;
    std::atomic<int> tuneOffset { 0 };
    juce::Random random;
    juce::CriticalSection lock;
    KvListenerList<Listener> listeners;
    KvStep instantRandomSteps[128];
    KvNoteList instantRandomNotes;
    bool instantRandomHeld = false;
    std::function<void()> pendingStepAction;
    std::atomic<bool> link { false };
    bool gategridLocks[16] = {};
    std::atomic<double> gategridPlaybackSpeed { 1.0 };
    std::int8_t stretchLevel = 0;
    std::vector<KvNoteList> stretchHistory;
    std::uint8_t fillAmount = 0;
    bool fillRandom = false;
    KvNoteList unfilledNotes;
    KvNoteList filledNotes;
    juce::MidiBuffer* outputBuffer = nullptr;
    KvMidiBufferWriter outputWriter; // the engine's events come in order: keeps adding them cheap

private:
    void pushRiffHost (KvMidiCommandId key);
    void pushHost (const KvMidiCommandId (&perRiffKeys)[kvNumRiffs]);
    void setLaneInfinityActive (KvLaneInfinity& lane, bool shouldBeActive,
                                void (Listener::*activeChanged) (std::uint8_t, bool),
                                void (Listener::*positionChanged) (std::uint8_t, std::uint8_t));
    void setLaneInfinityLoops (KvLaneInfinity& lane, std::uint8_t loops,
                               void (Listener::*loopsChanged) (std::uint8_t, std::uint8_t),
                               void (Listener::*positionChanged) (std::uint8_t, std::uint8_t));
    void advanceLaneInfinities();

    // ==== Note, step and bend editing; scale and fold; gate-grid blocks ==========================
    // Kept in one block: the operations live in KvSequencerEditing.cpp, KvSequencerScale.cpp and
    // KvSequencerBlocks.cpp.
    //
    // A riff holds at most 128 notes. Every operation that could push the list past that checks
    // first: it returns false and leaves the riff exactly as it was (no callback fires).
public:
    // Content of one gate-grid block, relative to the block's first step and first hundredth.
    struct BlockContent
    {
        boost::container::static_vector<KvStep, kvMaxSteps> steps;
        KvNoteList notes;
        std::vector<KvBendSegment> bends;
    };

    // -- Notes --------------------------------------------------------------------------------
    bool addNote (std::uint16_t start, std::uint16_t length, std::uint8_t pitch, std::uint8_t continuation, std::uint8_t locked);
    bool addNoteAtStep (std::uint8_t step, std::uint8_t lengthSteps, std::uint8_t pitch, std::uint8_t continuation, std::uint8_t locked,
                        bool activateBlock);
    // The piano roll's draw gesture: one step long, cutting whatever overlaps that step.
    bool addNoteInteractive (std::uint8_t step, std::uint8_t pitch);
    void setNote (std::uint8_t index, KvNote note);
    void removeNote (std::uint8_t index);
    void clearNotes();

    // The predicate runs under the riff lock and must not take another riff's lock.
    template <typename Predicate>
    void removeNotesIf (Predicate predicate)
    {
        const juce::ScopedLock sl (lock);
        bool matches[kvMaxNotes] = {};

        for (size_t i = 0; i < notes.size(); ++i)
            matches[i] = predicate (static_cast<const KvNote&> (notes[i]));

        removeMarkedNotes (matches, true);
    }

    // {found, index}; when nothing matches, index is the note count.
    template <typename Predicate>
    KvFoundNoteIndex findNoteIndexIf (Predicate predicate) const
    {
        const juce::ScopedLock sl (lock);

        for (size_t i = 0; i < notes.size(); ++i)
            if (predicate (static_cast<const KvNote&> (notes[i])))
                return { true, (std::uint8_t) i };

        return { false, (std::uint8_t) notes.size() };
    }

    // Moves the whole riff one step later (direction > 0) or earlier, wrapping at its end.
    bool shiftNotes (std::int8_t direction);
    // Mirrors notes, step records and bend segments within the pattern.
    void reverse();

    // -- Steps, bends, lanes ------------------------------------------------------------------
    void setStep (std::uint8_t index, const KvStep& step, bool notifyStep, bool notifySteps);
    void setStepVolume (std::uint8_t index, std::uint8_t volume);
    void setAllStepVolumes (std::uint8_t volume);
    void addBend (const KvBendSegment& segment);
    void clearBends();
    // Empties an unlocked riff; a locked riff is left alone.
    void clear();
    void resetMode (KvMode lane);

    // -- Scale, fold and pitch range ----------------------------------------------------------
    void setScaleRoot (std::uint8_t root);
    void setScaleType (std::uint16_t id);
    void setFold (bool on);
    void setShowScale (bool on);
    // Fits the dice pitch range around the notes; a riff without notes keeps its range.
    void focusPitchRange (bool force);
    // {lowest, highest} pitch of the notes that send a note-on; {128, 128} when there is none.
    std::pair<std::uint8_t, std::uint8_t> getPitchRange() const;
    // The steps and notes of this riff's index in a random preset of the Smart collection, for
    // the Smart generator (KvPresetNotes.cpp). The outputs change only when the whole riff was
    // read; an empty collection or an unreadable preset leaves them as they were.
    void loadPresetNotes (KvStep (&stepsOut)[kvMaxSteps], KvNoteList& notesOut);
    // Whether the preset library's Smart collection holds no preset (KvPresetNotes.cpp).
    bool isSmartCollectionEmpty() const;
    void fitToScale();
    // Scale preview: a null notes pointer keeps the riff's notes; null degrees restores the degree
    // set of the current scale id.
    void applyScaleDegrees (const KvNoteList* newNotes, const KvScaleDegrees* degrees);
    void stashNotes();
    void restoreStashedNotes();
    void restoreStashedSteps();

    // -- Gate-grid blocks ---------------------------------------------------------------------
    void setBlockActive (std::uint8_t block, bool shouldBeActive, bool ignoreLock, bool enforceMono, bool notify);
    // False for a block at or past the block count. Reads the flag without the riff lock.
    bool isBlockLocked (std::uint8_t block) const;
    void setBlockLocked (std::uint8_t block, bool shouldBeLocked);
    // Frees all sixteen blocks from their locks and announces blocksChanged.
    void clearBlockLocks();
    void shiftBlocks (std::int32_t shift);
    void prepareManualGategridBlockActivation (std::uint8_t block);
    // Runs under the riff lock held by its caller; fires nothing.
    bool activateBlockContent (std::uint8_t block);
    BlockContent extractBlockContent (KvBlockSpan stepSpan, KvBlockSpan hundredthsSpan) const;
    // False, with both riffs unchanged, when a riff would end up with more than 128 notes or a
    // block index is past the 16 blocks (a copy also refuses an empty block span).
    bool swapBlockWith (KvSequencer& other, std::uint8_t thisBlock, std::uint8_t otherBlock);
    bool copyBlockFrom (KvSequencer& source, std::uint8_t sourceBlock, std::uint8_t destinationBlock);

private:
    // Removes the marked notes, silencing the steps no remaining note uses.
    void removeMarkedNotes (const bool (&marked)[kvMaxNotes], bool clearSplitPairs);
    void raiseSilentStepsUsedBy (const KvNote& note);
    // The gate-grid block that holds the step (the last block for a step past the riff).
    std::uint8_t blockForStep (std::uint8_t step) const;
    // Switches on the block holding the step (and clears what it hid) when it is off.
    void activateBlockForStep (std::uint8_t step);
    // Whether switching on the block that holds the step may clear notes, and the note list that
    // clearing would leave. False when that list would not fit.
    bool notesAfterBlockActivation (std::uint8_t step, KvNoteList& cleared, bool& mayClear) const;
    // The note list activateBlockContent would leave; false when it would not fit.
    bool buildActivatedNotes (std::uint8_t block, KvNoteList& result, bool& cutSplitNote) const;
    void reanchorPitchRange (bool newFolded);

    // ==== Snapshot, randomisation entry and fill ================================================
    // Kept in one block: the operations live in KvSequencerSnapshot.cpp, KvSequencerRandomize.cpp
    // and KvSequencerFill.cpp.
public:
    // -- Snapshot -----------------------------------------------------------------------------
    // Copies the riff under its lock. Block flags and locks at or beyond the manager's block count
    // are recorded as 0.
    static KvSequencerState getState (const KvManager& manager, KvSequencer& riff);
    // Applies a snapshot through the riff's and the dice's setters, piece by piece. notesOnly
    // restores only steps, velocity lane, exclusion flags, notes and the fill state.
    static void setState (KvManager& manager, KvSequencer& riff, const KvSequencerState& state, bool notesOnly);

    // -- Stored record (KvRiffRecord.cpp) -------------------------------------------------------
    // The riff's element of the state and preset streams. Reading applies nothing unless the
    // whole element reads (it throws ksl::SerializationError then); it applies under the
    // processor's callback lock and then the riff lock.
    void serialize_V2 (ksl::Writer& writer) const;
    void deserialize_V2 (const ksl::Reader& reader);
    // Replaces only the steps, notes and bend segments with a stored riff's, unlocked.
    void readNotes (const ksl::Reader& reader);

    // -- Randomisation ------------------------------------------------------------------------
    // lane: 0 pitch, 1 duration, 2 volume, 3 density, 4 bend (legacy generator on that lane), or 5
    // the whole riff in the manager's dice mode. A locked riff is left alone. Locked notes and the
    // content of locked gate-grid blocks come through unchanged.
    //
    // Lock order: the processor's callback lock, then this riff's lock. The genre engine writes
    // into the other riffs while it holds this riff's lock, so two generations of different riffs
    // on two threads must not overlap; the callback lock (held by the audio thread for its whole
    // block, and re-entrant) serialises them.
    void randomize (std::uint8_t lane);
    // The same with the whole-riff lane generating in the given mode instead of the manager's,
    // which is left as it is (the riff rows' regenerate and remix buttons).
    void randomize (std::uint8_t lane, KvDiceMode wholeRiffMode);
    // Re-runs the root ghost fill over the riff's other notes, seeded from their content.
    void regenerate();
    // Press: keep the steps and notes, then roll. Release: put them back.
    void instantRandom (bool pressed);
    // Fits the lengths of notes taken from presets to the dice's Note Length and Staccato amounts.
    void adaptLoadedNotes();
    // The legacy engine's library riff: a random root and scale (unless the key-scale lock holds
    // them), a random genre among the filter's selected ones, a library preset's riff of that
    // genre, then the genre pattern. True when a preset riff was loaded. Message thread only
    // (KvPresetLibrary.cpp).
    bool randomizeFromSmartPreset();

    // -- Fill -----------------------------------------------------------------------------------
    // The notes with the lengths they had before the last fill (notes edited since keep theirs).
    KvNoteList getUnfilledNotes() const;
    // Lengthens notes toward the next note by the fill amount; the caller holds the riff lock.
    void applyFill (bool randomizeAmount);
    // The fill slider: stores the amount (at most 100), ends random fill and refills an unlocked riff.
    void setFillAmount (std::uint8_t amount);

    // ==== Copy, swap, paste, stretch; MIDI file import and export ================================
    // KvSequencerCopy.cpp, KvSequencerStretch.cpp, KvSequencerMidiImport.cpp, KvSequencerExport.cpp.
    // None of them holds two riffs' locks at once; swapWith takes the processor's callback lock
    // first so that the audio thread never sees one riff swapped and the other not.

    // Notes, velocities and bends of the source; this riff's locked notes and locked blocks stay.
    void copyNotesFrom (KvSequencer* source);
    // The dice's copy-and-remix: settings, steps and unfilled notes of the source, remixed.
    void copyRiffFrom (KvSequencer* source);
    // Exchanges notes, bends, velocity lanes, fill states and stretch histories.
    void swapWith (KvSequencer* other);
    // Copies steps [a, b) with their notes and bends by offset steps. False, with the riff
    // unchanged, when the result would hold more than 128 notes.
    bool pasteRegion (juce::Range<int> region, int offset);

    // 2.0 squeezes the notes into half the riff and repeats them, 0.5 spreads them over twice the
    // length. Goes back to the saved notes when the opposite stretch follows an unedited stretch.
    void stretchNotes (double factor);

    // Asks the user how to import (popup), then imports on the answer.
    void importMidi (const juce::URL& file);
    // Carries out an answer to that popup: 0 into this riff, 1 the whole riff, 2 as is (every
    // unlocked riff, gate grid MONO); any other answer imports nothing. One undo step, opened only
    // once the file has been read: a refused file leaves the undo history as it was.
    void importMidiAnswer (const juce::URL& file, int answer);
    // Reads a local MIDI file into this riff. False, with a popup naming the file and every riff
    // unchanged, when the file cannot be read or is refused. beforeChange runs once the file has
    // been read, before anything changes.
    bool performMidiImport (const juce::URL& file, bool fitToScaleAfter, const std::function<void()>& beforeChange = {});
    // The same for a file's bytes already read; name is the file's name, for the popups.
    bool importMidiBytes (const juce::String& name, const juce::MemoryBlock& bytes, bool fitToScaleAfter,
                          const std::function<void()>& beforeChange = {});
    // The popup that says the file named was not imported, and why when reason is not empty; false.
    bool refuseMidiImport (const juce::String& name, const juce::String& reason);
    // Copies this riff's imported steps and notes into every other unlocked riff.
    void finishMidiImport (bool remix);

    // Appends one pass of this riff as timed note events (960 ticks per quarter), sorts the
    // sequence and pairs its notes. Ends with All Notes Off on the riff's channel and an End of
    // Track, both after the riff's last note-off.
    void buildExportEvents (juce::MidiMessageSequence& out) const;

    // The notes as the last stretch left them: going back is only sound while they are unchanged.
    KvNoteList stretchedNotes;

private:
    // The riff-infinity switch without the Grow reset: a snapshot brings its own content.
    void restoreInfinityActive (bool shouldBeActive);
    // Puts the saved steps, notes, bends and lanes back over the locked notes and locked gate-grid
    // blocks, then rebuilds the articulation records. Runs under the riff lock.
    struct SavedContent;
    void keepLockedContent (const SavedContent& saved, bool mergeBends);
};

// Puts the list in a uniformly random order, seeded from the clock.
void shuffleIndices (std::vector<std::int32_t>& indices);

// Gate-grid merges after a generation: for every flagged block among the first min(B, 16), the
// saved content of its steps comes back. Nothing changes when no such flag is set.
void copyStepsInGategridBlocks (KvStep (&current)[kvMaxSteps], const KvStep (&saved)[kvMaxSteps], const bool flags[16],
                                std::uint8_t stepCount, std::uint8_t blockCount);
// Keeps the saved notes that are locked or overlap a flagged block, adds the current notes outside
// the flagged blocks that do not sound on top of a kept note of the same pitch, and sorts by
// start, pitch and length.
void mergeNotesInGategridBlocks (KvNoteList& current, const KvNoteList& saved, const bool flags[16], std::uint8_t stepCount,
                                 std::uint8_t blockCount);
