/*
 * Checks the dice's settings, its pitch queries and its locking through the public setters and
 * fields. Recorders turn listener callbacks and host parameter pushes into strings in one shared
 * log, so a single comparison proves which events came, with what values and in what order. On the
 * message thread the log can be read straight after a setter returns; calls from another thread
 * reach it only once messages are pumped. Tests therefore empty the log after their set-up and
 * then compare it whole, so a surplus event fails as surely as a lost one.
 */
#include "engine/KvPlayhead.h"
#include "model/generate/KvDice.h"
#include "model/manager/KvExposedParameter.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

std::string flag (bool b) { return b ? "1" : "0"; }
std::string num (int v) { return std::to_string (v); }
// Gives "60-90" for a range from 60 to 90. These strings are matched literally, so a change of
// format here breaks the expected events throughout.
std::string range (const juce::Range<int>& r) { return num (r.getStart()) + "-" + num (r.getEnd()); }

// Listens to the dice and to its riff at once, so the order between a setting's event and the step
// changes it causes is visible in one log.
struct DiceRecorder : KvDice::Listener, KvSequencer::Listener
{
    Strings& log;
    // 255 matches no riff used in these tests, so a check of the index fails if no dice event has
    // arrived.
    std::uint8_t lastRiff = 255;
    // Sticky: one callback on another thread turns it false for good, and later correct callbacks
    // can't hide it.
    bool onMessageThread = true;

    explicit DiceRecorder (Strings& target) : log (target) {}

    // The dice callbacks go through here, so riff index and thread are checked along with the
    // text.
    void add (std::uint8_t riff, const std::string& s)
    {
        lastRiff = riff;
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        log.push_back (s);
    }

    void lockPitchChanged (std::uint8_t r, bool b) override { add (r, "lockPitch:" + flag (b)); }
    void lockVolumeChanged (std::uint8_t r, bool b) override { add (r, "lockVolume:" + flag (b)); }
    void lockDensityChanged (std::uint8_t r, bool b) override { add (r, "lockDensity:" + flag (b)); }
    void lockBendChanged (std::uint8_t r, bool b) override { add (r, "lockBend:" + flag (b)); }
    void pitchRangeLockChanged (std::uint8_t r, bool b) override { add (r, "pitchRangeLock:" + flag (b)); }
    void pitchRangeChanged (std::uint8_t r, const juce::Range<int>& v) override { add (r, "pitchRange:" + range (v)); }
    void infinityPitchRangeChanged (std::uint8_t r, const juce::Range<int>& v) override
    {
        add (r, "infinityPitchRange:" + range (v));
    }
    void volumeRangeChanged (std::uint8_t r, const juce::Range<int>& v) override { add (r, "volumeRange:" + range (v)); }
    void volumeFullRangeChanged (std::uint8_t r, bool b) override { add (r, "volumeFullRange:" + flag (b)); }
    void complexityChanged (std::uint8_t r, std::uint8_t v) override { add (r, "complexity:" + num (v)); }
    void rootNotesChanged (std::uint8_t r, std::uint8_t v) override { add (r, "rootNotes:" + num (v)); }
    void rootGhostFillChanged (std::uint8_t r, std::uint8_t v) override { add (r, "rootGhostFill:" + num (v)); }
    void noteLengthChanged (std::uint8_t r, std::uint8_t v) override { add (r, "noteLength:" + num (v)); }
    void repeatNotesChanged (std::uint8_t r, bool b) override { add (r, "repeatNotes:" + flag (b)); }
    void staccatoNotesChanged (std::uint8_t r, std::uint8_t v) override { add (r, "staccatoNotes:" + num (v)); }
    void legatoNotesChanged (std::uint8_t r, std::uint8_t v) override { add (r, "legatoNotes:" + num (v)); }
    void articulationBypassChanged (std::uint8_t r, bool b) override { add (r, "articulationBypass:" + flag (b)); }
    void densityNoteAmountChanged (std::uint8_t r, std::uint8_t v) override { add (r, "densityNoteAmount:" + num (v)); }
    void bendNoteAmountChanged (std::uint8_t r, std::uint8_t v) override { add (r, "bendNoteAmount:" + num (v)); }

