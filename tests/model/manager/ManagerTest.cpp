#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace manager_test
{

using lurvex::test::pumpMessages;
using lurvex::test::pumpMessagesUntil;

namespace
{
// Stands in for the audio processor: its callback lock and a count of host display updates.
struct TestProcessor : KvCallbackLockOwner
{
    const juce::CriticalSection& getCallbackLock() const noexcept override { return callbackLock; }
    void updateHostDisplayForStateChange() override { ++hostDisplayUpdates; }

    // Tests lock this member directly when they play the audio thread. The manager gets the same
    // object through getCallbackLock(), so holding it here holds up the manager's locked setters.
    juce::CriticalSection callbackLock;
    // Atomic because a manager may be built on a worker thread while the test thread owns the
    // count.
    std::atomic<int> hostDisplayUpdates { 0 };
};

std::string str (int v) { return std::to_string (v); }

// Records every announcement as text, in arrival order, and checks it arrives on the message thread.
struct RecordingListener : KvManager::Listener
{
    // Stores the event before running onEvent, and both happen inside the manager's callback, so a
    // test can use the hook to sample other state at the moment of the announcement.
    void note (std::string s)
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            offMessageThread = true;
        events.push_back (std::move (s));
        if (onEvent)
            onEvent();
    }

    void selectedRiffChanged (std::uint8_t r) override { note ("selected " + str (r)); }
    void selectedRiffsMaskChanged (std::uint8_t m) override { note ("mask " + str (m)); }
    void keyScaleLockChanged (bool b) override { note ("keyScaleLock " + str (b)); }
    void allModeChanged (bool b) override { note ("allMode " + str (b)); }
    void diceModeChanged (KvDiceMode m) override { note ("diceMode " + str ((int) m)); }
    void warningPosted (const juce::String& t) override { note ("warning " + t.toStdString()); }
    void gategridModeChanged (KvManager::GategridMode m) override { note ("gategridMode " + str (m)); }
    void gategridComplexityChanged (KvManager::GategridComplexity c) override { note ("complexity " + str (c)); }
    void globalOctaveStateChanged (std::uint8_t o) override { note ("octave " + str (o)); }
    // The speed is written with two decimals, so 4.0 shows up as "speed 4.00" in the expected
    // lists.
    void globalPlaybackSpeedChanged (double s) override { note ("speed " + juce::String (s, 2).toStdString()); }
    void gategridRandomLinkChanged (bool b) override { note ("randomLink " + str (b)); }
    void fillLinkChanged (bool b) override { note ("fillLink " + str (b)); }
    void riffContentChanged() override { note ("riffContent"); }
    void instrumentUIRequested() override { note ("instrumentUI"); }

    std::vector<std::string> events;
    std::function<void()> onEvent;
    // Set on the first stray callback and not reset by clearing events, so one check at the end
    // covers the whole test.
    bool offMessageThread = false;
};

// Registered on a single riff at a time, so the length of its list tells how often that riff
// reported a block change.
struct BlocksListener : KvSequencer::Listener
{
    void blocksChanged (std::uint8_t riff) override { riffs.push_back (riff); }
    std::vector<int> riffs;
};

struct ManagerTest : ::testing::Test
{
    TestProcessor processor;
    KvPlayhead playhead;
    // Declared after processor and playhead, which it is built on: members are destroyed in
    // reverse order, so both outlive the manager.
    std::unique_ptr<KvManager> manager = std::make_unique<KvManager> (&processor, playhead);
    // Declared after the manager and so destroyed before it, which is why it has to be taken off
    // the listener list in TearDown.
    RecordingListener recorder;

    void SetUp() override
    {
        pumpMessages (5); // whatever construction posted
        // The recorder joins after the pump, so announcements queued during construction are not
        // written into its list.
        manager->listeners.add (&recorder);
    }

    void TearDown() override
    {
        // Some tests destroy the manager themselves, after removing the recorder, and leave a null
        // pointer here.
        if (manager != nullptr)
            manager->listeners.remove (&recorder);
    }

    KvSequencer& riff (int i) { return *manager->sequencers[(size_t) i]; }

    // Packs the manager's answer for each riff into one byte, bit i for riff i: riffs 0 and 3
    // acting gives 0b001001.
    std::uint8_t actingRiffs()
    {
        std::uint8_t bits = 0;
        for (int i = 0; i < KvManager::numRiffs; ++i)
            if (manager->isRiffSelectedOrLinked ((std::uint8_t) i))
                bits |= (std::uint8_t) (1u << i);
        return bits;
    }

    // Writes the flags directly instead of through setBlockActive, so a test can build columns
    // with several holders and no callbacks. For example, holders 0b000110 switches the block on
    // in riffs 1 and 2 and off in the rest.
    void setColumn (int block, std::uint8_t holders)
    {
        for (int i = 0; i < KvManager::numRiffs; ++i)
        {
            const juce::ScopedLock sl (riff (i).lock);
            riff (i).blockActive[block] = ((holders >> i) & 1) != 0;
        }
    }

    // Reads the stored flags and not isBlockActive, because a block past the block count is
    // reported as off whatever its flag says.
    std::uint8_t column (int block)
    {
        std::uint8_t bits = 0;
        for (int i = 0; i < KvManager::numRiffs; ++i)
            if (riff (i).blockActive[block])
                bits |= (std::uint8_t) (1u << i);
        return bits;
    }
};

int popCount (unsigned v)
{
    int n = 0;
    // v & (v - 1) clears the lowest set bit, so the loop runs once per set bit: 0b0110 becomes
    // 0b0100, then 0, giving 2.
    for (; v != 0; v &= v - 1)
        ++n;
    return n;
}

//==================================================================================================
TEST_F (ManagerTest, ConstructionLeavesEveryRiffSelectedAndMonoGrids)
{
    EXPECT_EQ (manager->selectedRiff.load(), 0);
    // A mask of 0 stands for every riff, not for none, which is why each riff's inSelection is
    // true below.
    EXPECT_EQ (manager->selectedRiffsMask.load(), 0);
    EXPECT_TRUE (manager->allMode.load());

    for (int i = 0; i < KvManager::numRiffs; ++i)
    {
        ASSERT_NE (manager->sequencers[(size_t) i], nullptr);
        EXPECT_EQ (riff (i).riffIndex, i);
        EXPECT_TRUE (riff (i).inSelection.load()) << "riff " << i;
    }

    EXPECT_EQ (manager->gategridMode.load(), KvManager::MONO);
    EXPECT_EQ (manager->gategridComplexity.load(), KvManager::HIGH);
    // The rule limits a column to one holder but does not demand one, so an empty column passes.
    for (int b = 0; b < manager->gategridBlocksCount.load(); ++b)
        EXPECT_LE (popCount (column (b)), 1) << "block column " << b;

    EXPECT_EQ (manager->gategridBlocksCount.load(), 8);
    EXPECT_EQ (manager->genreName.get(), "Hybrid");
    EXPECT_EQ (manager->diceMode.load(), KvDiceMode::Random);
    EXPECT_TRUE (manager->keyScaleLock.load());
    EXPECT_EQ (manager->globalOctaveState.load(), 2);
    EXPECT_DOUBLE_EQ (manager->globalPlaybackSpeed.load(), 1.0);
    EXPECT_TRUE (manager->gategridRandomLink.load());
    EXPECT_FALSE (manager->fillLink.load());
    EXPECT_EQ (manager->editorSize.width, 1024);
    EXPECT_EQ (manager->editorSize.height, 768);

    // Every riff comes out generated, and the generation set the global volume lane from the
    // velocities it wrote; the density lane keeps its start value.
    bool volumesMoved = false;
    for (int i = 0; i < KvManager::numRiffs; ++i)
    {
        const juce::ScopedLock sl (riff (i).lock);
        EXPECT_FALSE (riff (i).notes.empty()) << "riff " << i;
        for (const auto& n : riff (i).notes)
            EXPECT_LT (n.start, 3200) << "riff " << i;
    }
    for (int s = 0; s < KvManager::numSteps; ++s)
    {
        const int volume = manager->globalVolumes[(size_t) s].load();
        EXPECT_TRUE (volume >= 1 && volume <= 127) << "step " << s;
        // A generated step may happen to come out at 80, the lane's start value, so it is enough
        // that some step has moved away from it.
        volumesMoved = volumesMoved || volume != 80;
        EXPECT_EQ (manager->globalDensities[(size_t) s].load(), 1);
    }
    EXPECT_TRUE (volumesMoved);
    EXPECT_TRUE (manager->hostParameters.empty());
    EXPECT_TRUE (manager->riffHostParameters.empty());
    EXPECT_TRUE (manager->popupController.queue.empty());

    // Nothing the manager touches lies outside the test's HOME.
    const auto home = lurvex::test::testHome();
    EXPECT_TRUE (manager->appDataFolder.isAChildOf (home)) << manager->appDataFolder.getFullPathName();
    EXPECT_EQ (manager->scalesFile, manager->appDataFolder.getChildFile ("scales.xml"));
    EXPECT_TRUE (manager->appDataFolder.getFullPathName().endsWith ("Brimsonwerk/Lurvex 4"));
}

//==================================================================================================
struct SelectionCase
{
    const char* name;
    // May be left empty for a case that starts from a fresh manager. Events it causes are cleared
    // before the action and are not part of the expected list.
    std::function<void (KvManager&)> setup;
    std::function<void (KvManager&)> action;
    int mask;
    int selected;
    bool allMode;
    // The order counts: setSelectedRiffsMask announces the mask before the selected riff, while
    // selectRiff announces the selected riff first.
    std::vector<std::string> events;
};

TEST_F (ManagerTest, SelectionRules)
{
    // Bit i stands for riff i, and a selection of all six is stored as 0. Toggling riff 3 off from
    // there starts at 0b111111 and leaves 0b110111, which is 55. Dropping selected riff 1 from
    // 0b100110 leaves 0b100100, or 36, whose lowest riff is 2. In 0b11000001 the two top bits
    // match no riff and are cut, leaving 1.
    const SelectionCase cases[] = {
        { "mask 63 is stored as 0 and turns all-riffs mode on",
          [] (KvManager& m) { m.setSelectedRiffsMask (0b000001); },
          [] (KvManager& m) { m.setSelectedRiffsMask (63); },
          0,
          0,
          true,
          { "allMode 1", "mask 0" } },
        { "a mask without the selected riff selects its lowest riff",
          {},
          [] (KvManager& m) { m.setSelectedRiffsMask (0b000110); },
          0b000110,
          1,
          false,
          { "allMode 0", "mask 6", "selected 1" } },
        { "bits above riff 6 are dropped",
          {},
          [] (KvManager& m) { m.setSelectedRiffsMask (0b11000001); },
          0b000001,
          0,
          false,
          { "allMode 0", "mask 1" } },
        { "an unchanged mask announces nothing",
          [] (KvManager& m) { m.setSelectedRiffsMask (0b000101); },
          [] (KvManager& m) { m.setSelectedRiffsMask (0b000101); },
          0b000101,
          0,
          false,
          {} },
        { "toggling the only selected riff changes nothing",
          [] (KvManager& m) { m.selectRiff (2); },
          [] (KvManager& m) { m.toggleRiffSelection (2); },
          0b000100,
          2,
          false,
          {} },
        { "toggling a riff off an all-riffs selection keeps the selected riff",
          {},
          [] (KvManager& m) { m.toggleRiffSelection (3); },
          0b110111,
          0,
          false,
          { "allMode 0", "mask 55" } },
        { "adding the sixth riff stores 0 and selects it",
          [] (KvManager& m) { m.setSelectedRiffsMask (0b011111); },
          [] (KvManager& m) { m.toggleRiffSelection (5); },
          0,
          5,
          true,
          { "allMode 1", "mask 0", "selected 5" } },
        { "removing the selected riff selects the lowest remaining one",
          [] (KvManager& m) { m.setSelectedRiffsMask (0b100110); },
          [] (KvManager& m) { m.toggleRiffSelection (1); },
          0b100100,
          2,
          false,
          { "mask 36", "selected 2" } },
        { "toggling with an index above 5 does nothing",
          {},
          [] (KvManager& m) { m.toggleRiffSelection (6); },
          0,
          0,
          true,
          {} },
        { "selectRiff makes an exclusive selection",
          {},
          [] (KvManager& m) { m.selectRiff (3); },
          0b001000,
          3,
          false,
          { "allMode 0", "selected 3", "mask 8" } },
        { "selectRiff of the riff that already is the only selection announces nothing",
          [] (KvManager& m) { m.selectRiff (4); },
          [] (KvManager& m) { m.selectRiff (4); },
          0b010000,
          4,
          false,
          {} },
        { "selectRiff of the selected riff narrows a wider selection",
          [] (KvManager& m) { m.setSelectedRiffsMask (0b000011); },
          [] (KvManager& m) { m.selectRiff (0); },
          0b000001,
          0,
          false,
          { "selected 0", "mask 1" } },
        { "selectRiff with 6 does nothing",
          {},
          [] (KvManager& m) { m.selectRiff (6); },
          0,
          0,
          true,
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The recorder leaves the old manager before it is replaced. The new one is fully built
        // before the assignment destroys the old, so for a moment two managers share the
        // processor.
        manager->listeners.remove (&recorder);
        manager = std::make_unique<KvManager> (&processor, playhead);
        manager->listeners.add (&recorder);

        // Calling an empty std::function throws, so cases without a setup have to be skipped here.
        if (c.setup)
            c.setup (*manager);
        recorder.events.clear();

        c.action (*manager);

        EXPECT_EQ (manager->selectedRiffsMask.load(), c.mask);
        EXPECT_EQ (manager->selectedRiff.load(), c.selected);
        EXPECT_EQ (manager->allMode.load(), c.allMode);
        EXPECT_EQ (recorder.events, c.events);
        // The flag has to be down again after each action, including those that change nothing.
        EXPECT_FALSE (manager->selectionChangeInProgress);

        // Each riff keeps its own copy of the selection state, which must agree with the mask,
        // with 0 read as every riff.
        for (int i = 0; i < KvManager::numRiffs; ++i)
            EXPECT_EQ (riff (i).inSelection.load(), c.mask == 0 || ((c.mask >> i) & 1) != 0) << "riff " << i;
    }
}

// Which riffs act for a selection mask and a set of link flags.
TEST_F (ManagerTest, SelectedOrLinkedRule)
{
    struct Case
    {
        const char* name;
        std::uint8_t mask;
        std::uint8_t links;
        std::uint8_t acting;
    };

    // Links matter only once a selected riff is itself linked. With mask 0b000011 and links
    // 0b110010, riff 1 is selected and linked, so riffs 4 and 5 join it; riff 0 acts because it is
    // selected, giving 0b110011. With mask 0b000001 and links 0b001000 the selected riff has no
    // link, so riff 3 stays out.
    const Case cases[] = {
        { "no mask: every riff", 0, 0, 0b111111 },
        { "selected riff linked: linked riffs join", 0b000001, 0b001001, 0b001001 },
        { "selected riff not linked: links of others do not count", 0b000001, 0b001000, 0b000001 },
        { "one linked member of a wider selection is enough", 0b000011, 0b110010, 0b110011 },
        { "no links: the selection only", 0b010100, 0, 0b010100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        manager->setSelectedRiffsMask (c.mask);
        // The flag is written directly because setLink(false) reports back to the manager and can
        // switch all-riffs mode off, which would disturb the mask just set.
        for (int i = 0; i < KvManager::numRiffs; ++i)
            riff (i).link = ((c.links >> i) & 1) != 0;

        EXPECT_EQ (actingRiffs(), c.acting);

        std::vector<int> visited;
        manager->forEachSelectedRiff ([&] (KvSequencer& r) { visited.push_back (r.riffIndex); });
        std::vector<int> expected;
        for (int i = 0; i < KvManager::numRiffs; ++i)
            if ((c.acting >> i) & 1)
                expected.push_back (i);
        EXPECT_EQ (visited, expected) << "visited in index order";
    }

    // Index 6 is one past the last riff and must be answered with false instead of reaching into
    // the array.
    EXPECT_FALSE (manager->isRiffSelectedOrLinked (6));
}

TEST_F (ManagerTest, EachRiffIsJudgedWhenItsTurnComes)
{
    manager->setSelectedRiffsMask (0b000001);
    riff (0).link = true;
    riff (3).link = true;

    std::vector<int> visited;
    manager->forEachSelectedRiff ([&] (KvSequencer& r) {
        visited.push_back (r.riffIndex);
        if (r.riffIndex == 0)
            r.link = false; // the action unlinks the selected riff: riff 3 no longer follows
    });

    // Had the acting riffs been collected before the first call, the list would be 0 and 3. An
    // action that changes links or the selection therefore affects the riffs still to come.
    EXPECT_EQ (visited, std::vector<int> { 0 });
}

TEST_F (ManagerTest, AllModeSetsLinksAndMask)
{
    // Leaves all-riffs mode with riff 2 as the only selection, so switching the mode on is a real
    // change and there is a riff to fall back to afterwards.
    manager->selectRiff (2);
    recorder.events.clear();

    manager->setAllMode (true, false);
    EXPECT_TRUE (manager->allMode.load());
    EXPECT_EQ (manager->selectedRiffsMask.load(), 0);
    for (int i = 0; i < KvManager::numRiffs; ++i)
    {
        EXPECT_TRUE (riff (i).link.load());
        EXPECT_TRUE (riff (i).inSelection.load());
    }
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "allMode 1", "mask 0" }));

    recorder.events.clear();
    // Switching off rebuilds the mask from the selected riff, 1 << 2 = 4, so the selection from
    // before the mode was on returns.
    manager->setAllMode (false, false);
    EXPECT_FALSE (manager->allMode.load());
    EXPECT_EQ (manager->selectedRiffsMask.load(), 0b000100);
    EXPECT_EQ (manager->selectedRiff.load(), 2);
    for (int i = 0; i < KvManager::numRiffs; ++i)
    {
        EXPECT_FALSE (riff (i).link.load());
        EXPECT_EQ (riff (i).inSelection.load(), i == 2);
    }
    // Every riff's unlinking reports back once more with the same values.
    ASSERT_GE (recorder.events.size(), 2u);
    EXPECT_EQ (recorder.events.back(), "mask 4");
    // The manager announces its own pair once and each of the six riffs, on being unlinked, causes
    // another: 7 pairs, 14 events. A listener therefore has to cope with repeated equal values.
    EXPECT_EQ (recorder.events.size(), 2u * 7u);
    for (size_t i = 0; i < recorder.events.size(); i += 2)
        EXPECT_EQ (recorder.events[i], "allMode 0");

    recorder.events.clear();
    manager->setAllMode (false, false);
    EXPECT_TRUE (recorder.events.empty()) << "unchanged mode without fromLink does nothing";
}

