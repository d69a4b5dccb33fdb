/*
 * Pins the contents of commandTable and the behaviour of the functions that search it. The rows
 * are checked from both sides: hand-written key lists are looked up through rowFor, and loops over
 * the table check what must hold for each row. Ids are derived from key text, so renaming a key
 * changes its id as well. The last test covers the lookups by id, including their result for ids
 * that match no row. The tests only read the table, so they can run in any order.
 */
#include "model/manager/KvMidiCommand.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// Compares text, because key is a std::string; two plain char pointers would compare addresses.
// The result points into commandTable itself, so callers can test identity by address. It is null
// for an unlisted key, so callers assert before dereferencing.
const KvMidiCommand* rowFor (const std::string& key)
{
    for (const auto& row : commandTable)
        if (key == row.key)
            return &row;
    return nullptr;
}
} // namespace

TEST (MidiCommandTable, IdsAreTheFnvHashesOfTheKeysAndDistinct)
{
    // Computed outside this code base, from the published FNV-1a 32-bit parameters.
    const std::pair<const char*, std::uint32_t> known[] = {
        { "trigger-mode", 0x0A24E631u },
        { "riff-4-export", 0x113D3FBAu },
        { "synth-volume", 0x2B67785Eu },
        { "shift-right", 0x142BEC14u },
        { "instant-random", 0x76FB88DAu },
    };

    // These fixed values catch a change to the hash function itself. The loop over the table
    // further down could not, since it computes its expectation with that same function.
    for (const auto& [key, hash] : known)
    {
        const auto* row = rowFor (key);
        ASSERT_NE (row, nullptr) << key;
        EXPECT_EQ (static_cast<std::uint32_t> (row->id), hash) << key;
    }

    // Sets drop duplicates, so two rows sharing an id or a key would leave fewer than 220 entries
    // even though the table still has 220 rows.
    std::set<std::uint32_t> ids;
    std::set<std::string> keys;

    for (const auto& row : commandTable)
    {
        EXPECT_EQ (row.id, kvMidiCommandId (row.key)) << row.key;
        EXPECT_NE (row.id, kvNoMidiCommand) << row.key;
        ids.insert (static_cast<std::uint32_t> (row.id));
        keys.insert (row.key);
    }

    EXPECT_EQ (commandTable.size(), 220u);
    EXPECT_EQ (ids.size(), 220u);
    EXPECT_EQ (keys.size(), 220u);
}

TEST (MidiCommandTable, DisplayNamesIncludingTheIrregularRows)
{
    // A name can't be derived from its key by a rule: "riff-4-speed-half" becomes "Speed 0.5x Riff
    // 4", while "riff-3-select" puts the verb first. The expected text is therefore spelled out
    // and compared character by character.
    const std::pair<const char*, const char*> names[] = {
        { "trigger-mode", "Trigger Mode" },
        { "infinity-counter", "Infinity Counter" },
        { "overlay-pitch-zoom-in", "Overlay Pitch Zoom In" },
        { "synth-volume", "Synth Volume" },
        { "mode-pitch", "Mode: Pitch" },
        { "mode-density-randomize", "Randomize Density" },
        { "mode-bend-enable", "Enable Bend" },
        { "mode-pitch-complexity", "Complexity" },
        { "mode-duration-staccato-all", "Staccato All Notes" },
        { "mode-bend-range-end", "Bend Range End" },
        { "riff-3-select", "Select Riff 3" },
        { "riff-5-mute", "Mute Riff 5" },
        { "riff-2-link", "Link Riff 2" },
        { "riff-4-speed-half", "Speed 0.5x Riff 4" },
        { "riff-1-speed-double", "Speed 2x Riff 1" },
        { "riff-6-clear", "Clear Riff 6" },
        { "shift-right", "Shuft Right" },
        { "shift-left", "Shift Left" },
        { "remixes-quantize", "Qantize Remixes" },
        { "remixes-move", "Remixes Move Mode" },
        { "export-seq", "Export Sequencer" },
        { "gategrid-random", "Gategrid Randomize" },
        { "overlay-volume-inc", "Overlay Volume +" },
        { "overlay-volume-dec", "Overlay Volume -" },
        { "overlay-fit-scale", "Overlay Fit to Scale" },
        { "open-instrument-ui", "Open Instrument UI" },
    };

    for (const auto& [key, name] : names)
    {
        const auto* row = rowFor (key);
        ASSERT_NE (row, nullptr) << key;
        EXPECT_STREQ (row->name, name) << key;
    }

    // The first row matters beyond display order: lookupMidiCommand returns it for an unknown id.
    EXPECT_STREQ (commandTable.front().key, "trigger-mode");
    EXPECT_STREQ (commandTable.back().key, "synth-volume");
}

