// The per-riff record, its dice element and bend items, and the remix slots' snapshot record.

#include "library/KvRecordLists.h"
#include "library/KvRiffRecord.h"
#include "library/StateRecordFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace riff_record_test
{

using namespace staterec;
namespace id = kvrec::id;

namespace
{
// Checks the binary records of a riff and of a snapshot by writing them to memory and reading them
// back. Most tests fill a riff with makeBusyRiff, turn it into bytes with recordOf, load those
// into a riff of a second manager and compare the full states. Others write the entries by hand to
// test defaults, the older note layout, and damaged values. Those rely on two rules of the reader:
// the first entry of an id wins, and some child elements and lists must be present. Out-of-range
// values are limited or replaced by defaults, while broken structure throws and must leave the
// destination unchanged.
class RiffRecordTest : public ::testing::Test
{
protected:
    // Two separate managers, so that a value which comes back equal has travelled through the
    // bytes and not through shared state.
    ManagerHolder source, target;

    juce::MemoryBlock recordOf (KvSequencer& riff)
    {
        return writeRoot ([&] (ksl::Writer& w) { riff.serialize_V2 (w); });
    }

    // Errors from the reader pass straight through to the caller, which the refusal tests rely on.
    void load (KvSequencer& riff, const juce::MemoryBlock& bytes)
    {
        readRoot (bytes, [&] (const ksl::Reader& r) { riff.deserialize_V2 (r); });
    }
};

// The entries of a record with nothing but what the reader requires.
void writeRequiredOnly (ksl::Writer& w)
{
    // The callback's status holds two flags: whether another item follows, and whether this call
    // wrote one. { false, false } therefore makes an empty list, { true, true } an item with more
    // to come, and { false, true } the last item.
    w.openElement (id::steps).writeList (id::pattern, [] (ksl::Writer&) { return ksl::ListItemStatus { false, false }; });
    {
        auto notes = w.openElement (id::notes);
        // Version 2 counts note starts and lengths in hundredths of a step. Without this entry the
        // reader takes the older layout of whole steps in one byte.
        notes.writeUInt8 (id::noteFormatVersion, 2);
        kvrec::writeNoteList (notes, id::pattern, {});
    }
    {
        auto bends = w.openElement (id::bends);
        writeBendSegmentList (bends, id::pattern, nullptr, 0);
    }
    auto dice = w.openElement (id::dice);
    // Both table lists are written although they are empty, because a dice element without them is
    // refused.
    dice.writeList (id::firstTableGroup, [] (ksl::Writer&) { return ksl::ListItemStatus { false, false }; });
    dice.writeList (id::secondTableGroup, [] (ksl::Writer&) { return ksl::ListItemStatus { false, false }; });
}
} // namespace

TEST_F (RiffRecordTest, BusyRiffsComeBackEqual)
{
    for (int seed = 0; seed < 4; ++seed)
    {
        SCOPED_TRACE (seed);
        auto& from = source.riff (seed);
        // Seed 0 goes to riff 5, seed 1 to riff 4 and so on, so a record must load into a slot
        // other than the one it came from.
        auto& to = target.riff (5 - seed);
        makeBusyRiff (from, seed);
        load (to, recordOf (from));

        EXPECT_EQ (stateDifferences (KvSequencer::getState (source.manager, from), KvSequencer::getState (target.manager, to)), "");
        const auto a = RiffExtras::of (from), b = RiffExtras::of (to);
        EXPECT_TRUE (a == b);
        EXPECT_EQ (from.range, to.range);
        // The record writes exactly what it reads.
        EXPECT_EQ (recordOf (from), recordOf (to));
    }
}

TEST_F (RiffRecordTest, EntriesAreStoredInRecordOrder)
{
    auto& riff = source.riff (0);
    makeBusyRiff (riff, 1); // three stretch-history lists

    readRoot (recordOf (riff), [] (const ksl::Reader& r) {
        // The history lists come last, and only as many as the count entry announces: three here.
        // A change in the writer's order shows up in this list even if the values still come back
        // equal.
        const std::vector<std::uint32_t> expected {
            id::mode, id::stepsCount, id::quantization, id::shuffle, id::motion, id::infinityMode, id::infinitySteps,
            id::infinityActive, id::octaveState, id::tuneOffset, id::locked, id::active, id::staccatoAll, id::legatoAll,
            id::bypassVolume, id::bypassDensity, id::bypassBend, id::showScaleActive, id::foldActive, id::mute, id::solo,
            id::link, id::range, id::key, id::scaleType, id::steps, id::generatedVolumes, id::manualVolumeOverrides,
            id::notes, id::bends, id::dice, id::gategridBlocks, id::gategridLocks, id::gategridPlaybackSpeed,
            id::stretchLevel, id::stretchHistoryCount, id::stretchHistory[0], id::stretchHistory[1], id::stretchHistory[2]
        };
        EXPECT_EQ (entryIds (r), expected);

        const std::vector<std::uint32_t> diceEntries {
            id::lockPitch, id::lockVolume, id::lockDensity, id::lockBend, id::pitchRangeLocked, id::pitchRange,
            id::volumeRange, id::densityRange, id::bendRange, id::volumeFullRange, id::riffComplexity, id::rootNotes,
            id::rootGhostFill, id::noteLength, id::repeatNotes, id::staccatoNotes, id::legatoNotes,
            id::densityNoteAmount, id::bendNoteAmount, id::firstTableGroup, id::secondTableGroup, id::selectedBendShapes
        };
        EXPECT_EQ (entryIds (r.openElement (id::dice)), diceEntries);
        EXPECT_EQ (entryIds (r.openElement (id::notes)), (std::vector<std::uint32_t> { id::noteFormatVersion, id::pattern }));

        // The gate-grid strings hold one character per block of the manager's count (8).
        EXPECT_EQ (r.readString (id::gategridBlocks, {}).length(), 8);
        // The offset takes a single byte, although the reader also accepts one written with
        // writeInt, as the hostile tune cases do.
        EXPECT_EQ (r.findEntry (id::tuneOffset)->payloadSize, 1u);
    });
}

TEST_F (RiffRecordTest, MinimalRecordGivesTheDefaults)
{
    auto& riff = target.riff (2);
    makeBusyRiff (riff, 2);
    // The link is switched on beforehand, so that a reader which cleared it when the entry is
    // missing would be noticed.
    riff.setLink (true);
    {
        const juce::ScopedLock sl (riff.lock);
        // These two volumes show how the lane is derived from the steps after the load: volume 0
        // gives the lane its default of 80, while 64 is taken over as it is.
        riff.steps[0].volume = 0;
        riff.steps[1].volume = 64;
    }
    // Taken before the load, since the tables are expected to outlast a record whose table lists
    // are empty.
    const auto tables = RiffExtras::of (riff);

    load (riff, writeRoot (writeRequiredOnly));

    EXPECT_EQ (riff.mode.load(), KvMode::Bend);
    EXPECT_EQ (riff.quantization, KvNoteLength::n1_16);
    EXPECT_EQ (riff.shuffle, 0);
    EXPECT_EQ (riff.motion, KvMotion::Forward);
    EXPECT_EQ (riff.infinitySteps, 1);
    EXPECT_FALSE (riff.infinityActive);
    EXPECT_EQ (riff.octaveState.load(), 2);
    EXPECT_EQ (riff.tuneOffset.load(), 0);
    EXPECT_TRUE (riff.active);
    EXPECT_TRUE (riff.volumeLaneEnabled);
    EXPECT_FALSE (riff.densityBypass || riff.bendBypass || riff.showScaleActive || riff.foldActive || riff.locked.load());
    EXPECT_TRUE (riff.link.load()) << "a record without link keeps the riff's";
    // The default range covers steps 0 to 31, both ends included. That makes 32 steps, or 3200 in
    // note units, which is the limit that late note starts are held at in the tests below.
    EXPECT_EQ (riff.range, (KvSequencerRange { 0, 31 }));
    EXPECT_EQ (riff.scale.getRoot(), 0);
    EXPECT_EQ (riff.scale.getScaleType(), 4);
    EXPECT_EQ (riff.gategridPlaybackSpeed.load(), 1.0);
    EXPECT_TRUE (riff.notes.empty());
    EXPECT_TRUE (riff.bends.empty());
    EXPECT_EQ (riff.stretchLevel, 0);
    EXPECT_TRUE (riff.stretchHistory.empty());

    // Steps the empty list does not reach keep their records; the lane follows them.
    EXPECT_EQ (riff.steps[1].volume, 64);
    EXPECT_EQ (riff.volumeLane[0], 80);
    EXPECT_EQ (riff.volumeLane[1], 64);
    for (int i = 0; i < kvMaxSteps; ++i)
        EXPECT_FALSE (riff.volumeLaneExcluded[i]);
    // A missing block string switches the counted blocks on and unlocks them.
    for (int b = 0; b < 8; ++b)
        EXPECT_TRUE (riff.blockActive[b] && ! riff.gategridLocks[b]) << b;

    const auto& d = riff.dice;
    EXPECT_FALSE (d.lockPitch || d.lockVolume || d.lockDensity || d.lockBend || d.pitchRangeLocked || d.volumeFullRange);
    EXPECT_EQ (d.pitchRange, juce::Range<int> (48, 84));
    EXPECT_EQ (d.volumeRange, juce::Range<int> (60, 127));
    EXPECT_EQ (d.densityRange, juce::Range<int> (1, 4));
    EXPECT_EQ (d.bendRange, juce::Range<int> (1, 3));
    EXPECT_EQ (d.riffComplexity, 40);
    EXPECT_EQ (d.rootNotes, 35);
    EXPECT_EQ (d.rootGhostFill, 0);
    EXPECT_EQ (d.noteLength, 50);
    EXPECT_TRUE (d.repeatNotes);
    EXPECT_EQ (d.staccatoNotes, 50);
    EXPECT_EQ (d.legatoNotes, 50);
    EXPECT_EQ (d.densityNoteAmount, 0);
    EXPECT_EQ (d.bendNoteAmount, 0);
    // Only the lowest bit is set, so the default selection is the first shape alone.
    EXPECT_EQ (d.bendShapes, KvBendShapes (1));
    // Tables the lists do not name keep their content and flag.
    EXPECT_TRUE (d.firstTables == tables.firstTables && d.secondTables == tables.secondTables);
}

TEST_F (RiffRecordTest, GateStringsAndStretchHistoryFollowTheirRules)
{
    struct Case
    {
        const char* blocks;
        int level;
        int lists;
        int expectedLevel;
        int expectedLists;
    };
    // The history needs as many lists as the size of the level, whatever its sign. Level -2 with
    // two lists is kept, but with one list both level and history fall back to empty. Level 5 is
    // first limited to 3, and then the three lists are enough.
    const Case cases[] = {
        { "101", 5, 3, 3, 3 }, // level clamped to 3, all three lists
        { "101", -2, 2, -2, 2 },
        { "101", -2, 1, 0, 0 }, // too few lists: no history at all
        { "101", 1, 3, 1, 1 },  // more lists than the level: cut
        { "101", 0, 2, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.level) + "/" + std::to_string (c.lists));
        auto& riff = target.riff (1);
        {
            const juce::ScopedLock sl (riff.lock);
            // Every block starts with the opposite of what a missing character gives, so blocks 3
            // to 7 show that the defaults were really applied, and the blocks from 8 on show that
            // they were not touched.
            std::fill (std::begin (riff.blockActive), std::end (riff.blockActive), false);
            std::fill (std::begin (riff.gategridLocks), std::end (riff.gategridLocks), true);
        }

        load (riff, writeRoot ([&] (ksl::Writer& w) {
                  w.writeString (id::gategridBlocks, c.blocks);
                  w.writeString (id::gategridLocks, c.blocks);
                  w.writeSmallInt8 (id::stretchLevel, (std::int8_t) c.level);
                  w.writeUInt8 (id::stretchHistoryCount, (std::uint8_t) c.lists);
                  // List i holds notes made from i, so a list that lands in the wrong place is
                  // told apart from the right one.
                  for (int i = 0; i < c.lists; ++i)
                      kvrec::writeNotesElement (w, id::stretchHistory[i], notesFrom (i, i + 1));
                  // The required entries come last. They contain no gate strings and no stretch
                  // entries, so the values written above are the ones that count.
                  writeRequiredOnly (w);
              }));

        // "101" sets blocks 0 to 2. Blocks 3 to 7 have no character and become active and
        // unlocked, up to the manager's count of 8.
        const bool on[8] = { true, false, true, true, true, true, true, true };
        const bool locked[8] = { true, false, true, false, false, false, false, false };
        for (int b = 0; b < 8; ++b)
        {
            EXPECT_EQ (riff.blockActive[b], on[b]) << b;
            EXPECT_EQ (riff.gategridLocks[b], locked[b]) << b;
        }
        // Blocks past the manager's count keep their values.
        EXPECT_FALSE (riff.blockActive[8]);
        EXPECT_TRUE (riff.gategridLocks[15]);

        EXPECT_EQ (riff.stretchLevel, c.expectedLevel);
        // The size is asserted, not just expected, because the loop below indexes the history by
        // it.
        ASSERT_EQ ((int) riff.stretchHistory.size(), c.expectedLists);
        for (int i = 0; i < c.expectedLists; ++i)
            EXPECT_EQ (riff.stretchHistory[(std::size_t) i], notesFrom (i, i + 1));
    }
}

