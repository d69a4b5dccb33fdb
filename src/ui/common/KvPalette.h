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
// The notes, blocks and key strips of each riff: the riff colours, except that the first riff's
// notes take the accent blue rather than its cyan.
inline const std::array<juce::Colour, 6> riffNoteColours { juce::Colour (0xff94cdfa), riffColours[1], riffColours[2],
                                                           riffColours[3], riffColours[4], riffColours[5] };
// Darker companions of the riff colours: a riff lane under a drop, a dragged riff preview.
inline const std::array<juce::Colour, 6> riffDarkColours { juce::Colour (0xff345568), juce::Colour (0xff2c4a51),
                                                           juce::Colour (0xff313955), juce::Colour (0xff352e54),
                                                           juce::Colour (0xff3c3556), juce::Colour (0xff472e4c) };

// Accents: values and chosen states (slider values, ticked numbers, switched-on labels), and the
// cyan of root notes, learn marks, ticked menu entries and progress bars.
inline const juce::Colour accentBlue { 0xff94cdfa };
inline const juce::Colour accentCyan { 0xff59edfd };
// Light text on the darkest fields and on pressed buttons.
inline const juce::Colour brightText { 0xffffffff };
// The selection inside a text field.
inline const juce::Colour textSelection { 0xff9398b7 };
// The red of a lit lock or solo label, and the fill of a switched-on lock or solo button.
inline const juce::Colour lockOnText { 0xffff707f };
inline const juce::Colour lockOnFill { 0xff611e3e };
// A switched-on pitch lock.
inline const juce::Colour pitchLockFill { 0xff745c74 };
// A riff dragged over a place that takes it.
inline const juce::Colour riffDropTint { 0xff59edfd };

// The backdrop behind the panels and full-window views: a gradient from the top through the
// middle stop to the bottom.
inline const juce::Colour backdropTop { 0xff565c77 };
inline const juce::Colour backdropMiddle { 0xff40455b };
inline const juce::Colour backdropBottom { 0xff323647 };

// Buttons and fields on the panels: at rest, highlighted (hovered), switched on or ticked, and a
// button's face; the plate under a group of controls; a pressed button.
inline const juce::Colour restingFill { 0xff323647 };
inline const juce::Colour highlightFill { 0xff373b4e };
inline const juce::Colour switchedOnFill { 0xff4c526b };
inline const juce::Colour buttonFace { 0xff4c526b };
inline const juce::Colour plateFill { 0xff3c4055 };
inline const juce::Colour pressedButtonFill { 0xff262b35 };
// A control's cell: the sequencer strip's cells, the header box, the link button, a slider's
// track, a genre tag at rest.
inline const juce::Colour controlCellFill { 0xff373b4e };
// A framed box's body (settings rows, the sequencer's header box, the duration track).
inline const juce::Colour rowFill { 0xff2a2d3b };

// Pop-up menus and panels: frame and body.
inline const juce::Colour popupFrame { 0xff42475e };
inline const juce::Colour popupBodyFill { 0xff292c3a };
// A raised surface: pop-ups, the riff lanes' pills, the library's buttons, the plug-in panel's
// header and menus.
inline const juce::Colour raisedFill { 0xff36394c };
// A scroll bar's thumb on the dark lists.
inline const juce::Colour scrollBarThumb { 0xffffffff };
// The thumb of the preset and plug-in lists' scroll bars.
inline const juce::Colour listThumb { 0xff42455a };

// The library: the lists' background and a chosen row.
inline const juce::Colour libraryBackground { 0xff1f222c };
inline const juce::Colour selectedRowFill { 0xff1b1c25 };
// The plug-in lists' chosen row.
inline const juce::Colour selectedPluginRow { 0xff121217 };

// The keyboards: a key's face, the darker face of the performance keys, a held key.
inline const juce::Colour keyFace { 0xff4c526b };
inline const juce::Colour keyboardFill { 0xff40455b };
inline const juce::Colour keyHeldFill { 0xff5c627c };

// The piano-roll overlay: its bars, its controls and left column, the tool buttons' text, and
// the lanes' step groups (alternately darker and lighter) with the lines between steps.
inline const juce::Colour overlayBarFill { 0xff2f3241 };
inline const juce::Colour overlayControlFill { 0xff383b4f };
inline const juce::Colour overlayToolText { 0xff9fa3c1 };
inline const juce::Colour laneGroupDark { 0xff2e3142 };
inline const juce::Colour laneGroupLight { 0xff343648 };
inline const juce::Colour laneDivider { 0xff242734 };
// The lanes' colours: volume, bend (with its darker companion) and stutter.
inline const juce::Colour volumeLaneColour { 0xff59edfd };
inline const juce::Colour bendLaneColour { 0xff92ffbf };
inline const juce::Colour bendLaneDark { 0xff3b5b56 };
inline const juce::Colour stutterLaneColour { 0xffdecbff };
// The gate grid's track, also the sequencer strip's outline.
inline const juce::Colour gategridTrack { 0xff4d4f6b };

// The colours the bundled icons are drawn in. A recoloured icon replaces exactly these, so each
// is the artwork's own value, not a shade of the interface.
namespace KvArtwork
{
inline const juce::Colour grey { 0xff9398b7 };
inline const juce::Colour greyAlt { 0xff9397b7 };
inline const juce::Colour greyLight { 0xff9499b8 };
inline const juce::Colour greyDark { 0xff8388a9 };
inline const juce::Colour cyan { 0xff59edfd };
inline const juce::Colour sky { 0xff62daff };
inline const juce::Colour skyAlt { 0xff62d9ff };
inline const juce::Colour blue { 0xff94cdfa };
inline const juce::Colour white { 0xffffffff };
inline const juce::Colour light { 0xffeeeeee };
inline const juce::Colour pale { 0xffc8ccdb };
inline const juce::Colour violet { 0xff656393 };
} // namespace KvArtwork