TEST (MidiCommandTable, ExactlyTheValueCommandsRefuseNotes)
{
    const std::set<std::string> controllerOnly = {
        "trigger-mode", "trigger-hold", "dice-mode", "infinity-mode", "infinity-counter", "mode-pitch-complexity",
        "mode-pitch-repeat-notes", "mode-pitch-range-start", "mode-pitch-range-end", "mode-duration-adjust",
        "mode-duration-staccato-notes", "mode-duration-legato-notes", "mode-duration-range-start",
        "mode-duration-range-end", "mode-volume-adjust", "mode-volume-full-range", "mode-volume-range-start",
        "mode-volume-range-end", "mode-density-adjust", "mode-density-note-amount", "mode-density-bypass",
        "mode-density-range-start", "mode-density-range-end", "mode-bend-note-amount", "mode-bend-bypass",
        "mode-bend-range-start", "mode-bend-range-end", "scale-root", "scale-type", "quantization", "steps",
        "motion-direction", "shuffle", "root-notes", "note-length", "step-range-start", "step-range-end",
        "all-sequencers-mode", "riff-1-octave", "riff-2-octave", "riff-3-octave", "riff-4-octave", "riff-5-octave",
        "riff-6-octave", "octave-transpose", "performance-mode", "remixes-quantize", "gategrid-division",
        "gategrid-complexity", "playback-speed", "overlay-pitch-infinity-steps", "overlay-volume-infinity-steps",
        "overlay-bend-infinity-steps", "overlay-pitch-range-min", "overlay-pitch-range-max", "overlay-pitch-scroll",
        "lane-volume-min", "lane-volume-max", "lane-bend-amount", "lane-bend-min", "lane-bend-max",
        "lane-stutter-amount", "lane-stutter-min", "lane-stutter-max", "synth-volume"
    };

    // A key listed twice would collapse in the set and show up here as a count below 65.
    ASSERT_EQ (controllerOnly.size(), 65u);

    // The loop below starts from the table, so it would never notice a listed key that has no row.
    // This one does.
    for (const auto& key : controllerOnly)
        EXPECT_NE (rowFor (key), nullptr) << key;

    // Checks both directions at once: the 65 listed rows must have acceptsNote at zero, and the
    // remaining 155 must have it nonzero.
    for (const auto& row : commandTable)
        EXPECT_EQ (row.acceptsNote == 0, controllerOnly.count (row.key) == 1) << row.key;
}

TEST (MidiCommandTable, LookupAndRiffIndex)
{
    // The index is the number in the key minus one, so "riff-4-export" gives 3. Commands without a
    // riff also give 0, the same as riff 1, so a result of 0 does not show that a command belongs
    // to a riff.
    const std::pair<const char*, int> riffs[] = {
        { "riff-4-export", 3 },
        { "riff-6-octave", 5 },
        { "riff-1-clear", 0 },
        { "riff-1-select", 0 },
        { "riff-6-select", 5 },
        { "riff-3-regenerate", 2 },
        { "riff-2-speed-double", 1 },
        { "shuffle", 0 },
        { "all-sequencers-mode", 0 },
        { "transpose-up", 0 },
        { "synth-volume", 0 },
    };

    for (const auto& [key, riff] : riffs)
        EXPECT_EQ (riffIndexForCommand (kvMidiCommandId (key)), riff) << key;

    EXPECT_EQ (riffIndexForCommand (kvNoMidiCommand), 0);

    // An id that is not in the table yields the first row, which accepts no notes.
    for (const auto id : { static_cast<KvMidiCommandId> (0u), kvNoMidiCommand, kvMidiCommandId ("no-such-command") })
    {
        // Only isMidiCommand tells a miss from a hit: looking up "trigger-mode" returns the same
        // row as an unknown id does.
        EXPECT_FALSE (isMidiCommand (id));
        EXPECT_EQ (&lookupMidiCommand (id), &commandTable[0]);
        EXPECT_EQ (lookupMidiCommand (id).acceptsNote, 0u);
    }

    EXPECT_EQ (&lookupMidiCommand (kvMidiCommandId ("fold")), rowFor ("fold"));
    EXPECT_EQ (kvMidiCommandIndex (kvMidiCommandId ("riff-1-select")), 65);
}