    // This callback carries no riff index, so it writes to the log directly and leaves lastRiff
    // and the thread flag as they were.
    void stepsChanged() override { log.push_back ("steps"); }
};

// Stands in for the host's side of a parameter. It writes to the same log as DiceRecorder, which
// lets a test see that the host is told after the dice's own listeners.
struct HostRecorder : KvExposedParameter::Listener
{
    Strings& log;
    std::string name;

    HostRecorder (Strings& target, std::string n) : log (target), name (std::move (n)) {}

    void parameterValueChanged (KvExposedParameter&, float v) override
    {
        // Two decimals are fixed so that floats compare as text: 0.77f becomes
        // "host:mode-pitch-complexity=0.77".
        log.push_back ("host:" + name + "=" + juce::String (v, 2).toStdString());
    }
};

// Works on riff 3 of a real manager. An index other than 0 makes a setter that reports the wrong
// riff visible.
class DiceTest : public ::testing::Test
{
protected:
    DiceTest()
    {
        dice.listeners.add (&recorder);
        riff.listeners.add (&recorder);
    }

    // The body runs before the members are destroyed. The manager is declared first and so
    // outlives the parameters and recorders; its raw pointers to them have to be dropped here.
    ~DiceTest() override
    {
        manager.riffHostParameters.clear();
        dice.listeners.remove (&recorder);
        riff.listeners.remove (&recorder);
    }

    // Enters a parameter in the manager's table under the pair of command id and this dice's riff
    // index, the key by which the setters' pushes are expected to find it. The setter side is an
    // empty lambda, so nothing flows back into the dice.
    void registerParameter (const std::string& key, std::function<float()> getter)
    {
        auto p = std::make_unique<KvExposedParameter> (kvMidiCommandId (key), key, std::move (getter), [] (float) {});
        hostRecorders.push_back (std::make_unique<HostRecorder> (log, key));
        p->addListener (hostRecorders.back().get());
        // The table gets a plain pointer; the fixture's parameters vector keeps the object alive.
        // A second call with the same key replaces the entry.
        manager.riffHostParameters[{ kvMidiCommandId (key), dice.riffIndex }] = p.get();
        parameters.push_back (std::move (p));
    }

    // Returns the events since the last call and empties the log, so each check covers just the
    // calls made in between. Called without using the result, it discards the events of the
    // set-up.
    Strings takeLog()
    {
        auto copy = log;
        log.clear();
        return copy;
    }

    // Declaration order matters: the manager refers to the playhead, the references riff and dice
    // need the manager, and the recorder needs the log.
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    KvSequencer& riff = *manager.sequencers[3];
    KvDice& dice = riff.dice;
    Strings log;
    DiceRecorder recorder { log };
    std::vector<std::unique_ptr<HostRecorder>> hostRecorders;
    // Declared after hostRecorders so that the parameters are destroyed first, while the listeners
    // they point to still exist.
    std::vector<std::unique_ptr<KvExposedParameter>> parameters;
};
} // namespace

