// The performance manager element: holds, mode, zones and the 24 remix slots with their nested
// riff streams.

#include "library/KvPerformanceRecord.h"
#include "library/KvRecordLists.h"
#include "library/StateRecordFixture.h"

#include <gtest/gtest.h>

namespace performance_record_test
{

using namespace staterec;
namespace id = kvrec::id;

namespace
{
// Notes which notification came and in what order, but not the value it carried.
struct HoldLog : KvPerformanceManager::Listener
{
    std::vector<std::string> calls;
    void triggerHoldChanged (bool) override { calls.push_back ("trigger"); }
    void riffsHoldChanged (bool) override { calls.push_back ("riffs"); }
    void sequencerHoldChanged (bool) override { calls.push_back ("sequencer"); }
    void remixesHoldChanged (bool) override { calls.push_back ("remixes"); }
};

class PerformanceRecordTest : public ::testing::Test
{
protected:
    // One manager is written from and the other read into, so a value found in target after a load
    // has come through the bytes.
    ManagerHolder source, target;
    KvPerformanceManager& performance() { return target.manager.performanceManager; }

    juce::MemoryBlock elementOf (KvManager& m)
    {
        return writeRoot ([&] (ksl::Writer& w) { m.performanceManager.serialize_V2 (w); });
    }

    // Lets a SerializationError through to the caller; the test of damaged elements depends on
    // that.
    void load (const juce::MemoryBlock& bytes)
    {
        readRoot (bytes, [&] (const ksl::Reader& r) { performance().deserialize_V2 (r); });
    }

    // An element whose list is written by items, with the zones after it.
    static juce::MemoryBlock elementWith (const std::function<void (ksl::Writer&)>& before,
                                          std::vector<std::function<void (ksl::Writer&)>> items)
    {
        return writeRoot ([&] (ksl::Writer& w) {
            before (w);
            // The first flag says whether more items follow, the second whether this call wrote
            // one. Two items give {true, true} and then {false, true}; no items give {false,
            // false} on the first call. The counter n lives in the lambda, hence mutable.
            w.writeList (id::remixes, [&items, n = std::size_t { 0 }] (ksl::Writer& item) mutable -> ksl::ListItemStatus {
                if (n >= items.size())
                    return { false, false };
                items[n++](item);
                return { n < items.size(), true };
            });
            // Three valid zones are always added, since an element without zones is refused whole
            // and the list would never be looked at.
            w.writeTupleArray (id::keyboardZones, 3, [] (std::size_t) { return std::array<std::uint8_t, 3> { 36, 0, 12 }; });
        });
    }

