/*
 * Holds the fixed table of MIDI-learnable commands and the lookups that turn a command id into its
 * row, its position or the riff it acts on. The table is built at compile time, each id being
 * computed from the row's key, and static assertions then check that the ids are distinct and that
 * the per-riff rows lie where the index arithmetic expects them. Lookups go through
 * kvMidiCommandIndex, a linear search that returns -1 for an unknown id; the functions built on it
 * each turn that -1 into their own fallback. Nothing here changes at run time, so the lookups need
 * no lock.
 */
#pragma once

#include "model/manager/KvMidiCommandId.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// One MIDI-learnable command: its id (the hash of its key), the kebab-case key, the name the
// mapping list and the learn overlay show, and whether a note may be learnt for it. Every command
// can be learnt from a controller; the commands that take a continuous or stepped value accept
// controllers only.
struct KvMidiCommand
{
    // Derived from key by row(), never typed by hand. Changing a key therefore changes the id, and
    // an id kept from before no longer finds the row.
    KvMidiCommandId id;
    // Points at a string literal, as name does, so neither is owned or freed and both stay valid
    // for the whole run.
    const char* key;
    // For display only: no lookup here reads it, so its wording can change without affecting any
    // id.
    const char* name;
    // Holds 1 when a note may be learnt and 0 when only a controller may; row() writes no other
    // value.
    std::uint32_t acceptsNote;
};

namespace kv_midi_command_detail
{
// Builds one table row and is the one place where the id is computed, so id and key cannot drift
// apart. Being constexpr, it lets the whole table be a compile-time constant that the assertions
// below can read.
constexpr KvMidiCommand row (const char* key, const char* name, bool acceptsNote)
{
    return { kvMidiCommandId (key), key, name, acceptsNote ? 1u : 0u };
}
} // namespace kv_midi_command_detail

// Must equal the number of rows below. One row too many does not compile, but a row too few leaves
// a value-initialised entry at the end, with a null key and name. Change this number together with
// the table.
inline constexpr std::size_t kvNumMidiCommands = 220;