TEST_F (RiffRecordTest, OlderNoteLayoutAndItemDefaults)
{
    auto& riff = target.riff (0);
    load (riff, writeRoot ([] (ksl::Writer& w) {
              {
                  // No noteFormatVersion: whole steps in one byte.
                  auto notes = w.openElement (id::notes);
                  // The counter lives in the lambda and survives between calls. The first call
                  // writes a full note and asks for another; the second writes only the lock, so
                  // that all other fields must come from the defaults.
                  notes.writeList (id::pattern, [n = 0] (ksl::Writer& item) mutable -> ksl::ListItemStatus {
                      if (n++ == 0)
                      {
                          item.writeItemUInt8 (id::step, 4);
                          item.writeItemUInt8 (id::length, 2);
                          item.writeItemUInt8 (id::pitch, 61);
                          return { true, true };
                      }
                      item.writeItemBool (id::locked, true);
                      return { false, true };
                  });
              }
              {
                  auto bends = w.openElement (id::bends);
                  bends.writeList (id::pattern, [] (ksl::Writer& item) {
                      item.writeItemUInt8 (id::length, 4);
                      return ksl::ListItemStatus { false, true };
                  });
              }
              // This adds a second notes element, with version 2 and an empty list, and a second
              // bends element. The reader takes the first of each, so the older items above still
              // count.
              writeRequiredOnly (w);
          }));

    ASSERT_EQ (riff.notes.size(), 2u);
    // Whole steps are multiplied by 100: step 4 becomes 400 and length 2 becomes 200.
    EXPECT_EQ (riff.notes[0], makeNote (400, 200, 61));
    // The older default start (step 128) lies past the pattern: it is held at the pattern's end.
    EXPECT_EQ (riff.notes[1], makeNote (3200, 100, 0, true));
    ASSERT_EQ (riff.bends.size(), 1u);
    // The bend wrote only its length of 4. Start 128, shape 0 and amount 1 are the defaults, and
    // unlike a note's start, the bend's is not pulled back to the end of the pattern.
    EXPECT_EQ (riff.bends[0], (KvBendSegment { 128, 4, 0, 1 }));
}

