/*
 * Gives the interface's shared texts their one definition, as constants built during static
 * initialisation. Including the header matters: a const at namespace scope is private to its file
 * unless an extern declaration has been seen, so a text defined here but not declared there could
 * not be linked from elsewhere. The tooltips are also gathered by all(), which copies them on its
 * first call and so relies on their having been built by then.
 */
#include "ui/common/KvPalette.h"

#include "model/core/KvNote.h"
#include "model/manager/KvWarningTexts.h"

// The three document names are built from the identifier defined just above them; nothing else
// here depends on another constant, so the order of static initialisation across files is free.
const juce::String applicationIdentifier ("brimsonwerk.lurvex4");
// Changing the identifier renames all three root elements at once, while documents already saved
// keep the old names.
const juce::String presetDocumentName (applicationIdentifier + "_Preset");
const juce::String libraryDocumentName (applicationIdentifier + "_PresetLibrary");
const juce::String packDocumentName (applicationIdentifier + "_Pack");
const juce::String packFileExtension ("qvpack");

// Both wordings come from the model's headers, so they are edited there and this file follows when
// it is rebuilt.
const juce::String smartFolderEmptyText (smartFolderEmptyWarning);
const juce::String emptyRemixText (emptyRemixWarning);

// The count is passed because a pointer to the names carries no length. Table order becomes index
// order, so a length added to the table shows up here without an edit, provided kvNumNoteLengths
// grows with it.
const juce::StringArray divisionNames (kvNoteLengthNames, kvNumNoteLengths);

// Stored tags are positions in this list, so new names belong at the end; inserting, removing or
// sorting would relabel existing presets. The rows hold seven names, the last one five, so an
// index is seven times the row plus the column: House, in row 5 and column 3 counted from 0, is
// 38. Dubstep (18) stands before Disco (19), and that order has to stay.
const juce::StringArray genreNames {
    "-", "Afro", "Ambient", "Americana", "Balkan music", "Bass", "Bit Music",
    "Bluegrass", "Blues", "Bossa Nova", "Breakbeat", "Breaks", "Broken Beat", "Caribbean",
    "Chill Out", "Classical", "Country", "Dance", "Dubstep", "Disco", "Downtempo",
    "Drone", "Drum & Bass", "Dub", "EDM", "Electro", "Electronica", "Experimental",
    "Flamenco", "Folk", "Funk", "Future", "Garage", "Glitch", "Gospel",
    "Grime", "Hardcore", "Hip Hop", "House", "IDM", "Indie", "Industrial",
    "Jazz", "Jungle", "Latin", "Lo-Fi", "Metal", "Minimal", "Neuro",
    "New Age", "Pop", "Progressive", "Psytrance", "Punk", "R&B", "Reggae",
    "Rock", "Ska", "Soul", "Soundtrack", "Techno", "Trance", "Trap",
    "Tribal", "Trip Hop", "Tropical", "Urban", "World"
};