// The 220 commands in their fixed order: the mapping list shows them in this order and a reset of
// the mapping walks them in it.
inline constexpr std::array<KvMidiCommand, kvNumMidiCommands> commandTable = [] {
    using kv_midi_command_detail::row;

    // The outer braces belong to std::array and the inner ones to the array inside it. Rows are
    // found by position as well as by id, so a row inserted before "riff-1-select" shifts the
    // whole per-riff block and the assertion on its first row has to be updated with it. Rows
    // added after "riff-6-clear" leave that block where it is.
    return std::array<KvMidiCommand, kvNumMidiCommands> { {
        row ("trigger-mode", "Trigger Mode", false),
        row ("trigger-hold", "Trigger Hold", false),
        row ("dice-mode", "Dice Mode", false),
        row ("global-dice", "Global Dice", true),
        row ("infinity-mode", "Infinity Mode", false),
        row ("infinity-counter", "Infinity Counter", false),
        row ("infinity-active", "Infinity Active", true),
        row ("mode-pitch", "Mode: Pitch", true),
        row ("mode-pitch-randomize", "Randomize Pitch", true),
        row ("mode-pitch-reset", "Reset Pitch", true),
        row ("mode-pitch-enable", "Enable Pitch", true),
        row ("mode-duration", "Mode: Duration", true),
        row ("mode-duration-randomize", "Randomize Duration", true),
        row ("mode-duration-reset", "Reset Duration", true),
        row ("mode-duration-enable", "Enable Duration", true),
        row ("mode-volume", "Mode: Volume", true),
        row ("mode-volume-randomize", "Randomize Volume", true),
        row ("mode-volume-reset", "Reset Volume", true),
        row ("mode-volume-enable", "Enable Volume", true),
        row ("mode-density", "Mode: Density", true),
        row ("mode-density-randomize", "Randomize Density", true),
        row ("mode-density-reset", "Reset Density", true),
        row ("mode-density-enable", "Enable Density", true),
        row ("mode-bend", "Mode: Bend", true),
        row ("mode-bend-randomize", "Randomize Bend", true),
        row ("mode-bend-reset", "Reset Bend", true),
        row ("mode-bend-enable", "Enable Bend", true),
        row ("mode-pitch-complexity", "Complexity", false),
        row ("mode-pitch-repeat-notes", "Repeat Notes", false),
        row ("mode-pitch-range-start", "Pitch Range Start", false),
        row ("mode-pitch-range-end", "Pitch Range End", false),
        row ("mode-duration-adjust", "Adjust Duration", false),
        row ("mode-duration-staccato-notes", "Staccato Notes", false),
        row ("mode-duration-legato-notes", "Legato Notes", false),
        row ("mode-duration-staccato-all", "Staccato All Notes", true),
        row ("mode-duration-legato-all", "Legato All Notes", true),
        row ("mode-duration-range-start", "Duration Range Start", false),
        row ("mode-duration-range-end", "Duration Range End", false),
        row ("mode-volume-adjust", "Adjust Volume", false),
        row ("mode-volume-full-range", "Volume Full Range", false),
        row ("mode-volume-range-start", "Volume Range Start", false),
        row ("mode-volume-range-end", "Volume Range End", false),
        row ("mode-density-adjust", "Adjust Density", false),
        row ("mode-density-note-amount", "Density Note Amount", false),
        row ("mode-density-bypass", "Density Bypass", false),
        row ("mode-density-range-start", "Density Range Start", false),
        row ("mode-density-range-end", "Density Range End", false),
        row ("mode-bend-note-amount", "Bend Note Amount", false),
        row ("mode-bend-bypass", "Bend Bypass", false),
        row ("mode-bend-range-start", "Bend Range Start", false),
        row ("mode-bend-range-end", "Bend Range End", false),
        row ("reset-all-modes", "Reset All Modes", true),
        row ("scale-root", "Scale Root", false),
        row ("scale-type", "Scale Type", false),
        row ("quantization", "Quantization", false),
        row ("steps", "Steps", false),
        row ("motion-direction", "Motion Direction", false),
        row ("shuffle", "Shuffle", false),
        row ("root-notes", "Root Notes", false),
        row ("note-length", "Note Length", false),
        row ("rearrange", "Rearrange", true),
        row ("reverse", "Reverse", true),
        row ("step-range-start", "Step Range Start", false),
        row ("step-range-end", "Step Range End", false),
        row ("all-sequencers-mode", "All Sequencers Mode", false),
        row ("riff-1-select", "Select Riff 1", true),
        row ("riff-2-select", "Select Riff 2", true),
        row ("riff-3-select", "Select Riff 3", true),
        row ("riff-4-select", "Select Riff 4", true),
        row ("riff-5-select", "Select Riff 5", true),
        row ("riff-6-select", "Select Riff 6", true),
        row ("riff-1-solo", "Solo Riff 1", true),
        row ("riff-2-solo", "Solo Riff 2", true),
        row ("riff-3-solo", "Solo Riff 3", true),
        row ("riff-4-solo", "Solo Riff 4", true),
        row ("riff-5-solo", "Solo Riff 5", true),
        row ("riff-6-solo", "Solo Riff 6", true),
        row ("riff-1-mute", "Mute Riff 1", true),
        row ("riff-2-mute", "Mute Riff 2", true),
        row ("riff-3-mute", "Mute Riff 3", true),
        row ("riff-4-mute", "Mute Riff 4", true),
        row ("riff-5-mute", "Mute Riff 5", true),
        row ("riff-6-mute", "Mute Riff 6", true),
        row ("riff-1-link", "Link Riff 1", true),
        row ("riff-2-link", "Link Riff 2", true),
        row ("riff-3-link", "Link Riff 3", true),
        row ("riff-4-link", "Link Riff 4", true),
        row ("riff-5-link", "Link Riff 5", true),
        row ("riff-6-link", "Link Riff 6", true),
        row ("riff-1-lock", "Lock Riff 1", true),
        row ("riff-2-lock", "Lock Riff 2", true),
        row ("riff-3-lock", "Lock Riff 3", true),
        row ("riff-4-lock", "Lock Riff 4", true),
        row ("riff-5-lock", "Lock Riff 5", true),
        row ("riff-6-lock", "Lock Riff 6", true),
        row ("riff-1-regenerate", "Regenerate Riff 1", true),
        row ("riff-2-regenerate", "Regenerate Riff 2", true),
        row ("riff-3-regenerate", "Regenerate Riff 3", true),
        row ("riff-4-regenerate", "Regenerate Riff 4", true),
        row ("riff-5-regenerate", "Regenerate Riff 5", true),
        row ("riff-6-regenerate", "Regenerate Riff 6", true),
        row ("riff-1-remix", "Remix Riff 1", true),
        row ("riff-2-remix", "Remix Riff 2", true),
        row ("riff-3-remix", "Remix Riff 3", true),
        row ("riff-4-remix", "Remix Riff 4", true),
        row ("riff-5-remix", "Remix Riff 5", true),
        row ("riff-6-remix", "Remix Riff 6", true),
        row ("riff-1-speed-half", "Speed 0.5x Riff 1", true),
        row ("riff-2-speed-half", "Speed 0.5x Riff 2", true),
        row ("riff-3-speed-half", "Speed 0.5x Riff 3", true),
        row ("riff-4-speed-half", "Speed 0.5x Riff 4", true),
        row ("riff-5-speed-half", "Speed 0.5x Riff 5", true),
        row ("riff-6-speed-half", "Speed 0.5x Riff 6", true),
        row ("riff-1-speed-double", "Speed 2x Riff 1", true),
        row ("riff-2-speed-double", "Speed 2x Riff 2", true),
        row ("riff-3-speed-double", "Speed 2x Riff 3", true),
        row ("riff-4-speed-double", "Speed 2x Riff 4", true),
        row ("riff-5-speed-double", "Speed 2x Riff 5", true),
        row ("riff-6-speed-double", "Speed 2x Riff 6", true),
        row ("riff-1-export", "Export Riff 1", true),
        row ("riff-2-export", "Export Riff 2", true),
        row ("riff-3-export", "Export Riff 3", true),
        row ("riff-4-export", "Export Riff 4", true),
        row ("riff-5-export", "Export Riff 5", true),
        row ("riff-6-export", "Export Riff 6", true),
        row ("riff-1-octave", "Octave Riff 1", false),
        row ("riff-2-octave", "Octave Riff 2", false),
        row ("riff-3-octave", "Octave Riff 3", false),
        row ("riff-4-octave", "Octave Riff 4", false),
        row ("riff-5-octave", "Octave Riff 5", false),
        row ("riff-6-octave", "Octave Riff 6", false),
        row ("riff-1-clear", "Clear Riff 1", true),
        row ("riff-2-clear", "Clear Riff 2", true),
        row ("riff-3-clear", "Clear Riff 3", true),
        row ("riff-4-clear", "Clear Riff 4", true),
        row ("riff-5-clear", "Clear Riff 5", true),
        row ("riff-6-clear", "Clear Riff 6", true),
        row ("transpose-up", "Transpose Up", true),
        row ("transpose-down", "Transpose Down", true),
        row ("shift-left", "Shift Left", true),
        row ("shift-right", "Shuft Right", true),
        row ("octave-transpose", "Octave Transpose", false),
        row ("reset-locks", "Reset Locks", true),
        row ("fit-to-scale", "Fit To Scale", true),
        row ("show-scale", "Show Scale", true),
        row ("fold", "Fold", true),
        row ("focus", "Focus", true),
        row ("performance-mode", "Performance Mode", false),
        row ("remixes-generate", "Generate Remixes", true),
        row ("remixes-move", "Remixes Move Mode", true),
        row ("remixes-lock", "Remixes Lock Mode", true),
        row ("remixes-erase", "Remixes Erase Mode", true),
        row ("remixes-clear", "Clear Remixes", true),
        row ("remixes-quantize", "Qantize Remixes", false),
        row ("riffs-hold", "Riffs Hold", true),
        row ("sequencer-hold", "Sequencer Hold", true),
        row ("remixes-hold", "Remixes Hold", true),
        row ("edit-seq", "Edit Sequencer", true),
        row ("erase-seq", "Erase Sequencer", true),
        row ("export-seq", "Export Sequencer", true),
        row ("infinity-mode-left", "Infinity Mode Left", true),
        row ("infinity-mode-right", "Infinity Mode Right", true),
        row ("gategrid-infinity-left", "Gategrid Infinity Left", true),
        row ("gategrid-infinity-right", "Gategrid Infinity Right", true),
        row ("gategrid-division", "Gategrid Division", false),
        row ("gategrid-mono", "Gategrid Mono Mode", true),
        row ("gategrid-poly", "Gategrid Poly Mode", true),
        row ("gategrid-complexity", "Gategrid Complexity", false),
        row ("gategrid-lock-mode", "Gategrid Lock Mode", true),
        row ("gategrid-random", "Gategrid Randomize", true),
        row ("bypass-articulation", "Bypass Articulation", true),
        row ("playback-speed", "Playback Speed", false),
        row ("overlay-pitch-infinity", "Overlay Pitch Infinity", true),
        row ("overlay-pitch-infinity-steps", "Overlay Pitch Infinity Steps", false),
        row ("overlay-volume-infinity", "Overlay Volume Infinity", true),
        row ("overlay-volume-infinity-steps", "Overlay Volume Infinity Steps", false),
        row ("overlay-bend-infinity", "Overlay Bend Infinity", true),
        row ("overlay-bend-infinity-steps", "Overlay Bend Infinity Steps", false),
        row ("overlay-volume-inc", "Overlay Volume +", true),
        row ("overlay-volume-dec", "Overlay Volume -", true),
        row ("overlay-fold", "Overlay Fold", true),
        row ("overlay-fit-scale", "Overlay Fit to Scale", true),
        row ("overlay-show-scale", "Overlay Show Scale", true),
        row ("overlay-pitch-range-min", "Overlay Pitch Range Min", false),
        row ("overlay-pitch-range-max", "Overlay Pitch Range Max", false),
        row ("overlay-pitch-scroll", "Overlay Pitch Scroll", false),
        row ("overlay-pitch-zoom-in", "Overlay Pitch Zoom In", true),
        row ("overlay-pitch-zoom-out", "Overlay Pitch Zoom Out", true),
        row ("overlay-random", "Overlay Random", true),
        row ("overlay-remix", "Overlay Remix", true),
        row ("overlay-pitch-infinity-dec", "Overlay Pitch Infinity Dec", true),
        row ("overlay-pitch-infinity-inc", "Overlay Pitch Infinity Inc", true),
        row ("overlay-volume-infinity-dec", "Overlay Volume Infinity Dec", true),
        row ("overlay-volume-infinity-inc", "Overlay Volume Infinity Inc", true),
        row ("overlay-bend-infinity-dec", "Overlay Bend Infinity Dec", true),
        row ("overlay-bend-infinity-inc", "Overlay Bend Infinity Inc", true),
        row ("overlay-transpose-up", "Overlay Transpose Up", true),
        row ("overlay-shift-right", "Overlay Shift Right", true),
        row ("overlay-shift-left", "Overlay Shift Left", true),
        row ("overlay-transpose-down", "Overlay Transpose Down", true),
        row ("lane-volume-full-range", "Lane Volume Full Range", true),
        row ("lane-volume-min", "Lane Volume Min", false),
        row ("lane-volume-max", "Lane Volume Max", false),
        row ("lane-volume-random", "Lane Volume Random", true),
        row ("lane-volume-reset", "Lane Volume Reset", true),
        row ("lane-bend-enable", "Lane Bend Enable", true),
        row ("lane-bend-amount", "Lane Bend Amount", false),
        row ("lane-bend-min", "Lane Bend Min", false),
        row ("lane-bend-max", "Lane Bend Max", false),
        row ("lane-bend-random", "Lane Bend Random", true),
        row ("lane-bend-reset", "Lane Bend Reset", true),
        row ("lane-stutter-enable", "Lane Stutter Enable", true),
        row ("lane-stutter-amount", "Lane Stutter Amount", false),
        row ("lane-stutter-min", "Lane Stutter Min", false),
        row ("lane-stutter-max", "Lane Stutter Max", false),
        row ("lane-stutter-random", "Lane Stutter Random", true),
        row ("lane-stutter-reset", "Lane Stutter Reset", true),
        row ("instant-random", "Instant Random", true),
        row ("open-instrument-ui", "Open Instrument UI", true),
        row ("synth-volume", "Synth Volume", false),
    } };
}();

