// Writes and reads back a preset-sized "kvst" tree: six riffs of 128 notes and 128 steps, and a
// performance element whose 24 remix slots each carry a nested stream of six full riff snapshots.
// The riff record code is not used here; the tree is built with the stream writer directly, with
// the element names and sizes the stored records use.
#include "serialization/Ksl.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace
{
using ksl::elementId;

// One note as the list items store it. Starts reach 12700 in makeRiff, so start and length need 16
// bits. The tail member is stored under the name "empty", and flag under a bare numeric id.
struct Note
{
    std::uint16_t start, length;
    std::uint8_t pitch;
    bool tail, locked, flag;
};

struct Step
{
    std::uint8_t volume, density;
    bool lockVolume, lockDensity;
};

// One bend, four bytes wide. The step is an index into the 128 steps; makeRiff places bends up to
// step 120.
struct Bend
{
    std::uint8_t step, length, shape, amount;
};

// The data of one riff, used both as the source of the writers and as the target of the readers.
// Stored fields that have no member here are written as constants and, when read, dropped.
struct Riff
{
    std::vector<Note> notes;
    std::array<Step, 128> steps {};
    std::vector<Bend> bends;
    std::array<std::uint8_t, 128> generatedVolumes {}, overrides {};
    // Fourteen tables in one array, stored as two lists: tables 0 to 5 go to the first list and 6
    // to 13 to the second. The writer and the reader both rely on this split.
    std::array<std::array<std::uint8_t, 128>, 14> tables {};
    std::uint8_t quantization = 9, stepsCount = 32, shuffle = 0, octave = 2, key = 0;
    std::uint16_t scaleType = 4;
    bool flags[8] {};
    juce::Range<int> pitchRange { 48, 84 }, volumeRange { 60, 127 };
    double speed = 1.0;
    juce::String blocks = "11111111", locks = "00000000";
};

// Fills a riff with data that depends on the seed alone, so equal seeds give equal streams and
// timings can be compared between runs. The draws come from one sequence: adding or moving one
// changes all the values after it.
Riff makeRiff (std::uint32_t seed)
{
    // A linear congruential generator that wraps at 32 bits. The low bits of such a generator
    // repeat after short periods, so the lowest eight are shifted out before the callers take a
    // remainder. It advances the by-value parameter, so the caller's seed stays as it was.
    auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    Riff riff;
    // Starts are 100 apart, from 0 to 12700, with lengths from 50 to 349, so a note may reach past
    // the start of the next ones. Pitches run from 36 to 83. The braces fix the order of the draws
    // from left to right.
    for (int i = 0; i < 128; ++i)
        riff.notes.push_back ({ (std::uint16_t) (i * 100), (std::uint16_t) (50 + next() % 300), (std::uint8_t) (36 + next() % 48),
                                next() % 7 == 0, next() % 5 == 0, false });
    for (auto& step : riff.steps)
        step = { (std::uint8_t) (next() % 128), (std::uint8_t) (1 + next() % 4), next() % 3 == 0, false };
    // Sixteen bends, one on every eighth step from 0 to 120, with shapes 0 to 12 and amounts 1 to
    // 3.
    for (int i = 0; i < 16; ++i)
        riff.bends.push_back ({ (std::uint8_t) (i * 8), 2, (std::uint8_t) (next() % 13), (std::uint8_t) (1 + next() % 3) });
    for (std::size_t i = 0; i < 128; ++i)
        riff.generatedVolumes[i] = (std::uint8_t) (next() % 128);
    for (auto& table : riff.tables)
        for (auto& value : table)
            value = (std::uint8_t) next();
    riff.shuffle = (std::uint8_t) (next() % 100);
    return riff;
}

// The list id shared by steps, notes and bends. They can use the same one because each list sits
// in an element of its own. The readers pass it too, so both sides change together.
constexpr std::uint32_t pattern = elementId ("pattern");

void writeSteps (ksl::Writer& w, const Riff& riff)
{
    auto steps = w.openElement (elementId ("steps"));
    std::size_t i = 0;
    // The callback writes one item per call and keeps its place in i, outside the lambda. The
    // first value it returns says whether another item follows: after step 127, i becomes 128 and
    // the list ends. The step array has a fixed size, so no empty case is needed here.
    steps.writeList (pattern, [&] (ksl::Writer& item) {
        const auto& s = riff.steps[i];
        item.writeItemUInt8 (elementId ("volume"), s.volume);
        item.writeItemUInt8 (elementId ("density"), s.density);
        item.writeItemBool (elementId ("lockVolume"), s.lockVolume);
        item.writeItemBool (elementId ("lockDensity"), s.lockDensity);
        return ksl::ListItemStatus { ++i < riff.steps.size(), true };
    });
}

void writeNotes (ksl::Writer& w, const Riff& riff)
{
    auto notes = w.openElement (elementId ("notes"));
    // The reader falls back to 1 when this value is absent, so the 2 has to be written out for it
    // to be seen.
    notes.writeUInt8 (elementId ("noteFormatVersion"), 2);
    std::size_t i = 0;
    notes.writeList (pattern, [&] (ksl::Writer& item) {
        // With no notes the callback must return before it indexes the vector. The pair of false
        // values says that no item follows and that this call wrote none.
        if (riff.notes.empty())
            return ksl::ListItemStatus { false, false };
        const auto& n = riff.notes[i];
        item.writeItemUInt16 (elementId ("step"), n.start);
        item.writeItemUInt16 (elementId ("length"), n.length);
        item.writeItemUInt8 (elementId ("pitch"), n.pitch);
        item.writeItemBool (elementId ("empty"), n.tail);
        item.writeItemBool (elementId ("locked"), n.locked);
        item.writeItemBool (0x449788a4, n.flag);
        return ksl::ListItemStatus { ++i < riff.notes.size(), true };
    });
}

// Works like writeNotes, including the early return for an empty vector, since bends too are held
// in a vector that may have no entries.
void writeBends (ksl::Writer& w, const Riff& riff)
{
    auto bends = w.openElement (elementId ("bends"));
    std::size_t i = 0;
    bends.writeList (pattern, [&] (ksl::Writer& item) {
        if (riff.bends.empty())
            return ksl::ListItemStatus { false, false };
        const auto& b = riff.bends[i];
        item.writeItemUInt8 (elementId ("step"), b.step);
        item.writeItemUInt8 (elementId ("length"), b.length);
        item.writeItemUInt8 (elementId ("shapeIndex"), b.shape);
        item.writeItemUInt8 (elementId ("amount"), b.amount);
        return ksl::ListItemStatus { ++i < riff.bends.size(), true };
    });
}

// Writes the full record of a riff into the element that the caller has opened. Steps, notes,
// bends and dice each go into a child element, the rest straight into w. Names, ids and value
// types have to agree with readRiff, which looks each value up by the same id.
void writeRiff (ksl::Writer& w, const Riff& riff)
{
    w.writeEnum (elementId ("mode"), 4);
    w.writeUInt8 (elementId ("stepsCount"), riff.stepsCount);
    w.writeEnum (elementId ("quantization"), riff.quantization);
    w.writeUInt8 (elementId ("shuffle"), riff.shuffle);
    w.writeEnum (elementId ("motion"), 0);
    w.writeEnum (elementId ("infinityMode"), 0);
    w.writeUInt8 (elementId ("infinitySteps"), 1);
    w.writeBoolAtPath (elementId ("infinityActive"), riff.flags[0]);
    w.writeUInt8 (elementId ("octaveState"), riff.octave);
    w.writeIntAtPath (elementId ("tuneOffset"), 0);
    // All twelve flags take the same member, which makeRiff leaves false. The names differ, so
    // each one is still a separate entry in the stream.
    for (const auto* name : { "locked", "active", "staccatoAll", "legatoAll", "bypassVolume", "bypassDensity",
                              "bypassBend", "showScaleActive", "foldActive", "mute", "solo", "link" })
        w.writeBoolAtPath (elementId (name), riff.flags[1]);
    w.writeBytePair (elementId ("range"), 0, 31);
    w.writeUInt8 (elementId ("key"), riff.key);
    w.writeSmallUInt16 (elementId ("scaleType"), riff.scaleType);
    writeSteps (w, riff);
    w.writeByteArray (elementId ("generatedVolumes"), riff.generatedVolumes);
    w.writeByteArray (elementId ("manualVolumeOverrides"), riff.overrides);
    writeNotes (w, riff);
    writeBends (w, riff);
    {
        // The braces around this part end the life of the child writer before w is written to
        // again.
        auto dice = w.openElement (elementId ("dice"));
        for (const auto* name : { "lockPitch", "lockVolume", "lockDensity", "lockBend", "pitchRangeLocked" })
            dice.writeBool (elementId (name), false);
        dice.writeIntPair (elementId ("pitchRange"), riff.pitchRange);
        dice.writeIntPair (elementId ("volumeRange"), riff.volumeRange);
        dice.writeIntPair (elementId ("densityRange"), { 1, 4 });
        dice.writeIntPair (elementId ("bendRange"), { 1, 3 });
        dice.writeBool (0xa6f67daa, false);
        // These ids are given as plain numbers. Only the number links them to the matching loop in
        // readRiff, so a change on one side alone would make the reader return its fallback, which
        // here is the same 40 and would hide the mismatch.
        for (const std::uint32_t id : { 0xc58772b8u, 0x71d6239bu, 0xbe4baadeu, 0x6cac1192u })
            dice.writeUInt8 (id, 40);
        dice.writeBool (elementId ("repeatNotes"), true);
        for (const std::uint32_t id : { 0x79ad8353u, 0x2e4096f3u, 0x719f8917u, 0x25f76b4eu })
            dice.writeUInt8 (id, 50);
        // Each entry holds a list id, the first table and the number of tables. The stored index
        // restarts at 0 in each list: slot 7 of the second list is table 6 + 7 = 13, the last one.
        for (const auto& [listId, first, count] : { std::make_tuple (0x7b679ce6u, 0, 6), std::make_tuple (0xd01fe8c7u, 6, 8) })
        {
            int slot = 0;
            // The structured bindings are copied into captures of the lambda's own, because C++17
            // does not let a lambda capture a structured binding directly.
            dice.writeList (listId, [&, first = first, count = count] (ksl::Writer& item) {
                item.writeItemUInt8 (elementId ("index"), (std::uint8_t) slot);
                item.writeItemByteArray (elementId ("values"), riff.tables[(std::size_t) (first + slot)]);
                return ksl::ListItemStatus { ++slot < count, true };
            });
        }
        dice.writeUInt16 (elementId ("selectedBendShapes"), 1);
    }
    w.writeString (elementId ("gategridBlocks"), riff.blocks);
    w.writeString (elementId ("gategridLocks"), riff.locks);
    w.writeDouble (elementId ("gategridPlaybackSpeed"), riff.speed);
    w.writeSmallInt8 (0xc0ae48ce, 0);
    w.writeUInt8 (0x54a4d39a, 0);
}

// Writes the form of a riff that the remix slots hold. It is flatter than the record of writeRiff:
// the dice values sit beside the riff's own under prefixed names, the fourteen tables are left
// out, and some names differ, such as "scaleKey" for "key" and "octave" for "octaveState".
void writeSnapshot (ksl::Writer& w, const Riff& riff)
{
    w.writeEnum (elementId ("quantization"), riff.quantization);
    w.writeUInt8 (elementId ("stepsCount"), riff.stepsCount);
    w.writeBytePair (elementId ("range"), 0, 31);
    w.writeUInt8 (elementId ("shuffle"), riff.shuffle);
    w.writeEnum (elementId ("motion"), 0);
    w.writeEnum (elementId ("infinityMode"), 0);
    w.writeUInt8 (elementId ("infinitySteps"), 1);
    w.writeBool (elementId ("infinityActive"), riff.flags[0]);
    w.writeSmallUInt16 (elementId ("scaleType"), riff.scaleType);
    w.writeUInt8 (elementId ("scaleKey"), riff.key);
    w.writeUInt8 (elementId ("octave"), riff.octave);
    for (const auto* name : { "isActive", "bypassVolume", "bypassDensity", "bypassBend", "foldActive" })
        w.writeBool (elementId (name), riff.flags[2]);
    writeSteps (w, riff);
    w.writeByteArray (elementId ("generatedVolumes"), riff.generatedVolumes);
    w.writeByteArray (elementId ("manualVolumeOverrides"), riff.overrides);
    writeNotes (w, riff);
    writeBends (w, riff);
    // Sixteen characters each, fixed here, while writeRiff takes its eight-character strings from
    // the riff. After a read of a snapshot the riff therefore holds other strings than the one it
    // was made from.
    w.writeString (elementId ("gategridBlocks"), "1111111100000000");
    w.writeString (elementId ("gategridLocks"), "0000000000000000");
    w.writeDouble (elementId ("gategridPlaybackSpeed"), riff.speed);
    for (const auto* name : { "diceLockPitch", "diceLockVolume", "diceLockDensity", "diceLockBend", "dicePitchRangeLocked" })
        w.writeBool (elementId (name), false);
    // All four ranges carry the pitch range, 48 to 84, whatever their name says. readSnapshot
    // drops them, so no range of the riff changes through a snapshot.
    for (const auto* name : { "dicePitchRange", "diceVolumeRange", "diceDensityRange", "diceBendRange" })
        w.writePair (elementId (name), riff.pitchRange.getStart(), riff.pitchRange.getEnd());
    w.writeBool (elementId ("diceVolumeRangeUseFull"), false);
    w.writeUInt8 (0x80d5725c, 35);
    w.writeUInt8 (0xceaf2bfd, 0);
    w.writeUInt8 (elementId ("diceComplexity"), 40);
    w.writeBool (elementId ("diceRepeatNotes"), true);
    for (const std::uint32_t id : { 0x1133c07cu, 0xddd676c8u, 0x7ebcfc46u, 0x69d85589u })
        w.writeUInt8 (id, 50);
    w.writeSmallUInt64 (elementId ("diceSelectedBendShapes"), 1);
}

// Element names of the six riffs, in index order. The preset root and the stream inside each remix
// slot use the same names, and both are read through this table.
const char* const riffNames[6] = { "sequencer-0", "sequencer-1", "sequencer-2", "sequencer-3", "sequencer-4", "sequencer-5" };

// Builds a complete stream with a root of its own, holding a snapshot of every riff. The result is
// stored in the preset as plain bytes, so reading a slot means opening a second reader on those
// bytes.
juce::MemoryBlock writeSlotStream (const std::array<Riff, 6>& riffs)
{
    juce::MemoryOutputStream out (256);
    {
        // The root writer is closed and gone before the bytes are taken from the stream. Each riff
        // element is likewise destroyed at the end of its pass, before the root is closed.
        ksl::Writer root (out);
        for (std::size_t r = 0; r < 6; ++r)
        {
            auto element = root.openElement (elementId (riffNames[r]));
            writeSnapshot (element, riffs[r]);
        }
        root.closeElement();
    }
    return out.getMemoryBlock();
}

// Writes the whole preset: a few root values, the six riff records, the performance element and
// the global settings. The root is closed at the end, so the caller may use the stream's data as
// soon as this returns.
void writePreset (juce::OutputStream& out, const std::array<Riff, 6>& riffs)
{
    const std::uint8_t tags[3] = { 4, 12, 0 };
    ksl::Writer root (out);
    root.writeString (elementId ("name"), "Benchmark Preset");
    root.writeBytes (0x0630d5c9, tags);
    for (std::size_t r = 0; r < 6; ++r)
    {
        auto element = root.openElement (elementId (riffNames[r]));
        writeRiff (element, riffs[r]);
    }
    {
        auto performance = root.openElement (elementId ("performanceManager"));
        int slot = 0;
        performance.writeList (elementId ("remixSlots"), [&] (ksl::Writer& item) {
            item.writeItemUInt8 (elementId ("remixIndex"), (std::uint8_t) slot);
            item.writeItemBool (elementId ("active"), true);
            item.writeItemBool (elementId ("locked"), false);
            item.writeItemBool (0x60785ef2, false);
            item.writeItemBool (0x13a69d01, true);
            // The nested stream is built anew for every slot, although all 24 come out the same,
            // so the timed write includes 24 × 6 = 144 snapshots with 144 × 128 = 18432 notes.
            item.writeItemBytes (0x7e81f74d, writeSlotStream (riffs));
            return ksl::ListItemStatus { ++slot < 24, true };
        });
        performance.writeTupleArray (
            elementId ("keyboardZones"), [] (std::size_t i) {
                // Zones twelve keys wide that join without a gap: zone 0 is 36 to 47, zone 1 is 48
                // to 59 and zone 5 is 96 to 107.
                return std::array<std::uint8_t, 3> { (std::uint8_t) i, (std::uint8_t) (36 + 12 * i), (std::uint8_t) (47 + 12 * i) };
            },
            6);
    }
    root.writeBool (0xdfbcb0fd, true);
    root.writeBool (elementId ("allMode"), true);
    root.writeUInt8 (elementId ("selectedRiff"), 0);
    root.writeUInt8 (elementId ("selectedRiffsMask"), 0);
    root.writeUInt8 (elementId ("gategridBlocksCount"), 8);
    root.writeInt (elementId ("gategridMode"), 1);
    root.writeInt (elementId ("gategridComplexity"), 2);
    root.writeDouble (elementId ("globalPlaybackSpeed"), 1.0);
    root.writeString (elementId ("plugin"), "Lurvex 4");
    root.writeUInt8 (elementId ("stateVersion"), 2);
    root.writeInt (elementId ("pluginVersion"), 0x40002);
    root.closeElement();
}

// Reads back what the record readers would: every value by id, every list item by field.
void readSteps (const ksl::Reader& r, Riff& riff)
{
    std::size_t i = 0;
    r.openElement (elementId ("steps")).readList (pattern, [&] (ksl::ListItem& item) {
        // Items past the 128th are ignored, which keeps the index inside the array. A shorter list
        // leaves the remaining steps with the values they had.
        if (i >= riff.steps.size())
            return;
        auto& s = riff.steps[i++];
        s.volume = item.readItemUInt8 (elementId ("volume"), 80);
        s.density = item.readItemUInt8 (elementId ("density"), 1);
        s.lockVolume = item.readItemBool (elementId ("lockVolume"), false);
        s.lockDensity = item.readItemBool (elementId ("lockDensity"), false);
    });
}

void readNotesAndBends (const ksl::Reader& r, Riff& riff)
{
    // The benchmark reads into the same riffs on every pass, so the old notes must go first;
    // otherwise the second pass would count 256 notes per riff instead of 128. Clearing keeps the
    // vector's capacity, so later passes of the same size do not allocate here.
    riff.notes.clear();
    const auto notes = r.openElement (elementId ("notes"));
    notes.readUInt8 (elementId ("noteFormatVersion"), 1);
    notes.readList (pattern, [&] (ksl::ListItem& item) {
        riff.notes.push_back ({ item.readItemUInt16 (elementId ("step"), 3200), item.readItemUInt16 (elementId ("length"), 100),
                                item.readItemUInt8 (elementId ("pitch"), 0), item.readItemBool (elementId ("empty"), false),
                                item.readItemBool (elementId ("locked"), false), item.readItemBool (0x449788a4, false) });
    });
    riff.bends.clear();
    r.openElement (elementId ("bends")).readList (pattern, [&] (ksl::ListItem& item) {
        riff.bends.push_back ({ item.readItemUInt8 (elementId ("step"), 128), item.readItemUInt8 (elementId ("length"), 1),
                                item.readItemUInt8 (elementId ("shapeIndex"), 0), item.readItemUInt8 (elementId ("amount"), 1) });
    });
}

// Reads the record that writeRiff makes. Values without a member in Riff are still looked up, so
// that their cost is part of the timing, and then dropped. The second argument of a read is the
// fallback for a value that is absent.
void readRiff (const ksl::Reader& r, Riff& riff)
{
    r.readEnumProperty (elementId ("mode"), 4);
    riff.stepsCount = r.readUInt8 (elementId ("stepsCount"), riff.stepsCount);
    riff.quantization = r.readEnumProperty (elementId ("quantization"), riff.quantization);
    riff.shuffle = r.readUInt8 (elementId ("shuffle"), riff.shuffle);
    r.readEnumProperty (elementId ("motion"), 0);
    r.readEnumProperty (elementId ("infinityMode"), 0);
    r.readUInt8 (elementId ("infinitySteps"), 1);
    riff.flags[0] = r.readBoolProperty (elementId ("infinityActive"), false);
    riff.octave = r.readUInt8 (elementId ("octaveState"), 2);
    r.readIntProperty (elementId ("tuneOffset"), 0);
    // Each read overwrites the same member, so what remains at the end is the value of "solo".
    for (const auto* name : { "locked", "active", "staccatoAll", "legatoAll", "bypassVolume", "bypassDensity",
                              "bypassBend", "showScaleActive", "foldActive", "mute", "solo" })
        riff.flags[1] = r.readBoolProperty (elementId (name), false);
    if (r.hasProperty (elementId ("link")))
        r.readBoolProperty (elementId ("link"), false);
    riff.key = r.readUInt8 (elementId ("key"), 0);
    riff.scaleType = r.readSmallUInt16 (elementId ("scaleType"), 4);
    readSteps (r, riff);
    r.readByteArray (elementId ("generatedVolumes"), riff.generatedVolumes);
    r.readByteArray (elementId ("manualVolumeOverrides"), riff.overrides);
    readNotesAndBends (r, riff);
    {
        const auto dice = r.openElement (elementId ("dice"));
        for (const auto* name : { "lockPitch", "lockVolume", "lockDensity", "lockBend", "pitchRangeLocked" })
            dice.readBoolProperty (elementId (name), false);
        riff.pitchRange = dice.readIntPair (elementId ("pitchRange"), { 48, 84 });
        riff.volumeRange = dice.readIntPair (elementId ("volumeRange"), { 60, 127 });
        dice.readIntPair (elementId ("densityRange"), { 1, 4 });
        dice.readIntPair (elementId ("bendRange"), { 1, 3 });
        dice.readBoolProperty (0xa6f67daa, false);
        for (const std::uint32_t id : { 0xc58772b8u, 0x71d6239bu, 0xbe4baadeu, 0x6cac1192u })
            dice.readUInt8 (id, 40);
        dice.readBoolProperty (elementId ("repeatNotes"), true);
        for (const std::uint32_t id : { 0x79ad8353u, 0x2e4096f3u, 0x719f8917u, 0x25f76b4eu })
            dice.readUInt8 (id, 50);
        for (const auto& [listId, first] : { std::make_pair (0x7b679ce6u, 0), std::make_pair (0xd01fe8c7u, 6) })
            dice.readList (listId, [&, first = first] (ksl::ListItem& item) {
                const auto index = item.readItemUInt8 (elementId ("index"), 255);
                // An item without an index gets 255 and is skipped here. The limit of 8 also
                // bounds the table number: the highest is 6 + 7 = 13, so the remainder by 14
                // changes nothing.
                if (index < 8)
                    item.readItemByteArray (elementId ("values"), riff.tables[(std::size_t) (first + index) % 14]);
            });
        dice.readUInt16 (elementId ("selectedBendShapes"), 1);
    }
    riff.blocks = r.readString (elementId ("gategridBlocks"), {});
    riff.locks = r.readString (elementId ("gategridLocks"), {});
    riff.speed = r.readDouble (elementId ("gategridPlaybackSpeed"), 1.0);
    r.readIntProperty (0xc0ae48ce, 0);
    r.readUInt8 (0x54a4d39a, 0);
}

// Reads the flatter form that writeSnapshot makes, with its own names for key, octave and dice
// values. It shares the readers for steps, notes and bends with readRiff, since those elements
// have the same layout in both forms.
void readSnapshot (const ksl::Reader& r, Riff& riff)
{
    riff.quantization = r.readEnumProperty (elementId ("quantization"), riff.quantization);
    riff.stepsCount = r.readUInt8 (elementId ("stepsCount"), riff.stepsCount);
    r.readBytePair (elementId ("range"), { 0, 31 });
    riff.shuffle = r.readUInt8 (elementId ("shuffle"), riff.shuffle);
    r.readEnumProperty (elementId ("motion"), 0);
    r.readEnumProperty (elementId ("infinityMode"), 0);
    r.readUInt8 (elementId ("infinitySteps"), 1);
    riff.flags[0] = r.readBoolProperty (elementId ("infinityActive"), false);
    riff.scaleType = r.readSmallUInt16 (elementId ("scaleType"), 4);
    riff.key = r.readUInt8 (elementId ("scaleKey"), 0);
    riff.octave = r.readUInt8 (elementId ("octave"), 2);
    for (const auto* name : { "isActive", "bypassVolume", "bypassDensity", "bypassBend", "foldActive" })
        riff.flags[2] = r.readBoolProperty (elementId (name), false);
    // Without a steps element the riff keeps the steps it already has, rather than being reset to
    // the fallbacks.
    if (r.hasElement (elementId ("steps")))
        readSteps (r, riff);
    r.readByteArray (elementId ("generatedVolumes"), riff.generatedVolumes);
    r.readByteArray (elementId ("manualVolumeOverrides"), riff.overrides);
    readNotesAndBends (r, riff);
    riff.blocks = r.readString (elementId ("gategridBlocks"), {});
    riff.locks = r.readString (elementId ("gategridLocks"), {});
    riff.speed = r.readDouble (elementId ("gategridPlaybackSpeed"), 1.0);
    for (const auto* name : { "diceLockPitch", "diceLockVolume", "diceLockDensity", "diceLockBend", "dicePitchRangeLocked" })
        r.readBoolProperty (elementId (name), false);
    for (const auto* name : { "dicePitchRange", "diceVolumeRange", "diceDensityRange", "diceBendRange" })
        r.readPairInt32 (elementId (name), {});
    r.readBoolProperty (elementId ("diceVolumeRangeUseFull"), false);
    r.readUInt8 (0x80d5725c, 35);
    r.readUInt8 (0xceaf2bfd, 0);
    r.readUInt8 (elementId ("diceComplexity"), 40);
    r.readBoolProperty (elementId ("diceRepeatNotes"), true);
    for (const std::uint32_t id : { 0x1133c07cu, 0xddd676c8u, 0x7ebcfc46u, 0x69d85589u })
        r.readUInt8 (id, 50);
    r.readSmallUInt32 (elementId ("diceSelectedBendShapes"), 1);
}

// Reads the six riff records into riffs and the snapshots of every active slot into slots. It
// returns the number of notes found in the snapshots alone; the notes of the six main riffs are
// not counted.
std::size_t readPreset (juce::InputStream& in, std::array<Riff, 6>& riffs, std::array<std::array<Riff, 6>, 24>& slots)
{
    const ksl::Reader root (in);
    std::array<std::uint8_t, 3> tags {};
    root.readBytes (0x0630d5c9, tags);
    for (std::size_t r = 0; r < 6; ++r)
        readRiff (root.openElement (elementId (riffNames[r])), riffs[r]);

    std::size_t notesRead = 0;
    root.openElement (elementId ("performanceManager")).readList (elementId ("remixSlots"), [&] (ksl::ListItem& item) {
        const auto index = item.readItemUInt8 (elementId ("remixIndex"), 0);
        // The index comes from the stream and is used on a 24-entry array below, so it has to be
        // checked first. Inactive slots are skipped before their nested bytes are read.
        if (index >= 24 || ! item.readItemBool (elementId ("active"), false))
            return;
        item.readItemBool (elementId ("locked"), false);
        const auto nested = item.readItemBytes (0x7e81f74d, {});
        // The stream reads straight from the memory of nested without copying it, so nested must
        // outlive both the stream and the reader on top of it. The order of the declarations
        // ensures that.
        juce::MemoryInputStream nestedIn (nested, false);
        const ksl::Reader slot (nestedIn);
        for (std::size_t r = 0; r < 6; ++r)
        {
            // A riff that is absent from the slot is passed over: its entry keeps its earlier
            // content and adds nothing to the count.
            if (slot.hasElement (elementId (riffNames[r])))
            {
                readSnapshot (slot.openElement (elementId (riffNames[r])), slots[index][r]);
                notesRead += slots[index][r].notes.size();
            }
        }
    });

    root.readBoolProperty (0xdfbcb0fd, false);
    root.readUInt8 (elementId ("gategridBlocksCount"), 8);
    root.readDouble (elementId ("globalPlaybackSpeed"), 1.0);
    root.readString (elementId ("plugin"), {});
    return notesRead;
}

// Seeds are multiples of 7919, from 7919 for the first riff to 47514 for the sixth, so the riffs
// differ from each other but are the same in every run and in both benchmarks.
std::array<Riff, 6> makeRiffs()
{
    std::array<Riff, 6> riffs;
    for (std::size_t r = 0; r < 6; ++r)
        riffs[r] = makeRiff ((std::uint32_t) (r + 1) * 7919u);
    return riffs;
}

void BM_KslWritePreset (benchmark::State& state)
{
    const auto riffs = makeRiffs();
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        // A new stream for each pass, so the growth of its buffer is timed along with the writing.
        // The riffs are made once, before the loop, and are not timed.
        juce::MemoryOutputStream out;
        writePreset (out, riffs);
        bytes = out.getDataSize();
        benchmark::DoNotOptimize (out.getData());
    }
    state.counters["bytes"] = (double) bytes;
    // The size of the last pass stands for all of them, as every pass writes the same riffs and so
    // the same number of bytes.
    state.SetBytesProcessed ((std::int64_t) (bytes * state.iterations()));
}
BENCHMARK (BM_KslWritePreset)->Unit (benchmark::kMillisecond);

void BM_KslReadPreset (benchmark::State& state)
{
    juce::MemoryOutputStream out;
    writePreset (out, makeRiffs());
    const auto stream = out.getMemoryBlock();

    auto riffs = std::make_unique<std::array<Riff, 6>>();
    // The slots hold 144 riffs with over 2 KB of arrays in each, which is a lot for a stack frame,
    // so they live on the heap. They are allocated once and reused by every pass.
    auto slots = std::make_unique<std::array<std::array<Riff, 6>, 24>>();
    std::size_t notes = 0;
    for (auto _ : state)
    {
        juce::MemoryInputStream in (stream, false);
        notes = readPreset (in, *riffs, *slots);
        benchmark::DoNotOptimize (riffs->data());
    }
    // The count is that of the last pass and must be 24 × 6 × 128 = 18432. A lost slot, riff or
    // note would make the read look faster, so the result is marked as an error instead.
    if (notes != 24 * 6 * 128)
        state.SkipWithError ("the remix slots did not read back whole");
    state.counters["bytes"] = (double) stream.getSize();
    state.SetBytesProcessed ((std::int64_t) (stream.getSize() * state.iterations()));
}
BENCHMARK (BM_KslReadPreset)->Unit (benchmark::kMillisecond);
} // namespace
