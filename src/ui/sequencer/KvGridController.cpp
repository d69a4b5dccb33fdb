/*
 * Binds one riff's row of controls to its sequencer, in both directions. A click or slider move
 * calls a method here, which changes the sequencer, and for the stretch, clear and octave edits
 * does so inside an undo transaction. Changes reach the controls through listener callbacks that
 * check the riff index and update without notifying, so that nothing loops back into the
 * sequencer. The object is also the look-and-feel of its buttons, which is why the destructor
 * detaches them. Exports go through the shared functions in the Kv namespace, with the file name
 * taken from the clock member.
 */
#include "ui/sequencer/KvGridController.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"
#include "ui/controls/KvMidiMappingPanel.h"
#include "ui/sequencer/KvRiffController.h"

namespace
{
// Ties a control to the MIDI command named by its riff and action. Numbers in the key start at 1,
// so riff index 0 with action "lock" looks up "riff-1-lock"; a changed action string names a
// different command.
void registerLearnBox (std::uint8_t riffIndex, const char* action, juce::Component& control)
{
    const auto key = "riff-" + juce::String (riffIndex + 1) + "-" + action;
    KvMidiMappingPanel::addMidiMappingBox (lookupMidiCommand (kvMidiCommandId (key.toRawUTF8())), &control);
}
} // namespace

KvGridController::KvGridController (std::uint8_t riff, KvManager& m, KvDefaultLAF& defaultLookAndFeel)
    : manager (m), riffIndex (riff), sequencer (*m.sequencers[riff])
{
    const juce::Colour greyText (textOffColour);

    // Both speed buttons take this object as their look-and-feel, so their captions are drawn by
    // drawButtonText below with the two text colours set here.
    const auto setUpSpeedButton = [this] (std::unique_ptr<juce::TextButton>& b, const char* text, const char* tip) {
        b = std::make_unique<juce::TextButton> (text);
        b->setLookAndFeel (this);
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (textOffColour));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (textOnColour));
        b->setTooltip (tip);
        addAndMakeVisible (*b);
    };
    setUpSpeedButton (halfSpeedButton, "0.5x", "Expand notes (0.5x speed)");
    halfSpeedButton->onClick = [this] { stretch (0.5); };
    setUpSpeedButton (doubleSpeedButton, "2x", "Compress notes (2x speed)");
    doubleSpeedButton->onClick = [this] { stretch (2.0); };

    exportButton = std::make_unique<SequencerExportButton> ([this] (juce::Component& c) { dragExportRiff (c); },
                                                            [this] { clickExportRiff(); });
    exportImage = Kv::recolouredDrawable ("export", greyText);
    // JUCE requires a normal image in setImages, so the call is skipped when the recoloured
    // drawable could not be made.
    if (exportImage != nullptr)
        exportButton->setImages (exportImage.get(), nullptr, getDrawable ("exportActive"));
    exportButton->imageInsetPercent = 33;
    exportButton->setLookAndFeel (this);
    exportButton->setTooltip ("Click to export MIDI. Drag outside the plugin to drop MIDI into your DAW, or drag onto "
                              "another track to copy MIDI only and keep that track's active blocks.");
    addAndMakeVisible (*exportButton);

    // The lock and clear buttons: a grey icon, the active icon while pressed or on.
    const auto setUpIconButton = [this, greyText] (std::unique_ptr<KvDrawableButton>& b, std::unique_ptr<juce::Drawable>& image,
                                                   const char* name, const char* inactiveKey, const juce::Drawable* activeImage,
                                                   const char* tip) {
        b = std::make_unique<KvDrawableButton> (name, juce::DrawableButton::ImageOnButtonBackground);
        image = Kv::recolouredDrawable (inactiveKey, greyText);
        if (image != nullptr)
            b->setImages (image.get(), nullptr, activeImage, nullptr, activeImage, nullptr, activeImage);
        b->imageInsetPercent = 33;
        b->setLookAndFeel (this);
        b->setTooltip (tip);
    };

    setUpIconButton (lockButton, lockImage, "riffLock", "sequencerLockInactive", getDrawable ("sequencerLockActive"),
                     "Lock this sequencer from randomization");
    // The button flips its own state before onClick runs, so getToggleState there already gives
    // the wanted new state, not the old one.
    lockButton->setClickingTogglesState (true);
    lockButton->setToggleState (sequencer.locked.load(), juce::dontSendNotification);
    lockButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (lockOnColour));
    lockButton->onClick = [this] { setLocked (lockButton->getToggleState()); };
    addAndMakeVisible (*lockButton);

    octaveControl = std::make_unique<KvLabelledSlider> ("", [] (int v) { return formatSigned (v); });
    // The octave control is the one child drawn by the look-and-feel passed in; the others use
    // this object.
    octaveControl->setLookAndFeel (&defaultLookAndFeel);
    octaveSlider = octaveControl->slider.get();
    // Five stops, -24, -12, 0, 12 and 24, which match the octave indices 0 to 4 in
    // valueForOctaveIndex.
    octaveSlider->setRange (-24.0, 24.0, 12.0);
    octaveSlider->setDoubleClickReturnValue (true, 0.0);
    // The stored octave is shown before the listener is attached and without a notification, so
    // opening the row never writes to the sequencer or the undo history.
    octaveSlider->setValue (valueForOctaveIndex (sequencer.octaveState.load()), juce::dontSendNotification);
    octaveSlider->setTooltip (KvHelpTexts::transposeRiff);
    octaveSlider->addListener (this);
    octaveControl->backgroundColour = juce::Colour (0x00000000);
    addAndMakeVisible (*octaveControl);

    setUpIconButton (clearButton, clearImage, "clearSequencer", "sequencerClearInactive", getDrawable ("sequencerClearActive"),
                     "Clear sequencer and enable all blocks");
    clearButton->onClick = [this] { clear(); };
    addAndMakeVisible (*clearButton);

    registerLearnBox (riffIndex, "speed-half", *halfSpeedButton);
    registerLearnBox (riffIndex, "speed-double", *doubleSpeedButton);
    registerLearnBox (riffIndex, "export", *exportButton);
    registerLearnBox (riffIndex, "octave", *octaveControl);
    registerLearnBox (riffIndex, "lock", *lockButton);
    registerLearnBox (riffIndex, "clear", *clearButton);

    // Registered last, because the callbacks dereference the slider and the buttons created above.
    sequencer.listeners.add (this);
    manager.listeners.add (this);
}