TEST_F (ManagerTest, UnlinkingARiffOnlyLeavesAllRiffsMode)
{
    // All-riffs mode is on from the start, without links; switching it off and on links every riff.
    manager->setAllMode (true, false);
    // The mode was already on, so the call returned before touching any link. On its own,
    // all-riffs mode does not mean that the riffs are linked.
    EXPECT_FALSE (riff (0).link.load()) << "an unchanged mode does nothing";
    manager->setAllMode (false, false);
    manager->setAllMode (true, false);
    recorder.events.clear();

    // The riff reports its unlinking to the manager, which leaves the mode but keeps the mask at
    // 0. Mode off together with mask 0 is therefore a valid state, and neither value can be worked
    // out from the other.
    riff (4).setLink (false);

    EXPECT_FALSE (manager->allMode.load());
    EXPECT_EQ (manager->selectedRiffsMask.load(), 0) << "mask left alone";
    for (int i = 0; i < KvManager::numRiffs; ++i)
        EXPECT_EQ (riff (i).link.load(), i != 4) << "other links left alone";
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "allMode 0", "mask 0" }));
}

//==================================================================================================
struct SettingCase
{
    const char* name;
    std::function<void (KvManager&)> setup;
    std::function<void (KvManager&)> action;
    std::function<bool (KvManager&)> holds;
    std::vector<std::string> events;
    // Counted apart from the events because the two do not always go together: the key-scale lock
    // is announced with no host display update, while an octave change brings one.
    int hostDisplayUpdates;
};