TEST_F (RiffRecordTest, WideScaleIdsAndSmallTablesKeepTheirWidth)
{
    const auto bytes = writeRoot ([] (ksl::Writer& w) {
        // 300 does not fit in one byte, so the small form has to widen to two. Reading it as a
        // single byte would lose the upper part and give 44.
        w.writeSmallUInt16 (id::scaleType, 300);
        writeRequiredOnly (w);
    });
    readRoot (bytes, [&] (const ksl::Reader& r) {
        EXPECT_EQ (r.findEntry (id::scaleType)->payloadSize, 2u);
        EXPECT_EQ (kvrec::readRiffRecord (r, target.riff (0)).scaleType, 300);
    });

    // A dice without present tables writes both groups as empty lists.
    auto& riff = source.riff (0);
    readRoot (recordOf (riff), [] (const ksl::Reader& r) {
        const auto dice = r.openElement (id::dice);
        // Both lists must exist in the record even with nothing in them, since the reader refuses
        // a dice element that lacks them. The count shows that they hold no item.
        int items = 0;
        dice.readList (id::firstTableGroup, [&] (ksl::ListItem&) { ++items; });
        dice.readList (id::secondTableGroup, [&] (ksl::ListItem&) { ++items; });
        EXPECT_EQ (items, 0);
    });
}

