/*
 * Checks a riff's sequencer from outside: a test calls a setter or an engine hook, and the
 * recorders turn each callback into a short string in one log, which is compared with the exact
 * expected sequence. The riff's own listeners, its dice and the host parameters write to that same
 * log, so the order between them is tested too. The fixture owns a playhead and a manager and
 * works on the manager's first riff. Later tests cover the calls the engine makes (pitch, step
 * length, blocks, wraps), work from other threads, and one rendered block of MIDI. Log entries
 * pile up until taken, so a test must empty the log before the step it wants to judge.
 */
#include "engine/KvPlayhead.h"
#include "model/manager/KvExposedParameter.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sequencer_test
{

namespace
{
std::string flag (bool b) { return b ? "1" : "0"; }
// Enumerations are logged through this as plain integers, so the expected strings depend on the
// enumerator values: "mode:4" is KvMode::Bend and "quantization:7" is KvNoteLength::n1_8.
// Reordering one of those enumerations breaks the expectations here even when the behaviour is
// unchanged.
std::string num (int v) { return std::to_string (v); }

// Writes every riff and dice notification into one shared log, in arrival order.
struct RiffRecorder : KvSequencer::Listener, KvDice::Listener
{
    // Held by reference, so the vector must outlive the recorder. The fixture declares its log
    // before the recorder for this reason.
    std::vector<std::string>& log;
    bool onMessageThread = true;

    explicit RiffRecorder (std::vector<std::string>& target) : log (target) {}

    void add (const std::string& s)
    {
        // The flag latches: it is combined with its old value, so one callback on a wrong thread
        // leaves it false for good, however many correct ones follow. A test can therefore read it
        // once at the end.
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        log.push_back (s);
    }

    void sequencerActiveChanged (bool a) override { add ("active:" + flag (a)); }
    void muteChanged (std::uint8_t, bool b) override { add ("mute:" + flag (b)); }
    void soloChanged (std::uint8_t, bool b) override { add ("solo:" + flag (b)); }
    void modeChanged (std::uint8_t, KvMode m) override { add ("mode:" + num ((int) m)); }
    void stepsChanged() override { add ("steps"); }
    void notesChanged() override { add ("notes"); }
    void bendsChanged() override { add ("bends"); }
    void stepCountChanged (std::uint8_t, std::uint8_t c) override { add ("stepCount:" + num (c)); }
    void stepRangeChanged (std::uint8_t, const KvSequencerRange& r) override
    {
        add ("range:" + num (r.first) + "-" + num (r.last));
    }
    void quantizationChanged (std::uint8_t, KvNoteLength q) override { add ("quantization:" + num ((int) q)); }
    void shuffleChanged (std::uint8_t, std::uint8_t s) override { add ("shuffle:" + num (s)); }
    void motionChanged (std::uint8_t, KvMotion m) override { add ("motion:" + num ((int) m)); }
    void staccatoChanged (std::uint8_t, bool b) override { add ("staccato:" + flag (b)); }
    void legatoChanged (std::uint8_t, bool b) override { add ("legato:" + flag (b)); }
    void infinityModeChanged (std::uint8_t, KvInfinityMode m) override { add ("infinityMode:" + num ((int) m)); }
    void infinityLoopsChanged (std::uint8_t, std::uint8_t l) override { add ("infinityLoops:" + num (l)); }
    void infinityActiveChanged (std::uint8_t, bool b) override { add ("infinityActive:" + flag (b)); }
    void infinityPositionChanged (std::uint8_t, std::uint8_t p) override { add ("infinityPosition:" + num (p)); }
    void volumeInfinityActiveChanged (std::uint8_t, bool b) override { add ("volumeInfinityActive:" + flag (b)); }
    void volumeInfinityLoopsChanged (std::uint8_t, std::uint8_t l) override { add ("volumeInfinityLoops:" + num (l)); }
    void volumeInfinityPositionChanged (std::uint8_t, std::uint8_t p) override { add ("volumeInfinityPosition:" + num (p)); }
    void pitchInfinityActiveChanged (std::uint8_t, bool b) override { add ("pitchInfinityActive:" + flag (b)); }
    void pitchInfinityLoopsChanged (std::uint8_t, std::uint8_t l) override { add ("pitchInfinityLoops:" + num (l)); }
    void pitchInfinityPositionChanged (std::uint8_t, std::uint8_t p) override { add ("pitchInfinityPosition:" + num (p)); }
    void bendInfinityActiveChanged (std::uint8_t, bool b) override { add ("bendInfinityActive:" + flag (b)); }
    void bendInfinityLoopsChanged (std::uint8_t, std::uint8_t l) override { add ("bendInfinityLoops:" + num (l)); }
    void bendInfinityPositionChanged (std::uint8_t, std::uint8_t p) override { add ("bendInfinityPosition:" + num (p)); }
    void octaveChanged (std::uint8_t, std::uint8_t o) override { add ("octave:" + num (o)); }
    void volumeLaneEnabledChanged (std::uint8_t, bool b) override { add ("volumeLane:" + flag (b)); }
    void densityBypassChanged (std::uint8_t, bool b) override { add ("densityBypass:" + flag (b)); }
    void bendBypassChanged (std::uint8_t, bool b) override { add ("bendBypass:" + flag (b)); }
    void linkChanged (std::uint8_t, bool b) override { add ("link:" + flag (b)); }
    void transpositionChanged (std::uint8_t, int s) override { add ("transposition:" + num (s)); }
    // juce::String prints a double without padding zeros, so 2.0 is logged as "speed:2" and 0.5 as
    // "speed:0.5".
    void speedChanged (std::uint8_t, double f) override { add ("speed:" + juce::String (f).toStdString()); }

    void infinityPitchRangeChanged (std::uint8_t, const juce::Range<int>& r) override
    {
        add ("infinityPitchRange:" + num (r.getStart()) + "-" + num (r.getEnd()));
    }
};

// Logs what reaches the host through a registered parameter.
struct HostRecorder : KvExposedParameter::Listener
{
    // This is the vector the riff recorder writes to as well, which is what lets a test see
    // whether the host was told before or after the listeners.
    std::vector<std::string>& log;
    std::string name;

    HostRecorder (std::vector<std::string>& target, std::string n) : log (target), name (std::move (n)) {}

    void parameterValueChanged (KvExposedParameter&, float v) override
    {
        // Two fixed decimals keep float rounding out of the comparison: a getter returning 50 /
        // 100.0f is logged as "0.50".
        log.push_back ("host:" + name + "=" + juce::String (v, 2).toStdString());
    }
};

// Member order carries the lifetimes. Members are destroyed in reverse, so the parameters go
// first, then the host recorders they point to, then the riff recorder, the log, and finally the
// manager and the playhead it was built on. The manager's maps hold bare pointers to the
// parameters and outlive them, which is why TearDown empties the maps before any member is
// destroyed.
class SequencerTest : public ::testing::Test
{
protected:
    // The manager member is complete before this body runs, so whatever its construction announces
    // synchronously is not in the log. The recorder has to join two lists, because the pitch
    // infinity range arrives through the dice and the rest through the riff.
    SequencerTest()
    {
        riff.listeners.add (&recorder);
        riff.dice.listeners.add (&recorder);
    }

    ~SequencerTest() override
    {
        riff.listeners.remove (&recorder);
        riff.dice.listeners.remove (&recorder);
    }

    // Puts a host parameter with a getter under the key, as a plug-in wrapper would.
    KvExposedParameter& registerParameter (const char* key, std::function<float()> getter, bool perRiff,
                                           std::uint8_t riffIndex = 0)
    {
        // The last argument, the path from the host back to the riff, does nothing: these tests
        // look at pushes to the host and not at changes coming from it.
        auto p = std::make_unique<KvExposedParameter> (kvMidiCommandId (key), key, std::move (getter),
                                                       [] (float) {});
        auto h = std::make_unique<HostRecorder> (log, key);
        p->addListener (h.get());

        // There are two maps with different keys. A per-riff parameter is found by command id plus
        // zero-based riff index; a global one by the id alone, with a one-based riff number inside
        // the key text, as in "riff-1-mute" for index 0. Registering the same key again replaces
        // the map entry.
        if (perRiff)
            manager.riffHostParameters[{ kvMidiCommandId (key), riffIndex }] = p.get();
        else
            manager.hostParameters[kvMidiCommandId (key)] = p.get();

        // Moving the unique_ptrs transfers ownership without moving the objects, so the bare
        // pointers already given to the maps and to addListener stay valid, also when these
        // vectors grow.
        hostRecorders.push_back (std::move (h));
        parameters.push_back (std::move (p));
        return *parameters.back();
    }

    void unregisterParameters()
    {
        manager.hostParameters.clear();
        manager.riffHostParameters.clear();
    }

    // Copies and empties in one go, so each comparison covers just the events since the previous
    // call. Calling it without using the result is how a test throws away the noise of its own
    // setup.
    std::vector<std::string> takeLog()
    {
        auto copy = log;
        log.clear();
        return copy;
    }

    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    // Index 0 here is riff 1 in the host's keys, hence the "riff-1-..." names below.
    KvSequencer& riff = *manager.sequencers[0];
    std::vector<std::string> log;
    RiffRecorder recorder { log };
    std::vector<std::unique_ptr<HostRecorder>> hostRecorders;
    std::vector<std::unique_ptr<KvExposedParameter>> parameters;

public:
    void TearDown() override { unregisterParameters(); }
};

using Strings = std::vector<std::string>;

// Positions and lengths use 100 units per step: start 200 with length 200 covers steps 2 and 3.
// Fields that are not parameters here keep the defaults of KvNote.
KvNote makeNote (std::uint16_t start, std::uint16_t length, std::uint8_t pitch, bool locked = false, bool continuation = false)
{
    KvNote n;
    n.start = start;
    n.length = length;
    n.pitch = pitch;
    n.locked = locked;
    n.continuation = continuation;
    return n;
}
} // namespace

//==================================================================================================
TEST_F (SequencerTest, NewRiffStartsWithItsDefaults)
{
    // Indices count from 0 while default MIDI channels count from 1, so riff 0 plays on channel 1.
    for (int i = 0; i < KvManager::numRiffs; ++i)
    {
        const auto& r = *manager.sequencers[(size_t) i];
        EXPECT_EQ (r.riffIndex, i);
        EXPECT_EQ (r.scale.getRoot(), 0);
        EXPECT_EQ (r.scale.getScaleType(), 4);
        EXPECT_EQ (r.dice.riffIndex, i);
        EXPECT_EQ (r.getMidiChannel(), i + 1);
    }

    // A riff on its own, before the manager's start-up grid rules: every block switched on.
    KvSequencer fresh (manager, playhead, manager.midiManager, 5);
    EXPECT_TRUE (std::all_of (std::begin (fresh.blockActive), std::end (fresh.blockActive), [] (bool b) { return b; }));

    EXPECT_FALSE (std::any_of (std::begin (riff.gategridLocks), std::end (riff.gategridLocks), [] (bool b) { return b; }));
    EXPECT_EQ (riff.stepCount, 32);
    EXPECT_EQ (riff.range, (KvSequencerRange { 0, 31 }));
    EXPECT_EQ (riff.mode.load(), KvMode::Pitch);
    EXPECT_EQ (riff.octaveState.load(), 2);
    EXPECT_EQ (riff.tuneOffset.load(), 0);
    EXPECT_DOUBLE_EQ (riff.gategridPlaybackSpeed.load(), 1.0);
    EXPECT_EQ (riff.infinityMode, KvInfinityMode::Infinity);
    EXPECT_EQ (riff.infinitySteps, 1);
    EXPECT_FALSE (riff.infinityActive);

    for (const auto* lane : { &riff.volumeInfinity, &riff.pitchInfinity, &riff.bendInfinity })
    {
        EXPECT_FALSE (lane->active);
        EXPECT_EQ (lane->loops, 1);
        EXPECT_EQ (lane->position, 0);
    }

    EXPECT_FALSE (riff.link.load());
    EXPECT_FALSE (riff.locked.load());
    EXPECT_FALSE (riff.mute);
    EXPECT_FALSE (riff.solo);
    EXPECT_EQ (riff.outputBuffer, nullptr);
}

// Every setter given the value the riff already holds does nothing at all: no callback and no host
// push, even with every parameter registered.
TEST_F (SequencerTest, SettersWithTheStoredValueDoNothing)
{
    // The getters return a fixed 0.5 because the value does not matter: a push of any kind would
    // leave a "host:" line in the log and fail the comparison with an empty list.
    for (const char* key : { "quantization", "shuffle", "motion-direction", "mode-density-bypass",
                             "mode-bend-bypass", "infinity-mode", "infinity-counter", "infinity-active" })
        registerParameter (
            key, [] { return 0.5f; }, true);

    for (const char* key : { "riff-1-mute", "riff-1-solo", "riff-1-link" })
        registerParameter (
            key, [] { return 0.5f; }, false);

    // The manager's start-up generation may have changed some settings; compare against what is stored.
    const auto range = riff.range;
    const auto quantization = riff.quantization;
    const auto shuffle = riff.shuffle;
    const auto motion = riff.motion;

    // The epsilon case needs a tolerant comparison in the setter. Doubles next to 1.0 are about
    // 2.2e-16 apart, so 1.0 + 2.0e-16 rounds to the neighbour of 1.0 and not to 1.0 itself; a
    // plain == would see a change and announce it. The setSteps cases ask for 16 and 200, but the
    // count is held at 32, so both amount to the stored value.
    const std::vector<std::pair<const char*, std::function<void()>>> cases {
        { "setMode", [&] { riff.setMode (riff.mode.load()); } },
        { "setSteps 16 (held at 32)", [&] { riff.setSteps (16); } },
        { "setSteps 200 (held at 32)", [&] { riff.setSteps (200); } },
        { "setStepRange", [&] { riff.setStepRange (range); } },
        { "setQuantization", [&] { riff.setQuantization (quantization); } },
        { "setShuffle", [&] { riff.setShuffle (shuffle); } },
        { "setMotion", [&] { riff.setMotion (motion); } },
        { "setTransposition", [&] { riff.setTransposition (0, true); } },
        { "setOctave", [&] { riff.setOctave (2, true); } },
        { "setStaccato", [&] { riff.setStaccato (riff.staccatoAll); } },
        { "setLegato", [&] { riff.setLegato (riff.legatoAll); } },
        { "setVolumeLaneEnabled", [&] { riff.setVolumeLaneEnabled (riff.volumeLaneEnabled); } },
        { "setDensityBypass", [&] { riff.setDensityBypass (riff.densityBypass); } },
        { "setBendBypass", [&] { riff.setBendBypass (riff.bendBypass); } },
        { "setSpeed", [&] { riff.setSpeed (1.0); } },
        { "setSpeed within one epsilon", [&] { riff.setSpeed (1.0 + 2.0e-16); } },
        { "setMute", [&] { riff.setMute (false); } },
        { "setSolo", [&] { riff.setSolo (false); } },
        { "setLink", [&] { riff.setLink (riff.link.load()); } },
        { "setInfinityMode", [&] { riff.setInfinityMode (KvInfinityMode::Infinity); } },
        { "setInfinityLoops", [&] { riff.setInfinityLoops (1); } },
        { "setInfinityActive", [&] { riff.setInfinityActive (false); } },
        { "setVolumeInfinityActive", [&] { riff.setVolumeInfinityActive (false); } },
        { "setVolumeInfinityLoops", [&] { riff.setVolumeInfinityLoops (1); } },
        { "setPitchInfinityActive", [&] { riff.setPitchInfinityActive (false); } },
        { "setPitchInfinityLoops", [&] { riff.setPitchInfinityLoops (1); } },
        { "setBendInfinityActive", [&] { riff.setBendInfinityActive (false); } },
        { "setBendInfinityLoops", [&] { riff.setBendInfinityLoops (1); } },
    };

    for (const auto& [name, action] : cases)
    {
        // The log is taken after every action, so a setter that does announce something fails
        // under its own name and does not spoil the cases after it.
        action();
        EXPECT_EQ (takeLog(), Strings {}) << name;
    }

    EXPECT_EQ (riff.stepCount, 32);
}

// The cases share one riff and run in order, each leaving its result for the next. The closing
// check relies on that: it needs the transposition to stand at -24 and the speed at 0.5, which the
// "below" cases leave behind.
TEST_F (SequencerTest, SettersClampTheirValues)
{
    struct Case
    {
        const char* name;
        std::function<void()> action;
        // Each stored field, integer or floating point, is returned as a double so that one table
        // and one comparison serve them all. The small integers involved convert exactly.
        std::function<double()> stored;
        double expected;
    };

    // The limits shown are -24 to 24 semitones, 0.5 to 2.0 for the speed and 1 to 16 loops for the
    // lanes. A request of 40 loops is stored as 16 and a request of 0 as 1. The step count stays
    // 32 whatever is asked for.
    const std::vector<Case> cases {
        { "transposition above", [&] { riff.setTransposition (30, true); }, [&] { return riff.tuneOffset.load(); }, 24 },
        { "transposition below", [&] { riff.setTransposition (-30, true); }, [&] { return riff.tuneOffset.load(); }, -24 },
        { "speed above", [&] { riff.setSpeed (4.0); }, [&] { return riff.gategridPlaybackSpeed.load(); }, 2.0 },
        { "speed below", [&] { riff.setSpeed (0.1); }, [&] { return riff.gategridPlaybackSpeed.load(); }, 0.5 },
        { "volume loops 0", [&] { riff.setVolumeInfinityLoops (0); }, [&] { return riff.volumeInfinity.loops; }, 1 },
        { "volume loops 40", [&] { riff.setVolumeInfinityLoops (40); }, [&] { return riff.volumeInfinity.loops; }, 16 },
        { "pitch loops 17", [&] { riff.setPitchInfinityLoops (17); }, [&] { return riff.pitchInfinity.loops; }, 16 },
        { "bend loops 255", [&] { riff.setBendInfinityLoops (255); }, [&] { return riff.bendInfinity.loops; }, 16 },
        { "steps", [&] { riff.setSteps (1); }, [&] { return riff.stepCount; }, 32 },
    };

    for (const auto& c : cases)
    {
        c.action();
        EXPECT_DOUBLE_EQ (c.stored(), c.expected) << c.name;
    }

    // A clamped value equal to the stored one is no change.
    takeLog();
    riff.setTransposition (-24, true);
    // -99 clamps to -24, which is already stored, so the comparison that decides whether to
    // announce has to see the clamped number. The lane loop setters work the other way round and
    // compare the raw request.
    riff.setTransposition (-99, true);
    riff.setSpeed (0.5);
    EXPECT_EQ (takeLog(), Strings {});
}

// Callback order of each setter, including the knock-on changes of linked fields. Each case runs
// on a riff of its own.
TEST (SequencerCallbacks, SettersFireTheirCallbacksInOrder)
{
    using Action = std::function<void (KvSequencer&)>;

    // Callbacks caused by the setup step are not part of the expected list, because the recorder
    // is attached after it has run.
    struct Case
    {
        const char* name;
        Action setup;
        Action action;
        Strings expected;
    };

    // The order in each list is part of the contract. Staccato and legato switch the other one off
    // before announcing themselves, while solo and mute announce themselves first and the cleared
    // partner afterwards. Muting reports the loss of audibility ahead of the mute. Lane loops
    // announce the position reset before the new count and clamp 40 to 16; the whole-riff loop
    // count accepts 200 as it is.
    const std::vector<Case> cases {
        { "mode", {}, [] (KvSequencer& r) { r.setMode (KvMode::Bend); }, { "mode:4" } },
        { "range", {}, [] (KvSequencer& r) { r.setStepRange ({ 4, 11 }); }, { "range:4-11" } },
        { "quantization", {}, [] (KvSequencer& r) { r.setQuantization (KvNoteLength::n1_8); }, { "quantization:7" } },
        { "shuffle", {}, [] (KvSequencer& r) { r.setShuffle (100); }, { "shuffle:100" } },
        { "motion", {}, [] (KvSequencer& r) { r.setMotion (KvMotion::PingPong); }, { "motion:2" } },
        { "transposition", {}, [] (KvSequencer& r) { r.setTransposition (-7, true); }, { "transposition:-7" } },
        { "transposition silently", {}, [] (KvSequencer& r) { r.setTransposition (5, false); }, {} },
        { "octave", {}, [] (KvSequencer& r) { r.setOctave (3, false); }, { "octave:3" } },
        { "staccato while legato", [] (KvSequencer& r) { r.setLegato (true); }, [] (KvSequencer& r) { r.setStaccato (true); }, { "legato:0", "staccato:1" } },
        { "legato while staccato", [] (KvSequencer& r) { r.setStaccato (true); }, [] (KvSequencer& r) { r.setLegato (true); }, { "staccato:0", "legato:1" } },
        { "staccato alone", {}, [] (KvSequencer& r) { r.setStaccato (true); }, { "staccato:1" } },
        { "volume lane", {}, [] (KvSequencer& r) { r.setVolumeLaneEnabled (false); }, { "volumeLane:0" } },
        { "density bypass", {}, [] (KvSequencer& r) { r.setDensityBypass (true); }, { "densityBypass:1" } },
        { "bend bypass", {}, [] (KvSequencer& r) { r.setBendBypass (true); }, { "bendBypass:1" } },
        { "speed", {}, [] (KvSequencer& r) { r.setSpeed (2.0); }, { "speed:2" } },
        { "mute", {}, [] (KvSequencer& r) { r.setMute (true); }, { "active:0", "mute:1" } },
        { "unmute", [] (KvSequencer& r) { r.setMute (true); }, [] (KvSequencer& r) { r.setMute (false); }, { "active:1", "mute:0" } },
        { "mute while soloed", [] (KvSequencer& r) { r.setSolo (true); }, [] (KvSequencer& r) { r.setMute (true); }, { "active:0", "mute:1", "solo:0" } },
        { "solo while muted", [] (KvSequencer& r) { r.setMute (true); }, [] (KvSequencer& r) { r.setSolo (true); }, { "solo:1", "mute:0" } },
        { "link", {}, [] (KvSequencer& r) { r.setLink (true); }, { "link:1" } },
        { "unlink", [] (KvSequencer& r) { r.setLink (true); }, [] (KvSequencer& r) { r.setLink (false); }, { "link:0" } },
        { "infinity mode", {}, [] (KvSequencer& r) { r.setInfinityMode (KvInfinityMode::Disintegration); }, { "infinityMode:1" } },
        { "infinity loops", {}, [] (KvSequencer& r) { r.setInfinityLoops (200); }, { "infinityLoops:200" } },
        { "infinity on", {}, [] (KvSequencer& r) { r.setInfinityActive (true); }, { "infinityActive:1", "infinityPosition:0" } },
        { "volume infinity on", {}, [] (KvSequencer& r) { r.setVolumeInfinityActive (true); }, { "volumeInfinityActive:1", "volumeInfinityPosition:0" } },
        { "volume infinity loops", {}, [] (KvSequencer& r) { r.setVolumeInfinityLoops (40); }, { "volumeInfinityPosition:0", "volumeInfinityLoops:16" } },
        // Compared before clamping: 0 differs from the stored 1, so it resets and announces.
        { "volume infinity loops 0", {}, [] (KvSequencer& r) { r.setVolumeInfinityLoops (0); }, { "volumeInfinityPosition:0", "volumeInfinityLoops:1" } },
        { "bend infinity on", {}, [] (KvSequencer& r) { r.setBendInfinityActive (true); }, { "bendInfinityActive:1", "bendInfinityPosition:0" } },
        { "bend infinity loops", {}, [] (KvSequencer& r) { r.setBendInfinityLoops (3); }, { "bendInfinityPosition:0", "bendInfinityLoops:3" } },
        { "pitch infinity loops", {}, [] (KvSequencer& r) { r.setPitchInfinityLoops (5); }, { "pitchInfinityPosition:0", "pitchInfinityLoops:5" } },
        // Switching the pitch infinity on first hands it the dice's generation range.
        { "pitch infinity on",
          [] (KvSequencer& r) {
              // Both ranges are written as fields so that they differ, 48-84 against 0-127, and
              // switching on has something to copy and announce. The next case goes through
              // setPitchRange, after which the two ranges agree and the copy stays silent.
              r.dice.pitchRange = { 48, 84 };
              r.dice.infinityPitchRange = { 0, 127 };
          },
          [] (KvSequencer& r) { r.setPitchInfinityActive (true); },
          { "infinityPitchRange:48-84", "pitchInfinityActive:1", "pitchInfinityPosition:0" } },
        { "pitch infinity on, ranges equal", [] (KvSequencer& r) { r.dice.setPitchRange ({ 30, 90 }); }, [] (KvSequencer& r) { r.setPitchInfinityActive (true); }, { "pitchInfinityActive:1", "pitchInfinityPosition:0" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KvPlayhead playhead;
        KvManager manager { nullptr, playhead };
        auto& r = *manager.sequencers[0];

        // Many cases leave the setup empty. Calling an empty std::function throws
        // std::bad_function_call, so it has to be tested first.
        if (c.setup)
            c.setup (r);

        Strings caseLog;
        RiffRecorder rec (caseLog);
        r.listeners.add (&rec);
        r.dice.listeners.add (&rec);

        c.action (r);
        EXPECT_EQ (caseLog, c.expected);

        // The recorder is destroyed before the manager, being declared later, so it must leave
        // both lists while it still exists or the riff would keep pointers to a dead object.
        r.listeners.remove (&rec);
        r.dice.listeners.remove (&rec);
    }
}

// A registered host parameter hears the riff's value, read back through its own getter, after the
// riff's listeners; an unregistered one is simply skipped.
TEST_F (SequencerTest, HostParametersHearTheNewValueAfterTheListeners)
{
    // The getter reads the riff at the moment of the push. Seeing 0.50 after setShuffle (50)
    // therefore shows that the new value was stored before the host was told; a push sent too
    // early would report the old one.
    registerParameter (
        "shuffle", [this] { return riff.shuffle / 100.0f; }, true);
    registerParameter (
        "quantization", [this] { return (float) riff.quantization / 13.0f; }, true);
    registerParameter (
        "infinity-active", [this] { return riff.infinityActive ? 1.0f : 0.0f; }, true);
    registerParameter (
        "riff-1-mute", [this] { return riff.mute ? 1.0f : 0.0f; }, false);
    registerParameter (
        "riff-1-link", [this] { return riff.link ? 1.0f : 0.0f; }, false);
    // Another riff's key and another riff's index must not be touched by riff 1.
    registerParameter (
        "riff-2-mute", [] { return 0.25f; }, false);
    // This has the same key as riff 1's shuffle but sits under index 1. If the lookup ignored the
    // index, the log would show 0.25 instead of 0.50.
    registerParameter (
        "shuffle", [] { return 0.25f; }, true, 1);

    riff.setShuffle (50);
    EXPECT_EQ (takeLog(), (Strings { "shuffle:50", "host:shuffle=0.50" }));

    riff.setQuantization (KvNoteLength::n1_64);
    EXPECT_EQ (takeLog(), (Strings { "quantization:13", "host:quantization=1.00" }));

    riff.setInfinityActive (true);
    EXPECT_EQ (takeLog(), (Strings { "infinityActive:1", "infinityPosition:0", "host:infinity-active=1.00" }));

    // No solo parameter is registered, so solo shows up through the listeners alone. Muting then
    // clears the solo, and the host line for the mute comes last, after that knock-on change as
    // well.
    riff.setSolo (true);
    riff.setMute (true);
    EXPECT_EQ (takeLog(), (Strings { "solo:1", "active:0", "mute:1", "solo:0", "host:riff-1-mute=1.00" }));

    riff.setLink (true);
    EXPECT_EQ (takeLog(), (Strings { "link:1", "host:riff-1-link=1.00" }));

    // Setters without a host parameter push nothing.
    riff.setTransposition (3, true);
    riff.setStaccato (true);
    riff.setSpeed (0.5);
    riff.setVolumeInfinityActive (true);
    EXPECT_EQ (takeLog(), (Strings { "transposition:3", "staccato:1", "speed:0.5", "volumeInfinityActive:1", "volumeInfinityPosition:0" }));

    registerParameter (
        "motion-direction", [this] { return (float) riff.motion / 2.0f; }, true);
    // The start-up generation may have left any motion in place. Going to Forward first, and
    // dropping what that logs, makes the following Backwards a real change; its value 1 divided by
    // 2 gives the 0.50.
    riff.setMotion (KvMotion::Forward);
    takeLog();
    riff.setMotion (KvMotion::Backwards);
    EXPECT_EQ (takeLog(), (Strings { "motion:1", "host:motion-direction=0.50" }));
}

// Registers a solo and a loop-count parameter for all six riffs, then changes one setting on each
// of two riffs. Each recorder's name ends in the riff index, so a push sent to the wrong riff's
// parameter is visible in the log, and so is a push sent to several.
TEST (SequencerHost, EachRiffPushesUnderItsOwnKeys)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    std::vector<std::string> log;
    std::vector<std::unique_ptr<KvExposedParameter>> params;
    std::vector<std::unique_ptr<HostRecorder>> recorders;

    // For a global parameter the index serves only as a label in the log, since the key text
    // already names the riff. For a per-riff one it is also half of the map key.
    auto add = [&] (const std::string& key, bool perRiff, std::uint8_t riffIndex) {
        auto p = std::make_unique<KvExposedParameter> (
            kvMidiCommandId (key), key, [] { return 1.0f; }, [] (float) {});
        recorders.push_back (std::make_unique<HostRecorder> (log, key + "/" + num (riffIndex)));
        p->addListener (recorders.back().get());
        if (perRiff)
            manager.riffHostParameters[{ kvMidiCommandId (key), riffIndex }] = p.get();
        else
            manager.hostParameters[kvMidiCommandId (key)] = p.get();
        params.push_back (std::move (p));
    };

    for (std::uint8_t i = 0; i < 6; ++i)
    {
        add ("riff-" + num (i + 1) + "-solo", false, i);
        add ("infinity-counter", true, i);
    }

    manager.sequencers[4]->setSolo (true);
    manager.sequencers[2]->setInfinityLoops (7);
    EXPECT_EQ (log, (Strings { "host:riff-5-solo/4=1.00", "host:infinity-counter/2=1.00" }));

    // The parameters are locals declared after the manager and so die before it. The maps are
    // emptied here so that the manager is not left with pointers to them.
    manager.hostParameters.clear();
    manager.riffHostParameters.clear();
}

TEST_F (SequencerTest, TripletQuantizationKeepsThirtyTwoStepsAndTheRange)
{
    riff.setQuantization (KvNoteLength::n1_16T);
    riff.setQuantization (KvNoteLength::n1_16);
    EXPECT_EQ (takeLog(), (Strings { "quantization:10", "quantization:9" }));
    EXPECT_EQ (riff.stepCount, 32);
    EXPECT_EQ (riff.range, (KvSequencerRange { 0, 31 }));
}

TEST_F (SequencerTest, ShuffleSetsTheSwing)
{
    for (const auto& [shuffle, swing] : std::vector<std::pair<int, double>> { { 100, 0.75 }, { 0, 0.5 }, { 40, 0.6 } })
    {
        riff.setShuffle ((std::uint8_t) shuffle);
        EXPECT_EQ (riff.shuffle, shuffle);
        EXPECT_DOUBLE_EQ (riff.swing, swing) << shuffle;
    }
}

TEST_F (SequencerTest, MotionSetsTheEngineDirection)
{
    riff.setMotion (KvMotion::Backwards);
    EXPECT_TRUE (riff.reversed);
    EXPECT_EQ (riff.stepIncrement, -1);

    // Stopped: Ping Pong starts forwards.
    riff.setMotion (KvMotion::PingPong);
    EXPECT_FALSE (riff.reversed);
    EXPECT_EQ (riff.stepIncrement, 1);

    // Backwards comes first so that Forward has a reversed direction to undo. The flag and the
    // increment describe the same direction and have to change together.
    riff.setMotion (KvMotion::Backwards);
    riff.setMotion (KvMotion::Forward);
    EXPECT_FALSE (riff.reversed);
    EXPECT_EQ (riff.stepIncrement, 1);

    // Playing: a riff on its backward leg keeps going that way when Ping Pong is chosen.
    playhead.setPlaying (true);
    riff.setMotion (KvMotion::Backwards);
    riff.setMotion (KvMotion::PingPong);
    EXPECT_TRUE (riff.reversed);
    EXPECT_EQ (riff.stepIncrement, -1);
    playhead.setPlaying (false);
}

// A Ping Pong riff repeating an end step (increment 0) would turn next; when the range grows past
// that end it keeps going instead.
TEST_F (SequencerTest, GrowingTheRangePastATurningEndKeepsThePingPongGoing)
{
    struct Case
    {
        const char* name;
        KvSequencerRange from, to;
        std::uint8_t currentStep;
        bool reversedBefore;
        bool reversedAfter;
        int incrementAfter;
    };

    // In the first case the riff stands on step 15 of 0-15 and moves forwards; once the range ends
    // at 31, step 15 is no longer the end, so the increment goes from 0 back to 1. The second case
    // mirrors it: on step 8 of 8-15, moving backwards, a new first step of 2 gives -1. In the last
    // two cases the end where the riff stands does not move outwards, so the 0 remains and the
    // turn still comes.
    const std::vector<Case> cases {
        { "past the last step", { 0, 15 }, { 0, 31 }, 15, false, false, 1 },
        { "past the first step", { 8, 15 }, { 2, 15 }, 8, true, true, -1 },
        { "shrinking keeps the turn", { 0, 15 }, { 0, 10 }, 15, false, false, 0 },
        { "growing the other end keeps the turn", { 4, 15 }, { 0, 15 }, 15, false, false, 0 },
    };

    for (const auto& c : cases)
    {
        riff.setMotion (KvMotion::PingPong);
        // The state is written directly, and after setMotion, because choosing Ping Pong on a
        // stopped riff resets the direction to forwards. Setting these fields earlier would lose
        // them in the first case.
        riff.range = c.from;
        riff.currentStep = c.currentStep;
        riff.reversed = c.reversedBefore;
        riff.stepIncrement = 0;

        riff.setStepRange (c.to);
        EXPECT_EQ (riff.range, c.to) << c.name;
        EXPECT_EQ (riff.reversed, c.reversedAfter) << c.name;
        EXPECT_EQ (riff.stepIncrement, c.incrementAfter) << c.name;
    }

    // Other motions never touch the direction.
    riff.setMotion (KvMotion::Forward);
    riff.range = { 0, 15 };
    riff.currentStep = 15;
    riff.stepIncrement = 0;
    riff.setStepRange ({ 0, 31 });
    EXPECT_EQ (riff.stepIncrement, 0);
}

// A range change restarts the engine only while the riff plays or is triggered.
TEST_F (SequencerTest, RangeChangeRequestsAResyncOnlyWhilePlaying)
{
    struct Case
    {
        const char* name;
        bool playing;
        std::int8_t triggered;
        bool expectRequests;
    };

    const std::vector<Case> cases {
        { "stopped", false, KvPlayhead::noTriggeredRiff, false },
        { "playing", true, KvPlayhead::noTriggeredRiff, true },
        { "this riff triggered", false, 0, true },
        { "all riffs triggered", false, KvPlayhead::allRiffsTriggered, true },
        { "another riff triggered", false, 3, false },
    };

    // Counts up so that each case sets a range the riff does not hold yet, from 0-20 to 0-24.
    // Repeating a range would make the setter return without doing anything, and the cases that
    // expect a request would fail.
    std::uint8_t last = 20;

    for (const auto& c : cases)
    {
        playhead.setPlaying (c.playing);
        playhead.setKeyboardTriggeredRiff (c.triggered);
        // Both requests are cleared for every case, so one left over from a playing case cannot be
        // mistaken for the result of the next.
        riff.resyncRequested = false;
        riff.flushRequested = false;

        riff.setStepRange ({ 0, last++ });
        EXPECT_EQ (riff.resyncRequested, c.expectRequests) << c.name;
        EXPECT_EQ (riff.flushRequested, c.expectRequests) << c.name;
    }

    playhead.setPlaying (false);
    playhead.setKeyboardTriggeredRiff (KvPlayhead::noTriggeredRiff);
}

// Unmuting differs from a range change: it raises the resync request but not the flush request,
// and raises neither while the transport is stopped. The first half covers the stopped riff, the
// second the playing one.
TEST_F (SequencerTest, UnmutingAPlayingRiffRequestsAResync)
{
    riff.setMute (true);
    EXPECT_FALSE (riff.active);

    riff.resyncRequested = false;
    riff.setMute (false);
    EXPECT_TRUE (riff.active);
    EXPECT_FALSE (riff.resyncRequested);

    riff.setMute (true);
    playhead.setPlaying (true);
    riff.setMute (false);
    EXPECT_TRUE (riff.active);
    EXPECT_TRUE (riff.resyncRequested);
    EXPECT_FALSE (riff.flushRequested);
    playhead.setPlaying (false);

    // A riff the processor already silenced (a solo elsewhere) has no audibility change to announce
    // when it is muted.
    riff.active = false;
    takeLog();
    riff.setMute (true);
    EXPECT_EQ (takeLog(), (Strings { "mute:1" }));
}

TEST_F (SequencerTest, SoloAndMuteNeverHoldTogether)
{
    riff.setSolo (true);
    riff.setMute (true);
    EXPECT_TRUE (riff.mute);
    EXPECT_FALSE (riff.solo);

    riff.setSolo (true);
    EXPECT_TRUE (riff.solo);
    EXPECT_FALSE (riff.mute);
    // Solo leaves audibility to the processor.
    EXPECT_FALSE (riff.active);
}

TEST_F (SequencerTest, UnlinkingARiffLeavesAllRiffsMode)
{
    riff.setLink (true);
    manager.sequencers[3]->setLink (true);
    ASSERT_TRUE (manager.allMode.load());
    // Read after both links are in place and just before the unlink, so the comparison below
    // measures the effect of the unlink alone.
    const auto mask = manager.selectedRiffsMask.load();

    riff.setLink (false);
    EXPECT_FALSE (manager.allMode.load());
    // Selection and the other riffs' links are left alone.
    EXPECT_EQ (manager.selectedRiffsMask.load(), mask);
    EXPECT_TRUE (manager.sequencers[3]->link.load());
}

TEST_F (SequencerTest, GrowInfinityEmptiesTheRiffQuietly)
{
    riff.notes.clear();
    riff.notes.push_back (makeNote (0, 100, 60));
    riff.steps[3].volume = 20;
    riff.steps[3].lockDensity = true;

    // Infinity mode leaves the content alone.
    riff.setInfinityActive (true);
    EXPECT_EQ (riff.notes.size(), 1u);
    EXPECT_FALSE (riff.flushRequested);
    // Switched off again because a second setInfinityActive (true) would otherwise match the
    // stored value and be ignored, and the Grow behaviour would not run.
    riff.setInfinityActive (false);

    riff.setInfinityMode (KvInfinityMode::Grow);
    // Set by hand, since the activation above already left the position at 0 and a missing reset
    // would go unnoticed.
    riff.infinityPosition = 5;
    takeLog();
    riff.setInfinityActive (true);

    EXPECT_TRUE (riff.notes.empty());
    EXPECT_TRUE (riff.flushRequested);
    EXPECT_EQ (riff.infinityPosition, 0);
    EXPECT_TRUE (std::all_of (std::begin (riff.steps), std::end (riff.steps), [] (const KvStep& s) { return s == KvStep {}; }));
    // Notes and steps have both been emptied, yet neither "notes" nor "steps" is logged. A
    // listener that shows the content has to take the activation itself as the sign that it
    // changed.
    EXPECT_EQ (takeLog(), (Strings { "infinityActive:1", "infinityPosition:0" }));
}

// The shift is 12 semitones for each state between the stored octave and the new one. From 3 to 4
// the 60 becomes 72 and the 120 would become 132, so it goes. From 4 to 0 is four octaves down, 72
// - 48 = 24. The call that does not move notes still stores its state, so the next shift is
// counted from 3 and not from 2.
TEST_F (SequencerTest, OctaveMovesTheNotesWhenAsked)
{
    riff.notes.clear();
    riff.notes.push_back (makeNote (0, 100, 60));
    riff.notes.push_back (makeNote (100, 100, 120));
    takeLog();

    riff.setOctave (3, false);
    EXPECT_EQ ((int) riff.notes[0].pitch, 60);
    EXPECT_EQ (takeLog(), (Strings { "octave:3" }));

    // Up one more octave: the note that would pass 127 is dropped.
    riff.setOctave (4, true);
    ASSERT_EQ (riff.notes.size(), 1u);
    EXPECT_EQ ((int) riff.notes[0].pitch, 72);
    EXPECT_EQ (takeLog(), (Strings { "notes", "octave:4" }));

    riff.setOctave (0, true);
    ASSERT_EQ (riff.notes.size(), 1u);
    EXPECT_EQ ((int) riff.notes[0].pitch, 24);
    EXPECT_EQ (riff.octaveState.load(), 0);
}

TEST_F (SequencerTest, TransposeDropsNotesThatLeaveTheMidiRange)
{
    // Adding 12 turns 10, 115, 116, 127 and 0 into 22, 127, 128, 139 and 12; the two above 127 are
    // dropped and the others keep their order. Taking away 23 then leaves 104, because 22 and 12
    // would fall below 0. Dropping loses notes for good: transposing back does not return them.
    riff.notes.clear();
    for (std::uint8_t p : { 10, 115, 116, 127, 0 })
        riff.notes.push_back (makeNote (p, 100, p));
    takeLog();

    riff.transpose (0);
    EXPECT_EQ (takeLog(), Strings {});

    riff.transpose (12);
    ASSERT_EQ (riff.notes.size(), 3u);
    EXPECT_EQ ((int) riff.notes[0].pitch, 22);
    EXPECT_EQ ((int) riff.notes[1].pitch, 127);
    EXPECT_EQ ((int) riff.notes[2].pitch, 12);
    EXPECT_EQ (takeLog(), (Strings { "notes" }));

    riff.transpose (-23);
    ASSERT_EQ (riff.notes.size(), 1u);
    EXPECT_EQ ((int) riff.notes[0].pitch, 104);
}

//==================================================================================================
// Engine hooks

TEST_F (SequencerTest, TransposePitchAddsTranspositionAndGlobalOctave)
{
    // The result is pitch + transposition + 12 * (globalOctave - 2), held within 0 to 127, so
    // global octave 2 is neutral. For 60, -5 and 1 that is 60 - 5 - 12 = 43. Here 120 + 12 is
    // clamped to 127, whereas transpose() removes a note that leaves the range.
    struct Case
    {
        int pitch, transposition, globalOctave, expected;
    };

    for (const auto& c : std::vector<Case> { { 120, 12, 2, 127 }, { 10, -24, 0, 0 }, { 60, 0, 2, 60 }, { 60, 0, 4, 84 }, { 60, -5, 1, 43 }, { 0, 24, 4, 48 } })
    {
        riff.setTransposition (c.transposition, false);
        manager.globalOctaveState = (std::uint8_t) c.globalOctave;
        EXPECT_EQ (riff.transposePitch ((std::uint8_t) c.pitch), c.expected)
            << c.pitch << " " << c.transposition << " " << c.globalOctave;
    }

    // The riff's own octave control is not part of it (it moves the notes instead).
    manager.globalOctaveState = 2;
    riff.setTransposition (0, false);
    // Passing false stores the octave without moving notes. Had transposePitch used this octave as
    // well, a riff whose notes were already moved would be shifted twice.
    riff.setOctave (4, false);
    EXPECT_EQ (riff.transposePitch (60), 60);
}

TEST_F (SequencerTest, BlocksFollowTheManagersBlockCount)
{
    // The start-up rules may have switched some blocks off. With all flags on, a false answer
    // below can come only from the block count: index 4 is refused at a count of 4 although its
    // own flag is set.
    std::fill (std::begin (riff.blockActive), std::end (riff.blockActive), true);
    manager.gategridBlocksCount = 4;
    EXPECT_EQ (riff.getNumBlocks(), 4);
    EXPECT_TRUE (riff.isBlockActive (3));
    EXPECT_FALSE (riff.isBlockActive (4));
    EXPECT_FALSE (riff.isBlockActive (200));

    riff.blockActive[2] = false;
    EXPECT_FALSE (riff.isBlockActive (2));

    manager.gategridBlocksCount = 16;
    EXPECT_TRUE (riff.isBlockActive (15));
    // 32 steps spread over 16 blocks make 2 steps per block.
    EXPECT_DOUBLE_EQ (riff.getBlockStepRatio(), 2.0);
}

TEST_F (SequencerTest, StepPairLengthFollowsTransportAndBothSpeeds)
{
    playhead.setSampleRate (44100.0);
    // Called after the sample rate is set, because the note lengths in samples depend on it.
    playhead.updateNoteLengths();

    struct Case
    {
        KvNoteLength quantization;
        double global, riffFactor, expected;
    };

    // At 44100 Hz and 120 bpm a quarter is 22050 samples, so a sixteenth is 5512.5 and a pair of
    // them 11025. The pair is divided by the product of both speeds: for eighths at 2.0 and 2.0
    // that is 22050 / 4 = 5512.5. In the floor case 0.25 * 0.5 = 0.125 is raised to 0.25, giving
    // 11025 / 0.25 = 44100.
    const std::vector<Case> cases {
        { KvNoteLength::n1_16, 1.0, 1.0, 11025.0 },
        { KvNoteLength::n1_16, 1.0, 2.0, 5512.5 },
        { KvNoteLength::n1_8, 2.0, 2.0, 5512.5 },
        { KvNoteLength::n1_16, 4.0, 0.5, 5512.5 },
        // The combined factor never drops below 0.25.
        { KvNoteLength::n1_16, 0.25, 0.5, 44100.0 },
        { KvNoteLength::n1_4, 1.0, 1.0, 44100.0 },
    };

    for (const auto& c : cases)
    {
        riff.setQuantization (c.quantization);
        manager.globalPlaybackSpeed = c.global;
        riff.setSpeed (c.riffFactor);
        EXPECT_DOUBLE_EQ (riff.getStepPairLength(), c.expected);
    }

    manager.globalPlaybackSpeed = 1.0;
}

TEST_F (SequencerTest, TransportQueries)
{
    playhead.setPosition (1000);
    EXPECT_DOUBLE_EQ (riff.getPosition (0), 1000.0);
    EXPECT_DOUBLE_EQ (riff.getPosition (64), 1064.0);

    EXPECT_FALSE (riff.isPlaying());
    playhead.setPlaying (true);
    EXPECT_TRUE (riff.isPlaying());
    playhead.setPlaying (false);

    // One byte in the playhead says what the keyboard triggers: a zero-based riff index, or one of
    // the two named constants for no riff and for all of them.
    const std::vector<std::pair<std::int8_t, std::vector<bool>>> triggers {
        { KvPlayhead::noTriggeredRiff, { false, false, false, false, false, false } },
        { KvPlayhead::allRiffsTriggered, { true, true, true, true, true, true } },
        { 0, { true, false, false, false, false, false } },
        { 5, { false, false, false, false, false, true } },
    };

    for (const auto& [byte, expected] : triggers)
    {
        // The byte is cast to int in the failure text below, because a std::int8_t would be
        // streamed as a character.
        playhead.setKeyboardTriggeredRiff (byte);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ (manager.sequencers[i]->isTriggered(), expected[i]) << (int) byte << " riff " << i;
    }

    playhead.setKeyboardTriggeredRiff (KvPlayhead::noTriggeredRiff);
}

TEST_F (SequencerTest, ChannelAndOutputComeFromTheMidiManager)
{
    manager.midiManager.riffOutputs[0].channel = 11;
    EXPECT_EQ (riff.getMidiChannel(), 11);

    // Without an output buffer nothing is written anywhere.
    riff.emitMidi (juce::MidiMessage::noteOn (1, 60, (std::uint8_t) 100), 3, 100);

    juce::MidiBuffer buffer;
    riff.outputBuffer = &buffer;
    riff.emitMidi (juce::MidiMessage::noteOn (1, 60, (std::uint8_t) 100), 3, 100);
    riff.emitMidi (juce::MidiMessage::noteOff (1, 60), 7, 0);
    // The riff keeps a bare pointer to this local buffer. It is reset before the buffer goes out
    // of scope, and nullptr also means that emitMidi writes nothing.
    riff.outputBuffer = nullptr;

    std::vector<int> times;
    for (const auto meta : buffer)
        times.push_back (meta.samplePosition);
    // The event position is the sum of the two numbers passed, 3 + 100 = 103 and 7 + 0 = 7. The
    // note-off was added second but is read first, because juce::MidiBuffer keeps its events
    // sorted by sample position.
    EXPECT_EQ (times, (std::vector<int> { 7, 103 }));
}

TEST_F (SequencerTest, StepFindersAnswerUnderTheLock)
{
    // The first note runs from 150 to 190, inside step 1 but not over its start at 100, and is not
    // found there. The second runs from 200 to 400 and so is found at steps 2 and 3. The index
    // returned is the position in riff.notes.
    riff.notes.clear();
    riff.notes.push_back (makeNote (150, 40, 50));
    riff.notes.push_back (makeNote (200, 200, 62));

    EXPECT_FALSE (riff.findNoteAtStep (1).found);
    const auto atThree = riff.findNoteAtStep (3);
    EXPECT_TRUE (atThree.found);
    EXPECT_EQ ((int) atThree.note.pitch, 62);
    const auto index = riff.findNoteIndexAtStep (2);
    EXPECT_TRUE (index.found);
    EXPECT_EQ (index.index, 1);

    // Another thread holding the riff lock keeps a finder waiting.
    std::atomic<bool> locked { false }, release { false };
    std::thread holder ([&] {
        const juce::ScopedLock sl (riff.lock);
        locked = true;
        while (! release)
            std::this_thread::yield();
    });

    // The reader must not start before the holder has the lock, or it could answer straight away
    // and the check would fail for no reason.
    while (! locked)
        std::this_thread::yield();

    std::atomic<bool> answered { false };
    std::thread reader ([&] {
        riff.findNoteAtStep (2);
        answered = true;
    });

    // While the holder keeps the lock, a finder that waits for it cannot answer, so a slow machine
    // cannot make the next check fail. The pause gives a finder that skips the lock time to show
    // itself.
    juce::Thread::sleep (30);
    EXPECT_FALSE (answered.load());
    release = true;
    holder.join();
    reader.join();
    EXPECT_TRUE (answered.load());
}

//==================================================================================================
// New-step hook

TEST_F (SequencerTest, PendingStepActionRunsOnceAtTheNextStep)
{
    int runs = 0;
    riff.pendingStepAction = [&] { ++runs; };

    riff.onProcessMessagesNewStep();
    riff.onProcessMessagesNewStep();
    EXPECT_EQ (runs, 1);
    EXPECT_FALSE ((bool) riff.pendingStepAction);

    // An action may leave another one for the following step.
    riff.pendingStepAction = [&] {
        // The running action assigns to the member it was stored in. The hook therefore has to
        // take it out of the member and clear that before the call: running it in place would
        // destroy the closure while it executes, and clearing afterwards would lose the follow-up.
        // The total is 1 from the first action, 1 from this one and 10 from its follow-up.
        ++runs;
        riff.pendingStepAction = [&] { runs += 10; };
    };
    riff.onProcessMessagesNewStep();
    riff.onProcessMessagesNewStep();
    EXPECT_EQ (runs, 12);
}

TEST_F (SequencerTest, LaneInfinityCountsWrapsOfASelectedRiff)
{
    // The lanes count separately, with different lengths. Volume turns over at every second wrap
    // and bend at every third, so the second wrap logs "steps" with volume back at 0 and bend at
    // 2, and the third logs "bends" with volume at 1 and bend back at 0. The content change is
    // announced before the position of its lane.
    riff.setVolumeInfinityActive (true);
    riff.setVolumeInfinityLoops (2);
    riff.setBendInfinityActive (true);
    riff.setBendInfinityLoops (3);
    // Counting depends on the riff being selected, so the test stops here if it is not, instead of
    // failing on every log below.
    ASSERT_TRUE (riff.inSelection.load());
    takeLog();

    // A step that is not a wrap counts nothing.
    riff.onProcessMessagesNewStep();
    EXPECT_EQ (takeLog(), Strings {});

    riff.wrappedThisStep = true;
    riff.onProcessMessagesNewStep();
    EXPECT_FALSE (riff.wrappedThisStep);
    EXPECT_EQ (takeLog(), (Strings { "volumeInfinityPosition:1", "bendInfinityPosition:1" }));

    riff.wrappedThisStep = true;
    riff.onProcessMessagesNewStep();
    EXPECT_EQ (takeLog(), (Strings { "steps", "volumeInfinityPosition:0", "bendInfinityPosition:2" }));

    riff.wrappedThisStep = true;
    riff.onProcessMessagesNewStep();
    EXPECT_EQ (takeLog(), (Strings { "volumeInfinityPosition:1", "bends", "bendInfinityPosition:0" }));

    // A riff outside the selection does not count, but still consumes the wrap.
    riff.inSelection = false;
    riff.wrappedThisStep = true;
    riff.onProcessMessagesNewStep();
    EXPECT_FALSE (riff.wrappedThisStep);
    EXPECT_EQ (takeLog(), Strings {});
    EXPECT_EQ (riff.volumeInfinity.position, 1);
}

TEST_F (SequencerTest, PitchInfinityRepitchesFreeNotesInsideTheRangeOnTheScale)
{
    // Starting pitches 10 to 13 all lie below the target range 60 to 72, so a note that was
    // repitched cannot be confused with one that was left alone. Index 0 and indices 3 to 19 are
    // free, index 1 is locked and index 2 is a continuation; the last two must keep their pitch.
    riff.notes.clear();
    riff.notes.push_back (makeNote (0, 100, 10));
    riff.notes.push_back (makeNote (100, 100, 11, true));
    riff.notes.push_back (makeNote (200, 100, 12, false, true));
    for (std::uint16_t s = 3; s < 20; ++s)
        riff.notes.push_back (makeNote ((std::uint16_t) (s * 100), 100, 13));

    riff.dice.pitchRange = { 60, 72 };
    riff.setPitchInfinityActive (true);
    ASSERT_EQ (riff.dice.infinityPitchRange, juce::Range<int> (60, 72));
    takeLog();

    // The pitch lane still has its default of one loop, so the first wrap already completes the
    // count: the notes are redrawn and the position is reported as 0 again.
    riff.wrappedThisStep = true;
    riff.onProcessMessagesNewStep();
    EXPECT_EQ (takeLog(), (Strings { "notes", "pitchInfinityPosition:0" }));

    EXPECT_EQ ((int) riff.notes[1].pitch, 11);
    EXPECT_EQ ((int) riff.notes[2].pitch, 12);

    for (size_t i : { 0u, 3u, 4u, 5u, 10u, 19u })
    {
        const int p = riff.notes[i].pitch;
        EXPECT_GE (p, 60);
        // The upper end counts as allowed here, although a juce::Range by itself treats its end as
        // outside.
        EXPECT_LE (p, 72);
        EXPECT_TRUE (riff.scale.isOnScale (p)) << p;
    }
}

//==================================================================================================
// Shared operations

TEST (SequencerShared, RestoreBlockLaneValuesCopiesLockedBlocksOnly)
{
    struct Case
    {
        const char* name;
        std::uint8_t stepCount, blockCount;
        std::vector<int> lockedBlocks;
        std::vector<int> restoredSteps;
    };

    // Block b covers the steps from round (b * steps / blocks) up to, but not including, the same
    // value for b + 1. With 32 steps and 8 blocks, block 1 is 4 to 7. Neighbours share the rounded
    // boundary, so with 5 steps and 2 blocks the boundary 2 ends the first block and starts the
    // second, with no gap or overlap. A block count of 0 would be a division by zero and has to
    // restore nothing.
    const std::vector<Case> cases {
        { "8 blocks", 32, 8, { 1 }, { 4, 5, 6, 7 } },
        { "two blocks", 32, 8, { 0, 7 }, { 0, 1, 2, 3, 28, 29, 30, 31 } },
        // 32 / 3 = 10.67 and 21.33 round to 11 and 21.
        { "3 blocks", 32, 3, { 1 }, { 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 } },
        // Block 2 of 5 spans 12.8 -> 13 up to 19.2 -> 19.
        { "5 blocks", 32, 5, { 2 }, { 13, 14, 15, 16, 17, 18 } },
        // 2.5 is a tie and goes to the even 2.
        { "tie to even", 5, 2, { 0 }, { 0, 1 } },
        { "tie to even, second block", 5, 2, { 1 }, { 2, 3, 4 } },
        { "no block count", 32, 0, { 0, 1 }, {} },
        { "no flag", 32, 8, {}, {} },
        { "flag beyond the count", 32, 4, { 5 }, {} },
    };

    for (const auto& c : cases)
    {
        std::uint8_t lane[128], saved[128];
        bool flags[16] = {};
        // The lane holds 1 and the saved copy 9, so each 9 found afterwards marks a restored step.
        // All 128 entries are searched, which also reveals a write beyond the step count.
        std::fill (std::begin (lane), std::end (lane), 1);
        std::fill (std::begin (saved), std::end (saved), 9);
        for (int b : c.lockedBlocks)
            flags[b] = true;

        KvSequencer::restoreBlockLaneValues (lane, saved, flags, c.stepCount, c.blockCount);

        std::vector<int> restored;
        for (int i = 0; i < 128; ++i)
            if (lane[i] == 9)
                restored.push_back (i);
        EXPECT_EQ (restored, c.restoredSteps) << c.name;
    }
}

TEST (SequencerShared, ShuffleIndicesKeepsEveryEntry)
{
    std::vector<std::int32_t> empty;
    shuffleIndices (empty);
    EXPECT_TRUE (empty.empty());

    std::vector<std::int32_t> one { 7 };
    shuffleIndices (one);
    EXPECT_EQ (one, std::vector<std::int32_t> { 7 });

    std::vector<std::int32_t> many (64);
    for (int i = 0; i < 64; ++i)
        many[(size_t) i] = i;
    const auto original = many;

    bool moved = false;
    // A correct shuffle may by chance return the order it was given, so a single unchanged result
    // is no proof of failure. Four attempts make that practically impossible with 64 entries, and
    // the loop ends at the first change.
    for (int attempt = 0; attempt < 4 && ! moved; ++attempt)
    {
        shuffleIndices (many);
        moved = many != original;
    }

    EXPECT_TRUE (moved);
    // Sorting brings back 0 to 63 only if no entry was lost, doubled or altered.
    auto sorted = many;
    std::sort (sorted.begin(), sorted.end());
    EXPECT_EQ (sorted, original);
}

//==================================================================================================
// Threading: setters called off the message thread reach listeners later, on the message thread,
// with the values as they were at the call.

TEST (SequencerThreading, WorkerSettersArriveOnTheMessageThreadInOrder)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    auto& riff = *manager.sequencers[2];
    Strings log;
    RiffRecorder rec (log);
    riff.listeners.add (&rec);

    std::thread worker ([&] {
        riff.setShuffle (10);
        riff.setShuffle (20);
        riff.setSolo (true);
        riff.setMute (true);
        riff.setSpeed (0.5);
    });
    // Joining first makes the next check meaningful: every setter has returned, and this thread
    // has not pumped messages yet, so a line in the log could come only from a callback run
    // directly on the worker.
    worker.join();

    // Nothing ran on the worker.
    EXPECT_TRUE (log.empty());

    // "shuffle:10" has to arrive although the riff already holds 20 when it is delivered, so each
    // notice carries its value along and does not read it back later. Two changes to the same
    // setting are also not merged into one.
    const Strings expected { "shuffle:10", "shuffle:20", "solo:1", "active:0", "mute:1", "solo:0", "speed:0.5" };
    EXPECT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return log.size() >= expected.size(); }));
    EXPECT_EQ (log, expected);
    EXPECT_TRUE (rec.onMessageThread);

    riff.listeners.remove (&rec);
}