    static std::function<void (ksl::Writer&)> filledItem (int index, const juce::MemoryBlock& snapshotData,
                                                          const juce::MemoryBlock& patternData, int olderRiff = -1)
    {
        // Captures by copy, because the item is written later, when the arguments are gone.
        return [=] (ksl::Writer& item) {
            if (olderRiff >= 0)
                item.writeItemUInt8 (id::sequencerIndex, (std::uint8_t) olderRiff);
            item.writeItemUInt8 (id::remixIndex, (std::uint8_t) index);
            item.writeItemBool (id::active, true);
            item.writeItemBool (id::fullState, true);
            // An empty block leaves the entry out, while a garbage block writes an entry that
            // cannot be read. The fallback test uses both, as they are different cases for the
            // reader.
            if (! snapshotData.isEmpty())
                item.writeItemBytes (id::snapshotData, snapshotData);
            if (! patternData.isEmpty())
                item.writeItemBytes (id::patternData, patternData);
        };
    }
};

// A nested pattern stream: riff r's steps start at volume r + 1 and it holds one note at pitch 40 + r.
juce::MemoryBlock patternStream (bool withRiffElements = true)
{
    // Every riff gets its own volume and pitch, so riffs that were swapped on loading would show.
    // Without riff elements, the pattern of riff 3 stands directly at the root: volume 4 and pitch
    // 43.
    return writeRoot ([&] (ksl::Writer& root) {
        const auto writeRiff = [] (ksl::Writer& w, int r) {
            KvStep steps[kvMaxSteps];
            steps[0].volume = (std::uint8_t) (r + 1);
            kvrec::writeStepsElement (w, id::stepPattern, steps);
            KvNoteList notes;
            notes.push_back (makeNote (100, 100, 40 + r));
            kvrec::writeNotesElement (w, id::notePattern, notes);
        };
        if (! withRiffElements)
        {
            writeRiff (root, 3);
            return;
        }
        for (int r = 0; r < 6; ++r)
        {
            auto riff = root.openElement (id::sequencer[r]);
            writeRiff (riff, r);
        }
    });
}
} // namespace

TEST_F (PerformanceRecordTest, EmptySlotsWriteFiveEntriesAndReadBackEmpty)
{
    for (int s = 0; s < 24; ++s)
        ASSERT_FALSE (source.manager.performanceManager.getRemixSlot ((std::uint32_t) s).filled);

    const auto bytes = elementOf (source.manager);
    readRoot (bytes, [] (const ksl::Reader& r) {
        // Compares the order as well as the presence of the entries, so a new or moved entry has
        // to be entered here too.
        EXPECT_EQ (entryIds (r), (std::vector<std::uint32_t> { id::sequencerMode, id::triggerHold, id::riffsHold, id::sequencerHold, id::remixesHold, id::remixes, id::quantizeRemixes, id::selectedRemix, id::keyboardZones }));
        int items = 0;
        r.readList (id::remixes, [&] (ksl::ListItem& item) {
            EXPECT_EQ (item.getNumEntries(), 5u);
            // The fallback 99 is no slot number, so an item without an index fails the comparison.
            EXPECT_EQ (item.readItemUInt8 (id::remixIndex, 99), items);
            ++items;
        });
        EXPECT_EQ (items, 24);
    });

    // All 24 slots are filled first; on a fresh target the check for empty slots would pass even
    // if the load did nothing.
    makeBusyRemixes (target.manager, 24);
    for (int s = 0; s < 24; ++s) // locked slots survive clearing: unlock them all first
        performance().setRemixLocked ((std::uint32_t) s, false);
    load (bytes);
    for (int s = 0; s < 24; ++s)
        EXPECT_FALSE (performance().getRemixSlot ((std::uint32_t) s).filled) << s;
}

TEST_F (PerformanceRecordTest, PatternSlotsTakeEverythingElseFromTheRiffsAtLoad)
{
    makeBusyState (source.manager);
    const auto bytes = elementOf (source.manager);

    // The target's riffs differ from the source's.
    for (int i = 0; i < 6; ++i)
        makeBusyRiff (target.riff (i), 5 - i, 7);
    load (bytes);

    // Taken from the target after the load, as the pattern slots are expected to be completed from
    // its riffs and not from the source's.
    const auto now = performance().captureCurrentStates();
    for (int s = 0; s < 24; ++s)
    {
        SCOPED_TRACE (s);
        const auto stored = source.manager.performanceManager.getRemixSlot ((std::uint32_t) s);
        const auto loaded = performance().getRemixSlot ((std::uint32_t) s);
        ASSERT_TRUE (loaded.filled);
        EXPECT_EQ (loaded.fullState, stored.fullState);
        EXPECT_EQ (loaded.locked, stored.locked);
        EXPECT_EQ (loaded.userStored, stored.userStored);
        for (std::size_t r = 0; r < 6; ++r)
        {
            if (stored.fullState)
            {
                EXPECT_TRUE ((*loaded.states)[r] == (*stored.states)[r]) << r;
                continue;
            }
            // A pattern slot brings steps and notes only. The expected state is therefore the
            // target's riff with just those two replaced.
            auto expected = now[r];
            std::copy (std::begin ((*stored.states)[r].steps), std::end ((*stored.states)[r].steps), std::begin (expected.steps));
            expected.notes = (*stored.states)[r].notes;
            EXPECT_EQ (stateDifferences ((*loaded.states)[r], expected), "") << r;
        }
    }
}

TEST_F (PerformanceRecordTest, SlotsTheListDoesNotNameKeepWhatTheyHold)
{
    makeBusyRemixes (target.manager, 24); // slots 0, 5, 10, 15 and 20 are locked
    const auto lockedBefore = performance().getRemixSlot (5);

    // Slot 0 (locked) is stored empty and unlocked; slot 5 (locked) is not named at all.
    load (elementWith ([] (ksl::Writer&) {}, { [] (ksl::Writer& item) { item.writeItemUInt8 (id::remixIndex, 0); } }));

    const auto slot0 = performance().getRemixSlot (0);
    EXPECT_FALSE (slot0.filled || slot0.locked);
    const auto slot5 = performance().getRemixSlot (5);
    EXPECT_TRUE (slot5.filled && slot5.locked);
    EXPECT_EQ (slot5.states, lockedBefore.states) << "not replaced by copies of the riffs";
    // Unlocked slots are cleared, as a load always does.
    EXPECT_FALSE (performance().getRemixSlot (1).filled);
}

TEST_F (PerformanceRecordTest, FilledSlotsFallBackThroughTheirForms)
{
    const auto riffsNow = performance().captureCurrentStates();
    const juce::MemoryBlock garbage ("not a stream at all", 19);

    // One load with five items, so it also shows that an unreadable item or the index 30 does not
    // stop the others or refuse the element.
    load (elementWith ([] (ksl::Writer&) {}, {
                                                 filledItem (1, garbage, patternStream()),          // broken snapshots: the pattern form
                                                 filledItem (2, garbage, patternStream (false), 3), // older item: riff 3's pattern at the root
                                                 filledItem (3, garbage, garbage),                  // nothing readable: empty
                                                 filledItem (4, {}, patternStream (false)),         // no riff elements and no riff index: empty
                                                 filledItem (30, garbage, patternStream()),         // no such slot: skipped
                                             }));

    const auto pattern = performance().getRemixSlot (1);
    ASSERT_TRUE (pattern.filled);
    EXPECT_FALSE (pattern.fullState);
    for (std::size_t r = 0; r < 6; ++r)
    {
        EXPECT_EQ ((*pattern.states)[r].steps[0].volume, r + 1);
        ASSERT_EQ ((*pattern.states)[r].notes.size(), 1u);
        EXPECT_EQ ((*pattern.states)[r].notes[0].pitch, 40 + r);
        // The stream holds no scale, so it has to come from the riff as it is now.
        EXPECT_EQ ((*pattern.states)[r].scaleType, riffsNow[r].scaleType);
    }

    const auto older = performance().getRemixSlot (2);
    ASSERT_TRUE (older.filled);
    EXPECT_FALSE (older.fullState);
    // 40 + 3: the root pattern went to the riff that sequencerIndex names. The other riffs are
    // filled from the current state, as riff 2 shows.
    EXPECT_EQ ((*older.states)[3].notes[0].pitch, 43);
    EXPECT_TRUE ((*older.states)[2] == riffsNow[2]);

    for (const std::uint32_t s : { 3u, 4u })
        EXPECT_FALSE (performance().getRemixSlot (s).filled) << s;
}

TEST_F (PerformanceRecordTest, OlderPerRiffSelectionAndHoldNotifications)
{
    // The older form keeps one selection per riff, and the selected riff decides which of them
    // counts.
    target.manager.selectRiff (1);
    HoldLog log;
    performance().listeners.add (&log);

    load (elementWith (
        [] (ksl::Writer& w) {
            w.writeBool (id::riffsHold, true);
            // With -1 here the current entry names no slot, and the per-riff bytes are used.
            w.writeInt (id::selectedRemix, -1);
            std::uint8_t perRiff[24];
            const std::int32_t values[6] = { 4, 7, -1, -1, -1, -1 };
            // Spreads six 32-bit numbers over 24 bytes, low byte first. Byte 4 is the lowest of
            // values[1], so 7, and bytes 5 to 7 are 0; a -1 becomes four times 255.
            for (int i = 0; i < 24; ++i)
                perRiff[i] = (std::uint8_t) ((std::uint32_t) values[i / 4] >> (8 * (i % 4)));
            w.writeBytes (id::selectedRemixes, perRiff);
        },
        {}));
    // Riff 1 is selected, so its 7 is taken; reading riff 0 would give 4.
    EXPECT_EQ (performance().selectedRemix.load(), 7);
    EXPECT_EQ (log.calls, (std::vector<std::string> { "riffs" }));

    log.calls.clear();
    // The hold is already on, so loading the same value must not notify anyone.
    load (elementWith ([] (ksl::Writer& w) { w.writeBool (id::riffsHold, true); }, {}));
    EXPECT_TRUE (log.calls.empty());
    // The log is a local and ends before the fixture's manager does, so it must not stay
    // registered.
    performance().listeners.remove (&log);
}

TEST_F (PerformanceRecordTest, ZonesAreLimitedToTheirKeyboards)
{
    load (writeRoot ([] (ksl::Writer& w) {
        w.writeList (id::remixes, [] (ksl::Writer&) { return ksl::ListItemStatus { false, false }; });
        // Five tuples for three zones: the last two are surplus and must not disturb the load.
        const std::array<std::uint8_t, 3> tuples[] = { { 200, 30, 50 }, { 10, 3, 12 }, { 120, 0, 200 }, { 1, 1, 1 }, { 2, 2, 2 } };
        w.writeTupleArray (id::keyboardZones, 5, [&] (std::size_t i) { return tuples[i]; });
    }));
    const auto zones = performance().getKeyboardZones();
    // The first value is capped at 127 and the second at 16. The third is cut so that first plus
    // third stays within 128: 127 leaves 1, and 120 leaves 8 of the 200 asked for.
    EXPECT_EQ (zones[0], (KeyboardZone { 127, 16, 1 }));
    EXPECT_EQ (zones[1], (KeyboardZone { 10, 3, 12 }));
    EXPECT_EQ (zones[2], (KeyboardZone { 120, 0, 8 }));
}

TEST_F (PerformanceRecordTest, MissingListOrZonesRefuseTheElementWhole)
{
    makeBusyRemixes (target.manager, 24);
    const auto before = PerformanceSettings::of (performance());

    // In turn: no remix list, no zones, and a remix entry of the wrong type, which counts as
    // missing.
    const std::function<void (ksl::Writer&)> damaged[] = {
        [] (ksl::Writer& w) { w.writeTupleArray (id::keyboardZones, 3, [] (std::size_t) { return std::array<std::uint8_t, 3> {}; }); },
        [] (ksl::Writer& w) { w.writeList (id::remixes, [] (ksl::Writer&) { return ksl::ListItemStatus { false, false }; }); },
        [] (ksl::Writer& w) {
            w.writeBool (id::remixes, true);
            w.writeTupleArray (id::keyboardZones, 3, [] (std::size_t) { return std::array<std::uint8_t, 3> {}; });
        },
    };
    for (const auto& damage : damaged)
    {
        EXPECT_THROW (load (writeRoot (damage)), ksl::SerializationError);
        // Nothing may have been applied when the error is thrown, so both entries have to be
        // checked before the first change. The next round relies on this too, as the target is not
        // set up again.
        EXPECT_TRUE (PerformanceSettings::of (performance()) == before);
    }
}

} // namespace performance_record_test