KvGridController::~KvGridController()
{
    // The listeners go first, so no notice can reach controls that are being torn down. The
    // look-and-feel pointers are then cleared while the children still exist, since the buttons
    // would otherwise keep pointing at this object as it is destroyed.
    manager.listeners.remove (this);
    octaveSlider->removeListener (this);
    sequencer.listeners.remove (this);
    fileChooser.reset();
    for (auto* c : { (juce::Component*) halfSpeedButton.get(), (juce::Component*) doubleSpeedButton.get(),
                     (juce::Component*) exportButton.get(), (juce::Component*) lockButton.get(),
                     (juce::Component*) octaveControl.get(), (juce::Component*) clearButton.get() })
        c->setLookAndFeel (nullptr);
}

// Shifts the range -24..24 to 0..48 and divides by 12 as integers: -24 gives 0, 0 gives 2 and 24
// gives 4. The division truncates, so 11 also gives 2; values outside the range are clamped to the
// end indices.
int KvGridController::octaveIndexForValue (double value)
{
    return juce::jlimit (0, 4, (juce::roundToInt (value) + 24) / 12);
}

// Inverse of octaveIndexForValue for the indices 0 to 4: index 1 gives (1 - 2) * 12 = -12. Larger
// indices count as 4 and give 24, but there is no lower clamp, so callers must not pass a negative
// index.
double KvGridController::valueForOctaveIndex (int index)
{
    return (double) ((juce::jmin (index, 4) - 2) * 12);
}

void KvGridController::stretch (double factor)
{
    manager.undoHistory.beginTransaction();
    sequencer.stretchNotes (factor);
    manager.undoHistory.endTransaction();
}

void KvGridController::clear()
{
    manager.undoHistory.beginTransaction();
    sequencer.clear();
    manager.undoHistory.endTransaction();
}

// Through the riff's setter: the audio thread reads the flag, and the button follows the notice.
void KvGridController::setLocked (bool locked)
{
    sequencer.setLocked (locked);
}

// The source component is not needed, because the riff index alone decides what is exported.
void KvGridController::dragExportRiff (juce::Component&)
{
    Kv::dragExportToSystem (manager, riffIndex, clock());
}

