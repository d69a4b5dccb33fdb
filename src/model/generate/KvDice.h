#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "model/core/KvListenerList.h"
#include "model/manager/KvMidiCommandId.h"
#include "model/core/KvNote.h"
#include "model/core/KvScale.h"

class KvSequencer;
class KvManager;

namespace ksl
{
class Writer;
class Reader;
} // namespace ksl

// One flag per row of the bend shape table.
using KvBendShapes = std::bitset<13>;

// An optional 128-byte table of the dice; only present tables are stored.
struct KvDiceTable
{
    std::array<std::uint8_t, 128> values {};
    bool present = false;

    bool operator== (const KvDiceTable& o) const noexcept { return present == o.present && values == o.values; }
    bool operator!= (const KvDiceTable& o) const noexcept { return ! (*this == o); }
};

// A new dice's settings. A dice element read from a stream starts from the same values, so that
// an element that leaves a setting out gives it the value a new riff has.
struct KvDiceDefaults
{
    static constexpr bool lockPitch = false;
    static constexpr bool lockVolume = false;
    static constexpr bool lockDensity = false;
    static constexpr bool lockBend = false;
    static constexpr bool pitchRangeLocked = false;
    static constexpr juce::Range<int> pitchRange { 48, 84 };
    static constexpr juce::Range<int> volumeRange { 60, 127 };
    static constexpr juce::Range<int> densityRange { 1, 4 };
    static constexpr juce::Range<int> bendRange { 1, 3 };
    static constexpr bool volumeFullRange = false;
    static constexpr std::uint8_t complexity = 40;
    static constexpr std::uint8_t rootNotes = 35;
    static constexpr std::uint8_t rootGhostFill = 0;
    static constexpr std::uint8_t noteLength = 50;
    static constexpr bool repeatNotes = true;
    static constexpr std::uint8_t staccatoNotes = 50;
    static constexpr std::uint8_t legatoNotes = 50;
    static constexpr std::uint8_t densityNoteAmount = 0;
    static constexpr std::uint8_t bendNoteAmount = 0;
    static constexpr unsigned long long bendShapes = 1;
};

