#pragma once

#include "model/core/KvNote.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

// Result of the step and position note finders.
struct KvFoundNoteIndex
{
    bool found = false;
    std::uint8_t index = 0;
};

struct KvFoundNote
{
    bool found = false;
    KvNote note; // the default note {3200, 100} when nothing was found
};

// Half-open span [first, end) of steps or hundredths of a step.
struct KvBlockSpan
{
    int first = 0;
    int end = 0;

    bool isEmpty() const noexcept { return end <= first; }
    bool contains (int x) const noexcept { return x >= first && x < end; }
    bool operator== (const KvBlockSpan& o) const noexcept { return first == o.first && end == o.end; }
};

// The bend segment now being played.
struct KvBendState
{
    bool active = false;
    std::int32_t countdown = 0; // samples until the next pitch-bend message
    KvBendSegment segment;
};

// One riff's content, playback settings and the play state of the per-block MIDI engine.
// The engine asks every timing, channel, transposition, trigger and gate-grid question through
// the virtual operations, so a bare subclass that captures emitMidi can drive it on its own.
class KvSequencerBase
{
public:
    // One sounding note: the note-on that went out, and the rule that ends it.
    struct SoundingNote
    {
        bool active = false;
        juce::MidiMessage noteOn;       // note-offs are built from it
        std::int32_t stepsLeft = 0;     // step boundaries still to pass before the last step
        std::int32_t gate = 0;          // 0: end position; >0: percent, then samples; <0: legato overhang
        std::int32_t sampleCounter = 0; // samples counted toward a gate in samples
        std::uint16_t startPosition = 0;
        std::uint16_t endPosition = 0;
        // Whether the note-on actually went out. A note started inside a switched-off gate-grid
        // block occupies the slot silently and must never produce a note-off.
        bool sounding = false;
    };

    explicit KvSequencerBase (std::uint8_t riffIndex);

    // Virtual operations, in this order.
    virtual ~KvSequencerBase();
    virtual KvFoundNoteIndex findNoteIndexAtStep (std::uint8_t step) const;
    virtual KvFoundNote findNoteAtStep (std::uint8_t step) const;
    virtual KvFoundNote findNoteAt (std::uint16_t position) const;
    virtual std::uint8_t getNumBlocks() const;
    virtual bool isBlockActive (std::uint8_t block) const;
    virtual void emitMidi (const juce::MidiMessage& message, int sampleIndex, int blockOffset);
    virtual void onProcessMessagesNewStep();
    virtual double getStepPairLength() const;
    virtual double getPosition (std::uint32_t sampleIndex) const;
    virtual bool isPlaying() const;
    virtual bool isTriggered() const;
    virtual bool shouldPlay() const;
    virtual std::uint8_t transposePitch (std::uint8_t pitch) const;
    virtual int getMidiChannel() const;

    // Steps per gate-grid block (single precision, as the gate-grid views expect).
    double getBlockStepRatio() const;

    // Gate-grid block geometry shared by the engine, the block operations, the grid view and the
    // export: spans are rounded to the nearest integer, halves to even; a block count of 0 counts as 1.
    static KvBlockSpan blockStepSpan (int block, int stepCount, int blockCount);
    static KvBlockSpan blockHundredthsSpan (int block, int stepCount, int blockCount);
    // The block whose step span holds the step; blockCount (never active) for a step past the riff.
    static int blockIndexOfStep (int step, int stepCount, int blockCount);

    static double swingForShuffle (std::uint8_t shuffle) noexcept { return shuffle * 0.25 * 0.01 + 0.5; }

    // The engine: render one block, or drive its three per-sample stages directly.
    void renderSequencerMidi (std::uint32_t numSamples, std::uint32_t blockOffset);
    void releaseNotes (std::uint32_t sampleIndex, std::uint32_t blockOffset);
    void advanceStep (std::uint32_t sampleIndex);
    void generateStepEvents (std::uint32_t sampleIndex, std::uint32_t blockOffset);

    // Step plus phase shown for a transport sample position (gate-grid and sequencer views).
    double getPlayPosition (double samplePosition) const;

    //==============================================================================================
    std::uint8_t riffIndex;

    // Engine flags and counters.
    std::uint32_t renderCount = 0;   // render calls so far: tells an output writer one call from the next
    bool wrapFlag = false;           // wrapped during this block; cleared by the processor too
    std::uint8_t halfPointCount = 0; // read and reset by the processor after each block
    std::uint8_t quarterPointCount = 0;
    bool wrappedThisStep = false; // consumed by the new-step hook
    bool noteFound = false;
    bool noteFoundByScan = false;
    bool stepBoundary = false;
    bool positionChanged = false;
    bool started = false;
    bool repeatTrigger = false;

    KvStep steps[kvMaxSteps];
    KvNoteList notes;
    std::vector<KvBendSegment> bends; // ordered by start
    std::uint8_t volumeLane[kvMaxSteps];
    bool volumeLaneExcluded[kvMaxSteps] = {};
    KvBendState bendState;