TEST (DiceDefaults, NewDiceHoldsItsDefaults)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };

    // A fresh riff object, outside the manager's start-up generation.
    KvSequencer riff (manager, playhead, manager.midiManager, 4);
    const KvDice& d = riff.dice;

    EXPECT_EQ (d.riffIndex, 4);
    // Compares addresses, not values: the dice must point back to this very riff object and not to
    // a riff of the manager.
    EXPECT_EQ (&d.owner, &riff);
    EXPECT_EQ (&d.manager, &manager);
    EXPECT_EQ (d.pitchRange, juce::Range<int> (48, 84));
    EXPECT_EQ (d.infinityPitchRange, juce::Range<int> (0, 127));
    EXPECT_EQ (d.volumeRange, juce::Range<int> (60, 127));
    EXPECT_EQ (d.densityRange, juce::Range<int> (1, 4));
    EXPECT_EQ (d.bendRange, juce::Range<int> (1, 3));
    EXPECT_FALSE (d.volumeFullRange);
    EXPECT_EQ (d.riffComplexity, 40);
    EXPECT_EQ (d.rootNotes, 35);
    EXPECT_EQ (d.rootGhostFill, 0);
    EXPECT_EQ (d.noteLength, 50);
    EXPECT_TRUE (d.repeatNotes);
    EXPECT_EQ (d.staccatoNotes, 50);
    EXPECT_EQ (d.legatoNotes, 50);
    EXPECT_FALSE (d.articulationBypass);
    EXPECT_EQ (d.densityNoteAmount, 0);
    EXPECT_EQ (d.bendNoteAmount, 0);
    EXPECT_EQ (d.bendShapes, KvBendShapes (1));
    EXPECT_FALSE (d.lockPitch || d.lockVolume || d.lockDensity || d.lockBend);
    EXPECT_FALSE (d.pitchRangeLocked);
    EXPECT_FALSE (d.pitchMap.folded);
    // Unfolded, the map has one row for each MIDI pitch, 0 to 127.
    EXPECT_EQ (d.pitchMap.count, 128u);
    EXPECT_EQ (&d.pitchMap.owner, &riff.scale);
}

// Every plain setter: stores unclamped, notifies once with (riff, value), pushes its host parameter
// when it has one, and does nothing at all for the stored value.
TEST_F (DiceTest, PlainSettersStoreNotifyAndPush)
{
    // One row per setter. change and repeat pass the same value, so the second call has to meet
    // the stored value; stored reads the field as an int so that flags and amounts share one
    // check.
    struct Case
    {
        const char* key; // host parameter key, or nullptr
        std::function<void()> change;
        std::function<void()> repeat;
        std::function<int()> stored;
        int expectedStored;
        std::string expectedEvent;
    };

    // Each value has to differ from what the dice holds at that moment, or the first call would be
    // silent too. That is why repeat notes goes to false: a new dice has it on.
    const std::vector<Case> cases {
        { nullptr, [&] { dice.setLockPitch (true); }, [&] { dice.setLockPitch (true); }, [&] { return dice.lockPitch; }, 1, "lockPitch:1" },
        { nullptr, [&] { dice.setLockVolume (true); }, [&] { dice.setLockVolume (true); }, [&] { return dice.lockVolume; }, 1, "lockVolume:1" },
        { nullptr, [&] { dice.setLockDensity (true); }, [&] { dice.setLockDensity (true); }, [&] { return dice.lockDensity; }, 1, "lockDensity:1" },
        { nullptr, [&] { dice.setLockBend (true); }, [&] { dice.setLockBend (true); }, [&] { return dice.lockBend; }, 1, "lockBend:1" },
        { nullptr, [&] { dice.setPitchRangeLocked (true); }, [&] { dice.setPitchRangeLocked (true); }, [&] { return dice.pitchRangeLocked; }, 1, "pitchRangeLock:1" },
        { "mode-pitch-complexity", [&] { dice.setComplexity (77); }, [&] { dice.setComplexity (77); }, [&] { return dice.riffComplexity; }, 77, "complexity:77" },
        // Amounts are trusted to come from controls with their own range: 200 is stored as is.
        { "root-notes", [&] { dice.setRootNotes (200); }, [&] { dice.setRootNotes (200); }, [&] { return dice.rootNotes; }, 200, "rootNotes:200" },
        { nullptr, [&] { dice.setRootGhostFillAmount (12); }, [&] { dice.setRootGhostFillAmount (12); }, [&] { return dice.rootGhostFill; }, 12, "rootGhostFill:12" },
        { "mode-pitch-repeat-notes", [&] { dice.setRepeatNotes (false); }, [&] { dice.setRepeatNotes (false); }, [&] { return dice.repeatNotes; }, 0, "repeatNotes:0" },
        { "mode-duration-staccato-notes", [&] { dice.setStaccatoNotes (3); }, [&] { dice.setStaccatoNotes (3); }, [&] { return dice.staccatoNotes; }, 3, "staccatoNotes:3" },
        { "mode-duration-legato-notes", [&] { dice.setLegatoNotes (99); }, [&] { dice.setLegatoNotes (99); }, [&] { return dice.legatoNotes; }, 99, "legatoNotes:99" },
        { nullptr, [&] { dice.setArticulationBypass (true); }, [&] { dice.setArticulationBypass (true); }, [&] { return dice.articulationBypass; }, 1, "articulationBypass:1" },
        { "mode-density-note-amount", [&] { dice.setDensityNoteAmount (25); }, [&] { dice.setDensityNoteAmount (25); }, [&] { return dice.densityNoteAmount; }, 25, "densityNoteAmount:25" },
        { "mode-bend-note-amount", [&] { dice.setBendNoteAmount (100); }, [&] { dice.setBendNoteAmount (100); }, [&] { return dice.bendNoteAmount; }, 100, "bendNoteAmount:100" },
    };

    // The getter keeps a reference to the element inside cases. Iterating by value would leave it
    // pointing to a copy that is gone after each pass.
    for (const auto& c : cases)
    {
        if (c.key != nullptr)
            registerParameter (c.key, [&c] { return (float) c.stored() / 100.0f; });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedEvent);
        c.change();
        EXPECT_EQ (c.stored(), c.expectedStored);
        EXPECT_EQ (recorder.lastRiff, 3);

        // The setting's own event comes first, then the host push. The pushed value is the new
        // amount over 100, so the field must be stored before the push: 25 gives 0.25, and the
        // unclamped 200 gives 2.00.
        Strings expected { c.expectedEvent };
        if (c.key != nullptr)
            expected.push_back ("host:" + std::string (c.key) + "="
                                + juce::String ((float) c.expectedStored / 100.0f, 2).toStdString());
        EXPECT_EQ (takeLog(), expected);

        c.repeat();
        EXPECT_EQ (takeLog(), Strings {});
    }
}