TEST_F (ManagerTest, SharedSettings)
{
    // Values are brought into range before they are compared and stored, so the event carries the
    // stored value: octave 7 becomes "octave 4" and speed 0.1 becomes "speed 0.25". Smart turns
    // into Random first, so it counts as no change while Random is set. In a double, 1.0 + 1e-17
    // is exactly 1.0. Rows that call a setter more than once expect one event for the one real
    // change.
    const SettingCase cases[] = {
        { "Smart is stored as Random", [] (KvManager& m) { m.setDiceMode (KvDiceMode::Remix); }, [] (KvManager& m) { m.setDiceMode (KvDiceMode::Smart); }, [] (KvManager& m) { return m.diceMode.load() == KvDiceMode::Random; }, { "diceMode 0" }, 1 },
        { "Smart while Random does nothing", {}, [] (KvManager& m) { m.setDiceMode (KvDiceMode::Smart); }, [] (KvManager& m) { return m.diceMode.load() == KvDiceMode::Random; }, {}, 0 },
        { "key-scale lock announces changes only", {}, [] (KvManager& m) { m.setKeyScaleLock (true); m.setKeyScaleLock (false); m.setKeyScaleLock (false); }, [] (KvManager& m) { return ! m.keyScaleLock.load(); }, { "keyScaleLock 0" }, 0 },
        { "octave above 4 is stored as 4", {}, [] (KvManager& m) { m.setGlobalOctaveState (7); }, [] (KvManager& m) { return m.globalOctaveState.load() == 4; }, { "octave 4" }, 1 },
        { "unchanged octave does nothing", {}, [] (KvManager& m) { m.setGlobalOctaveState (2); }, [] (KvManager& m) { return m.globalOctaveState.load() == 2; }, {}, 0 },
        { "speed below 0.25 is clamped", {}, [] (KvManager& m) { m.setGlobalPlaybackSpeed (0.1); }, [] (KvManager& m) { return m.globalPlaybackSpeed.load() == 0.25; }, { "speed 0.25" }, 1 },
        { "speed above 4 is clamped", {}, [] (KvManager& m) { m.setGlobalPlaybackSpeed (10.0); }, [] (KvManager& m) { return m.globalPlaybackSpeed.load() == 4.0; }, { "speed 4.00" }, 1 },
        { "a speed within rounding of the stored one does nothing", {}, [] (KvManager& m) { m.setGlobalPlaybackSpeed (1.0); m.setGlobalPlaybackSpeed (1.0 + 1e-17); }, [] (KvManager& m) { return m.globalPlaybackSpeed.load() == 1.0; }, {}, 0 },
        { "a NaN speed is ignored", {}, [] (KvManager& m) { m.setGlobalPlaybackSpeed (std::nan ("")); }, [] (KvManager& m) { return m.globalPlaybackSpeed.load() == 1.0; }, {}, 0 },
        { "random link", {}, [] (KvManager& m) { m.setGategridRandomLink (true); m.setGategridRandomLink (false); }, [] (KvManager& m) { return ! m.gategridRandomLink.load(); }, { "randomLink 0" }, 1 },
        { "fill link", {}, [] (KvManager& m) { m.setFillLink (true); m.setFillLink (true); }, [] (KvManager& m) { return m.fillLink.load(); }, { "fillLink 1" }, 1 },
        { "complexity above HIGH is stored as MED", {}, [] (KvManager& m) { m.setGategridComplexity ((KvManager::GategridComplexity) 3); }, [] (KvManager& m) { return m.gategridComplexity.load() == KvManager::MED; }, { "complexity 1" }, 1 },
        { "gate-grid mode", {}, [] (KvManager& m) { m.setGategridMode (KvManager::POLY); m.setGategridMode (KvManager::POLY); }, [] (KvManager& m) { return m.gategridMode.load() == KvManager::POLY; }, { "gategridMode 0" }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        manager->listeners.remove (&recorder);
        manager = std::make_unique<KvManager> (&processor, playhead);
        manager->listeners.add (&recorder);

        if (c.setup)
            c.setup (*manager);
        recorder.events.clear();
        // Construction and setup may have raised the count, so it starts from zero for the action
        // alone.
        processor.hostDisplayUpdates = 0;

        c.action (*manager);

        EXPECT_TRUE (c.holds (*manager));
        EXPECT_EQ (recorder.events, c.events);
        EXPECT_EQ (processor.hostDisplayUpdates.load(), c.hostDisplayUpdates);
    }
}

TEST_F (ManagerTest, WorksWithoutAProcessor)
{
    KvManager standalone (nullptr, playhead);
    standalone.setGlobalOctaveState (0);
    standalone.setGategridRandomLink (false);
    EXPECT_EQ (standalone.globalOctaveState.load(), 0);
    // Without a processor the manager still hands out a usable lock, so code can take
    // getCallbackLock() without asking first whether there is a processor.
    const juce::ScopedLock sl (standalone.getCallbackLock());
    EXPECT_NE (&standalone.getCallbackLock(), &processor.callbackLock);
}

// The start-up roll announces every riff's new content; built and destroyed off the message
// thread, those announcements are still queued when the manager is gone and must find nothing to
// call (the sanitiser builds catch a call into the freed manager).
TEST_F (ManagerTest, BuiltOffTheMessageThreadLeavesNothingBehind)
{
    // A separate processor keeps updates from the fixture's own manager out of the count checked
    // below.
    TestProcessor otherProcessor;
    std::atomic<int> notesAfterBuild { 0 };

    std::thread worker ([&] {
        // The manager is a local of the worker, so it is built and destroyed there, and it is gone
        // by the time join returns.
        KvManager built (&otherProcessor, playhead);
        int total = 0;
        for (const auto& r : built.sequencers)
            total += (int) r->notes.size();
        notesAfterBuild = total;
    });
    worker.join();

    EXPECT_GT (notesAfterBuild.load(), 0);
    // Read after the join, when the worker can no longer add to it, so any rise during the pump
    // must come from a message that was still queued.
    const int updatesWhileBuilding = otherProcessor.hostDisplayUpdates.load();
    pumpMessages (20);
    EXPECT_EQ (otherProcessor.hostDisplayUpdates.load(), updatesWhileBuilding)
        << "a posted announcement reached the freed manager";
}

//==================================================================================================
TEST_F (ManagerTest, MonoRuleKeepsOneHolderPerColumn)
{
    struct Case
    {
        const char* name;
        std::uint8_t holders;
        std::uint8_t lockedRiffs;
        std::uint8_t lockedBlocks; // riffs whose block is locked
        // Empty means that the caller prefers no riff; riff 0 is a real preference and not a
        // default.
        std::optional<std::uint8_t> preferred;
        std::uint8_t expected; // 0xff: any single holder
    };

    // A locked holder wins first, then the preferred riff if it holds the block, then a random
    // holder. Losers are switched off unless their riff or block is locked. In the third case
    // riffs 0, 1 and 5 hold the block and 1 and 5 have it locked, so only riff 0 loses it and
    // 0b100010 remains. Locks can therefore leave more than one holder in a column.
    const Case cases[] = {
        { "preferred holder keeps it", 0b000110, 0, 0, 2, 0b000100 },
        { "a locked riff wins over the preferred one", 0b001110, 0b001000, 0, 1, 0b001000 },
        { "a locked block wins and locked blocks stay", 0b100011, 0, 0b100010, 0, 0b100010 },
        { "a locked riff keeps its block even when it loses", 0b000101, 0b000101, 0, {}, 0b000101 },
        { "preferred riff without the block does not count", 0b011000, 0, 0, 0, 0xff },
        { "no preference: one random holder", 0b111111, 0, 0, {}, 0xff },
        { "a single holder is left alone", 0b010000, 0, 0, {}, 0b010000 },
    };

    BlocksListener blocks[KvManager::numRiffs];
    for (int i = 0; i < KvManager::numRiffs; ++i)
        riff (i).listeners.add (&blocks[i]);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setColumn (3, c.holders);
        for (int i = 0; i < KvManager::numRiffs; ++i)
        {
            // Both kinds of lock are written for each riff in each row, so nothing carries over
            // from the row before.
            riff (i).locked = ((c.lockedRiffs >> i) & 1) != 0;
            riff (i).gategridLocks[3] = ((c.lockedBlocks >> i) & 1) != 0;
            blocks[i].riffs.clear();
        }

        manager->enforceSingleActiveBlock (3, c.preferred);

        const auto after = column (3);
        // 0xff cannot be a real result, as six riffs fill only bits 0 to 5, so it is free to mean
        // that any one holder will do.
        if (c.expected == 0xff)
        {
            EXPECT_EQ (popCount (after), 1);
            // The survivor has to be one of the original holders; the rule may switch blocks off
            // but must not switch one on.
            EXPECT_EQ (after & c.holders, after);
        }
        else
        {
            EXPECT_EQ (after, c.expected);
        }

        for (int i = 0; i < KvManager::numRiffs; ++i)
        {
            // Holders missing from the result were switched off, and each of them reports exactly
            // once. Going from 0b000110 to 0b000100, riff 1 reports and the other riffs stay
            // silent.
            const bool switchedOff = ((c.holders & ~after) >> i) & 1;
            EXPECT_EQ (blocks[i].riffs.size(), switchedOff ? 1u : 0u) << "blocksChanged of riff " << i;
        }
    }

    // The listener array ends with this function while the riffs live on until the fixture is torn
    // down, so the listeners have to be removed here.
    for (int i = 0; i < KvManager::numRiffs; ++i)
    {
        riff (i).locked = false;
        riff (i).gategridLocks[3] = false;
        riff (i).listeners.remove (&blocks[i]);
    }
}