    bool active = true;
    bool running = false;
    std::uint8_t stepCount = 32;
    KvSequencerRange range;
    KvNoteLength quantization = KvNoteLength::n1_16;
    std::uint8_t shuffle = 0;
    KvMotion motion = KvMotion::Forward;

    // Play position.
    std::uint16_t position = 0; // currentStep * 100 + trunc (phase * 100)
    std::uint16_t previousPosition = 0;
    std::uint8_t currentStep = 0;
    double phase = 0.0; // 0..1 through the current step
    double previousPhase = 0.0;
    std::uint64_t absoluteStep = 0; // step index counted from transport position 0
    std::uint8_t blockIndex = 0;
    double stepFraction = 0.5; // share of the step pair taken by the current step

    KvNote currentNote;

    // Repeat state.
    std::uint8_t repeats = 1;
    std::int32_t lastRepeatPosition = -1;

    // Direction state.
    bool reversed = false;
    std::int8_t stepIncrement = 1;
    bool blockActiveNow = true;
    bool blockActiveBefore = true;

    double swing = 0.5;           // share of a step pair taken by its first step
    double displayPosition = 0.0; // currentStep + phase (mirrored while reversed)
    // displayPosition and running as the views read them while the audio thread renders:
    // published at the end of every rendered block.
    std::atomic<double> publishedPosition { 0.0 };
    std::atomic<bool> publishedRunning { false };

    bool staccatoAll = false;
    bool legatoAll = false;
    bool volumeLaneEnabled = true;
    bool densityBypass = false;
    bool bendBypass = false;

    // Sounding-note slots.
    SoundingNote mainNote;
    SoundingNote legatoTail;
    SoundingNote overlapNote;
    std::uint16_t overlapReleasePosition = 0;

    bool resyncRequested = false;
    bool flushRequested = false;

    bool blockActive[16] = {};
    std::uint8_t blockCount = 8;

    bool solo = false;
    bool mute = false;

private:
    enum class Gating
    {
        gated,
        always
    };

    int channelNibble() const;
    void send (const juce::MidiMessage& m, std::uint32_t sampleIndex, std::uint32_t blockOffset, Gating gating);
    void sendNoteOff (SoundingNote& slot, std::uint32_t sampleIndex, std::uint32_t blockOffset);
    void releaseSlot (SoundingNote& slot, std::uint32_t sampleIndex, std::uint32_t blockOffset);
    void sendBendCentre (std::uint32_t sampleIndex, std::uint32_t blockOffset, Gating gating);
    void moveMainToOverlap (std::uint16_t releasePosition, std::uint32_t sampleIndex, std::uint32_t blockOffset);
    void clearLegatoTailFor (std::uint8_t noteNumber, std::uint32_t sampleIndex, std::uint32_t blockOffset);

    void startPath (std::uint64_t k);
    void advancePath();
    void updateBlock();
    void findNoteForNewStep();
    void scanOffGridNote();
    void checkRepeat();

    void advanceStep (std::uint32_t sampleIndex, bool runnable);
    void generateStepEvents (std::uint32_t sampleIndex, std::uint32_t blockOffset, bool runnable);
    void processNewStep (std::uint32_t sampleIndex, std::uint32_t blockOffset);
    void startNoteOnGrid (std::uint32_t sampleIndex, std::uint32_t blockOffset);
    bool startNote (int step, std::int32_t stepsLeft, std::int32_t gate, bool lateStart,
                    std::uint32_t sampleIndex, std::uint32_t blockOffset);
    void updateRepeatCount();
    void handleLateStart (std::uint32_t sampleIndex, std::uint32_t blockOffset);
    void handleRepeats (std::uint32_t sampleIndex, std::uint32_t blockOffset);
    void handleBend (std::uint32_t sampleIndex, std::uint32_t blockOffset);
    void selectBendSegment (std::uint32_t sampleIndex, std::uint32_t blockOffset);

    bool isRunnable() const { return active && (isPlaying() || isTriggered()); }

    // Where off-grid notes start, so the per-sample scan only walks the note list when the position
    // has just passed one. Valid only while a block renders: nothing but the new-step hook can
    // change the notes then, and the index is rebuilt after it.
    void rebuildOffGridIndex();
    bool offGridStartIn (int firstPosition, int lastPosition) const;

    static constexpr int positionWords = 400; // 25600 positions: every position a step index can reach
    std::uint64_t offGridStarts[positionWords] = {};
    std::uint16_t indexedStarts[kvMaxNotes] = {};
    int numIndexedStarts = 0;
    // The same starts as (start << 8 | list index), ascending: the first note in list order that
    // starts in a span of positions is found without walking the list.
    std::uint32_t offGridOrder[kvMaxNotes] = {};
    KvNote indexedNotes[kvMaxNotes]; // the notes the index was built from
    std::size_t numIndexedNotes = kvMaxNotes + 1;
    bool offGridIndexValid = false;
};