TEST_F (RiffRecordTest, ReadNotesTakesOnlyTheContentUnlocked)
{
    auto& from = source.riff (0);
    auto& to = target.riff (3);
    makeBusyRiff (from, 0);
    // The destination is filled from another seed, so that settings which stay can be told from
    // settings copied by mistake.
    makeBusyRiff (to, 3);
    const auto before = KvSequencer::getState (target.manager, to);
    const auto extrasBefore = RiffExtras::of (to);

    readRoot (recordOf (from), [&] (const ksl::Reader& r) { to.readNotes (r); });

    auto after = KvSequencer::getState (target.manager, to);
    ASSERT_EQ (after.notes.size(), from.notes.size());
    for (std::size_t i = 0; i < after.notes.size(); ++i)
    {
        auto expected = from.notes[i];
        // Locks do not travel with the content: a note that was locked in the source arrives
        // unlocked, with everything else the same.
        expected.locked = false;
        EXPECT_EQ (after.notes[i], expected);
    }
    for (int i = 0; i < kvMaxSteps; ++i)
    {
        EXPECT_EQ (after.steps[i].volume, from.steps[i].volume);
        EXPECT_EQ (after.steps[i].density, from.steps[i].density);
        EXPECT_FALSE (after.steps[i].lockVolume || after.steps[i].lockDensity);
        // The lane is rebuilt from the new step volumes, with 80 in place of a volume of 0, and no
        // step stays excluded.
        EXPECT_EQ (after.volumeLane[i], from.steps[i].volume == 0 ? 80 : from.steps[i].volume);
        EXPECT_EQ (after.volumeLaneExcluded[i], 0);
    }
    EXPECT_EQ (after.bends, from.bends);
    // The stretch history belongs to the notes that were replaced, so it is emptied together with
    // its level.
    EXPECT_EQ (to.stretchLevel, 0);
    EXPECT_TRUE (to.stretchHistory.empty());

    // Settings, dice and gate grid stay.
    std::copy (std::begin (before.steps), std::end (before.steps), std::begin (after.steps));
    std::copy (std::begin (before.volumeLane), std::end (before.volumeLane), std::begin (after.volumeLane));
    std::copy (std::begin (before.volumeLaneExcluded), std::end (before.volumeLaneExcluded), std::begin (after.volumeLaneExcluded));
    after.notes = before.notes;
    after.bends = before.bends;
    EXPECT_TRUE (after == before);
    auto extrasAfter = RiffExtras::of (to);
    // The same is done for the stretch fields, so the comparison covers the remaining extras.
    extrasAfter.stretchLevel = extrasBefore.stretchLevel;
    extrasAfter.stretchHistory = extrasBefore.stretchHistory;
    EXPECT_TRUE (extrasAfter == extrasBefore);
}