// There is no fixed result to compare, since the interleaving differs from run to run. The audio
// side reads several settings together under the riff lock while the setters change them, and the
// test asks that both threads finish and that the sum of the readings is positive.
TEST (SequencerThreading, SettersRaceWithTheAudioThreadReaders)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    auto& riff = *manager.sequencers[0];
    std::atomic<bool> stop { false };

    std::thread audio ([&] {
        double sink = 0;
        // Read at least once even if the writer finishes before this thread is scheduled.
        while (! stop || sink == 0)
        {
            const juce::ScopedLock sl (riff.lock);
            // Each pass adds a positive amount: transposePitch (60) is at least 60 - 24 - 24 = 12,
            // which outweighs an increment of -1. One pass is therefore enough to end the loop
            // condition on sink.
            sink += riff.getStepPairLength() + riff.transposePitch (60) + riff.getNumBlocks()
                + (riff.isBlockActive (3) ? 1 : 0) + riff.swing + (double) riff.stepIncrement;
        }
        EXPECT_GT (sink, 0.0);
    });

    std::thread writer ([&] {
        for (int i = 0; i < 2000; ++i)
        {
            // All values stay inside the accepted ranges: transposition -24 to 23, shuffle 0 to
            // 100, motion 0 to 2, octaves 0 to 4 and 1 to 16 blocks, so the block count does not
            // reach 0. The speed alternates, so its setter has a real change to make each time.
            riff.setSpeed ((i % 2) != 0 ? 2.0 : 0.5);
            riff.setTransposition (i % 48 - 24, false);
            riff.setShuffle ((std::uint8_t) (i % 101));
            riff.setMotion ((KvMotion) (i % 3));
            riff.setOctave ((std::uint8_t) (i % 5), false);
            manager.globalOctaveState = (std::uint8_t) (i % 5);
            manager.gategridBlocksCount = (std::uint8_t) (1 + i % 16);
        }
    });

    writer.join();
    stop = true;
    audio.join();
    // The writer's notices were left for the message thread. They are worked off here while the
    // manager and its riff still exist.
    lurvex::test::pumpMessages (50);
}