namespace kv_midi_command_detail
{
// Compares every row with each later row, 220 * 219 / 2 = 24090 pairs for the full table. It is
// evaluated in the static_assert below, so that check costs nothing at run time.
constexpr bool idsAreUnique()
{
    for (std::size_t i = 0; i < commandTable.size(); ++i)
    {
        // No key may hash to the value that means "no command".
        if (commandTable[i].id == kvNoMidiCommand)
            return false;

        // Starting at i + 1 skips comparing a row with itself and visits each pair once.
        for (std::size_t j = i + 1; j < commandTable.size(); ++j)
            if (commandTable[i].id == commandTable[j].id)
                return false;
    }

    return true;
}

// Finds a row by its key text, for the compile-time layout checks. The comparison is exact and
// case-sensitive, and the first match wins.
constexpr int indexOfKey (std::string_view key)
{
    // Wrapping the key in a string_view makes == compare characters; two plain const char* would
    // compare addresses.
    for (std::size_t i = 0; i < commandTable.size(); ++i)
        if (std::string_view (commandTable[i].key) == key)
            return (int) i;

    // For a misspelt or renamed key the result is -1, which makes the layout assertion below fail
    // instead of giving a wrong row.
    return -1;
}
} // namespace kv_midi_command_detail

// Ids are hashes, so two different keys could collide, and a search by id would then only ever
// find the earlier row. If this fires after a row was added, one of the keys involved needs
// another spelling. It also fires when a key hashes to kvNoMidiCommand.
static_assert (kv_midi_command_detail::idsAreUnique(), "two MIDI command keys share an id");

