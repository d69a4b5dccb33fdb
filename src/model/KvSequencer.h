/*
 * Declares one riff as a KvSequencerBase that supplies the engine's hooks for note lookup, timing
 * and MIDI output. Setters cover playback and infinity settings, and Listener offers matching
 * callbacks through which observers can follow changes. The riff refers to a manager, a playhead
 * and a MIDI manager that it does not own. Its state is public and mixes atomics with plain
 * fields, so code touching it from several threads has to consider which kind it uses.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/KvDice.h"
#include "model/KvListenerList.h"
#include "model/KvMidiCommandId.h"
#include "model/KvNote.h"
#include "model/KvScale.h"
#include "model/KvSequencerBase.h"

// Declaring the names is enough here, since the class only holds references to these types; code
// that calls into them needs their full headers.
class KvManager;
class KvPlayhead;
class KvMidiManager;

// What riff infinity does when its loop count is reached.
enum class KvInfinityMode : uint8_t
{
    Infinity = 0,
    Disintegration = 1,
    Grow = 2,
};

// Loop counter of one lane's infinity mode.
struct KvLaneInfinity
{
    // The volume, pitch and bend lanes each hold one of these, while the riff's main infinity mode
    // keeps its counters in separate fields.
    bool active = false;
    uint8_t loops = 1;    // 1..16
    uint8_t position = 0; // loops completed
};

// One riff: the six riffs of the system are six of these, owned by the manager.
class KvSequencer : public KvSequencerBase
{
public:
    // Every callback has an empty default body, so a listener overrides only what it needs. A
    // changed signature here would silently detach overrides that are not marked `override`.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sequencerActiveChanged(bool active) {}
        virtual void muteChanged(uint8_t riff, bool mute) {}
        virtual void soloChanged(uint8_t riff, bool solo) {}
        virtual void fillAmountChanged(uint8_t riff, uint8_t amount) {}
        virtual void modeChanged(uint8_t riff, KvMode mode) {}
        virtual void stepChanged(uint8_t step) {}
        // Has no riff argument, so one listener registered with several riffs cannot tell from the
        // call which one changed. KvSequencer::rearrange sends it after the dice returns.
        virtual void stepsChanged() {}
        virtual void notesChanged() {}
        virtual void bendsChanged() {}
        virtual void stepCountChanged(uint8_t riff, uint8_t count) {}
        virtual void stepRangeChanged(uint8_t riff, const KvSequencerRange& range) {}
        virtual void quantizationChanged(uint8_t riff, KvNoteLength quantization) {}
        virtual void shuffleChanged(uint8_t riff, uint8_t shuffle) {}
        virtual void motionChanged(uint8_t riff, KvMotion motion) {}
        virtual void staccatoChanged(uint8_t riff, bool on) {}
        virtual void legatoChanged(uint8_t riff, bool on) {}
        virtual void infinityModeChanged(uint8_t riff, KvInfinityMode mode) {}
        virtual void infinityLoopsChanged(uint8_t riff, uint8_t loops) {}
        virtual void infinityActiveChanged(uint8_t riff, bool active) {}
        virtual void infinityPositionChanged(uint8_t riff, uint8_t position) {}
        virtual void volumeInfinityActiveChanged(uint8_t riff, bool active) {}
        virtual void volumeInfinityLoopsChanged(uint8_t riff, uint8_t loops) {}
        virtual void volumeInfinityPositionChanged(uint8_t riff, uint8_t position) {}
        virtual void pitchInfinityActiveChanged(uint8_t riff, bool active) {}
        virtual void pitchInfinityLoopsChanged(uint8_t riff, uint8_t loops) {}
        virtual void pitchInfinityPositionChanged(uint8_t riff, uint8_t position) {}
        virtual void bendInfinityActiveChanged(uint8_t riff, bool active) {}
        virtual void bendInfinityLoopsChanged(uint8_t riff, uint8_t loops) {}
        virtual void bendInfinityPositionChanged(uint8_t riff, uint8_t position) {}
        virtual void octaveChanged(uint8_t riff, uint8_t octave) {}
        virtual void volumeLaneEnabledChanged(uint8_t riff, bool enabled) {}
        virtual void densityBypassChanged(uint8_t riff, bool bypass) {}
        virtual void bendBypassChanged(uint8_t riff, bool bypass) {}
        virtual void showScaleChanged(uint8_t riff, bool show) {}
        virtual void foldChanged(uint8_t riff, bool fold) {}
        virtual void sequenceEvolved(uint8_t riff, uint8_t loopPosition) {}
        virtual void linkChanged(uint8_t riff, bool link) {}
        virtual void instantRandomChanged(bool active) {}
        virtual void transpositionChanged(uint8_t riff, int semitones) {}
        // Passes only the riff index; a listener that needs the new blocks has to read them from
        // the riff.
        virtual void blocksChanged(uint8_t riff) {}
        virtual void speedChanged(uint8_t riff, double factor) {}
        virtual void riffRandomized(uint8_t riff) {}
        virtual void fillChanged(uint8_t riff) {}
    };

    // The three objects are kept as references, so they must outlive the riff. Members initialise
    // in the order they are declared below, whatever order the constructor's initialiser list
    // uses.
    KvSequencer(KvManager& manager, KvPlayhead& playhead, KvMidiManager& midiManager, uint8_t riffIndex);
    // `override` compiles only if the base destructor is virtual, so deleting a riff through a
    // KvSequencerBase pointer runs this one as well.
    ~KvSequencer() override;

    // The reference and atomic members already rule out plain copying; deleting both operations
    // states it outright and gives a clear compile error.
    KvSequencer(const KvSequencer&) = delete;
    KvSequencer& operator=(const KvSequencer&) = delete;

    // ---- Engine hooks -----------------------------------------------------------------------
    KvFoundNoteIndex findNoteIndexAtStep(uint8_t step) const override;
    KvFoundNote findNoteAtStep(uint8_t step) const override;
    uint8_t getNumBlocks() const override;
    bool isBlockActive(uint8_t block) const override;
    void emitMidi(const juce::MidiMessage& message, int sampleIndex, int blockOffset) override;
    void onProcessMessagesNewStep() override;
    double getStepPairLength() const override;
    double getPosition(uint32_t sampleIndex) const override;
    bool isPlaying() const override;
    bool isTriggered() const override;
    bool shouldPlay() const override;
    uint8_t transposePitch(uint8_t pitch) const override;
    int getMidiChannel() const override;

    // ---- Playback and infinity settings -----------------------------------------------------
    void setMode(KvMode newMode);
    // The type admits 0..255 while the step arrays below have 128 entries, so a count above 128
    // must never become a bound for indexing them.
    void setSteps(uint8_t count);
    void setStepRange(const KvSequencerRange& newRange);
    void setQuantization(KvNoteLength newQuantization);
    void setShuffle(uint8_t newShuffle);
    void setMotion(KvMotion newMotion);
    void setTransposition(int semitones, bool notify);
    void setOctave(uint8_t octaveIndex, bool moveNotes);
    void setStaccato(bool on);
    void setLegato(bool on);
    void setVolumeLaneEnabled(bool enabled);
    void setDensityBypass(bool bypass);
    void setBendBypass(bool bypass);
    void setSpeed(double factor);
    void setMute(bool shouldMute);
    void setSolo(bool shouldSolo);
    void setLink(bool shouldLink);
    void setInfinityMode(KvInfinityMode newMode);
    void setInfinityLoops(uint8_t loops);
    void setInfinityActive(bool shouldBeActive);
    void setVolumeInfinityActive(bool shouldBeActive);
    void setVolumeInfinityLoops(uint8_t loops);
    void setPitchInfinityActive(bool shouldBeActive);
    void setPitchInfinityLoops(uint8_t loops);
    void setBendInfinityActive(bool shouldBeActive);
    void setBendInfinityLoops(uint8_t loops);

    // Moves every note by the given semitones; notes that would leave 0..127 are removed.
    void transpose(int8_t semitones);

    // Copies saved[i] into lane[i] for every step of each flagged gate-grid block.
    static void restoreBlockLaneValues(uint8_t lane[128], const uint8_t saved[128], const bool flags[16],
                                       uint8_t stepCount, uint8_t blockCount);

    // ---- Fields ------------------------------------------------------------------------------
    KvPlayhead& playhead;
    // An atomic can be read from another thread without `lock`. Each one stands alone, though: a
    // reader of two atomics may see the new value of one and the old value of the other.
    std::atomic<KvMode> mode { KvMode::Pitch };
    KvManager& manager;
    KvMidiManager& midiManager;
    KvScale scale;
    KvDice dice;
    KvStep stashedSteps[128];
    KvNoteList stashedNotes;
    uint8_t stashedRoot = 0;
    uint16_t stashedScaleType = 4;
    std::atomic<bool> locked { false };
    std::atomic<bool> inSelection { false };
    // This and the plain fields after it have no protection of their own; access from two threads,
    // with one writing, needs `lock` or another form of ordering.
    KvInfinityMode infinityMode = KvInfinityMode::Infinity;
    uint8_t infinitySteps = 1;
    bool infinityActive = false;
    uint8_t infinityPosition = 0;
    // Each lane has its own loop count and position, so one may be set to 2 loops while another is
    // set to 16.
    KvLaneInfinity volumeInfinity;
    KvLaneInfinity pitchInfinity;
    KvLaneInfinity bendInfinity;
    std::atomic<uint8_t> octaveState { 2 };
    bool showScaleActive = false;
    bool foldActive = false;
    std::atomic<int> tuneOffset { 0 };
    juce::Random random;
    // A juce::CriticalSection is re-entrant, so a method holding it can call another that takes it
    // on the same thread. The fields are public, so nothing forces a caller to hold it.
    juce::CriticalSection lock;
    KvListenerList<Listener> listeners;
    KvStep instantRandomSteps[128];
    KvNoteList instantRandomNotes;
    bool instantRandomHeld = false;
    // Empty until something is assigned; invoking an empty std::function throws, so test it before
    // the call.
    std::function<void()> pendingStepAction;
    std::atomic<bool> link { false };
    // Has the length that restoreBlockLaneValues declares for its flags. That parameter is really
    // a pointer, so the compiler does not check the size of what is passed.
    bool gategridLocks[16] = {};
    std::atomic<double> gategridPlaybackSpeed { 1.0 };
    // Signed, so it can move to either side of its starting 0.
    int8_t stretchLevel = 0;
    // Each entry is a whole note list. Growing the vector can allocate and relocate the entries,
    // so references into it must not be kept across an insertion.
    std::vector<KvNoteList> stretchHistory;
    uint8_t fillAmount = 0;
    bool fillRandom = false;
    KvNoteList unfilledNotes;
    KvNoteList filledNotes;
    // Null until a buffer is set, so it must be tested before use; the riff does not own what it
    // points to.
    juce::MidiBuffer* outputBuffer = nullptr;

private:
    void pushRiffHost(KvMidiCommandId key);
    // The array reference fixes the length at six, one key for each riff; a table of another size
    // does not compile.
    void pushHost(const KvMidiCommandId (&perRiffKeys)[6]);
    // The lane and its callbacks arrive as arguments so that one body can serve all three lanes.
    // For volume, volumeInfinity goes with volumeInfinityActiveChanged and
    // volumeInfinityPositionChanged; a mismatched pair such as pitch callbacks would still
    // compile, since the signatures are the same.
    void setLaneInfinityActive(KvLaneInfinity& lane, bool shouldBeActive,
                               void (Listener::*activeChanged)(uint8_t, bool),
                               void (Listener::*positionChanged)(uint8_t, uint8_t));
    // Takes a position callback besides the loops one, so a change of the loop count can also
    // report a changed position.
    void setLaneInfinityLoops(KvLaneInfinity& lane, uint8_t loops,
                              void (Listener::*loopsChanged)(uint8_t, uint8_t),
                              void (Listener::*positionChanged)(uint8_t, uint8_t));
    void advanceLaneInfinities();
};

// Puts the list in a uniformly random order, seeded from the clock.
void shuffleIndices(std::vector<int32_t>& indices);