//==================================================================================================
// Hostile values: each case puts one damaged entry in front of a valid record (a read takes the
// first entry of an id) and checks what the riff ends up with.

namespace
{
// A case with a check expects the load to succeed and looks at the limited result. A case without
// one expects an exception, and the type of record that follows the damage depends on this.
struct HostileCase
{
    const char* name;
    std::function<void (ksl::Writer&)> damage;
    std::function<void (KvSequencer&)> check; // empty: the load must fail and change nothing
};

// Writes count items and passes each its index. With count 2 the first call returns { 1 < 2, true
// } and the second { 2 < 2, true }, which ends the list. Count 0 is handled before the item writer
// runs, so an empty list stays empty. The writer is taken as W&& so that a temporary from
// openElement can be passed directly.
template <typename W, typename Generator>
void writeItems (W&& w, std::uint32_t listId, int count, Generator itemWriter)
{
    w.writeList (listId, [=, n = 0] (ksl::Writer& item) mutable -> ksl::ListItemStatus {
        if (count == 0)
            return { false, false };
        itemWriter (item, n);
        return { ++n < count, true };
    });
}

// Adds the two required table lists after the given entries, so that the load is not refused for
// their absence and the damaged values are really reached.
void damagedDice (ksl::Writer& w, const std::function<void (ksl::Writer&)>& entries)
{
    auto dice = w.openElement (id::dice);
    entries (dice);
    dice.writeList (id::firstTableGroup, [] (ksl::Writer&) { return ksl::ListItemStatus { false, false }; });
    dice.writeList (id::secondTableGroup, [] (ksl::Writer&) { return ksl::ListItemStatus { false, false }; });
}

std::vector<HostileCase> hostileCases()
{
    // Unknown enum values fall back to a default, while numbers are mostly held at the nearest
    // limit: loops 0 and 255 become 1 and 16. NaN has no nearest limit and becomes 1.0. The width
    // of an entry counts as structure: key 200 in one byte is limited to 11, but a key in two
    // bytes is refused.
    return {
        { "mode 9", [] (auto& w) { w.writeEnum (id::mode, 9); }, [] (auto& r) { EXPECT_EQ (r.mode.load(), KvMode::Bend); } },
        { "quantization 200", [] (auto& w) { w.writeEnum (id::quantization, 200); },
          [] (auto& r) { EXPECT_EQ (r.quantization, KvNoteLength::n1_16); } },
        { "motion 7", [] (auto& w) { w.writeEnum (id::motion, 7); }, [] (auto& r) { EXPECT_EQ (r.motion, KvMotion::Forward); } },
        { "infinity mode 3", [] (auto& w) { w.writeEnum (id::infinityMode, 3); },
          [] (auto& r) { EXPECT_EQ (r.infinityMode, KvInfinityMode::Infinity); } },
        { "infinity loops 0", [] (auto& w) { w.writeUInt8 (id::infinitySteps, 0); }, [] (auto& r) { EXPECT_EQ (r.infinitySteps, 1); } },
        { "infinity loops 255", [] (auto& w) { w.writeUInt8 (id::infinitySteps, 255); }, [] (auto& r) { EXPECT_EQ (r.infinitySteps, 16); } },
        { "shuffle 250", [] (auto& w) { w.writeUInt8 (id::shuffle, 250); }, [] (auto& r) { EXPECT_EQ (r.shuffle, 100); } },
        { "octave 200", [] (auto& w) { w.writeUInt8 (id::octaveState, 200); }, [] (auto& r) { EXPECT_EQ (r.octaveState.load(), 4); } },
        { "tune +1000", [] (auto& w) { w.writeInt (id::tuneOffset, 1000); }, [] (auto& r) { EXPECT_EQ (r.tuneOffset.load(), 24); } },
        { "tune -1000", [] (auto& w) { w.writeInt (id::tuneOffset, -1000); }, [] (auto& r) { EXPECT_EQ (r.tuneOffset.load(), -24); } },
        { "key 200", [] (auto& w) { w.writeUInt8 (id::key, 200); }, [] (auto& r) { EXPECT_EQ (r.scale.getRoot(), 11); } },
        { "range 40..3", [] (auto& w) { w.writeBytePair (id::range, 40, 3); },
          [] (auto& r) { EXPECT_EQ (r.range, (KvSequencerRange { 3, 31 })); } },
        { "speed NaN", [] (auto& w) { w.writeDouble (id::gategridPlaybackSpeed, std::numeric_limits<double>::quiet_NaN()); },
          [] (auto& r) { EXPECT_EQ (r.gategridPlaybackSpeed.load(), 1.0); } },
        { "speed 100", [] (auto& w) { w.writeDouble (id::gategridPlaybackSpeed, 100.0); },
          [] (auto& r) { EXPECT_EQ (r.gategridPlaybackSpeed.load(), 2.0); } },
        { "stretch level -100", [] (auto& w) { w.writeInt (id::stretchLevel, -100); }, [] (auto& r) { EXPECT_EQ (r.stretchLevel, 0); } },
        { "note out of every range",
          [] (auto& w) {
              auto notes = w.openElement (id::notes);
              notes.writeUInt8 (id::noteFormatVersion, 2);
              writeItems (notes, id::pattern, 1, [] (ksl::Writer& item, int) {
                  item.writeItemUInt16 (id::step, 60000);
                  item.writeItemUInt16 (id::length, 0);
                  item.writeItemUInt8 (id::pitch, 200);
              });
          },
          [] (auto& r) {
              ASSERT_EQ (r.notes.size(), 1u);
              // Start 60000 is held at the pattern's end, 32 steps of 100, length 0 is raised to 1
              // and pitch 200 is cut to 127.
              EXPECT_EQ (r.notes[0], makeNote (3200, 1, 127));
          } },
        { "step out of every range",
          [] (auto& w) {
              writeItems (w.openElement (id::steps), id::pattern, 2, [] (ksl::Writer& item, int n) {
                  item.writeItemUInt8 (id::volume, 255);
                  item.writeItemUInt8 (id::density, n == 0 ? 0 : 200);
              });
          },
          [] (auto& r) {
              // Density has a lower limit too: 0 becomes 1 and 200 becomes 8, while volume 255
              // becomes 127 in both steps.
              EXPECT_EQ (r.steps[0], (KvStep { 127, 1, false, false }));
              EXPECT_EQ (r.steps[1], (KvStep { 127, 8, false, false }));
          } },
        { "bend shape and depth",
          [] (auto& w) {
              writeItems (w.openElement (id::bends), id::pattern, 1, [] (ksl::Writer& item, int) {
                  item.writeItemUInt8 (id::step, 3);
                  item.writeItemUInt8 (id::shapeIndex, 99);
                  item.writeItemUInt8 (id::amount, 200);
              });
          },
          [] (auto& r) {
              ASSERT_EQ (r.bends.size(), 1u);
              // Shape 99 is held at 12, the last index, and amount 200 at 24. The length was not
              // written and takes its default of 1.
              EXPECT_EQ (r.bends[0], (KvBendSegment { 3, 1, 12, 24 }));
          } },
        { "dice amounts and ranges",
          [] (auto& w) {
              damagedDice (w, [] (ksl::Writer& d) {
                  d.writeIntPair (id::pitchRange, { -5, 300 });
                  d.writeIntPair (id::volumeRange, { 100, 900 });
                  d.writeIntPair (id::densityRange, { 0, 100 });
                  d.writeIntPair (id::bendRange, { -3, 99 });
                  d.writeUInt8 (id::riffComplexity, 250);
                  d.writeUInt8 (id::noteLength, 255);
                  // Only bits 13 to 15 are set, and shapes use bits 0 to 12. Nothing is left after
                  // masking, and an empty selection is not taken over.
                  d.writeUInt16 (id::selectedBendShapes, 0xe000);
              });
          },
          [] (auto& r) {
              const auto& d = r.dice;
              EXPECT_EQ (d.pitchRange, juce::Range<int> (0, 127));
              // Each end is limited by itself: 100 is already valid and stays, and only 900 is
              // brought down to 127.
              EXPECT_EQ (d.volumeRange, juce::Range<int> (100, 127));
              EXPECT_EQ (d.densityRange, juce::Range<int> (1, 8));
              EXPECT_EQ (d.bendRange, juce::Range<int> (0, 24));
              EXPECT_EQ (d.riffComplexity, 100);
              EXPECT_EQ (d.noteLength, 100);
              EXPECT_TRUE (d.bendShapes.any()) << "no shape left after masking: the set stays";
          } },
        { "dice table indexes past their group",
          [] (auto& w) {
              // The lists themselves are the damage here, so the dice element is written directly
              // and not through damagedDice, which would add its own empty lists.
              auto dice = w.openElement (id::dice);
              writeItems (dice, id::firstTableGroup, 2, [] (ksl::Writer& item, int n) {
                  // The first group has six tables, so 6 is the first index past it, and 254 lies
                  // far outside. In the second group, with eight tables, 8 is the first one past
                  // the end.
                  item.writeItemUInt8 (id::index, n == 0 ? 6 : 254);
                  item.writeItemByteArray (id::values, std::array<std::uint8_t, 128> {});
              });
              writeItems (dice, id::secondTableGroup, 1, [] (ksl::Writer& item, int) {
                  item.writeItemUInt8 (id::index, 8);
                  item.writeItemByteArray (id::values, std::array<std::uint8_t, 128> {});
              });
          },
          [] (auto& r) {
              // No slot is named: every table keeps what the busy riff (seed 4) gave it.
              for (std::size_t t = 0; t < 6; ++t)
                  EXPECT_EQ (r.dice.firstTables[t].present, t % 2 == 0) << t;
              for (std::size_t t = 0; t < 8; ++t)
                  EXPECT_EQ (r.dice.secondTables[t].present, t == 4 || t == 7) << t;
          } },
        { "129 notes",
          [] (auto& w) {
              auto notes = w.openElement (id::notes);
              notes.writeUInt8 (id::noteFormatVersion, 2);
              // 128 items is the limit, so 129 is the smallest count that must fail. Too many
              // items refuse the whole record; the list is not cut. The starts themselves are
              // valid, which leaves the count as the only fault.
              writeItems (notes, id::pattern, 129, [] (ksl::Writer& item, int n) { item.writeItemUInt16 (id::step, (std::uint16_t) n); });
          },
          nullptr },
        { "129 steps",
          [] (auto& w) { writeItems (w.openElement (id::steps), id::pattern, 129, [] (ksl::Writer& item, int) { item.writeItemUInt8 (id::volume, 1); }); },
          nullptr },
        { "129 bends",
          [] (auto& w) { writeItems (w.openElement (id::bends), id::pattern, 129, [] (ksl::Writer& item, int) { item.writeItemUInt8 (id::step, 1); }); },
          nullptr },
        { "129 notes in a stretch list",
          [] (auto& w) {
              // Level and count announce one list, so that the reader has a reason to open the
              // oversized one.
              w.writeSmallInt8 (id::stretchLevel, 1);
              w.writeUInt8 (id::stretchHistoryCount, 1);
              auto notes = w.openElement (id::stretchHistory[0]);
              writeItems (notes, id::pattern, 129, [] (ksl::Writer& item, int) { item.writeItemUInt8 (id::pitch, 1); });
          },
          nullptr },
        { "dice without its table lists", [] (auto& w) { w.openElement (id::dice).writeBool (id::lockPitch, true); }, nullptr },
        { "bends element without its list", [] (auto& w) { w.openElement (id::bends).writeBool (id::lockPitch, true); }, nullptr },
        { "notes as a value", [] (auto& w) { w.writeBool (id::notes, true); }, nullptr },
        { "key stored in two bytes", [] (auto& w) { w.writeSmallUInt16 (id::key, 300); }, nullptr },
    };
}
} // namespace