// The per-riff randomiser: generation settings, the riff's scale pitch map, its own random source,
// lock and listeners. The generators themselves are added by the generation code.
class KvDice
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void lockPitchChanged (std::uint8_t riff, bool locked) {}
        virtual void lockVolumeChanged (std::uint8_t riff, bool locked) {}
        virtual void lockDensityChanged (std::uint8_t riff, bool locked) {}
        virtual void lockBendChanged (std::uint8_t riff, bool locked) {}
        virtual void pitchRangeLockChanged (std::uint8_t riff, bool locked) {}
        virtual void pitchRangeChanged (std::uint8_t riff, const juce::Range<int>& range) {}
        virtual void infinityPitchRangeChanged (std::uint8_t riff, const juce::Range<int>& range) {}
        virtual void volumeRangeChanged (std::uint8_t riff, const juce::Range<int>& range) {}
        virtual void densityRangeChanged (std::uint8_t riff, const juce::Range<int>& range) {}
        virtual void bendRangeChanged (std::uint8_t riff, const juce::Range<int>& range) {}
        virtual void volumeFullRangeChanged (std::uint8_t riff, bool on) {}
        virtual void complexityChanged (std::uint8_t riff, std::uint8_t amount) {}
        virtual void rootNotesChanged (std::uint8_t riff, std::uint8_t amount) {}
        virtual void rootGhostFillChanged (std::uint8_t riff, std::uint8_t amount) {}
        virtual void noteLengthChanged (std::uint8_t riff, std::uint8_t amount) {}
        virtual void repeatNotesChanged (std::uint8_t riff, bool on) {}
        virtual void staccatoNotesChanged (std::uint8_t riff, std::uint8_t amount) {}
        virtual void legatoNotesChanged (std::uint8_t riff, std::uint8_t amount) {}
        virtual void articulationBypassChanged (std::uint8_t riff, bool on) {}
        virtual void densityNoteAmountChanged (std::uint8_t riff, std::uint8_t amount) {}
        virtual void bendNoteAmountChanged (std::uint8_t riff, std::uint8_t amount) {}
        virtual void bendShapesChanged (std::uint8_t riff, KvBendShapes shapes) {}
    };

    KvDice (KvSequencer& owner, KvManager& manager);
    ~KvDice();

    KvDice (const KvDice&) = delete;
    KvDice& operator= (const KvDice&) = delete;

    // Lane locks: true means the lane is protected from generation.
    void setLockPitch (bool value);
    void setLockVolume (bool value);
    void setLockDensity (bool value);
    void setLockBend (bool value);
    void setPitchRangeLocked (bool value);

    // Amounts are stored as given; their controls keep them in 0..100.
    void setComplexity (std::uint8_t value);
    void setRootNotes (std::uint8_t value);
    void setRootGhostFillAmount (std::uint8_t value);
    void setNoteLength (std::uint8_t value);
    void setRepeatNotes (bool value);
    void setStaccatoNotes (std::uint8_t value);
    void setLegatoNotes (std::uint8_t value);
    void setArticulationBypass (bool value);
    void setDensityNoteAmount (std::uint8_t value);
    void setBendNoteAmount (std::uint8_t value);

    // Clamps both ends to 0..127 and writes the generation and the infinity pitch range.
    void setPitchRange (juce::Range<int> range);
    void setVolumeRange (juce::Range<int> range);
    void setVolumeFullRange (bool on, bool rescale);
    // Stored as given under the dice lock; listeners hear of a change only.
    void setDensityRange (juce::Range<int> range);
    void setBendRange (juce::Range<int> range);

    // The dice element of the riff record (KvDiceRecord.cpp). Reading applies nothing unless the
    // whole element reads; it takes the owner's lock and then the dice lock.
    void serialize_V2 (ksl::Writer& writer) const;
    void deserialize_V2 (const ksl::Reader& reader);

    // Distinct scale pitches reached by the generation pitch range, ascending.
    std::vector<int> getScalePitchesInRange() const;
    static std::vector<int> getUsedPitches (const KvNoteList& notes);
    std::vector<int> getUnusedScalePitches (const KvNoteList& notes) const;

    bool lockPitch = KvDiceDefaults::lockPitch;
    bool lockVolume = KvDiceDefaults::lockVolume;
    bool lockDensity = KvDiceDefaults::lockDensity;
    bool lockBend = KvDiceDefaults::lockBend;
    bool pitchRangeLocked = KvDiceDefaults::pitchRangeLocked;
    juce::Range<int> pitchRange = KvDiceDefaults::pitchRange;
    juce::Range<int> infinityPitchRange { 0, 127 };
    juce::Range<int> volumeRange = KvDiceDefaults::volumeRange;
    juce::Range<int> densityRange = KvDiceDefaults::densityRange;
    juce::Range<int> bendRange = KvDiceDefaults::bendRange;
    bool volumeFullRange = KvDiceDefaults::volumeFullRange;
    std::uint8_t riffComplexity = KvDiceDefaults::complexity;
    std::uint8_t rootNotes = KvDiceDefaults::rootNotes;
    std::uint8_t rootGhostFill = KvDiceDefaults::rootGhostFill;
    std::uint8_t noteLength = KvDiceDefaults::noteLength;
    bool repeatNotes = KvDiceDefaults::repeatNotes;
    std::uint8_t staccatoNotes = KvDiceDefaults::staccatoNotes;
    std::uint8_t legatoNotes = KvDiceDefaults::legatoNotes;
    bool articulationBypass = false;
    std::uint8_t densityNoteAmount = KvDiceDefaults::densityNoteAmount;
    std::uint8_t bendNoteAmount = KvDiceDefaults::bendNoteAmount;
    KvBendShapes bendShapes { KvDiceDefaults::bendShapes };
    std::array<KvDiceTable, 6> firstTables;
    std::array<KvDiceTable, 8> secondTables;
    juce::Random random;
    KvSequencer& owner;
    KvManager& manager;
    const std::uint8_t riffIndex;
    juce::CriticalSection lock;
    KvScalePitchMap pitchMap;
    KvListenerList<Listener> listeners;

private:
    void pushHost (KvMidiCommandId key);

    // ==== Legacy and Remix generators, rearrange =================================================
    // Kept in one block: KvLegacyGenerator.cpp, KvRemixGenerator.cpp and KvRearrange.cpp. Each
    // generator is called with the owner's lock held and takes the dice lock for the whole call.
public:
    // Builds a riff (lane 5) or one lane (0 pitch, 1 duration, 2 volume, 3 density, 4 bend) from
    // the dice settings alone. Locked notes and locked step values stay as they are.
    void generateLegacy (std::uint8_t lane);

    // Keeps the rhythm, reassigns pitches among the notes, redraws the touched velocities and the
    // density lane, then moves every off-scale note onto the scale. Sends no notification.
    void remix (KvStep (&steps)[kvMaxSteps], KvNoteList& notes);

    // Sets the owner's root and scale, gives all six riffs this dice's pitch range and remixes the
    // owner five times.
    void randomizeGenrePattern (std::uint8_t root, std::uint16_t scaleId);

    // Shuffles notes and rests between and within the stretches separated by locked notes; every
    // stretch keeps its length and locked notes never move.
    void rearrange();

    // Joins the lower notes of one riff and the upper notes of another, both taken from presets
    // of the Smart collection, into one line of notes at most a step long, with each step record
    // from the riff whose note covers the step; then fits it to the scale (KvDiceSmart.cpp). With
    // an empty collection the riff stays as it is.
    void generateSmart();

private:
    // Redraws the unlocked density values of the owner's first stepCount steps: a shuffled
    // densityNoteAmount percent of them draw from densityRange, the others take its start.
    void drawDensityLane (KvStep (&steps)[kvMaxSteps]);
};

// Puts the bytes in a random order: one draw from the generator (made even for a list of 0 or 1
// entries) seeds a Mersenne Twister that drives a Fisher-Yates shuffle.
void shuffleBytes (std::vector<std::uint8_t>& bytes, juce::Random& generator);
