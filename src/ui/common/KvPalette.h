#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Constants every part of the interface shares: document identifiers, warning texts, the
// division and genre names, the help texts shown as tooltips and the colour palette. The texts
// are built by static initialisation before any other code of the program runs; the colours are
// plain values.

//==================================================================================================
// Identifiers

extern const juce::String applicationIdentifier; // "brimsonwerk.lurvex4"
extern const juce::String presetDocumentName;    // root element of a preset document
extern const juce::String libraryDocumentName;   // root element of the preset library file
extern const juce::String packDocumentName;      // root element of a pack's description
extern const juce::String packFileExtension;     // "qvpack", without the dot

//==================================================================================================
// Warnings posted through KvManager::postWarning

extern const juce::String smartFolderEmptyText;
extern const juce::String emptyRemixText;

//==================================================================================================
// Names

extern const juce::StringArray divisionNames; // 14 entries, index = note-length index
extern const juce::StringArray genreNames;    // 68 entries, index = stored genre tag; 0 is "-"

//==================================================================================================
// Help texts (tooltips). A text that two panels show is one constant.
namespace KvHelpTexts
{
// Transport
extern const juce::String playStop;
extern const juce::String tempo;
extern const juce::String sync;
// Preset bar
extern const juce::String nextPreset;
extern const juce::String previousPreset;
extern const juce::String openLibrary;
extern const juce::String markFavourite;
extern const juce::String openSavePreset;
// Header
extern const juce::String undo;
extern const juce::String redo;
extern const juce::String openMidiLearn;
extern const juce::String openSettings;
extern const juce::String openInfo;
extern const juce::String internalSynth;
// Dice strip
extern const juce::String playbackMode;
extern const juce::String keyboardMode;
extern const juce::String createMode;
extern const juce::String remixMode;
extern const juce::String randomize; // also the piano-roll overlay
// Riff controller
extern const juce::String soloRiff;
extern const juce::String muteRiff;
// Grid controller and sequencer panel
extern const juce::String transposeRiff;
// Sequencer panel
extern const juce::String rootKey;
extern const juce::String scale;
extern const juce::String timeSignature;
extern const juce::String shuffle;
extern const juce::String densitySteps; // also the lane side panel
extern const juce::String bendAmount;   // also the lane side panel
extern const juce::String sequencerRange;
extern const juce::String shiftLeft;  // also the piano-roll overlay
extern const juce::String shiftRight; // also the piano-roll overlay
// Lane side panel
extern const juce::String volumeRange;
extern const juce::String volumeOverride;
extern const juce::String densityBypass;
extern const juce::String bendBypass;
// Piano-roll overlay
extern const juce::String noteUp;
extern const juce::String noteDown;
extern const juce::String fitToScale;
extern const juce::String highlightScale;
extern const juce::String foldToScale;
// Bend shapes
extern const juce::String bendShapes;
// Keyboard headers
extern const juce::String holdKeys;
extern const juce::String generateRemixes;
extern const juce::String moveRemix;
extern const juce::String lockRemix;
extern const juce::String removeRemix;
extern const juce::String clearRemixes;
extern const juce::String quantizeRemix;

// Every help text once, for checks that walk them all.
const juce::StringArray& all();
} // namespace KvHelpTexts

//==================================================================================================
// Palette

inline const juce::Colour windowBackground { 0xff1c1d25 };
inline const juce::Colour primaryText { 0xffeeeeee };
inline const juce::Colour secondaryText { 0xff9398b7 };
// The two greys of labels on the panels' dark fields: at rest, and lit (pressed, chosen, typed).
inline const juce::Colour mutedText { 0xffa2a7c5 };
inline const juce::Colour paleText { 0xffc9ccdb };
inline const juce::Colour darkFill { 0xff252835 };
inline const juce::Colour warningBackground { 0xff232832 };
inline const std::array<juce::Colour, 6> riffColours { juce::Colour (0xff59edfd), juce::Colour (0xff84f5b3),
                                                       juce::Colour (0xffd5f2a3), juce::Colour (0xffff9ac1),
                                                       juce::Colour (0xffc1a7ed), juce::Colour (0xff92abff) };
// Darker companions of the riff colours: a riff lane under a drop, a dragged riff preview.
inline const std::array<juce::Colour, 6> riffDarkColours { juce::Colour (0xff345568), juce::Colour (0xff2c4a51),
                                                           juce::Colour (0xff313955), juce::Colour (0xff352e54),
                                                           juce::Colour (0xff3c3556), juce::Colour (0xff472e4c) };