TEST_F (ManagerTest, MonoRuleIsIdleInPolyAndPastTheBlockCount)
{
    setColumn (12, 0b000011); // beyond the 8 blocks: counts as off
    manager->enforceSingleActiveBlock (12, {});
    EXPECT_EQ (column (12), 0b000011);

    manager->setGategridMode (KvManager::POLY);
    setColumn (1, 0b111111);
    // In MONO this call would leave riff 0 as the one holder; in POLY it must return without
    // touching the column, even with a preference given.
    manager->enforceSingleActiveBlock (1, 0);
    EXPECT_EQ (column (1), 0b111111);

    // Back to MONO: every column below the count is thinned out at once.
    manager->setGategridMode (KvManager::MONO);
    // The switch passes no preferred riff, so only the number of holders can be checked, not which
    // riff kept the block.
    EXPECT_EQ (popCount (column (1)), 1);
}

//==================================================================================================
TEST_F (ManagerTest, RiffChangesReachTheManagersListeners)
{
    riff (1).setMute (true);
    riff (2).setSolo (true);
    // The announcement does not say which riff changed, so a listener that hears it has to look at
    // the riffs again.
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "riffContent", "riffContent" }));

    processor.hostDisplayUpdates = 0;
    recorder.events.clear();
    // Fires the riff's own listener list, so the test covers the path from a riff through the
    // manager to its listeners without needing an actual edit.
    riff (0).listeners.call (&KvSequencer::Listener::notesChanged);
    EXPECT_EQ (recorder.events, std::vector<std::string> { "riffContent" });
    EXPECT_EQ (processor.hostDisplayUpdates.load(), 1);
}