// The twelve per-riff families ("riff-1-select" .. "riff-6-clear") are one block of rows, six riffs
// per family, riff number ascending.
inline constexpr int kvFirstRiffCommandRow = kv_midi_command_detail::indexOfKey ("riff-1-select");
// Twelve families of six rows make 72, so the block covers rows 65 to 136. A new per-riff family
// has to sit inside the block and raise the 12, or riffIndexForCommand will not recognise its
// rows.
inline constexpr int kvNumRiffCommandRows = 12 * 6;

// Checks the two ends of the block: "riff-1-select" at row 65 and "riff-6-clear" at 65 + 72 - 1 =
// 136. An added or removed row between them moves the last one and stops the build. The order of
// the rows inside the block is not checked, so swapping two of them compiles but changes the riff
// that riffIndexForCommand reports.
static_assert (kvFirstRiffCommandRow == 65
                   && kv_midi_command_detail::indexOfKey ("riff-6-clear") == kvFirstRiffCommandRow + kvNumRiffCommandRows - 1,
               "the per-riff command rows must stay one block");

// Row index of the command, or -1 when the id is not in the table.
constexpr int kvMidiCommandIndex (KvMidiCommandId id) noexcept
{
    // A linear search, because the rows are in display order and not sorted by id. The ids are
    // unique, so the first match is the only one.
    for (std::size_t i = 0; i < commandTable.size(); ++i)
        if (commandTable[i].id == id)
            return (int) i;

    // Callers must test for a negative result before using it as an array index; cast to
    // std::size_t it would become a huge number.
    return -1;
}