TEST_F (RiffRecordTest, HostileValuesAreLimitedOrRefusedWhole)
{
    for (const auto& c : hostileCases())
    {
        SCOPED_TRACE (c.name);
        auto& riff = target.riff (4);
        // The riff is filled again for each case, so no result carries over to the next. The table
        // check among the cases depends on seed 4.
        makeBusyRiff (riff, 4);
        const auto before = KvSequencer::getState (target.manager, riff);
        const auto extrasBefore = RiffExtras::of (riff);

        const auto bytes = writeRoot ([&] (ksl::Writer& w) {
            // The damage is written first because the reader takes the first entry of an id; the
            // valid entry of the same id that follows is ignored.
            c.damage (w);
            // A case that should load is completed with the minimum, so the other fields take
            // defaults. A case that should fail is followed by a whole valid record: the damage is
            // then the only cause of the exception, and any value applied too early would show in
            // the riff.
            if (c.check)
                writeRequiredOnly (w);
            else
                source.riff (0).serialize_V2 (w);
        });

        if (c.check)
        {
            EXPECT_NO_THROW (load (riff, bytes));
            c.check (riff);
            continue;
        }

        EXPECT_THROW (load (riff, bytes), ksl::SerializationError);
        // A refused load must not leave a half-replaced riff, so both the state and the extras are
        // compared with the copies taken before it.
        EXPECT_EQ (stateDifferences (KvSequencer::getState (target.manager, riff), before), "");
        EXPECT_TRUE (RiffExtras::of (riff) == extrasBefore);
    }
}