TEST_F (ManagerTest, WarningsAndPopupsGoThroughTheManager)
{
    manager->postWarning ("No notes to stretch");
    EXPECT_EQ (recorder.events, std::vector<std::string> { "warning No notes to stretch" });

    manager->addPopupMessage (KvPopupType::midiImportFailed, "bad.mid", {});
    // Stops the test here if the queue is empty, since front() on an empty container is undefined.
    ASSERT_EQ (manager->popupController.queue.size(), 1u);
    EXPECT_EQ (manager->popupController.queue.front().type, KvPopupType::midiImportFailed);
    EXPECT_EQ (manager->popupController.queue.front().message, "bad.mid");
}

TEST_F (ManagerTest, InstrumentWindowRequestIsAlwaysPosted)
{
    manager->invokeInstrumentUI();
    EXPECT_TRUE (recorder.events.empty()) << "not even on the message thread is it announced at once";
    // The request arrives only once the message loop runs, so the test pumps until an event
    // appears instead of checking straight away.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! recorder.events.empty(); }));
    EXPECT_EQ (recorder.events, std::vector<std::string> { "instrumentUI" });

    // A request still queued when the manager goes away is dropped.
    manager->invokeInstrumentUI();
    manager->listeners.remove (&recorder);
    manager.reset();
    pumpMessages (20);
    EXPECT_EQ (recorder.events.size(), 1u);
}