// "note-length" has no host parameter; whatever sits in the table under another riff's index is
// not touched either.
TEST_F (DiceTest, SettersWithoutARegisteredParameterPushNothing)
{
    // Same command id as the complexity setter uses, but filed under riff 1 while the dice under
    // test is riff 3. A lookup that ignored the riff index would log "host:other-riff".
    auto other = std::make_unique<KvExposedParameter> (
        kvMidiCommandId ("mode-pitch-complexity"), "other",
        [] { return 0.5f; }, [] (float) {});
    HostRecorder otherRecorder (log, "other-riff");
    other->addListener (&otherRecorder);
    manager.riffHostParameters[{ kvMidiCommandId ("mode-pitch-complexity"), (std::uint8_t) 1 }] = other.get();

    dice.setNoteLength (80);
    dice.setComplexity (10);
    EXPECT_EQ (dice.noteLength, 80);
    EXPECT_EQ (takeLog(), (Strings { "noteLength:80", "complexity:10" }));

    // other is local and is destroyed when this body ends, before the fixture's destructor clears
    // the table, so its pointer has to be removed here.
    manager.riffHostParameters.clear();
}

TEST_F (DiceTest, PitchRangeIsClampedOrderedAndWrittenToBothRanges)
{
    dice.setPitchRange ({ 48, 84 });
    // Written directly, without an event, so the two ranges start out different and the next call
    // has to change both.
    dice.infinityPitchRange = { 0, 127 };
    takeLog();

    // An inverted pair, one end below 0.
    dice.setPitchRange (juce::Range<int>::between (90, -5));
    // between() orders the pair to -5..90, and the clamp to 0..127 then lifts the lower end to 0.
    // The infinity range takes the same result and is announced first.
    EXPECT_EQ (dice.pitchRange, juce::Range<int> (0, 90));
    EXPECT_EQ (dice.infinityPitchRange, juce::Range<int> (0, 90));
    EXPECT_EQ (takeLog(), (Strings { "infinityPitchRange:0-90", "pitchRange:0-90" }));

    dice.setPitchRange ({ 100, 300 });
    EXPECT_EQ (dice.pitchRange, juce::Range<int> (100, 127));
    EXPECT_EQ (takeLog(), (Strings { "infinityPitchRange:100-127", "pitchRange:100-127" }));

    // Same generation range, other infinity range: only the infinity range announces.
    dice.infinityPitchRange = { 5, 6 };
    // The two ranges are compared separately with the new value: 100..127 is already the
    // generation range, but the infinity range is still 5..6.
    dice.setPitchRange ({ 100, 127 });
    EXPECT_EQ (takeLog(), (Strings { "infinityPitchRange:100-127" }));

    // Both equal: nothing.
    dice.setPitchRange ({ 100, 127 });
    EXPECT_EQ (takeLog(), Strings {});
}