// The engine asks the riff for timing, channel and pitch; a riff rendered against a running
// transport comes out on its own channel, transposed, at its own speed.
TEST_F (SequencerTest, RendersOnItsChannelTransposedAtItsSpeed)
{
    {
        // The content is replaced under the riff lock, and the inner scope gives the lock back
        // before the setters below are called. Steps, volumes and blocks are all overwritten
        // because the start-up generation may have filled them.
        const juce::ScopedLock sl (riff.lock);
        riff.notes.clear();
        riff.notes.push_back (makeNote (0, 100, 60));
        riff.notes.push_back (makeNote (100, 100, 64));
        for (auto& s : riff.steps)
            s = KvStep {};
        std::fill (std::begin (riff.volumeLane), std::end (riff.volumeLane), (std::uint8_t) 80);
        std::fill (std::begin (riff.blockActive), std::end (riff.blockActive), true);
    }

    // These calls pin down whatever the start-up generation may have chosen. Shuffle 0 matters for
    // the timing below: with a swing of 0.5 the second step begins exactly half way through the
    // step pair.
    riff.setQuantization (KvNoteLength::n1_16);
    riff.setShuffle (0);
    riff.setMotion (KvMotion::Forward);
    riff.setStepRange ({ 0, 31 });
    riff.setTransposition (2, false);
    riff.setSpeed (2.0);
    manager.midiManager.riffOutputs[0].channel = 3;
    manager.globalOctaveState = 2;
    manager.globalPlaybackSpeed = 1.0;

    playhead.setSampleRate (44100.0);
    playhead.setPlaying (true);
    playhead.setPosition (0);
    playhead.updateNoteLengths();
    // The processor tells the performance keyboard every block that the transport runs.
    manager.performanceManager.updatePlayState (true);

    juce::MidiBuffer buffer;
    {
        const juce::ScopedLock sl (riff.lock);
        riff.outputBuffer = &buffer;
        // The block is 4096 samples long. At double speed the steps begin at 0, 2756.25 and
        // 5512.5, so exactly the two notes on the first two steps fall inside it.
        riff.renderSequencerMidi (4096, 0);
        riff.outputBuffer = nullptr;
    }
    playhead.setPlaying (false);

    std::vector<std::pair<int, int>> noteOns;
    for (const auto meta : buffer)
    {
        const auto m = meta.getMessage();
        if (m.isNoteOn())
        {
            EXPECT_EQ (m.getChannel(), 3);
            noteOns.emplace_back (meta.samplePosition, m.getNoteNumber());
        }
    }

    // One step at 120 bpm is 5512.5 samples; at double speed the second step starts after 2756.25.
    ASSERT_EQ (noteOns.size(), 2u);
    // Transposition 2 turns 60 into 62 and 64 into 66. The second start, 2756.25, is not a whole
    // sample, so the check below accepts one sample either side of 2757.
    EXPECT_EQ (noteOns[0], std::make_pair (0, 62));
    EXPECT_EQ (noteOns[1].second, 66);
    EXPECT_NEAR (noteOns[1].first, 2757, 1);
}

} // namespace sequencer_test
