/*
 * Gives each test a fresh manager whose starting state is repeatable, so that snapshots and rolls
 * can be compared exactly. A test reaches its riffs through riff(), fills one with
 * fillWithEverything() and compares what snapshotAll() returns before and after an operation. The
 * fixture registers its WarningLog itself but leaves a CallLog to the test. The settings singleton
 * and riffArticulations outlive a test, so the destructor resets both.
 */
#pragma once

// A manager with six riffs behind a stand-in processor, for the snapshot, undo and dice-roll
// tests: seeded random sources, a riff with some of everything, and a log of the callbacks.

#include "engine/KvGlobalSettingsManager.h"
#include "engine/KvPlayhead.h"
#include "model/core/KvCallbackLockOwner.h"
#include "model/generate/KvGenreGenerator.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"
#include "model/riff/BlankRiffs.h"
#include "support/TestSupport.h"
#include "model/riff/RiffEditFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace riffroll
{
using riffedit::bend;
using riffedit::note;
using riffedit::Notes;
using riffedit::notesOf;

// Hands out a real lock, so code that takes the callback lock through its owner works as usual,
// and ignores display updates because there is no host.
struct StandInProcessor : KvCallbackLockOwner
{
    const juce::CriticalSection& getCallbackLock() const noexcept override { return callbackLock; }
    void updateHostDisplayForStateChange() override {}
    juce::CriticalSection callbackLock;
};

// Every riff callback these operations fire, as text, in order.
struct CallLog : KvSequencer::Listener, KvDice::Listener
{
    // Riff and dice callbacks share this one list, so a test can check their order relative to
    // each other. It has no lock, so callbacks must not arrive on two threads at once.
    std::vector<std::string> calls;
    void add (std::string s) { calls.push_back (std::move (s)); }

    // Just the active, step and instantRandom entries carry a value; the others log a bare name,
    // so calls with different arguments read alike.
    void sequencerActiveChanged (bool a) override { add (std::string ("active ") + (a ? "1" : "0")); }
    void stepChanged (std::uint8_t s) override { add ("step " + std::to_string (s)); }
    void stepsChanged() override { add ("steps"); }
    void notesChanged() override { add ("notes"); }
    void bendsChanged() override { add ("bends"); }
    void stepRangeChanged (std::uint8_t, const KvSequencerRange&) override { add ("range"); }
    void quantizationChanged (std::uint8_t, KvNoteLength) override { add ("quantization"); }
    void shuffleChanged (std::uint8_t, std::uint8_t) override { add ("shuffle"); }
    void motionChanged (std::uint8_t, KvMotion) override { add ("motion"); }
    void infinityModeChanged (std::uint8_t, KvInfinityMode) override { add ("infinityMode"); }
    void infinityLoopsChanged (std::uint8_t, std::uint8_t) override { add ("infinityLoops"); }
    void infinityActiveChanged (std::uint8_t, bool) override { add ("infinityActive"); }
    void infinityPositionChanged (std::uint8_t, std::uint8_t) override { add ("infinityPosition"); }
    void octaveChanged (std::uint8_t, std::uint8_t) override { add ("octave"); }
    void volumeLaneEnabledChanged (std::uint8_t, bool) override { add ("volumeLaneEnabled"); }
    void densityBypassChanged (std::uint8_t, bool) override { add ("densityBypass"); }
    void bendBypassChanged (std::uint8_t, bool) override { add ("bendBypass"); }
    void foldChanged (std::uint8_t, bool) override { add ("fold"); }
    void instantRandomChanged (bool a) override { add (std::string ("instantRandom ") + (a ? "1" : "0")); }
    void blocksChanged (std::uint8_t) override { add ("blocks"); }
    void speedChanged (std::uint8_t, double) override { add ("speed"); }
    void fillChanged (std::uint8_t) override { add ("fill"); }

    void bendShapesChanged (std::uint8_t, KvBendShapes) override { add ("bendShapes"); }
    void densityRangeChanged (std::uint8_t, const juce::Range<int>&) override { add ("densityRange"); }
};

struct WarningLog : KvManager::Listener
{
    std::vector<juce::String> warnings;
    void warningPosted (const juce::String& text) override { warnings.push_back (text); }
};

class RiffRollTest : public ::testing::Test
{
protected:
    RiffRollTest()
    {
        // Lets messages posted while the manager was built arrive first, so they cannot disturb
        // the riffs once these are blank.
        lurvex::test::pumpMessages (5);
        lurvex::test::blankAllRiffs (*manager);

        KvGlobalSettingsManager::getInstance()->setRandomizationEngine (0);
        // Seeding follows the blanking, so random numbers drawn during setup do not shift the
        // sequence a test sees.
        seedAll (1);
        // Registered last, so warnings posted during setup are not logged.
        manager->listeners.add (&warnings);
    }

    ~RiffRollTest() override
    {
        // warnings is declared after manager and so is destroyed before it; left registered, it
        // would leave the manager with a dangling pointer.
        manager->listeners.remove (&warnings);
        KvGlobalSettingsManager::getInstance()->setRandomizationEngine (0);

        for (auto& list : riffArticulations)
            list.clear();
    }

    // The index is not checked here: i must be 0 to 5, and the cast would turn a negative one into
    // a huge index.
    KvSequencer& riff (int i) { return *manager->sequencers[(size_t) i]; }

    // Calling this again with the same seed rewinds the sources, so a roll can be repeated. Seed 1
    // gives the riffs 31 to 36 and their dice 57 to 62; with seed 0 a riff and its dice would
    // share one seed.
    void seedAll (std::int64_t seed)
    {
        for (int i = 0; i < KvManager::numRiffs; ++i)
        {
            riff (i).random.setSeed (seed * 31 + i);
            riff (i).dice.random.setSeed (seed * 57 + i);
        }
    }

    // Takes the riffs one after another, so the set is consistent only while no other thread
    // changes them.
    std::array<KvSequencerState, 6> snapshotAll()
    {
        std::array<KvSequencerState, 6> states;
        for (int i = 0; i < KvManager::numRiffs; ++i)
            states[(size_t) i] = KvSequencer::getState (*manager, riff (i));
        return states;
    }

    // A riff with something in every part of a snapshot, none of it at its default.
    void fillWithEverything (KvSequencer& r)
    {
        const juce::ScopedLock sl (r.lock);
        r.notes.clear();
        r.notes.push_back (note (0, 150, 60));
        r.notes.push_back (note (400, 100, 63, false, true));
        r.notes.push_back (note (1200, 50, 67, false, false, true));
        r.notes.push_back (note (2000, 300, 72));

        // Values follow from the index, so a shifted or swapped record shows up in a comparison:
        // step 5 gets 15, 2, true, false and step 7 gets 17, 4, false, true.
        for (int i = 0; i < kvMaxSteps; ++i)
        {
            // Past the 32 steps a riff plays, records look as they do after any generation
            // (clearing the notes silences every record).
            r.steps[i] = i < 32 ? KvStep { (std::uint8_t) (10 + i), (std::uint8_t) (1 + i % 4), i % 5 == 0, i % 7 == 0 }
                                : KvStep { 0, 1, false, false };
            // The remainder keeps the lane between 20 and 109 for any number of steps.
            r.volumeLane[i] = (std::uint8_t) (20 + i % 90);
            r.volumeLaneExcluded[i] = i % 3 == 0;
        }

        r.bends = { bend (2, 2, 3, 2), bend (9, 1, 5, 4) };
        r.fillAmount = 40;
        r.fillRandom = true;
        r.unfilledNotes.assign (r.notes.begin(), r.notes.end());
        r.filledNotes.assign (r.notes.begin(), r.notes.end());
        // Makes the filled list differ from the unfilled one, whose first length stays 150, so
        // mixing up the two is noticed.
        r.filledNotes[0].length = 333;

        r.quantization = KvNoteLength::n1_8;
        r.range = KvSequencerRange { 2, 29 };
        r.shuffle = 35;
        // The swing derives from the shuffle; as both fields are assigned directly, they must be
        // changed together here.
        r.swing = KvSequencerBase::swingForShuffle (35);
        r.motion = KvMotion::Backwards;
        r.infinityMode = KvInfinityMode::Disintegration;
        r.infinitySteps = 4;
        r.infinityActive = true;
        r.scale.setScaleType (9);
        r.scale.setRoot (5);
        r.octaveState = 3;
        r.active = false;
        r.volumeLaneEnabled = false;
        r.densityBypass = true;
        r.bendBypass = true;
        r.foldActive = true;
        r.dice.pitchMap.folded = true;
        // Runs after the scale and the folded flag are set; a map built earlier could not reflect
        // them.
        r.dice.pitchMap.buildScalePitchMap();

        // The even blocks are on, while the one locked block, 3, is off, so neither array can pass
        // for the other. Writing the arrays directly bypasses setBlockActive().
        for (int b = 0; b < 16; ++b)
        {
            r.blockActive[b] = b % 2 == 0;
            r.gategridLocks[b] = b == 3;
        }

        r.gategridPlaybackSpeed = 2.0;

        // The amounts below all differ, from 11 to 77, as do the four ranges, so restoring one
        // field into another is caught.
        auto& d = r.dice;
        d.lockPitch = true;
        d.lockVolume = true;
        d.lockDensity = false;
        d.lockBend = true;
        d.pitchRangeLocked = true;
        d.pitchRange = { 10, 20 };
        d.volumeRange = { 30, 90 };
        d.densityRange = { 2, 3 };
        d.bendRange = { 2, 5 };
        d.volumeFullRange = true;
        d.rootNotes = 11;
        d.rootGhostFill = 22;
        d.riffComplexity = 33;
        d.repeatNotes = false;
        d.staccatoNotes = 44;
        d.legatoNotes = 55;
        d.densityNoteAmount = 66;
        d.bendNoteAmount = 77;
        d.bendShapes = KvBendShapes (0x0a5);
    }

    // Order matters: the manager receives the processor's address and the playhead, so both must
    // be built before it and, as members are destroyed in reverse, outlive it.
    StandInProcessor processor;
    KvPlayhead playhead;
    std::unique_ptr<KvManager> manager = std::make_unique<KvManager> (&processor, playhead);
    WarningLog warnings;
};

// Overloads the imported notesOf for a bare list. The result is a copy, so it stays as it was when
// the riff changes later.
inline Notes notesOf (const KvNoteList& list) { return Notes (list.begin(), list.end()); }

// Compares time only, not pitch. Ends are exclusive: 0 to 150 overlaps 100 to 200, but not a note
// that starts at 150. An empty note strictly inside another still counts as overlapping. The sums
// are computed as int, so they do not wrap at 16 bits.
inline bool overlaps (const KvNote& a, const KvNote& b)
{
    return a.start < b.start + b.length && a.start + a.length > b.start;
}
} // namespace riffroll