//==================================================================================================
struct RecordingHost : KvExposedParameter::Listener
{
    void parameterValueChanged (KvExposedParameter&, float v) override { values.push_back (v); }
    std::vector<float> values;
};

TEST_F (ManagerTest, HostPushesFindNothingInThisProgram)
{
    const char* keys[] = { "riff-1-select", "dice-mode", "shuffle", "not-a-command", "" };

    for (const auto* key : keys)
    {
        manager->pushHostParameter (kvMidiCommandId (key));
        // Runs to 6, one past the last riff, so a push for a riff that does not exist also has to
        // pass without effect.
        for (std::uint8_t r = 0; r < 7; ++r)
            manager->pushRiffHostParameter (kvMidiCommandId (key), r);
    }

    manager->setupAutomationParameters();
    EXPECT_TRUE (manager->hostParameters.empty());
    EXPECT_TRUE (manager->riffHostParameters.empty());
    EXPECT_TRUE (recorder.events.empty());
}

// The tables stay empty in this program; a registered entry shows the pushes use the right keys.
TEST_F (ManagerTest, RegisteredHostParameterHearsItsSetter)
{
    auto& r3 = riff (3);
    // Command names count riffs from 1 while the code counts from 0, so riff (3) belongs to
    // "riff-4-mute".
    KvExposedParameter mute (
        kvMidiCommandId ("riff-4-mute"), "Mute Riff 4",
        [&r3] { return r3.mute ? 1.0f : 0.0f; }, [] (float) {});
    KvExposedParameter shuffle (
        kvMidiCommandId ("shuffle"), "Shuffle",
        [&r3] { return r3.shuffle / 100.0f; }, [] (float) {});
    // The getter scales the selected riff, 0 to 5, onto 0 to 1. This one entry hears a selection
    // of riff 5, although its id names riff 1.
    KvExposedParameter select (
        kvMidiCommandId ("riff-1-select"), "Select", [this] { return manager->selectedRiff / 5.0f; },
        [] (float) {});
    RecordingHost muteHost, shuffleHost, selectHost;
    mute.addListener (&muteHost);
    shuffle.addListener (&shuffleHost);
    select.addListener (&selectHost);

    manager->hostParameters[mute.getId()] = &mute;
    manager->hostParameters[select.getId()] = &select;
    // Shuffle has one id for all riffs, so its table is keyed by id and riff index together.
    manager->riffHostParameters[{ shuffle.getId(), 3 }] = &shuffle;

    r3.setMute (true);
    r3.setShuffle (40);
    // It uses the same command id with riff index 2, for which nothing is registered, so the entry
    // for riff 3 must not hear the 70.
    riff (2).setShuffle (70); // another riff's shuffle is another entry
    manager->selectRiff (5);

    // Each host hears one value, equal to what its getter gives after the setter has stored: 1 for
    // mute, 40 / 100 = 0.4 for shuffle and 5 / 5 = 1 for the selection.
    EXPECT_EQ (muteHost.values, std::vector<float> { 1.0f });
    EXPECT_EQ (shuffleHost.values, std::vector<float> { 0.4f });
    EXPECT_EQ (selectHost.values, std::vector<float> { 1.0f });

    // The tables hold plain pointers to parameters that are locals of this test, so they are
    // emptied before those locals go away and while the manager still lives.
    manager->hostParameters.clear();
    manager->riffHostParameters.clear();
}