//==================================================================================================
// Snapshot record

namespace
{
// The snapshot to read into is passed by value and filled in place, so a caller can give it
// contents and see which of them a read keeps or resets.
KvSequencerState snapshotRead (const juce::MemoryBlock& bytes, KvSequencerState start = {})
{
    readRoot (bytes, [&] (const ksl::Reader& r) { KvSequencerState::deserialize (r, start); });
    return start;
}

juce::MemoryBlock snapshotBytes (const KvSequencerState& s)
{
    return writeRoot ([&] (ksl::Writer& w) { KvSequencerState::serialize (w, s); });
}
} // namespace

TEST_F (RiffRecordTest, SnapshotsComeBackEqual)
{
    for (int seed = 0; seed < 3; ++seed)
    {
        auto& riff = source.riff (seed);
        makeBusyRiff (riff, seed);
        const auto state = KvSequencer::getState (source.manager, riff);
        const auto bytes = snapshotBytes (state);
        EXPECT_EQ (stateDifferences (snapshotRead (bytes), state), "") << seed;
        EXPECT_EQ (snapshotBytes (snapshotRead (bytes)), bytes);

        readRoot (bytes, [] (const ksl::Reader& r) {
            const auto ids = entryIds (r);
            // The size is asserted before the fixed positions are read, since a shorter list would
            // be indexed past its end.
            ASSERT_EQ (ids.size(), 43u);
            EXPECT_EQ (ids.front(), id::quantization);
            EXPECT_EQ (ids[16], id::steps);
            EXPECT_EQ (ids[21], id::gategridBlocks);
            // The bend shape selection is an entry of the root itself, where the riff record keeps
            // its own inside a dice element.
            EXPECT_EQ (ids.back(), id::diceSelectedBendShapes);
            // Always 16 block characters, whatever the manager's count.
            EXPECT_EQ (r.readString (id::gategridBlocks, {}).length(), 16);
        });
    }
}