namespace KvHelpTexts
{
// These literals go through juce::String's plain char constructor, which expects ASCII; an
// accented letter or a real plus-minus sign would need an explicit UTF-8 conversion.
const juce::String playStop ("Play / Stop");
const juce::String tempo ("When Sync is active it displays the BPM from the hosted DAW, When not you can adjust the BPM to set your preferred tempo.");
const juce::String sync ("Activate the Sync button and Lurvex will always play synchronized to your DAW. Deactivate the Sync option to use its own clock.");

const juce::String nextPreset ("Load next available preset.");
const juce::String previousPreset ("Load the previous available preset.");
const juce::String openLibrary ("Open Library Manager");
const juce::String markFavourite ("Mark loaded preset as Favorite.");
const juce::String openSavePreset ("Open Save Preset Manager.");

const juce::String undo ("Undo last action");
const juce::String redo ("Redo last action");
const juce::String openMidiLearn ("Open Midi Learn Mappings");
const juce::String openSettings ("Open Settings Panel");
const juce::String openInfo ("Open Info Panel");
const juce::String internalSynth ("Enables the internal synth, to reproduce the riffes. Only available in standalone mode.");

const juce::String playbackMode ("Playback mode: Lurvex follows playhead to start the playback.");
const juce::String keyboardMode ("Keyboard mode: Lurvex is waiting for MIDI to start the sequencers.");
const juce::String createMode ("While you are in this mode, Lurvex will generate random grooves by clicking the randomization button.");
const juce::String remixMode (" Switch to this mode to slightly randomize your pattern. A new pattern, similar to the previous one, will be generated when you click the randomization button.");
const juce::String randomize ("Randomize the Pitch, Duration, Velocity, Density and Bend for the selected or linked riff.");

const juce::String soloRiff ("Solo Riff");
const juce::String muteRiff ("Mute Riff");

// The limit of 24 is part of the sentence and not taken from a constant, so a change to the
// transpose range has to be repeated here.
const juce::String transposeRiff ("Move your riff up to +/-24 semitones Up or Down.");

const juce::String rootKey ("Root Key Selector: transpose your riff(s) to a selected key");
const juce::String scale ("Choose your preferred scale for the Riff");
const juce::String timeSignature ("Select time signature for the riff selected.");
const juce::String shuffle ("Add Shuffle amount to your riff.");
const juce::String densitySteps ("Set the amount of steps with density for a new riff.");
const juce::String bendAmount ("Set the amount of bends for a new riff.");
const juce::String sequencerRange ("Controls the active sequencer range.");
const juce::String shiftLeft ("Click to move the sequence 1 step to the left.");
const juce::String shiftRight ("Click to move the sequence 1 step to the right.");

// Describes both states in one text, so it reads correctly whether the switch is on or off.
const juce::String volumeRange ("When enabled, riff volume range is respected when applying a volume shape. When disabled, full volume range is used.");
const juce::String volumeOverride ("Enable the volume lane override.");
const juce::String densityBypass ("When enabled, density configuration is bypassed for all steps.");
const juce::String bendBypass ("When enabled, all bends are bypassed.");

const juce::String noteUp ("Click to move the riff up to the next available note.");
const juce::String noteDown ("Click to move the riff down to the next available note.");
const juce::String fitToScale ("Moves all the active notes to the nearest matching notes from the selected scale.");
const juce::String highlightScale ("While enabled, the notes of the selected scale are highlighted.");
const juce::String foldToScale ("While Enabled, only show the notes of the selected scale.");

const juce::String bendShapes ("Selects which bend shapes can be used for a new riff. Click and drag a shape to the seqencer to create a bend manually.");

const juce::String holdKeys ("When enabled, releasing a key does not stop the corresponding sequencer.");
const juce::String generateRemixes ("Generate a set of remixes for the active sequence.");
const juce::String moveRemix ("When enabled, dragging a key moves the remix.");
const juce::String lockRemix ("When enabled, clicking a key locks the remix to the key.");
const juce::String removeRemix ("When enabled, clicking a key removes the remix.");
const juce::String clearRemixes ("Clears all non-locked keys.");
const juce::String quantizeRemix ("When enabled, clicking a key does not load the remix right away, instead delaying it until playhead hits a new step.");

const juce::StringArray& all()
{
    // Filled once, on the first call, with copies of the 48 constants in the order they are
    // defined. Nothing ties the list to the definitions: a text added above must be added here by
    // hand, or checks that walk the list will miss it.
    static const juce::StringArray texts {
        playStop, tempo, sync, nextPreset, previousPreset, openLibrary, markFavourite, openSavePreset,
        undo, redo, openMidiLearn, openSettings, openInfo, internalSynth,
        playbackMode, keyboardMode, createMode, remixMode, randomize, soloRiff, muteRiff, transposeRiff,
        rootKey, scale, timeSignature, shuffle, densitySteps, bendAmount, sequencerRange, shiftLeft, shiftRight,
        volumeRange, volumeOverride, densityBypass, bendBypass,
        noteUp, noteDown, fitToScale, highlightScale, foldToScale, bendShapes,
        holdKeys, generateRemixes, moveRemix, lockRemix, removeRemix, clearRemixes, quantizeRemix
    };
    // The reference stays valid until static objects are destroyed at exit, so callers can keep it
    // without copying the list.
    return texts;
}
} // namespace KvHelpTexts