//==================================================================================================
struct RunningJob : juce::ThreadPoolJob
{
    RunningJob (KvManager& m, std::atomic<bool>& s, std::atomic<bool>& f)
        : juce::ThreadPoolJob ("pack export"), manager (m), started (s), finished (f) {}

    JobStatus runJob() override
    {
        started = true;
        // Runs until the pool asks it to stop, so the job is certainly still busy when the
        // manager's destruction begins.
        while (! shouldExit())
            juce::Thread::sleep (1);

        // Winding down still reads the riffs: they must outlive the job.
        juce::Thread::sleep (30);
        int sum = 0;
        for (auto& riff : manager.sequencers)
            sum += riff->riffIndex;
        // The six riff indexes add up to 0 + 1 + 2 + 3 + 4 + 5 = 15, so the flag is set only if
        // the whole array could still be read.
        finished = sum == 15;
        return jobHasFinished;
    }

    KvManager& manager;
    // These refer to the test's own flags because the pool deletes the job once it has finished,
    // and the test reads them after that.
    std::atomic<bool>& started;
    std::atomic<bool>& finished;
};

TEST_F (ManagerTest, DestructionWaitsForRunningPoolJobs)
{
    std::atomic<bool> started { false }, finished { false };
    // This copy of the shared pointer keeps the pool alive beyond the manager, so its job count
    // can still be read at the end.
    const auto pool = manager->threadPool;
    // The second argument hands ownership of the job to the pool, which deletes it when it is
    // done.
    pool->addJob (new RunningJob (*manager, started, finished), true);

    // A job that is still waiting could be dropped without ever running, and finished would then
    // stay false, so the test goes on only once the job is under way.
    while (! started.load())
        juce::Thread::sleep (1);

    manager->listeners.remove (&recorder);
    // Has to block until the job returns. The job's 30 ms pause gives a destructor that did not
    // wait the time to free the riffs under it.
    manager.reset();

    EXPECT_TRUE (finished.load()) << "the job ended, and saw every riff alive, before the manager was gone";
    EXPECT_EQ (pool->getNumJobs(), 0);
}

TEST_F (ManagerTest, ManagerIsTheLastHolderOfItsPool)
{
    // A weak pointer watches the pool without keeping it alive; a shared one here would make the
    // last check fail.
    std::weak_ptr<KvThreadPool> pool = manager->threadPool;
    // The shared pointer returned here is a temporary that ends with the statement, so it does not
    // prolong the pool's life either.
    EXPECT_EQ (acquireThreadPool().get(), pool.lock().get()) << "shared with the rest of the process";

    manager->listeners.remove (&recorder);
    manager.reset();
    // The pool goes with the manager's share, so acquireThreadPool() itself must not hold on to a
    // strong reference.
    EXPECT_TRUE (pool.expired());
}

//==================================================================================================
TEST_F (ManagerTest, ManagerThreadingSetterOnWorkerIsPostedToMessageThread)
{
    std::thread worker ([&] {
        manager->setGlobalOctaveState (0);
        manager->setGlobalOctaveState (1);
        manager->setGlobalPlaybackSpeed (2.0);
        manager->postWarning ("from a worker");
        manager->selectRiff (4);
    });
    worker.join();

    // The join orders the worker's writes before these reads, and the last of the two octave calls
    // wins.
    EXPECT_EQ (manager->globalOctaveState.load(), 1) << "stored at once";
    EXPECT_TRUE (recorder.events.empty()) << "announced only when the message thread runs";

    // Announcements arrive in call order across different setters. "octave 0" is still delivered
    // although 1 is already stored by then, so each one carries the value of its own call and not
    // the one current at delivery.
    const std::vector<std::string> expected { "octave 0", "octave 1", "speed 2.00", "warning from a worker",
                                              "allMode 0", "selected 4", "mask 16" };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.events.size() >= expected.size(); }));
    EXPECT_EQ (recorder.events, expected);
    EXPECT_FALSE (recorder.offMessageThread);
}
} // namespace