TEST_F (DiceTest, PitchRangeTouchesNoHostParameter)
{
    // Both parameters are registered, so a push would find its target and appear in the log; an
    // empty table would make this test pass for nothing.
    for (const char* key : { "mode-pitch-range-start", "mode-pitch-range-end" })
        registerParameter (key, [] { return 1.0f; });

    dice.setPitchRange ({ 10, 20 });
    // rfind with position 0 can match only at the start of the string, which makes it a prefix
    // test.
    for (const auto& entry : takeLog())
        EXPECT_EQ (entry.rfind ("host:", 0), std::string::npos) << entry;
}

TEST_F (DiceTest, VolumeRangeSwitchesFullRangeOffFirst)
{
    // The second argument turns rescaling off, so only the flag changes here and the step
    // velocities stay.
    dice.setVolumeFullRange (true, false);
    takeLog();

    // Stored unchanged: a juce range is never inverted, so only the ends as given matter.
    dice.setVolumeRange ({ 20, 30 });
    EXPECT_FALSE (dice.volumeFullRange);
    EXPECT_EQ (dice.volumeRange, juce::Range<int> (20, 30));
    EXPECT_EQ (takeLog(), (Strings { "volumeFullRange:0", "volumeRange:20-30" }));

    // Equal range with full range on: only the switch-off is announced.
    dice.setVolumeFullRange (true, false);
    takeLog();
    dice.setVolumeRange ({ 20, 30 });
    EXPECT_EQ (takeLog(), (Strings { "volumeFullRange:0" }));

    dice.setVolumeRange ({ 20, 30 });
    EXPECT_EQ (takeLog(), Strings {});

    // Unlike the pitch range, the volume range isn't clamped to 0..127.
    dice.setVolumeRange ({ -10, 500 });
    EXPECT_EQ (dice.volumeRange, juce::Range<int> (-10, 500));
}

