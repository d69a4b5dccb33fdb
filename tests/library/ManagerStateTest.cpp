// The manager state record: the six riffs, the performance manager element and the manager's
// gate-grid and global settings, saved and loaded as a whole.

#include "library/KvRecordLists.h"
#include "library/StateRecordFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace manager_state_test
{

using namespace staterec;
namespace id = kvrec::id;

namespace
{
class ManagerStateTest : public ::testing::Test
{
protected:
    // Two separate managers: what target shows after a load can only have come from the stream,
    // not from state that source still holds.
    ManagerHolder source, target;

    // A saved busy state with the entries that damage writes placed in front (a read takes the
    // first entry of an id).
    juce::MemoryBlock busyStateWith (const std::function<void (ksl::Writer&)>& damage)
    {
        makeBusyState (source.manager);
        return writeRoot ([&] (ksl::Writer& w) {
            // Has to run before the save. Written afterwards, its entries would come second and be
            // passed over by the reader.
            damage (w);
            source.manager.saveState (w, true);
        });
    }
};

// LURVEX_TEST_DATA_DIR is set by the build, so the path does not depend on the folder the test is
// run from.
juce::File goldenFile()
{
    return juce::File (LURVEX_TEST_DATA_DIR).getChildFile ("state").getChildFile ("busy-state.kvst");
}
} // namespace

TEST_F (ManagerStateTest, BusyStateComesBackWhole)
{
    makeBusyState (source.manager);
    const auto bytes = stateOf (source.manager);
    loadInto (target.manager, bytes);

    const auto a = WholeState::of (source.manager), b = WholeState::of (target.manager);
    EXPECT_TRUE (a.settings == b.settings);
    EXPECT_TRUE (a.performance == b.performance);
    for (std::size_t i = 0; i < a.snapshots.size(); ++i)
    {
        // The helper describes the differences as text, so comparing it with an empty string makes
        // a failure print what differs.
        EXPECT_EQ (stateDifferences (a.snapshots[i], b.snapshots[i]), "") << i;
        EXPECT_TRUE (a.extras[i] == b.extras[i]) << i;
    }
    // Saving the loaded manager must give the same bytes, which also covers stored values that the
    // comparisons above do not look at.
    EXPECT_EQ (stateOf (target.manager), bytes);

    // The global lanes follow the first riff.
    auto& first = target.riff (0);
    for (int k = 0; k < kvMaxSteps; ++k)
    {
        // The global lanes are atomics, hence the load() on each, while a riff's steps are plain
        // values.
        EXPECT_EQ (target.manager.globalVolumes[(std::size_t) k].load(), first.steps[k].volume);
        EXPECT_EQ (target.manager.globalDensities[(std::size_t) k].load(), first.steps[k].density);
    }
    EXPECT_EQ (target.manager.getGlobalBends(), first.bends);
}

TEST_F (ManagerStateTest, GoldenStreamOfAFixedState)
{
    // Two filled remix slots, one of each kind, keep the file small.
    makeBusyState (source.manager, 2);
    // Nothing random or dependent on time may get into this state, since its bytes are compared
    // with a file made in an earlier run.
    const auto bytes = stateOf (source.manager);

    // LURVEX_WRITE_GOLDEN=1 rewrites the file after a deliberate change of the format.
    if (juce::SystemStats::getEnvironmentVariable ("LURVEX_WRITE_GOLDEN", {}) == "1")
    {
        // The rewrite happens before the comparison, so a run with the variable set still goes
        // through the checks below, against the new file.
        goldenFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (goldenFile().replaceWithData (bytes.getData(), bytes.getSize()));
    }

    juce::MemoryBlock golden;
    ASSERT_TRUE (goldenFile().loadFileAsData (golden)) << goldenFile().getFullPathName();
    // An EXPECT and not an ASSERT: when the writer's output has changed, the test still goes on to
    // tell whether the old file can be loaded.
    EXPECT_EQ (bytes, golden);

    // The golden bytes also load into a fresh manager and save back unchanged.
    loadInto (target.manager, golden);
    EXPECT_EQ (stateOf (target.manager), golden);
}

TEST_F (ManagerStateTest, RecordHoldsItsEntriesInOrder)
{
    // Uses a manager in its default state: which entries are written, and in what order, must not
    // depend on it having content.
    readRoot (stateOf (source.manager), [] (const ksl::Reader& r) {
        // The riff elements come first, in riff order, followed by the single entries. The whole
        // list is compared, so an added, missing or moved entry fails.
        std::vector<std::uint32_t> expected (std::begin (id::sequencer), std::end (id::sequencer));
        expected.insert (expected.end(), { id::performanceManager, id::riffsCarryOwnLanes, id::allMode, id::selectedRiff, id::selectedRiffsMask, id::gategridBlocksCount, id::gategridMode, id::gategridComplexity, id::gategridInfinityMode, id::gategridInfinitySteps, id::gategridInfinityActive, id::gategridInfinitySubdivision, id::gategridCopyMode, id::globalOctaveState, id::globalPlaybackSpeed, id::gategridRandomLink, id::fillLink, id::plugin, id::stateVersion, id::pluginVersion });
        EXPECT_EQ (entryIds (r), expected);
        // The value 0x40002 would fit in three bytes; the size of four shows that it is stored as
        // a full int and not in a shortened form.
        EXPECT_EQ (r.findEntry (id::pluginVersion)->payloadSize, 4u);
        EXPECT_EQ (r.readIntProperty (id::pluginVersion, 0), 0x40002);
        EXPECT_EQ (r.findEntry (id::stateVersion)->payloadSize, 1u);
        EXPECT_EQ (r.readString (id::plugin, {}), "Lurvex 4");
        EXPECT_EQ (r.findEntry (id::globalPlaybackSpeed)->payloadSize, 8u);
    });
}

TEST_F (ManagerStateTest, RecordsWithoutOwnLanesTakeTheFirstRiffs)
{
    // The case without own lanes runs first. It leaves the first riff's lanes in target's riff 4,
    // so the second pass succeeds only if the record's own lanes replace them.
    for (const bool ownLanes : { false, true })
    {
        SCOPED_TRACE (ownLanes);
        makeBusyState (source.manager);
        // Drop entry 8 by placing a value of another kind in front of it.
        const auto bytes = writeRoot ([&] (ksl::Writer& w) {
            // The reader finds this number first where it wants a bool, so the flag counts as
            // absent, as in a record that never had it.
            if (! ownLanes)
                w.writeUInt8 (id::riffsCarryOwnLanes, 0);
            source.manager.saveState (w, true);
        });
        loadInto (target.manager, bytes);

        auto& first = target.riff (0);
        auto& other = target.riff (4);
        const auto& stored = source.riff (4);
        // Riff 4 plays 32 steps: the lanes reach them.
        EXPECT_EQ (other.steps[5].volume, ownLanes ? stored.steps[5].volume : first.steps[5].volume);
        EXPECT_EQ (other.steps[5].density, ownLanes ? stored.steps[5].density : first.steps[5].density);
        EXPECT_EQ (other.bends, ownLanes ? stored.bends : first.bends);
    }
}

TEST_F (ManagerStateTest, SelectionFollowsTheStoredMaskOrTheOlderEntries)
{
    // With a mask, selectedRiff is ignored.
    loadInto (target.manager, busyStateWith ([] (ksl::Writer& w) { w.writeUInt8 (id::selectedRiff, 4); }));
    // Bits 0 and 2, the busy state's own mask. The 4 placed in front would have given bit 4, and
    // selectedRiff comes out as 0 instead.
    EXPECT_EQ (target.manager.selectedRiffsMask.load(), 0b000101);
    EXPECT_EQ (target.manager.selectedRiff.load(), 0);

    // Without one (another kind in front hides it): allMode first, then the riff.
    loadInto (target.manager, busyStateWith ([] (ksl::Writer& w) {
                  // A bool where the reader wants a number, so the real mask saved behind it is
                  // not reached.
                  w.writeBool (id::selectedRiffsMask, true);
                  w.writeBool (id::allMode, false);
                  w.writeUInt8 (id::selectedRiff, 3);
              }));
    // With allMode off, the mask holds just the stored riff: 1 << 3 is 0b001000.
    EXPECT_EQ (target.manager.selectedRiffsMask.load(), 0b001000);
    EXPECT_EQ (target.manager.selectedRiff.load(), 3);
    EXPECT_FALSE (target.manager.allMode.load());
}

TEST_F (ManagerStateTest, HostileSettingsAreLimited)
{
    // One bad setting: damage writes it in front of a normal save, and check looks at the field it
    // should have affected after the load.
    struct Case
    {
        const char* name;
        std::function<void (ksl::Writer&)> damage;
        std::function<void (const ManagerSettings&)> check;
    };
    // Numbers out of range move to the nearest limit, such as 200 blocks to 16 and speed 100 to 4.
    // Values that name no known mode, and a speed that is not a number, leave what the manager
    // had. Subdivision 3 becomes 4, and in the mask 0xc2 bits 6 and 7 belong to no riff, so only
    // bit 1 stays.
    const Case cases[] = {
        { "subdivision 3", [] (auto& w) { w.writeUInt8 (id::gategridInfinitySubdivision, 3); }, [] (auto& s) { EXPECT_EQ (s.subdivision, 4); } },
        { "subdivision 0", [] (auto& w) { w.writeUInt8 (id::gategridInfinitySubdivision, 0); }, [] (auto& s) { EXPECT_EQ (s.subdivision, 1); } },
        { "octave 9", [] (auto& w) { w.writeUInt8 (id::globalOctaveState, 9); }, [] (auto& s) { EXPECT_EQ (s.octave, 4); } },
        { "blocks 0", [] (auto& w) { w.writeUInt8 (id::gategridBlocksCount, 0); }, [] (auto& s) { EXPECT_EQ (s.blocks, 1); } },
        { "blocks 200", [] (auto& w) { w.writeUInt8 (id::gategridBlocksCount, 200); }, [] (auto& s) { EXPECT_EQ (s.blocks, 16); } },
        { "gate-grid mode 7", [] (auto& w) { w.writeInt (id::gategridMode, 7); }, [] (auto& s) { EXPECT_EQ (s.mode, KvManager::MONO); } },
        { "complexity -1", [] (auto& w) { w.writeInt (id::gategridComplexity, -1); }, [] (auto& s) { EXPECT_EQ (s.complexity, KvManager::HIGH); } },
        { "infinity mode 5", [] (auto& w) { w.writeInt (id::gategridInfinityMode, 5); }, [] (auto& s) { EXPECT_EQ (s.infinityMode, 0); } },
        { "infinity steps 0", [] (auto& w) { w.writeUInt8 (id::gategridInfinitySteps, 0); }, [] (auto& s) { EXPECT_EQ (s.infinitySteps, 1); } },
        { "speed NaN", [] (auto& w) { w.writeDouble (id::globalPlaybackSpeed, std::numeric_limits<double>::quiet_NaN()); },
          [] (auto& s) { EXPECT_EQ (s.speed, 1.0); } },
        { "speed 100", [] (auto& w) { w.writeDouble (id::globalPlaybackSpeed, 100.0); }, [] (auto& s) { EXPECT_EQ (s.speed, 4.0); } },
        { "mask past the riffs", [] (auto& w) { w.writeUInt8 (id::selectedRiffsMask, 0xc2); }, [] (auto& s) { EXPECT_EQ (s.mask, 0b000010); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManagerHolder fresh; // a new manager: the defaults are what "current" means
        const auto bytes = writeRoot ([&] (ksl::Writer& w) {
            c.damage (w);
            fresh.manager.saveState (w, true);
        });
        // Loads into the manager that made the save, so every setting but the damaged one already
        // has the value being loaded.
        loadInto (fresh.manager, bytes);
        c.check (ManagerSettings::of (fresh.manager));
    }
}

TEST_F (ManagerStateTest, DamagedRecordChangesNothing)
{
    // The damaged riffs are 3 and 5, not 0: a load that applied riffs one after another would
    // already have changed the earlier ones when it failed. The mask value 0x10000 is the smallest
    // that needs more than two bytes.
    const std::function<void (ksl::Writer&)> damages[] = {
        // A riff element of another type.
        [] (ksl::Writer& w) { w.writeBool (id::sequencer[3], true); },
        // A riff element whose notes overflow the riff.
        [] (ksl::Writer& w) {
            auto riff = w.openElement (id::sequencer[5]);
            auto notes = riff.openElement (id::notes);
            // The counter lives in the callback and goes up with each item. Items continue while
            // ++n is below 200, so the 200th is the last, more than a riff can hold.
            notes.writeList (id::pattern, [n = 0] (ksl::Writer& item) mutable {
                item.writeItemUInt8 (id::pitch, 60);
                return ksl::ListItemStatus { ++n < 200, true };
            });
        },
        // A performance manager element of another type.
        [] (ksl::Writer& w) { w.writeUInt8 (id::performanceManager, 1); },
        // A selection mask stored wider than two bytes.
        [] (ksl::Writer& w) { w.writeSmallUInt64 (id::selectedRiffsMask, 0x10000); },
    };

    for (std::size_t i = 0; i < std::size (damages); ++i)
    {
        SCOPED_TRACE (i);
        const auto bytes = busyStateWith (damages[i]);
        // Taken anew for each case, so a change is blamed on the record that caused it. Source is
        // busy and target is not, so even a partly applied record would show.
        const auto before = WholeState::of (target.manager);
        EXPECT_THROW (loadInto (target.manager, bytes), ksl::SerializationError);
        EXPECT_TRUE (WholeState::of (target.manager) == before);
    }

    // A record missing a riff element entirely.
    const auto partial = writeRoot ([&] (ksl::Writer& w) {
        // Writes riffs 0 to 4 and leaves out the sixth, so everything read before the gap is
        // valid.
        for (int i = 0; i < 5; ++i)
        {
            auto element = w.openElement (id::sequencer[i]);
            source.riff (i).serialize_V2 (element);
        }
    });
    const auto before = WholeState::of (target.manager);
    // A missing element has an error type of its own, and the test asks for exactly that one and
    // not just for a failed load.
    EXPECT_THROW (loadInto (target.manager, partial), ksl::SerializationElementNotFoundError);
    EXPECT_TRUE (WholeState::of (target.manager) == before);
}

} // namespace manager_state_test