// Stress suites run under ThreadSanitizer.
namespace
{
// Adds nothing to the fixture but a suite name of its own, by which a test filter can select these
// tests.
struct ManagerThreading : ManagerTest
{
};

TEST_F (ManagerThreading, LockedSettersWaitForTheBlockInProgress)
{
    std::atomic<bool> held { false }, released { false };
    bool releasedBeforeStore = false;
    // Runs inside setGlobalOctaveState on this same thread, so a plain bool is enough for the
    // result. It notes whether the other thread had finished with the lock when the announcement
    // came.
    recorder.onEvent = [&] { releasedBeforeStore = released.load(); };

    std::thread audio ([&] {
        const juce::ScopedLock sl (processor.callbackLock);
        held = true;
        juce::Thread::sleep (50);
        // Set while the lock is still held, so whoever gets the lock afterwards is sure to see it
        // as true.
        released = true;
    });

    // Without this wait the setter could reach the lock first and the test would prove nothing.
    while (! held.load())
        std::this_thread::yield();

    manager->setGlobalOctaveState (3);
    audio.join();

    EXPECT_EQ (recorder.events, std::vector<std::string> { "octave 3" });
    EXPECT_TRUE (releasedBeforeStore) << "the setter stored while the audio thread still held the callback lock";
}

TEST_F (ManagerThreading, AudioThreadReadsWhileTheMessageThreadWrites)
{
    std::atomic<bool> stop { false };
    std::atomic<long> reads { 0 }, badReads { 0 };
    // Construction rolls the volumes, so the value is sampled here. None of the calls in the loop
    // below writes that lane, and the reader expects it to stay the same.
    const int startVolume = manager->globalVolumes[7].load();

    std::thread audio ([&] {
        while (! stop.load())
        {
            // Held for the whole pass, as an audio block would hold it, so the reads compete with
            // the setters for the lock.
            const juce::ScopedLock sl (processor.callbackLock);
            const int octave = manager->globalOctaveState.load();
            const double speed = manager->globalPlaybackSpeed.load();
            const int count = manager->gategridBlocksCount.load();
            const int volume = manager->globalVolumes[7].load();
            const int selected = manager->selectedRiff.load();
            (void) manager->isRiffSelectedOrLinked (3);
            // Each value is checked against its own valid range and not against the others, since
            // the octave, speed and selection come from separate calls and may be seen in any mix.
            const bool ok = octave <= 4 && speed >= 0.25 && speed <= 4.0 && count == 8 && volume == startVolume
                && selected < 6;
            ++reads;
            badReads += ok ? 0 : 1;
        }
    });

    // Goes on while either target is unmet, so there are at least 300 rounds of writes and at
    // least 1000 reads however the threads are scheduled.
    for (int i = 0; i < 300 || reads.load() < 1000; ++i)
    {
        manager->setGlobalOctaveState ((std::uint8_t) (i % 5));
        // i % 16 gives steps from 0.25 to 0.25 + 15 * 0.25 = 4.0, so the whole valid range is used
        // without clamping.
        manager->setGlobalPlaybackSpeed (0.25 + (i % 16) * 0.25);
        manager->toggleRiffSelection ((std::uint8_t) (i % 6));
        manager->selectRiff ((std::uint8_t) ((i + 1) % 6));
    }

    stop = true;
    audio.join();
    EXPECT_EQ (badReads.load(), 0);
    pumpMessages (10);
}

// A roll started by a MIDI command reads the style name on the audio thread while the styles tab
// may be setting it: every read sees a whole name, and reading allocates nothing.
TEST_F (ManagerThreading, GenreNameIsReadWhileTheMessageThreadSetsIt)
{
    // "Hybrid" is the name a new manager starts with and has to be in the list, because the reader
    // may run before the first set.
    const juce::String names[] = { "Pulse", "Hook", "Lead Arps", "Hybrid" };
    std::atomic<bool> stop { false };
    std::atomic<long> reads { 0 }, badReads { 0 };
    // Starts at -1 so that a count which was never stored cannot pass for zero allocations.
    std::atomic<std::int64_t> allocations { -1 };

    std::thread audio ([&] {
        lurvex::test::AllocationCounter counter;
        while (! stop.load())
        {
            const auto name = manager->genreName.get();
            // The comparison runs while allocations are being counted, so it must not allocate
            // either, or the last check would fail.
            const bool known = std::any_of (std::begin (names), std::end (names), [&] (const juce::String& n) { return n == name; });
            badReads += known ? 0 : 1;
            ++reads;
        }
        allocations = counter.count();
    });

    for (int i = 0; i < 2000 || reads.load() < 2000; ++i)
        manager->genreName.set (names[i % 4]);

    stop = true;
    audio.join();
    EXPECT_EQ (badReads.load(), 0);
    EXPECT_EQ (allocations.load(), 0);
}

TEST_F (ManagerThreading, PopupsFromJobsAndTheMessageThreadAllArrive)
{
    constexpr int perJob = 50;
    const auto pool = manager->threadPool;

    // Each job posts under its own popup type, and the test thread uses a third, so every queued
    // message can be traced to its sender.
    for (int job = 0; job < 2; ++job)
        pool->addJob ([this, job] {
            for (int i = 0; i < perJob; ++i)
                manager->addPopupMessage (job == 0 ? KvPopupType::packImportFailed : KvPopupType::packExportFailed,
                                          juce::String (i), {});
        });

    for (int i = 0; i < perJob; ++i)
        manager->addPopupMessage (KvPopupType::presetSaveFailed, juce::String (i), {});

    // Also keeps the test from ending while a job that has captured this may still be posting.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return manager->popupController.queue.size() == 3 * perJob; }, 10000));

    // Holds the next number expected from each sender. The three streams may mix in any way, but
    // within one sender the numbers have to run 0, 1, 2 and so on.
    int next[3] = { 0, 0, 0 };
    for (const auto& m : manager->popupController.queue)
    {
        const int source = m.type == KvPopupType::packImportFailed ? 0 : m.type == KvPopupType::packExportFailed ? 1
                                                                                                                 : 2;
        // Compares first and then advances that sender's counter, so a lost, doubled or swapped
        // message breaks the sequence from that point on.
        EXPECT_EQ (m.message.getIntValue(), next[source]++);
    }
}
} // namespace

} // namespace manager_test