// Tells a real command from an unknown id. Use it before lookupMidiCommand or riffIndexForCommand
// wherever the difference matters, since both give an ordinary-looking result for an unknown id.
constexpr bool isMidiCommand (KvMidiCommandId id) noexcept { return kvMidiCommandIndex (id) >= 0; }

// The command's row; an id that is not in the table yields the first row ("trigger-mode", which
// accepts no notes).
constexpr const KvMidiCommand& lookupMidiCommand (KvMidiCommandId id) noexcept
{
    const int index = kvMidiCommandIndex (id);
    // Returns a reference into the constant table, so it stays valid for the whole run and is
    // never null. The fallback to row 0 looks the same as a genuine "trigger-mode" result.
    return commandTable[(std::size_t) (index >= 0 ? index : 0)];
}

// The riff (0..5) a per-riff command acts on; 0 for every other id.
constexpr std::uint8_t riffIndexForCommand (KvMidiCommandId id) noexcept
{
    // Position inside the per-riff block. An unknown id gives -1 - 65 = -66 and a row before the
    // block is negative as well, so the single range check below covers both.
    const int index = kvMidiCommandIndex (id) - kvFirstRiffCommandRow;

    // The 0 returned here is also the answer for riff 1, so the result alone does not show that
    // the command is a per-riff one.
    if (index < 0 || index >= kvNumRiffCommandRows)
        return 0;

    // Each family lists riffs 1 to 6 in order, so the remainder is the zero-based riff.
    // "riff-3-mute" is in the third family, at row 65 + 12 + 2 = 79; its offset is 14, and 14 % 6
    // = 2. Dividing the offset by 6 instead would give the family.
    return (std::uint8_t) (index % 6);
}