TEST_F (RiffRecordTest, SnapshotReadsOnlyWhatItFinds)
{
    const auto quantOnly = snapshotRead (writeRoot ([] (ksl::Writer& w) { w.writeEnum (id::quantization, 7); }));
    KvSequencerState expected;
    expected.quantization = 7;
    // After the read the lane holds 80 on each step, although the record has no entry for steps or
    // lane, so the expected snapshot has to be filled the same way.
    for (int i = 0; i < kvMaxSteps; ++i)
        expected.volumeLane[i] = 80;
    EXPECT_EQ (stateDifferences (quantOnly, expected), "");

    const auto gates = snapshotRead (writeRoot ([] (ksl::Writer& w) { w.writeString (id::gategridBlocks, "11"); }));
    // The two characters switch on blocks 0 and 1, and the rest end up off. This differs from the
    // riff record, where a missing character switches a counted block on.
    for (int b = 0; b < 16; ++b)
        EXPECT_EQ (gates.gategridBlocks[b], b < 2 ? 1 : 0) << b;

    const auto shapes = snapshotRead (writeRoot ([] (ksl::Writer& w) { w.writeSmallUInt64 (id::diceSelectedBendShapes, 0xffff); }));
    // 0xffff has 16 bits set and only the lower 13 name shapes, so the read leaves 0x1fff.
    EXPECT_EQ (shapes.diceBendShapes.to_ulong(), 0x1fffu);

    // 300 is above 255 and needs two bytes, while 200 fits in one, so the stored width follows the
    // value.
    for (const auto& [value, width] : { std::pair { 300u, 2u }, std::pair { 200u, 1u } })
    {
        KvSequencerState s;
        s.diceBendShapes = KvBendShapes (value);
        readRoot (snapshotBytes (s), [&] (const ksl::Reader& r) { EXPECT_EQ (r.findEntry (id::diceSelectedBendShapes)->payloadSize, width); });
    }

    // Fill state never travels: a read starts it over.
    KvSequencerState filled;
    filled.fillAmount = 30;
    filled.unfilledNotes.push_back (makeNote (0, 100, 60));
    // The record is empty, so the fill fields are reset by the read itself and not by an entry.
    const auto reread = snapshotRead (writeRoot ([] (ksl::Writer&) {}), filled);
    EXPECT_EQ (reread.fillAmount, 0);
    EXPECT_TRUE (reread.unfilledNotes.empty());
}

TEST_F (RiffRecordTest, DamagedSnapshotLeavesTheSnapshotAsItWas)
{
    auto& riff = source.riff (1);
    makeBusyRiff (riff, 1);
    const auto state = KvSequencer::getState (source.manager, riff);

    // The three kinds of damage are a bends element without its list, a list id that holds a plain
    // value, and a list one item above the limit of 128.
    const std::function<void (ksl::Writer&)> damages[] = {
        [] (ksl::Writer& w) { w.openElement (id::bends).writeBool (id::lockPitch, true); },
        [] (ksl::Writer& w) { w.openElement (id::bends).writeBool (id::pattern, true); },
        [] (ksl::Writer& w) {
            writeItems (w.openElement (id::notes), id::pattern, 129, [] (ksl::Writer& item, int) { item.writeItemUInt8 (id::pitch, 1); });
        },
    };
    for (const auto& damage : damages)
    {
        const auto bytes = writeRoot ([&] (ksl::Writer& w) {
            damage (w);
            // A complete default snapshot follows, so nothing but the damage can cause the
            // exception, and default values applied before the failure would differ from the busy
            // state.
            KvSequencerState::serialize (w, KvSequencerState {});
        });
        // Each round starts from a fresh copy, because deserialize works directly on the snapshot
        // it is given and an earlier failure must not hide a later one.
        auto copy = state;
        EXPECT_THROW (readRoot (bytes, [&] (const ksl::Reader& r) { KvSequencerState::deserialize (r, copy); }), ksl::SerializationError);
        EXPECT_TRUE (copy == state);
    }
}

} // namespace riff_record_test