// Switching Volume Full Range with rescale maps every step velocity between the velocity range and
// 0..127, in single precision, truncated.
TEST_F (DiceTest, FullRangeRescaleMapsVelocities)
{
    struct Case
    {
        const char* name;
        juce::Range<int> range;
        bool on;
        std::vector<std::pair<int, int>> velocities; // before -> after
    };

    // Worked for 60..127. On: 100 gives (100 - 60) / 67 * 127 = 75.8, cut to 75, and 40 lies below
    // the range and is held at 0. Off: 64 gives 60 + 64 / 127 * 67 = 93.8, cut to 93. An empty
    // range has no width to divide by: switching on sends 70 and below to 0 and anything above to
    // 127, switching off sends everything to 70.
    const std::vector<Case> cases {
        { "on, 60..127", { 60, 127 }, true, { { 60, 0 }, { 127, 127 }, { 40, 0 }, { 100, 75 }, { 61, 1 } } },
        { "off, 60..127", { 60, 127 }, false, { { 127, 127 }, { 0, 60 }, { 64, 93 }, { 1, 60 } } },
        { "on, empty range", { 70, 70 }, true, { { 70, 0 }, { 10, 0 }, { 71, 127 }, { 127, 127 } } },
        { "off, empty range", { 70, 70 }, false, { { 0, 70 }, { 127, 70 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set directly to the opposite of the target, so the setter sees a change and no event is
        // logged for the preparation.
        dice.volumeFullRange = ! c.on;
        dice.volumeRange = c.range;

        for (auto& s : riff.steps)
            s = KvStep {};

        for (size_t i = 0; i < c.velocities.size(); ++i)
            riff.steps[i].volume = (std::uint8_t) c.velocities[i].first;

        // A step past the riff's 32 steps is left as it is.
        riff.steps[40].volume = 127;
        riff.steps[40].lockVolume = true;

        takeLog();
        dice.setVolumeFullRange (c.on, true);

        for (size_t i = 0; i < c.velocities.size(); ++i)
            EXPECT_EQ (riff.steps[i].volume, c.velocities[i].second) << "velocity " << c.velocities[i].first;

        // 127 maps to itself in the first three cases, but in "off, empty range" a rescaled 127
        // would become 70.
        EXPECT_EQ (riff.steps[40].volume, 127);
        EXPECT_TRUE (riff.steps[40].lockVolume);

        // One stepsChanged per step record that changed, after the switch is announced.
        const auto events = takeLog();
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (events.front(), std::string ("volumeFullRange:") + flag (c.on));
        // The number of step events is left open because the reset steps beyond the listed
        // velocities may change as well. The next test checks the exact count.
        EXPECT_TRUE (std::all_of (events.begin() + 1, events.end(), [] (const std::string& e) { return e == "steps"; }));
    }

    // Without rescale the velocities stay.
    dice.volumeFullRange = false;
    dice.volumeRange = { 60, 127 };
    riff.steps[0].volume = 60;
    dice.setVolumeFullRange (true, false);
    // With rescaling, 60 would have become 0.
    EXPECT_EQ (riff.steps[0].volume, 60);
}

TEST_F (DiceTest, FullRangeRescaleCountsChangedStepsOnly)
{
    dice.volumeFullRange = false;
    dice.volumeRange = { 60, 127 };
    for (auto& s : riff.steps)
        s.volume = 127; // unchanged by the mapping
    riff.steps[2].volume = 60;
    riff.steps[9].volume = 93;
    takeLog();

    // 127 maps to 127 and must stay silent. Only 60, which becomes 0, and 93, which becomes 62,
    // change, hence two step events.
    dice.setVolumeFullRange (true, true);
    EXPECT_EQ (takeLog(), (Strings { "volumeFullRange:1", "steps", "steps" }));
}

//==================================================================================================
// Pitch queries

TEST_F (DiceTest, ScalePitchesInRangeFollowTheMapAndTheScale)
{
    riff.scale.setRoot (0);
    riff.scale.setScaleType (4); // C Minor
    dice.pitchMap.folded = false;
    dice.pitchMap.buildScalePitchMap();

    struct Case
    {
        const char* name;
        juce::Range<int> rows;
        bool folded;
        std::vector<int> expected;
    };

    // The last folded row in C minor is 74: ten octaves of 7 degrees fill rows 0 to 69, and 120,
    // 122, 123, 125 and 127 take rows 70 to 74. Rows 74..127 therefore collapse to the single
    // pitch 127. When no scale pitch lies inside the range, as with 61..61, the pitch is returned
    // as it is.
    const std::vector<Case> cases {
        { "unfolded 60..72", { 60, 72 }, false, { 60, 62, 63, 65, 67, 68, 70, 72 } },
        // Snapping stays inside the reached pitches: 61 goes up to 62, 66 down to 65.
        { "unfolded 61..66", { 61, 66 }, false, { 62, 63, 65 } },
        { "unfolded one off-scale pitch", { 61, 61 }, false, { 61 } },
        // Folded rows index scale pitches: row 35 is 60 (5 octaves of 7 degrees).
        { "folded rows 35..42", { 35, 42 }, true, { 60, 62, 63, 65, 67, 68, 70, 72 } },
        // Rows past the map's end are held to its last row.
        { "folded past the end", { 74, 127 }, true, { 127 } },
    };

    for (const auto& c : cases)
    {
        dice.pitchMap.folded = c.folded;
        // The map has to be rebuilt after folded changes, since the rows in pitchRange get their
        // pitches from it: row 60 is pitch 60 unfolded, while folded row 35 is.
        dice.pitchMap.buildScalePitchMap();
        dice.pitchRange = c.rows;
        EXPECT_EQ (dice.getScalePitchesInRange(), c.expected) << c.name;
    }
}

TEST_F (DiceTest, UsedAndUnusedPitches)
{
    riff.scale.setRoot (0);
    riff.scale.setScaleType (4);
    dice.pitchMap.folded = false;
    dice.pitchMap.buildScalePitchMap();
    dice.pitchRange = { 60, 72 };

    KvNoteList notes;
    // Unsorted, with 60 twice, one locked note and one continuation, to show that the result is
    // sorted, has no duplicates and leaves out neither kind of note.
    for (std::uint8_t p : { 72, 60, 63, 60, 61 })
    {
        KvNote n;
        n.pitch = p;
        n.locked = (p == 63);
        n.continuation = (p == 61);
        notes.push_back (n);
    }

    EXPECT_EQ (KvDice::getUsedPitches (notes), (std::vector<int> { 60, 61, 63, 72 }));
    EXPECT_EQ (KvDice::getUsedPitches (KvNoteList {}), std::vector<int> {});
    // The scale pitches in 60..72 minus 60, 63 and 72. The used 61 is off the scale, so it takes
    // nothing away.
    EXPECT_EQ (dice.getUnusedScalePitches (notes), (std::vector<int> { 62, 65, 67, 68, 70 }));
}

//==================================================================================================
// Threading

TEST (DiceThreading, WorkerSettersArriveOnTheMessageThreadInOrder)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    auto& dice = manager.sequencers[1]->dice;
    Strings log;
    DiceRecorder rec (log);
    dice.listeners.add (&rec);

    // The setters run off the message thread, so their events have to be queued. Two complexity
    // values in a row show that each change is delivered, not just the latest.
    std::thread worker ([&] {
        dice.setComplexity (1);
        dice.setComplexity (2);
        dice.setPitchRange ({ 10, 11 });
        dice.setLockBend (true);
    });
    worker.join();
    // No messages have been pumped since the worker ran, so an entry here would mean a listener
    // was called on the worker thread.
    EXPECT_TRUE (log.empty());

    const Strings expected { "complexity:1", "complexity:2", "infinityPitchRange:10-11", "pitchRange:10-11",
                             "lockBend:1" };
    // Pumps until enough events have arrived; the comparison after it then checks their content
    // and order.
    EXPECT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return log.size() >= expected.size(); }));
    EXPECT_EQ (log, expected);
    EXPECT_TRUE (rec.onMessageThread);
    EXPECT_EQ (rec.lastRiff, 1);

    // The recorder is destroyed before the manager, so it must not stay registered.
    dice.listeners.remove (&rec);
}