void KvGridController::clickExportRiff()
{
    // The save dialog answers later, when this row may be gone. The callback therefore holds a
    // SafePointer and returns false for a deleted row, which writes nothing and leaves the
    // remembered folder as it was.
    juce::Component::SafePointer<KvGridController> safe (this);
    Kv::exportMidiFile (
        *this, "Export sequencer as MIDI", Kv::exportFileName (riffIndex, clock()),
        [safe] (const juce::File& file) {
            return safe != nullptr && Kv::writeMidiExport (safe->manager, file, safe->riffIndex);
        },
        fileChooser);
}

void KvGridController::resized()
{
    auto grid = Kv::makeRowGrid();
    // withArea takes the row first and the column second, so (2, 1) is the lower left cell.
    grid.items = { juce::GridItem (*halfSpeedButton).withArea (1, 1), juce::GridItem (*lockButton).withArea (1, 2),
                   juce::GridItem (*exportButton).withArea (1, 3), juce::GridItem (*doubleSpeedButton).withArea (2, 1),
                   juce::GridItem (*octaveControl).withArea (2, 2), juce::GridItem (*clearButton).withArea (2, 3) };
    grid.performLayout (getLocalBounds());

    // The shifts must follow performLayout, which sets the bounds they start from. At a scale of 1
    // the left column moves 9 pixels to the right and the middle one 3, while the right column
    // stays, which draws the columns closer together.
    const double u = Kv::rowDesignScale (*this);
    const int speedShift = juce::roundToInt (9.0 * u), middleShift = juce::roundToInt (3.0 * u);
    for (auto* c : { (juce::Component*) halfSpeedButton.get(), (juce::Component*) doubleSpeedButton.get() })
        c->setTopLeftPosition (c->getX() + speedShift, c->getY());
    for (auto* c : { (juce::Component*) lockButton.get(), (juce::Component*) octaveControl.get() })
        c->setTopLeftPosition (c->getX() + middleShift, c->getY());
}

void KvGridController::octaveChanged (std::uint8_t riff, std::uint8_t octave)
{
    // The notice carries the riff it concerns, and other riffs are ignored. With a notification
    // the slider would call sliderValueChanged, which would set the octave again and open another
    // undo transaction.
    if (riff == riffIndex)
        octaveSlider->setValue (valueForOctaveIndex (octave), juce::dontSendNotification);
}

void KvGridController::lockedChanged (std::uint8_t riff, bool locked)
{
    if (riff == riffIndex)
        lockButton->setToggleState (locked, juce::dontSendNotification);
}

void KvGridController::selectedRiffsMaskChanged (std::uint8_t)
{
    for (auto* c : { (juce::Component*) halfSpeedButton.get(), (juce::Component*) doubleSpeedButton.get(),
                     (juce::Component*) exportButton.get(), (juce::Component*) lockButton.get(),
                     (juce::Component*) clearButton.get() })
        c->repaint();
    octaveControl->backgroundColour = juce::Colour (0x00000000);
    octaveControl->repaint();
}

void KvGridController::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    // The font follows the button height at 24.2 percent, so a button 50 pixels high gets a size
    // of 12.1. A pressed button uses the "on" colour even though it has no toggle state.
    const int w = button.getWidth(), h = button.getHeight();
    const bool lit = button.getToggleState() || down;
    g.setFont (getMainFont ((float) (h * 24.2 / 100.0), 0.1f));
    g.setColour (button.findColour (lit ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.drawText (button.getButtonText(), juce::Rectangle<int> (0, 0, w, h), juce::Justification::centred, true);
}

// Keeps one transaction open from the start of the drag to sliderDragEnded, so the transactions
// that sliderValueChanged opens on the way lie inside it. Each begin needs its matching end.
void KvGridController::sliderDragStarted (juce::Slider* s)
{
    if (s == octaveSlider)
        manager.undoHistory.beginTransaction();
}

void KvGridController::sliderDragEnded (juce::Slider* s)
{
    if (s == octaveSlider)
        manager.undoHistory.endTransaction();
}

void KvGridController::sliderValueChanged (juce::Slider* s)
{
    if (s != octaveSlider)
        return;
    // A value can also change without a drag, so each change brings its own transaction.
    manager.undoHistory.beginTransaction();
    sequencer.setOctave ((std::uint8_t) octaveIndexForValue (s->getValue()), true);
    manager.undoHistory.endTransaction();
}