// A generation holds the riff lock and then takes the dice lock. Rescaling the velocities must take
// the two in the same order, or the two threads can wait for each other for ever.
TEST (DiceThreading, RescaleAndGenerationTakeTheLocksInOneOrder)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    auto& riff = *manager.sequencers[0];
    auto& dice = riff.dice;
    std::atomic<bool> stop { false };

    // Plays the part of a generation: riff lock first, dice lock second, over and over until told
    // to stop.
    std::thread generator ([&] {
        while (! stop)
        {
            const juce::ScopedLock riffLock (riff.lock);
            const juce::ScopedLock diceLock (dice.lock);
            // Keeps the velocity within 1..127. Step 5 is among the riff's 32 steps, so the
            // rescaling works on the same data.
            riff.steps[5].volume = (std::uint8_t) (riff.steps[5].volume % 127 + 1);
        }
    });

    std::thread rescaler ([&] {
        // Alternates on and off, beginning with on, because repeating the stored value would do
        // nothing and the rescaling would not run.
        for (int i = 0; i < 500; ++i)
            dice.setVolumeFullRange ((i % 2) == 0, true);
    });

    // The generator keeps running until the rescaler has finished, so the locks are contested
    // throughout. Opposite lock orders would show up as a join that never returns, which is why
    // there is no value to check at the end.
    rescaler.join();
    stop = true;
    generator.join();
    // Lets the events queued by the rescaler's setters run while the manager and its riffs still
    // exist.
    lurvex::test::pumpMessages (50);
    SUCCEED();
}
