/*
 * Builds and runs the piano roll overlay: a tool bar, a second tool row, the note grid, three step
 * lanes and a column of zoom and arrow buttons. Edits go out through button, slider and callback
 * handlers that write to the model riffs, mostly to all of them at once, and come back through
 * listener callbacks that update the widgets silently so that nothing is written twice.
 * visiblePitchRange and focusedRiff are the shared view state, while resized() computes the
 * rectangles that paint() and the lane backdrops read later. Construction makes the looks first,
 * then the widgets, then the connections, and the destructor undoes these links before the widgets
 * go.
 */
#include "ui/pianoroll/KvRiffViewOverlay.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "model/core/KvDomainConstants.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvPercent.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// A wheel listener that swallows the wheel, so the grid's wheel never scrolls a parent.
class WheelPassthrough : public juce::Component
{
public:
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
};

void useToolColours (juce::TextButton& b)
{
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff383b4f));
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff4d506a));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff9fa3c1));
    b.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
}

// Sets no buttonOnColourId, so a lookup of that colour on the button falls through to its
// look-and-feel. What this helper itself changes between locked and unlocked is the text colour.
void useLockColours (juce::TextButton& b)
{
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff383b4f));
    b.setColour (juce::TextButton::textColourOffId, mutedText);
    b.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffff707f));
}

void useZoomColours (juce::TextButton& b)
{
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2f3241));
    b.setColour (juce::TextButton::textColourOffId, mutedText);
}

std::unique_ptr<juce::Label> makeBarLabel (const juce::String& text, juce::Justification j, juce::Colour colour)
{
    auto l = std::make_unique<juce::Label> (juce::String(), text);
    l->setJustificationType (j);
    l->setColour (juce::Label::textColourId, colour);
    l->setFont (getMainFont (15.0f, 0.1f));
    return l;
}

// With toggles set, JUCE flips the toggle state before it calls the click listeners, so
// buttonClicked() reads the new state and not the old one. Without it the button is a plain
// trigger.
std::unique_ptr<juce::TextButton> makeTextButton (const juce::String& text, const juce::String& id, bool toggles)
{
    auto b = std::make_unique<juce::TextButton> (text);
    b->setComponentID (id);
    b->setClickingTogglesState (toggles);
    return b;
}

// The name doubles as the component ID. No toggling is switched on, so an arrow acts once per
// click and buttonClicked() works out the direction from which arrow it was.
std::unique_ptr<KvDrawableButton> makeArrow (const juce::String& name, const char* offImage, const char* onImage,
                                             const juce::String& tip)
{
    auto b = std::make_unique<KvDrawableButton> (name, juce::DrawableButton::ImageFitted);
    b->setComponentID (name);
    b->setImagesFromRegistry (offImage, onImage);
    b->backgroundColour = juce::Colour (0xff2f3241);
    b->imageInsetPercent = 30;
    b->setTooltip (tip);
    return b;
}

// Clamping comes first because a negative value would give a negative remainder and index outside
// the name table. Value 60 gives table entry 0 with octave 3, value 0 gives octave -2, and 127
// gives entry 7 with octave 8.
juce::String noteName (int v)
{
    const auto& names = kvNoteNames;
    v = juce::jlimit (0, 127, v);
    return juce::String (names[v % 12]) + juce::String (v / 12 - 2);
}

// The read-out shows no name for a value past the keyboard.
juce::String readoutName (int v) { return v >= 128 ? juce::String() : noteName (v); }

// Clamps the start first and then uses it as the lower limit for the end, so the result cannot be
// inverted. A range of -5 to 140 becomes 0 to 127, and 130 to 140 collapses to 127 to 127. Both
// ends are pitches that can be shown, not an exclusive end.
juce::Range<int> clampedPitchRange (juce::Range<int> r)
{
    const int start = juce::jlimit (0, 127, r.getStart());
    return { start, juce::jlimit (start, 127, r.getEnd()) };
}

// Whether riff index 0 plays its own step volumes rather than the global lane.
bool riffOnePlaysOwnVolumes (KvManager& m)
{
    auto* first = m.sequencers[0].get();
    if (first == nullptr)
        return false;
    // The flag is read under the riff's own lock, which is released when the function returns, so
    // the answer is a snapshot.
    const juce::ScopedLock sl (first->lock);
    return first->volumeLaneEnabled;
}

// One undo step around a change of several riffs.
struct Transaction : KvUndoTransaction
{
    explicit Transaction (KvManager& m) : KvUndoTransaction (m.undoHistory) {}
};

struct MappingTarget
{
    const char* key;
    juce::Component* target;
};
} // namespace

// closeButton is a reference to the object that closeButtonPtr owns, so the pointer has to be
// initialised first. C++ initialises members in the order the class declares them, not in the
// order of this list, so that declaration order must be kept.
KvRiffViewOverlay::KvRiffViewOverlay (KvManager& m)
    : manager (m),
      closeButtonPtr (std::make_unique<KvDrawableButton> ("closeOverlay", juce::DrawableButton::ImageFitted)),
      closeButton (*closeButtonPtr)
{
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);

    // The children are added in one place, in the order they are drawn in; the steps before only make them.
    createLooks();
    // The looks must exist by now, because this step and the next ones hand them to widgets as raw
    // pointers or dereference them.
    createLaneBarControls();
    createRiffAndSideButtons();
    createPitchScrollControls();
    createToolButtons();
    createRollAndLanes();
    showChildren();
    connectControls();
    // Runs last because a model callback may arrive as soon as the listeners are added, and the
    // callbacks use the widgets without checking that they exist. The mapping boxes made in this
    // step also need the lanes' controllers.
    attachToModel();
}

// The overlay owns the looks and lends them out as raw pointers, since setLookAndFeel() takes no
// ownership. Any widget given one here must have it cleared again in the destructor. The wheel
// sink is made here too because the riff view needs it at construction.
void KvRiffViewOverlay::createLooks()
{
    wheelSink = std::make_unique<WheelPassthrough>();
    sideLook = std::make_unique<SideButtonLAF>();
    roundLook = std::make_unique<RoundButtonLAF>();
    loopsSliderLook = std::make_unique<InfinityNumberSliderLAF>();
    firstInfinityLook = std::make_unique<InfinityButtonLAF> (juce::Colour (0xff94cdfa));
    secondInfinityLook = std::make_unique<InfinityButtonLAF> (juce::Colour (0xff92ffbf));
    riffSelectorLook = std::make_unique<RiffSelectorLAF>();
    pitchScrollLook = std::make_unique<KvPitchScrollSliderLAF>();
}

void KvRiffViewOverlay::createLaneBarControls()
{
    // Fills three members for one lane: the toggle, its loop slider and the block that holds both.
    // The block gets raw pointers while the members keep ownership, so the block has to be
    // destroyed before its button and slider.
    auto makeInfinity = [this] (const juce::String& name, const juce::String& activeImage, InfinityButtonLAF& look,
                                const juce::String& what, std::unique_ptr<KvDrawableButton>& button,
                                std::unique_ptr<InfinityStepsSlider>& slider, std::unique_ptr<InfinityContainer>& block) {
        button = std::make_unique<KvDrawableButton> (name, juce::DrawableButton::ImageFitted);
        // The arguments are positional: the first image is for the off state, the next three
        // (over, down, disabled) are left out, and the fifth is shown while the button is toggled
        // on.
        button->setImages (getDrawable ("infinityInactive"), nullptr, nullptr, nullptr, getDrawable (activeImage));
        button->imageInsetPercent = 10;
        button->setLookAndFeel (&look);
        button->setTooltip ("Toggle " + what + " infinity on or off.");
        button->setClickingTogglesState (true);

        slider = std::make_unique<InfinityStepsSlider>();
        slider->setLookAndFeel (loopsSliderLook.get());
        slider->setTooltip ("Set how many loops pass before " + what + " infinity triggers.");
        // Whole loops from 1 to 16. sliderValueChanged() clamps to the same limits before it
        // narrows the value to eight bits, so a change here needs a change there.
        slider->setRange (1.0, 16.0, 1.0);
        // A press on the slider does not jump to the mouse position. The value moves only relative
        // to where it was, so a stray click does not rewrite the loop count of all riffs.
        slider->setSliderSnapsToMousePosition (false);

        block = std::make_unique<InfinityContainer>();
        block->setToggleButton (button.get());
        block->setStepsSlider (slider.get());
        block->setSliderOnlyMode();
    };

    pitchLabel = makeBarLabel ("PITCH", juce::Justification (juce::Justification::right), primaryText);
    makeInfinity ("pitchInfinity", "infinityActivePitch", *firstInfinityLook, "pitch", pitchInfinityButton,
                  pitchLoopsSlider, pitchInfinityBlock);
    volumeStepButtons = std::make_unique<KvIncDecButtons>();
    volumeStepButtons->setTooltip ("Raise or lower the global volume lane values.");
    volumeLabel = makeBarLabel ("VOLUME", juce::Justification::centred, primaryText);
    makeInfinity ("volumeInfinity", "infinityActiveVol", *firstInfinityLook, "volume", volumeInfinityButton,
                  volumeLoopsSlider, volumeInfinityBlock);
    bendShapeSelector = std::make_unique<SquareBendShapeSelector>();
    bendLabel = makeBarLabel ("BEND", juce::Justification::centred, juce::Colour (0xff92ffbf));
    makeInfinity ("bendInfinity", "infinityActiveBend", *secondInfinityLook, "bend", bendInfinityButton,
                  bendLoopsSlider, bendInfinityBlock);
}

void KvRiffViewOverlay::createRiffAndSideButtons()
{
    riffSelector = std::make_unique<juce::ComboBox>();
    riffSelector->setComponentID ("RIFF");
    riffSelector->setLookAndFeel (riffSelectorLook.get());
    riffSelector->setColour (juce::ComboBox::textColourId, juce::Colour (0xff59edfd));
    riffSelector->setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0x00000000));
    riffSelector->setTooltip ("Choose which riff the piano roll edits.");
    // Item IDs start at 1 because JUCE uses ID 0 for "nothing selected". The riff index is
    // therefore the ID minus one, and focusRiff() adds the one back.
    for (int n = 1; n <= 6; ++n)
        riffSelector->addItem ("Riff " + juce::String (n), n);
    riffSelector->setSelectedId (1, juce::dontSendNotification);

    randomButton = std::make_unique<KvDrawableButton> ("overlayRand", juce::DrawableButton::ImageFitted);
    randomButton->setImagesFromRegistry ("randomPianoOff", "randomPianoOn");
    remixButton = std::make_unique<KvDrawableButton> ("overlayRemix", juce::DrawableButton::ImageFitted);
    remixButton->setImagesFromRegistry ("remixPianoOff", "remixPianoOn");
    for (auto* b : { randomButton.get(), remixButton.get() })
    {
        b->imageInsetPercent = 33;
        b->setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0xff383b4f));
        b->setLookAndFeel (sideLook.get());
    }
    randomButton->setTooltip ("Randomize the Pitch, Duration, Velocity, Density and Bend for the selected or linked riff.");
    remixButton->setTooltip ("Create an instant remix variation");

    pitchRangeLockButton = makeTextButton ("L", "pitchRangeLock", true);
    pitchRangeLockButton->setLookAndFeel (sideLook.get());
    useLockColours (*pitchRangeLockButton);
    pitchRangeLockButton->setTooltip (
        "Lock the generated pitch range. When unlocked, algorithms choose a range on each generation.");

    closeButton.setImagesFromRegistry ("close1", "close2");
    closeButton.imageInsetPercent = 28;
    closeButton.backgroundColour = juce::Colour (0xff4d506a);
    closeButton.cornerBasis = 1;
    closeButton.cornerPercent = 15.0f;
    closeButton.setTooltip ("Close the piano roll overlay.");
    // The close button has its own callback and is not in listenedButtons(). onClose is tested
    // because calling an empty std::function throws.
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
}

// The scroll slider gets no range here. Its range depends on how many pitches are visible, so
// updatePitchScrollSlider() sets it with each refresh.
void KvRiffViewOverlay::createPitchScrollControls()
{
    pitchScrollSlider = std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    pitchScrollSlider->setLookAndFeel (pitchScrollLook.get());
    pitchScrollSlider->setTooltip ("Drag to scroll the visible pitch range.");

    zoomInButton = std::make_unique<RepeatTextButton> ("+");
    zoomOutButton = std::make_unique<RepeatTextButton> ("-");
    for (auto* b : { zoomInButton.get(), zoomOutButton.get() })
    {
        b->setLookAndFeel (roundLook.get());
        useZoomColours (*b);
        // Acts on the press and not on the release.
        b->setTriggeredOnMouseDown (true);
    }
    zoomInButton->setTooltip ("Zoom in the visible pitch range.");
    zoomOutButton->setTooltip ("Zoom out the visible pitch range.");
}

void KvRiffViewOverlay::createToolButtons()
{
    // Makes a button with the look and colours shared by the second row. The toggles argument
    // separates modes, whose state buttonClicked() reads, from one-shot actions such as FIT.
    auto tool = [this] (const juce::String& text, const juce::String& id, bool toggles, const juce::String& tip) {
        auto b = makeTextButton (text, id, toggles);
        b->setLookAndFeel (sideLook.get());
        useToolColours (*b);
        b->setTooltip (tip);
        return b;
    };
    autoSelectButton = tool ("Auto-select Riff", "autoSelectRiff", true, "Select a note's riff automatically when editing.");
    // Set before showChildren() runs, which copies this state into the riff view. The button and
    // the view therefore start out agreeing.
    autoSelectButton->setToggleState (true, juce::dontSendNotification);

    pitchReadout = std::make_unique<PitchRangeReadoutLabel>();
    pitchReadout->setJustificationType (juce::Justification::centred);
    pitchReadout->setColour (juce::Label::textColourId, paleText);
    pitchReadout->setBorderSize (juce::BorderSize<int> (0));
    pitchReadout->setInterceptsMouseClicks (false, false);
    // Needs just the label and visiblePitchRange, so it can run this early. It gives the label a
    // text before the first refresh from the model.
    updatePitchRangeReadout();

    stepRangeControl = std::make_unique<GategridLengthTextControl>();
    stepRangeControl->backgroundColour = juce::Colour (0xff383b4f);
    stepRangeControl->cornerSize = 3.0f;
    stepRangeControl->numberColour = juce::Colour (0xffffffff);
    stepRangeControl->separatorColour = juce::Colour (0xffffffff);
    stepRangeControl->setTooltip ("Drag or scroll to set the first and last playback steps. Double-click to reset.");
    // Takes the initial range from riff index 0 and leaves the control alone if that slot is
    // empty.
    syncStepRangeControl();

    noteLockButton = tool ("Lock", "noteLockMode", true,
                           "Click notes to lock or unlock them against generation. Empty space is unchanged.");
    noteLockResetButton = tool ("Rst.", "noteLockReset", false,
                                "Unlock all notes in all six riffs and turn off Lock mode. Block and lane locks are unchanged.");
    durationSlider = std::make_unique<NoteDurationSlider>();
    durationSlider->setTooltip (
        "Drag left/right to extend unlocked notes in all six riffs. Double-click restores original lengths.");
    durationLinkButton = tool ("Link", "noteDurationLink", true,
                               "Randomize Duration for newly generated riffs across all six riffs. Manual Duration changes turn Link off for all riffs.");
    foldButton = tool ("FOLD", "scaleFold", true, "While Enabled, only show the notes of the selected scale.");
    fitButton = tool ("FIT", "scaleFit", false,
                      "Moves all the active notes to the nearest matching notes from the selected scale.");

    transposeUpButton = makeArrow ("transposeUp", "ArrowLightUpInactive", "ArrowLightUpActive",
                                   "Click to move the riff up to the next available note.");
    shiftRightButton = makeArrow ("shiftRight", "ArrowLightRightInactive", "ArrowLightRightActive",
                                  "Click to move the sequence 1 step to the right.");
    shiftLeftButton = makeArrow ("shiftLeft", "ArrowLightLeftInactive", "ArrowLightLeftActive",
                                 "Click to move the sequence 1 step to the left.");
    transposeDownButton = makeArrow ("transposeDown", "ArrowLightDownInactive", "ArrowLightDownActive",
                                     "Click to move the riff down to the next available note.");
    for (auto* b : { transposeUpButton.get(), shiftRightButton.get(), shiftLeftButton.get(), transposeDownButton.get() })
        b->setLookAndFeel (sideLook.get());
}

// The riff view comes first because the bend lane is given a pointer to it. The lanes are all
// created for riff index 0, whose values stand for the global lanes.
void KvRiffViewOverlay::createRollAndLanes()
{
    riffView = std::make_unique<KvRiffView> (manager, wheelSink.get());

    lanesContainer = std::make_unique<KvUnitLanesContainer>();
    volumeLane = std::make_unique<KvUnitLane> (manager, (std::uint8_t) 0, KvMode::Volume, nullptr);
    bendLane = std::make_unique<KvUnitLane> (manager, (std::uint8_t) 0, KvMode::Bend, riffView.get());
    stutterLane = std::make_unique<KvUnitLane> (manager, (std::uint8_t) 0, KvMode::Density, nullptr);
    stutterLane->curvedBottomCorner = true;
    lanesContainer->setLanes (volumeLane.get(), bendLane.get(), stutterLane.get());
    // Collapsing a lane changes how the height is shared between the lanes and the piano roll, so
    // the whole layout is redone. The repaint is needed as well, because the left column that
    // paint() draws changes its height along with it.
    for (auto* lane : { volumeLane.get(), bendLane.get(), stutterLane.get() })
        lane->onCollapsedChanged = [this] {
            resized();
            repaint();
        };
}

void KvRiffViewOverlay::showChildren()
{
    // List order is drawing order, so later entries lie over earlier ones. The zoom buttons must
    // follow the scroll slider, whose ends reach under them, and updateLaneBackdrops() relies on
    // the same order to know what is painted before the lanes. The infinity buttons and loop
    // sliders are missing here because they were handed to their blocks.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             pitchLabel.get(), pitchInfinityBlock.get(), volumeLabel.get(), volumeStepButtons.get(),
             volumeInfinityBlock.get(), bendLabel.get(), bendShapeSelector.get(), bendInfinityBlock.get(),
             riffSelector.get(), &closeButton, pitchScrollSlider.get(), randomButton.get(), remixButton.get(),
             pitchRangeLockButton.get(), zoomInButton.get(), zoomOutButton.get(), autoSelectButton.get(),
             pitchReadout.get(), stepRangeControl.get(), noteLockButton.get(), noteLockResetButton.get(),
             durationSlider.get(), durationLinkButton.get(), foldButton.get(), fitButton.get(),
             transposeUpButton.get(), shiftRightButton.get(), shiftLeftButton.get(), transposeDownButton.get(),
             riffView.get(), lanesContainer.get() })
        addAndMakeVisible (c);

    // Matches the selector, which was set to ID 1, meaning riff index 0, when it was built.
    riffView->setFocusedRiff (0);
    riffView->autoSelectRiff = autoSelectButton->getToggleState();
}

// Joins the widgets to their actions in two ways. Plain buttons and sliders share the overlay as
// listener and are told apart by pointer, while the controls with a drag, a range or a selection
// of their own use callbacks.
void KvRiffViewOverlay::connectControls()
{
    for (juce::Button* b : listenedButtons())
        b->addListener (this);
    for (juce::Slider* sl : listenedSliders())
        sl->addListener (this);
    volumeStepButtons->addListener (this);

    // A held button repeats the same single zoom step that buttonClicked() performs for a click.
    // Both places have to agree on the sign: -1 shows fewer pitches, 1 shows more.
    zoomInButton->repeatAction = [this] { zoomVisiblePitchRange (-1); };
    zoomOutButton->repeatAction = [this] { zoomVisiblePitchRange (1); };

    // ID 0 means no selection and is ignored. The limit of 255 keeps the narrowing cast from
    // wrapping a large ID round to a valid riff index. focusRiff() sets the selector without
    // notification, so it does not come back here.
    riffSelector->onChange = [this] {
        const int id = riffSelector->getSelectedId();
        if (id > 0)
            focusRiff ((std::uint8_t) std::min (id - 1, 255));
    };
    riffView->onRiffClicked = [this] (std::uint8_t riff) { focusRiff (riff); };

    // One undo step spans the whole drag. The flag records that this handler opened it, so that
    // exactly one end follows, either in onDragEnd or in endOpenGestures() if the overlay is
    // hidden or destroyed during the drag.
    durationSlider->onDragStart = [this] {
        if (! durationDragOpen)
        {
            durationDragOpen = true;
            manager.undoHistory.beginTransaction();
        }
    };
    durationSlider->onDragEnd = [this] {
        if (durationDragOpen)
        {
            durationDragOpen = false;
            manager.undoHistory.endTransaction();
        }
    };
    // Also runs for changes made outside a drag, which is why it has a transaction of its own.
    // During a drag this pair nests inside the one from onDragStart, so begin and end must stay
    // balanced.
    durationSlider->onValueChange = [this] {
        const auto amount = (std::uint8_t) juce::jlimit (0, 100, (int) durationSlider->getValue());
        manager.undoHistory.beginTransaction();
        forEachRiff ([amount] (KvSequencer& riff) { riff.setFillAmount (amount); });
        manager.undoHistory.endTransaction();
        // Reads the focused riff back, so that the slider and the Link button show what the model
        // now holds and not what was asked for.
        syncDurationControls();
    };
    durationLinkButton->onClick = [this] {
        const bool on = durationLinkButton->getToggleState();
        manager.undoHistory.beginTransaction();
        forEachRiff ([on] (KvSequencer& riff) {
            // The flag is written and announced while the lock is held. fillChanged() leads to
            // syncDurationControls(), which takes the same lock for the focused riff. That works
            // because juce::CriticalSection can be entered again by the thread that holds it.
            const juce::ScopedLock sl (riff.lock);
            riff.fillRandom = on;
            riff.listeners.call (&KvSequencer::Listener::fillChanged, riff.riffIndex);
        });
        manager.undoHistory.endTransaction();
    };
    // The control reports a zero-based first step and an exclusive end, while the riff stores an
    // inclusive last step, hence the minus one. Each riff is clamped to its own step count and
    // keeps at least one step. With 16 steps, 4 to 20 is stored as 4 to 15; with 8 steps, 20 to 20
    // is stored as 7 to 7.
    stepRangeControl->onRangeChanged = [this] (int first, int last) {
        manager.undoHistory.beginTransaction();
        forEachRiff ([first, last] (KvSequencer& riff) {
            const int c = std::max (1, (int) riff.stepCount);
            const int f = juce::jlimit (0, c - 1, first);
            const int l = juce::jlimit (f + 1, c, last);
            riff.setStepRange ({ (std::uint8_t) f, (std::uint8_t) (l - 1) });
        });
        manager.undoHistory.endTransaction();
    };
}

// Riff index 0 is listened to for the overlay's whole life because it stands for the global lanes.
// focusRiff() adds one more riff when another is focused. The dice of all riffs are listened to
// because the visible pitch range may be a union over them.
void KvRiffViewOverlay::attachToModel()
{
    if (auto* first = sequencer (0))
        first->listeners.add (this);
    forEachRiff ([this] (KvSequencer& riff) { riff.dice.listeners.add (this); });
    manager.midiManager.mapping.addListener (this);
    setupMidiMappingBoxes();
}

// The constructor and the destructor both walk this list, so a button added here is connected and
// disconnected together. Its widgets must exist when it is called, since the bend shape selector
// is dereferenced.
std::vector<juce::Button*> KvRiffViewOverlay::listenedButtons()
{
    std::vector<juce::Button*> buttons { pitchInfinityButton.get(), volumeInfinityButton.get(), bendInfinityButton.get(),
                                         pitchRangeLockButton.get(), randomButton.get(), remixButton.get(),
                                         autoSelectButton.get(), noteLockButton.get(), noteLockResetButton.get(),
                                         foldButton.get(), fitButton.get(), transposeUpButton.get(), shiftRightButton.get(),
                                         shiftLeftButton.get(), transposeDownButton.get(), zoomInButton.get(),
                                         zoomOutButton.get() };
    for (int i = 0; i < kvNumPitchShapes; ++i)
        buttons.push_back (&bendShapeSelector->getButton (i));
    return buttons;
}

std::vector<juce::Slider*> KvRiffViewOverlay::listenedSliders()
{
    return { pitchScrollSlider.get(), pitchLoopsSlider.get(), volumeLoopsSlider.get(), bendLoopsSlider.get() };
}

KvRiffViewOverlay::~KvRiffViewOverlay()
{
    // Removed first, so that no mapping callback can reach the boxes while they are being cleared.
    manager.midiManager.mapping.removeListener (this);
    mappingBoxes.clear();
    // Closes any undo step still open. The manager outlives this object, and a transaction left
    // open would have nobody to end it.
    endOpenGestures();

    if (auto* first = sequencer (0))
        first->listeners.remove (this);
    // Riff index 0 was handled just above. Only another focused riff carries the additional
    // listener that focusRiff() added.
    if (focusedRiff != 0)
        if (auto* focused = sequencer (focusedRiff))
            focused->listeners.remove (this);
    forEachRiff ([this] (KvSequencer& riff) { riff.dice.listeners.remove (this); });

    for (juce::Button* b : listenedButtons())
        b->removeListener (this);
    for (juce::Slider* sl : listenedSliders())
        sl->removeListener (this);
    volumeStepButtons->removeListener (this);

    // The looks are members and die with the overlay, so no widget may still point to one when
    // they go.
    for (auto* c : getChildren())
        c->setLookAndFeel (nullptr);
    // These sit inside the infinity blocks and are not direct children of the overlay, so the loop
    // above does not reach them.
    for (auto* c : { static_cast<juce::Component*> (pitchInfinityButton.get()), static_cast<juce::Component*> (pitchLoopsSlider.get()),
                     static_cast<juce::Component*> (volumeInfinityButton.get()), static_cast<juce::Component*> (volumeLoopsSlider.get()),
                     static_cast<juce::Component*> (bendInfinityButton.get()), static_cast<juce::Component*> (bendLoopsSlider.get()) })
        c->setLookAndFeel (nullptr);
    // The lanes refer to the riff view, the blocks to their buttons: children go before them.
    lanesContainer.reset();
    // setLanes() gave the container raw pointers to the lanes, so they are freed only after it.
    volumeLane.reset();
    bendLane.reset();
    stutterLane.reset();
    pitchInfinityBlock.reset();
    volumeInfinityBlock.reset();
    bendInfinityBlock.reset();
}

// Returns null for an index past the end as well as for an empty slot, so one null check at the
// caller covers both.
KvSequencer* KvRiffViewOverlay::sequencer (std::uint8_t riff) const
{
    return riff < manager.sequencers.size() ? manager.sequencers[riff].get() : nullptr;
}

// Skips empty slots and runs the function at once, one riff after another. A return inside the
// passed lambda ends the work for that riff only, and the loop goes on with the next.
template <typename Fn>
void KvRiffViewOverlay::forEachRiff (Fn&& fn)
{
    for (auto& riff : manager.sequencers)
        if (riff != nullptr)
            fn (*riff);
}

// Showing the overlay reloads the widgets from the model, including a newly computed pitch range,
// so a scroll position held only in the view is not kept. Hiding it ends whatever was in progress.
void KvRiffViewOverlay::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    if (shouldBeVisible)
    {
        refreshFromModel (false);
        bendLane->resized();
        repaint();
        return;
    }

    // A press or drag whose release will never reach a hidden overlay must not keep its undo step
    // open, and a command this overlay set learning must not stay armed behind a closed view.
    endOpenGestures();
    if (midiLearnMode)
    {
        midiLearnMode = false;
        for (auto& [id, box] : mappingBoxes)
            box->setVisible (false);
        // A value of -1 means that no command is waiting to be learned.
        manager.midiManager.mapping.learningCommand.exchange (-1);
        switchMappingBoxesOff();
        repaint();
    }
}

// Can be called at any time and more than once. Each flag is cleared before its transaction is
// ended, so an open step is ended exactly once and a closed one is left alone.
void KvRiffViewOverlay::endOpenGestures()
{
    volumePressActive = false;
    if (volumeGestureOpen)
    {
        volumeGestureOpen = false;
        manager.undoHistory.endTransaction();
    }
    if (durationDragOpen)
    {
        durationDragOpen = false;
        manager.undoHistory.endTransaction();
    }
}

// Lets clicks through in a square at the bottom right corner of the parent, so that a component
// below the overlay receives them there. The side is 32 pixels in a 1024 by 768 window and grows
// with the smaller of the two ratios. At 2048 by 1152 the ratios are 2 and 1.5, which gives 48
// pixels.
bool KvRiffViewOverlay::hitTest (int x, int y)
{
    auto* root = getTopLevelComponent();
    const int s = juce::roundToInt (32.0 * std::min ((double) root->getHeight() / 768.0, (double) root->getWidth() / 1024.0));
    auto* parent = getParentComponent();
    // The corner belongs to the parent and not to the overlay, which may be smaller. Without a
    // parent the overlay's own bounds are used.
    const auto area = parent != nullptr ? parent->getLocalBounds() : getLocalBounds();
    auto corner = juce::Rectangle<int> (std::min (s, area.getWidth()), std::min (s, area.getHeight()))
                      .withPosition (area.getRight() - std::min (s, area.getWidth()),
                                     area.getBottom() - std::min (s, area.getHeight()));
    // The corner was built in the parent's coordinates, while x and y are relative to the overlay.
    if (parent != nullptr)
        corner = corner - getPosition();
    return ! corner.contains (x, y);
}

namespace
{
// paint() and the lane backdrops share this one colour. Where a lane paints the background itself,
// the two must match or the lane's edge would show.
const juce::Colour overlayBackground (darkFill);
}

// Leaves two rounded margins on each side. At a width of 1024 the margin is 3.584, rounded to 4,
// so the inset is 8 pixels. Depends on outerMargin, which resized() sets.
juce::Rectangle<int> KvRiffViewOverlay::innerArea() const
{
    return getLocalBounds().reduced (2 * juce::roundToInt (outerMargin));
}

// The strip on the left between the second bar and the lanes, valid once resized() has set both.
// At a width of 1024 the inner width is 1008, and 5.17 per cent of it is rounded down to 52
// pixels. If the lanes reach up to the bar, the min and max give an empty rectangle and not a
// negative height.
juce::Rectangle<int> KvRiffViewOverlay::columnArea() const
{
    const int innerWidth = std::max (0, getWidth() - 4 * juce::roundToInt (outerMargin));
    return { 2 * juce::roundToInt (outerMargin), std::min (laneArea.getY(), secondBar.getBottom()),
             (int) std::floor (innerWidth * 5.17 / 100.0), std::max (0, laneArea.getY() - secondBar.getBottom()) };
}

// Tells each lane which part of it lies over nothing but the flat background, so that the lane can
// paint that part itself and paint() can leave it out. An empty rectangle means that paint() keeps
// the job. Has to run after the bars, the children and the lanes have their final bounds, which is
// why resized() calls it near its end.
void KvRiffViewOverlay::updateLaneBackdrops()
{
    // Under a lane, inside the inner area, lies only the background fill, unless a bar, the
    // column, a child painted before the lanes (shown or not: their bounds change only in
    // resized()) or an earlier lane reaches there.
    const auto inner = innerArea();
    const int containerIndex = getIndexOfChildComponent (lanesContainer.get());
    for (auto* lane : { volumeLane.get(), bendLane.get(), stutterLane.get() })
    {
        if (lane == nullptr)
            continue;
        // Lane bounds are relative to the container. The bars and the other children are in
        // overlay coordinates, so the lane is moved into those before anything is compared.
        const auto bounds = lane->getBounds() + lanesContainer->getPosition();
        auto area = bounds.getIntersection (lanesContainer->getBounds()).getIntersection (inner);
        // The lane paints the rest over the rounded fill. The renderer draws the soft edges of a
        // rectangle cut down to a single row by the clip with other rounding than those of a
        // taller one, so that rest is kept at least two pixels wide.
        if (area.getX() > bounds.getX())
            area.setLeft (area.getX() + 1);
        if (area.getY() > bounds.getY())
            area.setTop (area.getY() + 1);
        if (area.getRight() < bounds.getRight())
            area.setRight (area.getRight() - 1);
        if (area.getBottom() < bounds.getBottom())
            area.setBottom (area.getBottom() - 1);
        // An index of -1 means that the container is not a child, and a transform would make the
        // plain bounds meaningless. In either case the lane gets no backdrop.
        bool plain = containerIndex >= 0 && ! lanesContainer->isTransformed() && ! lane->isTransformed();
        for (auto r : { topBar, secondBar, columnArea() })
            plain = plain && ! r.intersects (area);
        for (int i = 0; plain && i < containerIndex; ++i)
            plain = ! getChildComponent (i)->getBounds().intersects (area) && ! getChildComponent (i)->isTransformed();
        // Lanes with a lower index in the container are painted earlier and could show through, so
        // they count as something below this lane.
        for (int i = 0; plain && i < lanesContainer->getIndexOfChildComponent (lane); ++i)
            plain = ! (lanesContainer->getChildComponent (i)->getBounds() + lanesContainer->getPosition()).intersects (area);
        // Both offsets are taken off again because the lane expects the area in its own
        // coordinates.
        lane->setBackdrop (plain ? area - lane->getPosition() - lanesContainer->getPosition() : juce::Rectangle<int>(),
                           overlayBackground);
    }
}

// Paints from the back: the rounded rim, the flat background where it will stay visible, the two
// bars, the lines on the second bar and the left column. It calculates no layout of its own beyond
// innerArea() and columnArea(), so it depends on a finished resized().
void KvRiffViewOverlay::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int m = juce::roundToInt (outerMargin);
    g.setColour (overlayBackground);
    const auto inner = innerArea();
    {
        // The inner fill below covers the rounded rectangle's middle with the same colour, so the
        // rounded fill is only drawn in the ring around it (a full-size fill less per frame).
        const juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (inner);
        g.fillRoundedRectangle ((float) m, (float) m, (float) std::max (0, W - 2 * m), (float) std::max (0, H - 2 * m),
                                (float) W * 0.3f / 100.0f);
    }
    // From here on nothing is painted outside the inner area. The bars start one margin from the
    // edge but the inner area starts two margins in, so their outer strip stays in the background
    // colour. With a margin of 4, a bar placed at x 4 becomes visible at x 8.
    g.reduceClipRegion (inner);
    const auto column = columnArea();
    {
        // The bars and the column are whole-pixel opaque fills, and opaque children (the note
        // grid) paint every pixel of their bounds, so the background under them would only be
        // painted over.
        const juce::Graphics::ScopedSaveState state (g);
        for (auto r : { topBar, secondBar, column })
            g.excludeClipRegion (r);
        for (auto* child : getChildren())
            if (child->isVisible() && child->isOpaque() && ! child->isTransformed())
                g.excludeClipRegion (child->getBounds());
        // Nor under the part of a lane that paints this background itself.
        if (lanesContainer->isVisible() && KvUnitLane::keepsImageAtScale (g.getInternalContext().getPhysicalPixelScaleFactor()))
            for (auto* lane : { volumeLane.get(), bendLane.get(), stutterLane.get() })
                if (lane != nullptr && lane->isVisible())
                    g.excludeClipRegion (lane->getBackdropArea() + lane->getPosition() + lanesContainer->getPosition());
        // Fills what the exclusions left over. Children that are not opaque, such as the labels,
        // rely on this fill behind them.
        g.fillRect (inner);
    }

    g.setColour (juce::Colour (0xff2f3241));
    g.fillRect (topBar);
    g.fillRect (secondBar);

    g.setColour (juce::Colour (0xff242734));
    // The line thickness follows the width but never drops below one pixel: 1 at a width of 1024
    // and 2 at 2048.
    const int t = std::max (1, juce::roundToInt ((double) W / 1024.0));
    g.fillRect (secondBar.getX(), secondBar.getY(), secondBar.getWidth(), t);
    g.fillRect (secondBar.getX(), secondBar.getBottom() - t, secondBar.getWidth(), t);

    g.setColour (juce::Colour (0xff383b4f));
    g.fillRect (column);
}

// Gives the width of the widest read-out as a multiple of the font height. It is measured once at
// size 100 for all 128 note names and then kept. Using the same name on both sides is enough,
// because the widest name twice makes the widest pair. resized() multiplies by the current font
// height, so the label keeps its width while the pitches in it change.
float KvRiffViewOverlay::measureReadoutWidth()
{
    static const float factor = [] {
        const auto font = getMainFont (100.0f, 0.1f);
        float widest = 0.0f;
        for (int n = 0; n < 128; ++n)
            widest = std::max (widest, font.getStringWidthFloat (noteName (n) + " - " + noteName (n)));
        return widest / font.getHeight();
    }();
    return factor;
}

// Lays out from the top down, and later parts use results of earlier ones: the second row starts
// at the riff selector's x, the zoom column ends above the arrow grid, and the lane backdrops need
// all bounds. Moving a block up can make it read positions from the previous layout.
void KvRiffViewOverlay::resized()
{
    const int W = getWidth(), Hh = getHeight();
    auto* parent = getParentComponent();
    // Vertical percentages refer to this height, 93.25 per cent of the parent's, and not to the
    // overlay's own. A parent 768 pixels high gives 716. Without a parent the overlay's height is
    // used.
    const int H = parent != nullptr ? juce::roundToInt ((float) ((double) ((float) parent->getHeight() * 93.25f) / 100.0)) : Hh;

    const float pad = (float) W * 0.35f * 0.01f;
    // Stored unrounded. paint(), innerArea() and columnArea() round it in the same way as P here,
    // so they agree on the pixel.
    outerMargin = pad;
    const int P = juce::roundToInt (pad);
    const int w = juce::roundToInt (std::max (0.0f, (float) W - 2 * pad));
    const int h = juce::roundToInt (std::max (0.0f, (float) Hh - 2 * pad));

    const int t = std::min (h, truncatedPercentOfFloatProduct (H, 6.6761365f));
    topBar = { P, P, w, t };

    // Top bar row.
    const int v = truncatedPercentOfFloatProduct (H, 1.4204546f);
    // The same share of H as v, but kept as a fraction for the flex margins.
    const float fv = (float) ((double) ((float) H * 1.4204546f) / 100.0);
    const int p2 = juce::roundToInt (pad * 0.5f);
    const int rowY = P + v + p2;
    // When nothing is clamped this comes to t - 2v, since p2 only shifts the row down. With P 4, t
    // 47, v 10 and p2 2, the row starts at 16 and is 27 high. The two limits keep it from going
    // negative when the bar is very low.
    const int r1 = std::max (0, std::max (0, (P + t) - rowY) - v + p2);
    // The row height less the 2 pixel margins above and below, so an item given this width comes
    // out square. A row of 27 gives 23.
    const float s = (float) (r1 - 4);
    {
        using Item = juce::FlexItem;
        // JUCE takes margins in the order top, right, bottom, left.
        const Item::Margin gap { 2.0f, 3.0f, 2.0f, 3.0f };
        const Item::Margin noRight { 2.0f, 0.0f, 2.0f, 3.0f };
        juce::FlexBox box;
        box.items.add (Item (*riffSelector).withFlex (0.7f).withMargin ({ 2.0f, 3.0f, 2.0f, fv + 2.0f + pad * 0.5f }));
        box.items.add (Item (*pitchLabel).withFlex (0.55f).withMargin (gap));
        box.items.add (Item (*pitchRangeLockButton).withWidth (0.72f * s).withMargin (gap));
        box.items.add (Item (*randomButton).withWidth (s).withMargin (gap));
        box.items.add (Item (*remixButton).withWidth (s).withMargin (gap));
        box.items.add (Item (*pitchInfinityBlock).withFlex (0.9f).withMargin (gap));
        box.items.add (Item (*volumeLabel).withFlex (0.55f).withMargin (gap));
        box.items.add (Item (*volumeStepButtons).withWidth (2.0f * s).withMargin (noRight));
        box.items.add (Item (*volumeInfinityBlock).withFlex (0.9f).withMargin (gap));
        box.items.add (Item (*bendLabel).withFlex (0.44f).withMargin (gap));
        box.items.add (Item (*bendShapeSelector).withWidth (13.0f * s + 72.0f).withMargin (gap));
        box.items.add (Item (*bendInfinityBlock).withFlex (0.9f).withMargin (noRight));
        box.items.add (Item (closeButton).withWidth (s).withMargin ({ 2.0f, fv + 2.0f + pad * 0.5f, 2.0f, fv + 2.0f - pad * 0.5f }));
        // Lets the items with a fixed width give way along with the others when the bar is too
        // narrow for their sum.
        for (auto& item : box.items)
            item.flexShrink = 1.0f;
        box.performLayout (juce::Rectangle<float> ((float) P, (float) rowY, (float) w, (float) r1));
    }

    // Second bar and its tools.
    const int b = std::min (h - t, t);
    secondBar = { P, P + t, w, b };
    const int y0 = P + t + b;
    const int rest = h - t - b;
    {
        const int u = truncatedPercentOfFloatProduct (W, 1.2048192f);
        const int y2 = secondBar.getY() + v;
        const int r = std::max (0, b - 2 * v);
        const int wa = truncatedPercentOfFloatProduct (W, 13.554217f), wr = truncatedPercentOfFloatProduct (W, 8.032128f), ws = truncatedPercentOfFloatProduct (W, 10.040161f);
        const int wl = truncatedPercentOfFloatProduct (W, 5.0200806f), wd = truncatedPercentOfFloatProduct (W, 16.064257f), wf = truncatedPercentOfFloatProduct (W, 6.0240965f);
        const float wdExact = (float) ((double) ((float) W * 16.064257f) / 100.0);
        // Read from the bounds that the flex layout has just set, so this block must stay after
        // performLayout().
        const int x0 = riffSelector->getX();
        // The space between the groups of the row. At narrow widths the sum of the items can
        // exceed the room, and the gap then stays at zero so that the groups do not overlap.
        const int g = std::max (0, (std::max (0, w - 2 * u) + u + P - x0 - (wa + wr + ws + 3 * wl + wd + 2 * wf)) / 7);

        const auto font = getMainFont ((float) r * 0.35f, 0.1f);
        const int tw = juce::roundToInt (std::ceil (font.getHeight() * measureReadoutWidth()));

        autoSelectButton->setBounds (x0, y2, wa, r);
        pitchReadout->setBounds (autoSelectButton->getRight() + g, y2, tw, r);
        stepRangeControl->setBounds (pitchReadout->getRight() + g, y2, ws, r);
        noteLockButton->setBounds (stepRangeControl->getRight() + g, y2, wl, r);
        noteLockResetButton->setBounds (noteLockButton->getRight(), y2, wl, r);
        // Makes the duration slider stand out by this much above and below its neighbours. At a
        // width of 1024 the slider is about 164.5 wide, and 5/320 of that is 2.57, rounded to 3.
        const int e = juce::roundToInt (wdExact * 5.0f / 320.0f);
        durationSlider->setBounds (noteLockResetButton->getRight() + g, y2 - e, std::max (0, wd), std::max (0, r + 2 * e));
        durationLinkButton->setBounds (durationSlider->getRight() + truncatedPercentOfFloatProduct (W, 0.4016064f), y2, wl, r);
        fitButton->setBounds (durationLinkButton->getRight() + g, y2, wf, r);
        foldButton->setBounds (fitButton->getRight() + g, y2, wf, r);

        // Sets the font only when it differs, so a layout that keeps the size does not repaint the
        // label.
        if (pitchReadout->getFont() != font)
        {
            pitchReadout->setFont (font);
            pitchReadout->repaint();
        }

        // Centres the finished row in the bar by moving all its items by the same distance, which
        // leaves the gaps as they are. With P 4, w 1016 and a row 900 wide that starts at 20, the
        // target is 4 + 58 = 62, so the items move 42 to the right.
        const int dx = (P + (w - (foldButton->getRight() - autoSelectButton->getX())) / 2) - autoSelectButton->getX();
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 autoSelectButton.get(), pitchReadout.get(), stepRangeControl.get(), noteLockButton.get(),
                 noteLockResetButton.get(), durationSlider.get(), durationLinkButton.get(), fitButton.get(), foldButton.get() })
            c->setTopLeftPosition (c->getX() + dx, c->getY());
    }

    // Lanes: collapsed ones give their height back to the piano roll.
    const int L0 = truncatedPercentOfFloatProduct (H, 38.991478f);
    const int T = L0 - P;
    // Splits the height so that integer division loses nothing, as the last lane takes the
    // remainder. A height of 100 becomes 33, 33 and 34.
    const int laneA = T / 3, laneM = (T - laneA) / 2, laneC = T - laneA - laneM;
    collapsedSaving = 0;
    int used[3] = { laneA, laneM, laneC };
    {
        KvUnitLane* lanes[3] = { volumeLane.get(), bendLane.get(), stutterLane.get() };
        for (int i = 0; i < 3; ++i)
        {
            if (lanes[i] == nullptr)
                continue;
            const int x = used[i];
            // The lane is told its full height even while collapsed, because the bounds it gets
            // then no longer show it.
            lanes[i]->setExpandedHeight (x);
            if (lanes[i]->isCollapsed())
            {
                // A collapsed lane keeps a quarter of its height and at least one pixel. A lane of
                // 92 shrinks to 23, and the 69 saved go to the piano roll through the two lines
                // after the loop.
                used[i] = std::max (1, x / 4);
                collapsedSaving += x - used[i];
            }
        }
    }
    const int lh = std::min (rest, L0 - collapsedSaving);
    const int rh = rest - lh;
    laneArea = { P, y0 + rh, w, lh };

    // Left column, riff view, arrow cluster.
    const int cw = std::min (w, truncatedPercentOfFloatProduct (W, 5.5220885f));
    const juce::Rectangle<int> riffViewBounds (P + cw, y0, std::max (0, w - P - cw), rh);

    const int ch = std::min (rh, truncatedPercentOfFloatProduct (H, 17.045454f));
    // Zero or negative for ordinary heights. It moves the top of the cluster up and adds the same
    // amount to its height, so the bottom edge stays where it is.
    const int lift = std::min (-truncatedPercentOfFloatProduct (H, 0.63920456f), ch);
    const int e1 = truncatedPercentOfFloatProduct (ch - lift, 5.0f);
    const int i1 = truncatedPercentOfFloatProduct (cw, 13.0f);
    juce::Rectangle<int> cluster (P + truncatedPercentOfFloatProduct (W, 0.2008032f) + i1, y0 + rh - ch + lift + e1, std::max (0, cw - 2 * i1),
                                  std::max (0, ch - lift - 2 * e1));
    const int g5 = truncatedPercentOfFloatProduct (H, 0.7102273f);
    // Divides the cluster into four rows with three gaps. The arrows use just the lower part,
    // while the upper rows make room for the zoom column. With a height of 110 and gaps of 5, a
    // row is 23, the first two rows and their gaps take 56, and 54 remain for the arrows.
    const int q = (cluster.getHeight() - 3 * g5) / 4;
    cluster.removeFromTop (q);
    cluster.removeFromTop (g5);
    const int y1 = cluster.getY();
    cluster.removeFromTop (q);
    cluster.removeFromTop (g5);
    const auto R = cluster;

    for (auto* arrow : { transposeUpButton.get(), shiftRightButton.get(), shiftLeftButton.get(), transposeDownButton.get() })
        arrow->setVisible (true);
    {
        const int gw = truncatedPercentOfFloatProduct (W, 0.1004016f), gh = truncatedPercentOfFloatProduct (H, 0.14204545f);
        // The second column and the second row take what is left after the first and the gap, so
        // an uneven size leaves no stray pixel. A width of 46 with a gap of 1 gives 22 and 23.
        const int hh = std::min (R.getHeight(), (R.getHeight() - gh) / 2);
        const int hw = std::min (R.getWidth(), (R.getWidth() - gw) / 2);
        const int gw2 = std::min (gw, R.getWidth() - hw);
        const int gh2 = std::min (gh, R.getHeight() - hh);
        transposeUpButton->setBounds (R.getX(), R.getY(), hw, hh);
        transposeDownButton->setBounds (R.getX() + hw + gw2, R.getY(), R.getWidth() - hw - gw2, hh);
        const int secondY = R.getY() + hh + gh2, secondH = R.getHeight() - hh - gh2;
        shiftLeftButton->setBounds (R.getX(), secondY, hw, secondH);
        shiftRightButton->setBounds (transposeDownButton->getX(), secondY, transposeDownButton->getWidth(), secondH);
    }

    // Zoom column over the arrow grid.
    {
        const int zw = std::max (0, truncatedPercentOfFloatProduct (std::max (0, w - 2 * P), 5.5f));
        const int e2 = truncatedPercentOfFloatProduct (rh, 5.0f);
        const int ah = std::max (0, rh - 2 * e2);
        const int sh = std::min (ah, truncatedPercentOfFloatProduct (H, 9.801137f));
        const int bh = truncatedPercentOfFloatProduct (H, 1.9176136f);
        const int gz = truncatedPercentOfFloatProduct (H, 0.63920456f);
        // Negative, so the slider starts under the lower edge of the zoom-in button and ends under
        // the upper edge of the zoom-out button by the same amount. The buttons are later children
        // and therefore lie on top.
        const int ov = -truncatedPercentOfFloatProduct (H, 0.85227275f);
        const int b1 = std::max (y0 + e2 + sh + 2 * (gz + bh), y1 - gz);
        const int top = b1 - (ah - sh);
        // Ends one gap above the arrow grid, or further down if b1 lies lower.
        const int bottom = std::max (b1, R.getY() - gz);
        const int zh = bottom - top;
        const int inH = std::min (bh, zh);
        zoomInButton->setBounds (2 * P, top, zw, inH);
        const int y3 = top + inH + ov;
        const int z3 = zh - inH - ov;
        const int outH = std::min (bh, z3);
        zoomOutButton->setBounds (2 * P, y3 + z3 - outH, zw, outH);
        pitchScrollSlider->setBounds (2 * P, y3, zw, z3 - outH - ov);
    }

    riffView->setBounds (riffViewBounds);

    // These heights must be set before the container lays itself out below.
    lanesContainer->topHeight = used[0];
    lanesContainer->middleHeight = used[1];
    const juce::Rectangle<int> lanesBounds (P + P, laneArea.getY(), std::max (0, std::max (0, w - P) - P), std::max (0, lh - P));
    const bool sameSize = lanesContainer->getWidth() == lanesBounds.getWidth()
        && lanesContainer->getHeight() == lanesBounds.getHeight();
    lanesContainer->setBounds (lanesBounds);
    // JUCE calls resized() from setBounds() only when the size changes. Collapsing a lane can
    // alter the heights inside a container of the same size, so in that case the layout is run by
    // hand.
    if (sameSize)
        lanesContainer->resized();

    auto* riff0 = manager.sequencers[0].get();
    for (auto* lane : { volumeLane.get(), bendLane.get(), stutterLane.get() })
        lane->refresh (riff0);
    updateLaneBackdrops();

    // The mapping boxes copy the bounds of their targets, so they have to follow each new layout.
    if (midiLearnMode)
        placeMidiMappingBoxes();
}

//==================================================================================================
// Model sync

void KvRiffViewOverlay::focusRiff (std::uint8_t riff)
{
    if (riff >= 6)
        return;
    if (focusedRiff != 0)
        if (auto* old = sequencer (focusedRiff))
            old->listeners.remove (this);
    focusedRiff = riff;
    if (riff != 0)
        if (auto* now = sequencer (riff))
            now->listeners.add (this);

    riffSelector->setSelectedId (riff + 1, juce::dontSendNotification);
    riffView->setFocusedRiff (riff);
    refreshFromModel (true);
    resized();
}

// A focused riff with a locked range shows that range. Otherwise the view covers the ranges of all
// riffs, so two riffs with 40 to 60 and 55 to 90 give 40 to 90. With no riff present the result is
// 48 to 84.
juce::Range<int> KvRiffViewOverlay::computeVisiblePitchRange (KvManager& m, std::uint8_t riff)
{
    auto* focused = riff < m.sequencers.size() ? m.sequencers[riff].get() : nullptr;
    if (focused != nullptr && focused->dice.pitchRangeLocked)
    {
        const auto r = focused->dice.pitchRange;
        const int start = juce::jlimit (0, 127, r.getStart());
        return { start, std::max (start, juce::jlimit (0, 127, r.getEnd())) };
    }

    // Starts with the extremes swapped, so that the first riff found replaces both.
    int low = 127, high = 0;
    bool any = false;
    for (auto& seq : m.sequencers)
    {
        if (seq == nullptr)
            continue;
        any = true;
        low = std::min (low, seq->dice.pitchRange.getStart());
        high = std::max (high, seq->dice.pitchRange.getEnd());
    }
    if (! any || low > high)
        return { 48, 84 };
    low = juce::jlimit (0, 127, low);
    return { low, juce::jlimit (low, 127, high) };
}

// The slider's value is the lowest visible pitch and its maximum is how far that can rise before
// the top passes 127. For 48 to 84 the span is 36, so it runs from 0 to 91 and stands at 48. The
// value is set silently, because sliderValueChanged() would treat it as a user's scroll and lock
// the pitch range of all riffs.
void KvRiffViewOverlay::updatePitchScrollSlider (juce::Range<int> range)
{
    const int low = juce::jlimit (0, 127, range.getStart());
    const int high = juce::jlimit (0, 127, range.getEnd());
    const int span = std::max (high, low) - low;
    const int room = std::max (0, 127 - span);
    pitchScrollSlider->setEnabled (room > 0);
    if (room > 0)
    {
        pitchScrollSlider->setRange (0.0, (double) room, 1.0);
        pitchScrollSlider->setValue ((double) juce::jlimit (0, room, low), juce::dontSendNotification);
    }
    else
    {
        // With all pitches visible there is nothing to scroll. The disabled slider still gets a
        // range from 0 to 1, since an empty one is not valid for a JUCE slider.
        pitchScrollSlider->setRange (0.0, 1.0);
        pitchScrollSlider->setValue (0.0, juce::dontSendNotification);
    }
}

void KvRiffViewOverlay::updatePitchRangeReadout()
{
    pitchReadout->setText (readoutName (visiblePitchRange.getStart()) + " - " + readoutName (visiblePitchRange.getEnd()),
                           juce::dontSendNotification);
}

void KvRiffViewOverlay::syncStepRangeControl()
{
    // The control edits all six riffs at once; riff index 0 stands for them.
    auto* first = sequencer (0);
    if (first == nullptr)
        return;
    const int maximum = std::max (1, (int) first->stepCount);
    // The riff stores an inclusive last step and the control wants an exclusive end, the reverse
    // of the conversion in onRangeChanged. A stored 4 to 15 is shown with an end of 16.
    const auto [f, e] = GategridLengthTextControl::normaliseRange (first->range.first, first->range.last + 1, maximum);
    if (stepRangeControl->getMaximum() != maximum)
        stepRangeControl->setMaximum (maximum);
    if (stepRangeControl->getFirst() != f || stepRangeControl->getEnd() != e)
        stepRangeControl->setRange (f, e);
}

// Copies both values under the lock and updates the widgets after releasing it, so no widget code
// runs while the lock taken here is held. The slider is set silently, or onValueChange would write
// the value back to all riffs.
void KvRiffViewOverlay::syncDurationControls()
{
    auto* focused = sequencer (focusedRiff);
    if (focused == nullptr)
        return;
    int amount = 0;
    bool link = false;
    {
        const juce::ScopedLock sl (focused->lock);
        amount = std::min (100, (int) focused->fillAmount);
        link = focused->fillRandom;
    }
    durationSlider->setValue ((double) amount, juce::dontSendNotification);
    durationLinkButton->setToggleState (link, juce::dontSendNotification);
}

void KvRiffViewOverlay::syncInfinityBlock (InfinityContainer& block, InfinityStepsSlider& slider, const KvLaneInfinity& lane)
{
    slider.setValue ((double) lane.loops, juce::dontSendNotification);
    block.repaint();
}

// Brings the widgets in line with the focused riff without triggering any of their handlers.
// keepVisibleRange is true when just the riff changes; otherwise the visible range is computed
// afresh and a range the user scrolled to may be replaced. With an empty slot just the step range
// is updated.
void KvRiffViewOverlay::refreshFromModel (bool keepVisibleRange)
{
    syncStepRangeControl();
    syncDurationControls();

    auto* focused = sequencer (focusedRiff);
    if (focused == nullptr)
        return;

    if (! keepVisibleRange)
        visiblePitchRange = computeVisiblePitchRange (manager, focusedRiff);
    updatePitchRangeReadout();

    pitchRangeLockButton->setToggleState (focused->dice.pitchRangeLocked, juce::dontSendNotification);
    pitchInfinityButton->setToggleState (focused->pitchInfinity.active, juce::dontSendNotification);
    volumeInfinityButton->setToggleState (focused->volumeInfinity.active, juce::dontSendNotification);
    bendInfinityButton->setToggleState (focused->bendInfinity.active, juce::dontSendNotification);
    const auto shapes = focused->dice.bendShapes;
    for (int i = 0; i < kvNumPitchShapes; ++i)
        bendShapeSelector->getButton (i).setToggleState (shapes[(size_t) i], juce::dontSendNotification);

    updatePitchScrollSlider (visiblePitchRange);
    riffView->setVisiblePitchRange (clampedPitchRange (visiblePitchRange));

    syncInfinityBlock (*pitchInfinityBlock, *pitchLoopsSlider, focused->pitchInfinity);
    syncInfinityBlock (*volumeInfinityBlock, *volumeLoopsSlider, focused->volumeInfinity);
    syncInfinityBlock (*bendInfinityBlock, *bendLoopsSlider, focused->bendInfinity);

    for (auto* lane : { volumeLane.get(), bendLane.get(), stutterLane.get() })
        lane->refresh (focused);
}

// The pitch part of a full refresh, used when only a range or a lock has changed.
void KvRiffViewOverlay::followPitchRange()
{
    visiblePitchRange = computeVisiblePitchRange (manager, focusedRiff);
    updatePitchRangeReadout();
    updatePitchScrollSlider (visiblePitchRange);
    riffView->setVisiblePitchRange (clampedPitchRange (visiblePitchRange));
}

void KvRiffViewOverlay::stepsChanged()
{
    syncDurationControls();
    for (auto* lane : { volumeLane.get(), bendLane.get(), stutterLane.get() })
        lane->repaint();
}

// Other riffs are ignored because the control shows the range of riff index 0.
void KvRiffViewOverlay::stepRangeChanged (std::uint8_t riff, const KvSequencerRange&)
{
    if (riff == 0)
        syncStepRangeControl();
}

// The sender's index is ignored in the infinity callbacks. buttonClicked() and
// sliderValueChanged() set these values on all riffs together, so a report from any of them is
// taken as the common state.
void KvRiffViewOverlay::pitchInfinityActiveChanged (std::uint8_t, bool active)
{
    if (auto* focused = sequencer (focusedRiff))
    {
        syncInfinityBlock (*pitchInfinityBlock, *pitchLoopsSlider, focused->pitchInfinity);
        pitchInfinityButton->setToggleState (active, juce::dontSendNotification);
    }
}

void KvRiffViewOverlay::volumeInfinityActiveChanged (std::uint8_t, bool active)
{
    if (auto* focused = sequencer (focusedRiff))
    {
        syncInfinityBlock (*volumeInfinityBlock, *volumeLoopsSlider, focused->volumeInfinity);
        volumeInfinityButton->setToggleState (active, juce::dontSendNotification);
    }
}

void KvRiffViewOverlay::bendInfinityActiveChanged (std::uint8_t, bool active)
{
    if (auto* focused = sequencer (focusedRiff))
    {
        syncInfinityBlock (*bendInfinityBlock, *bendLoopsSlider, focused->bendInfinity);
        bendInfinityButton->setToggleState (active, juce::dontSendNotification);
    }
}

void KvRiffViewOverlay::pitchInfinityLoopsChanged (std::uint8_t, std::uint8_t loops)
{
    pitchLoopsSlider->setValue ((double) loops, juce::dontSendNotification);
    if (sequencer (focusedRiff) != nullptr)
        pitchInfinityBlock->repaint();
}

void KvRiffViewOverlay::volumeInfinityLoopsChanged (std::uint8_t, std::uint8_t loops)
{
    volumeLoopsSlider->setValue ((double) loops, juce::dontSendNotification);
    if (sequencer (focusedRiff) != nullptr)
        volumeInfinityBlock->repaint();
}

void KvRiffViewOverlay::bendInfinityLoopsChanged (std::uint8_t, std::uint8_t loops)
{
    bendLoopsSlider->setValue ((double) loops, juce::dontSendNotification);
    if (sequencer (focusedRiff) != nullptr)
        bendInfinityBlock->repaint();
}

// Only the block's picture changes here. The position is not kept in the overlay, and the block is
// simply synchronised with the focused riff and repainted.
void KvRiffViewOverlay::pitchInfinityPositionChanged (std::uint8_t, std::uint8_t)
{
    if (auto* focused = sequencer (focusedRiff))
        syncInfinityBlock (*pitchInfinityBlock, *pitchLoopsSlider, focused->pitchInfinity);
}

void KvRiffViewOverlay::volumeInfinityPositionChanged (std::uint8_t, std::uint8_t)
{
    if (auto* focused = sequencer (focusedRiff))
        syncInfinityBlock (*volumeInfinityBlock, *volumeLoopsSlider, focused->volumeInfinity);
}

void KvRiffViewOverlay::bendInfinityPositionChanged (std::uint8_t, std::uint8_t)
{
    if (auto* focused = sequencer (focusedRiff))
        syncInfinityBlock (*bendInfinityBlock, *bendLoopsSlider, focused->bendInfinity);
}

// These three ignore the reported riff and value and reload the lane from riff index 0, which
// stands for the global lanes.
void KvRiffViewOverlay::volumeLaneEnabledChanged (std::uint8_t, bool) { volumeLane->refresh (sequencer (0)); }
void KvRiffViewOverlay::densityBypassChanged (std::uint8_t, bool) { stutterLane->refresh (sequencer (0)); }
void KvRiffViewOverlay::bendBypassChanged (std::uint8_t, bool) { bendLane->refresh (sequencer (0)); }

void KvRiffViewOverlay::blocksChanged (std::uint8_t)
{
    for (auto* lane : { volumeLane.get(), bendLane.get(), stutterLane.get() })
        lane->repaint();
}

// May be called with the riff's lock held, as the Link button's handler does, and
// syncDurationControls() then takes that lock a second time on the same thread.
void KvRiffViewOverlay::fillChanged (std::uint8_t riff)
{
    if (riff == focusedRiff)
        syncDurationControls();
}

// The lock decides which range is visible: the riff's own while locked, the union of all riffs
// otherwise. A change of the lock therefore needs a newly computed range even if no range has
// moved.
void KvRiffViewOverlay::pitchRangeLockChanged (std::uint8_t riff, bool locked)
{
    if (riff != focusedRiff)
        return;
    pitchRangeLockButton->setToggleState (locked, juce::dontSendNotification);
    if (sequencer (focusedRiff) != nullptr)
        followPitchRange();
}

// Follows any riff and not just the focused one, since an unlocked view spans the ranges of all of
// them.
void KvRiffViewOverlay::pitchRangeChanged (std::uint8_t, const juce::Range<int>&) { followPitchRange(); }

// The lanes edit the global lanes of all riffs: riff index 0's dice stands for them.
void KvRiffViewOverlay::refreshLaneForRiffOne (std::uint8_t riff, KvUnitLane& lane)
{
    if (riff == 0)
        lane.refresh (sequencer (0));
}

void KvRiffViewOverlay::volumeRangeChanged (std::uint8_t riff, const juce::Range<int>&) { refreshLaneForRiffOne (riff, *volumeLane); }
void KvRiffViewOverlay::volumeFullRangeChanged (std::uint8_t riff, bool) { refreshLaneForRiffOne (riff, *volumeLane); }
void KvRiffViewOverlay::densityRangeChanged (std::uint8_t riff, const juce::Range<int>&) { refreshLaneForRiffOne (riff, *stutterLane); }
void KvRiffViewOverlay::densityNoteAmountChanged (std::uint8_t riff, std::uint8_t) { refreshLaneForRiffOne (riff, *stutterLane); }
void KvRiffViewOverlay::bendRangeChanged (std::uint8_t riff, const juce::Range<int>&) { refreshLaneForRiffOne (riff, *bendLane); }
void KvRiffViewOverlay::bendNoteAmountChanged (std::uint8_t riff, std::uint8_t) { refreshLaneForRiffOne (riff, *bendLane); }

//==================================================================================================
// Actions

void KvRiffViewOverlay::buttonClicked (juce::Button* b)
{
    const bool on = b->getToggleState();
    if (b == pitchInfinityButton.get())
        forEachRiff ([on] (KvSequencer& riff) { riff.setPitchInfinityActive (on); });
    else if (b == volumeInfinityButton.get())
        forEachRiff ([on] (KvSequencer& riff) { riff.setVolumeInfinityActive (on); });
    else if (b == bendInfinityButton.get())
        forEachRiff ([on] (KvSequencer& riff) { riff.setBendInfinityActive (on); });
    else if (b == pitchRangeLockButton.get())
    {
        // Groups the change of all riffs, so that one undo takes it back everywhere.
        const Transaction t (manager);
        forEachRiff ([on] (KvSequencer& riff) { riff.dice.setPitchRangeLocked (on); });
    }
    else if (b == randomButton.get())
        triggerGlobalDice();
    else if (b == remixButton.get())
        triggerRemixDice();
    else if (b == autoSelectButton.get())
        riffView->autoSelectRiff = on;
    else if (b == noteLockButton.get())
        riffView->noteLockMode = on;
    else if (b == noteLockResetButton.get())
    {
        {
            const Transaction t (manager);
            forEachRiff ([] (KvSequencer& riff) {
                // The notes are cleared and the listeners told under one lock, so another thread
                // that takes this lock sees either all the notes of the riff as before or all of
                // them unlocked.
                const juce::ScopedLock sl (riff.lock);
                for (auto& note : riff.notes)
                    note.locked = 0;
                riff.listeners.call (&KvSequencer::Listener::notesChanged);
            });
        }
        // The button was not the one clicked, so its state and the view's mode both have to be
        // reset by hand.
        noteLockButton->setToggleState (false, juce::dontSendNotification);
        riffView->noteLockMode = false;
    }
    else if (b == foldButton.get())
    {
        riffView->scaleFold = on;
        riffView->markDirty();
        riffView->repaint();
    }
    else if (b == fitButton.get())
    {
        forEachRiff ([] (KvSequencer& riff) { riff.fitToScale(); });
        // Reloads everything and recomputes the visible range instead of keeping it.
        refreshFromModel (false);
    }
    else if (b == transposeUpButton.get() || b == transposeDownButton.get())
    {
        const int direction = b == transposeUpButton.get() ? 1 : -1;
        // A selected note takes precedence: if the view moved one, the riffs stay as they are.
        // Only without that does the arrow transpose all riffs.
        if (riffView->transposeSelectedNote (direction))
            return;
        {
            const Transaction t (manager);
            forEachRiff ([direction] (KvSequencer& riff) { riff.transpose ((std::int8_t) direction); });
        }
        riffView->markDirty();
        riffView->repaint();
    }
    else if (b == shiftRightButton.get() || b == shiftLeftButton.get())
    {
        const int direction = b == shiftRightButton.get() ? 1 : -1;
        {
            const Transaction t (manager);
            forEachRiff ([direction] (KvSequencer& riff) { riff.shiftNotes ((std::int8_t) direction); });
        }
        riffView->markDirty();
        riffView->repaint();
    }
    else if (b == zoomInButton.get())
        zoomVisiblePitchRange (-1);
    else if (b == zoomOutButton.get())
        zoomVisiblePitchRange (1);
    else
        bendShapeClicked (b);
}

// Handles the scroll slider first, whose value is a pitch, and then the loop sliders, whose value
// is a count.
void KvRiffViewOverlay::sliderValueChanged (juce::Slider* slider)
{
    const int value = (int) slider->getValue();
    if (slider == pitchScrollSlider.get())
    {
        const int span = visiblePitchRange.getLength();
        // Keeps the number of visible pitches and stops at the top. With a span of 36, a value of
        // 100 is reduced to 91, which shows 91 to 127.
        const int start = std::max (0, std::min (value, 127 - span));
        visiblePitchRange = { start, std::max (start, start + span) };
        riffView->setVisiblePitchRange (clampedPitchRange (visiblePitchRange));
        applyVisiblePitchRangeToGeneration();
        return;
    }

    const auto loops = (std::uint8_t) juce::jlimit (1, 16, value);
    if (slider == pitchLoopsSlider.get())
        forEachRiff ([loops] (KvSequencer& riff) { riff.setPitchInfinityLoops (loops); });
    else if (slider == volumeLoopsSlider.get())
        forEachRiff ([loops] (KvSequencer& riff) { riff.setVolumeInfinityLoops (loops); });
    else if (slider == bendLoopsSlider.get())
        forEachRiff ([loops] (KvSequencer& riff) { riff.setBendInfinityLoops (loops); });
}

// One undo step covers the selected riffs and the three global lanes. The lanes are rolled once,
// after the riffs, however many riffs are selected.
void KvRiffViewOverlay::rollSelectedRiffs (bool remix)
{
    const Transaction t (manager);
    manager.forEachSelectedRiff ([remix] (KvSequencer& riff) {
        if (remix)
            riff.randomize (5, KvDiceMode::Remix);
        else
            riff.randomize (5);
        // Sent per riff with its index, after its new content is in place.
        riff.listeners.call (&KvSequencer::Listener::riffRandomized, riff.riffIndex);
    });
    manager.randomizeGlobalVolumes();
    manager.randomizeGlobalDensities();
    manager.randomizeGlobalBends();
}

void KvRiffViewOverlay::triggerGlobalDice() { rollSelectedRiffs (false); }

// Generating in Remix directly leaves the dice mode, its host parameter and the strip's mode
// buttons untouched, instead of switching them to Remix and back around the roll.
void KvRiffViewOverlay::triggerRemixDice() { rollSelectedRiffs (true); }

// Changes the number of visible pitches by two, one at each side, around the same centre. From 48
// to 84, which is 37 pitches, zooming in gives 49 to 83 and zooming out gives 47 to 85. At the
// limits of 1 and 128 pitches the range stays as it is.
void KvRiffViewOverlay::zoomVisiblePitchRange (int direction)
{
    const int s = juce::jlimit (0, 127, visiblePitchRange.getStart());
    const int e = std::max (s, juce::jlimit (0, 127, visiblePitchRange.getEnd()));
    const int span = e - s + 1;
    const int n = juce::jlimit (1, 128, span + 2 * direction);

    int start = s, end = e;
    if (n != span)
    {
        const double centre = (double) (s + e) * 0.5 - (double) (n - 1) * 0.5;
        // Keeps the range within 0 to 127 by moving it, not by cutting it. From 0 to 10, zooming
        // out asks for 13 pitches from -1 and gets 0 to 12. A half can occur when the limit of one
        // pitch applies: 60 to 61 has its centre at 60.5 and becomes 60.
        start = juce::jlimit (0, 127 - (n - 1), (int) std::nearbyint (centre)); // ties to even
        end = start + n - 1;
    }
    visiblePitchRange = { start, end };
    updatePitchScrollSlider (visiblePitchRange);
    riffView->setVisiblePitchRange (visiblePitchRange);
    applyVisiblePitchRangeToGeneration();
}

// Scrolling and zooming also decide what is generated next. The range is locked first, because an
// unlocked riff chooses its own range on each generation.
void KvRiffViewOverlay::applyVisiblePitchRangeToGeneration()
{
    updatePitchRangeReadout();
    // Copied before the loop on purpose. When a dice reports its change, followPitchRange()
    // replaces visiblePitchRange, so reading the member inside the loop could give later riffs
    // another range.
    const auto r = clampedPitchRange (visiblePitchRange);
    forEachRiff ([r] (KvSequencer& riff) {
        riff.dice.setPitchRangeLocked (true);
        riff.dice.setPitchRange (r);
    });
}

void KvRiffViewOverlay::incDecButtonsChanged (KvIncDecButtons*, int delta)
{
    // The buttons do nothing while riff index 0 plays its own step volumes, and no undo step is
    // opened either.
    if (sequencer (0) != nullptr && riffOnePlaysOwnVolumes (manager))
        return;

    // The whole press is one undo step, opened at its first change (a press that changes
    // nothing leaves none) and closed when the press ends; each change notifies once, not once
    // per lane step.
    if (volumePressActive && ! volumeGestureOpen)
    {
        volumeGestureOpen = true;
        manager.undoHistory.beginTransaction();
    }
    const Transaction t (manager);
    for (int i = 0; i < KvManager::numSteps; ++i)
    {
        // Each step is clamped on its own, so steps that reach a limit stop while the others go
        // on, and the differences between them shrink. With a delta of 5, a step at 125 becomes
        // 127 and one at 60 becomes 65.
        const int volume = juce::jlimit (0, 127, (int) manager.globalVolumes[(size_t) i].load() + delta);
        manager.setGlobalStepVolume ((std::uint8_t) i, (std::uint8_t) volume, i == KvManager::numSteps - 1, false);
    }
}

// Only notes that a press has begun. incDecButtonsChanged() opens the undo step at the first
// change, and the matching end closes it if there was one.
void KvRiffViewOverlay::incDecGestureStarted() { volumePressActive = true; }

void KvRiffViewOverlay::incDecGestureEnded()
{
    volumePressActive = false;
    if (volumeGestureOpen)
    {
        volumeGestureOpen = false;
        manager.undoHistory.endTransaction();
    }
}

// Sets one shape on or off for all riffs. With only shape 2 on, switching it off leaves an empty
// set, which is not stored, and the button is turned back on at the end.
void KvRiffViewOverlay::bendShapeClicked (juce::Button* shapeButton)
{
    int index = -1;
    for (int i = 0; i < kvNumPitchShapes; ++i)
        if (&bendShapeSelector->getButton (i) == shapeButton)
            index = i;
    if (index < 0)
        return;

    const bool on = shapeButton->getToggleState();
    forEachRiff ([index, on] (KvSequencer& riff) {
        auto& dice = riff.dice;
        KvBendShapes stored;
        {
            const juce::ScopedLock sl (dice.lock);
            auto wanted = dice.bendShapes;
            wanted.set ((size_t) index, on);
            // Nothing to change for this riff. The return leaves just the lambda, so the remaining
            // riffs are still handled.
            if (wanted == dice.bendShapes)
                return;
            if (wanted.any())
                dice.bendShapes = wanted;
            // Read back after the decision, so that the listeners are told what is really stored,
            // even when the change was refused.
            stored = dice.bendShapes;
            dice.listeners.call (&KvDice::Listener::bendShapesChanged, dice.riffIndex, stored);
        }
    });

    // The dice keeps at least one shape: a refused switch-off shows the shape still allowed.
    if (auto* focused = sequencer (focusedRiff))
    {
        const juce::ScopedLock sl (focused->dice.lock);
        shapeButton->setToggleState (focused->dice.bendShapes[(size_t) index], juce::dontSendNotification);
    }
}

//==================================================================================================
// MIDI learn

void KvRiffViewOverlay::setupMidiMappingBoxes()
{
    std::vector<std::pair<juce::String, juce::Component*>> targets {
        { "overlay-pitch-infinity", pitchInfinityButton.get() },
        { "overlay-pitch-infinity-steps", pitchLoopsSlider.get() },
        { "overlay-volume-infinity", volumeInfinityButton.get() },
        { "overlay-volume-infinity-steps", volumeLoopsSlider.get() },
        { "overlay-bend-infinity", bendInfinityButton.get() },
        { "overlay-bend-infinity-steps", bendLoopsSlider.get() },
        { "overlay-volume-inc", &volumeStepButtons->getPlusButton() },
        { "overlay-volume-dec", &volumeStepButtons->getMinusButton() },
        { "overlay-fit-scale", fitButton.get() },
        { "overlay-pitch-scroll", pitchScrollSlider.get() },
        { "overlay-pitch-zoom-in", zoomInButton.get() },
        { "overlay-pitch-zoom-out", zoomOutButton.get() },
        { "overlay-random", randomButton.get() },
        { "overlay-remix", remixButton.get() },
        { "overlay-transpose-up", transposeUpButton.get() },
        { "overlay-shift-right", shiftRightButton.get() },
        { "overlay-shift-left", shiftLeftButton.get() },
        { "overlay-transpose-down", transposeDownButton.get() },
    };
    // A lane may have no controller, and its commands are then left out. The volume lane is listed
    // by itself because it has a full range button and no enable toggle in this list.
    if (auto* c = volumeLane->getController())
    {
        targets.push_back ({ "lane-volume-full-range", &c->getFullRangeButton() });
        targets.push_back ({ "lane-volume-min", &c->getMinSlider() });
        targets.push_back ({ "lane-volume-max", &c->getMaxSlider() });
        targets.push_back ({ "lane-volume-random", &c->getRandomButton() });
        targets.push_back ({ "lane-volume-reset", &c->getResetButton() });
    }
    for (auto [lane, name] : { std::pair<KvUnitLane*, const char*> { bendLane.get(), "bend" },
                               std::pair<KvUnitLane*, const char*> { stutterLane.get(), "stutter" } })
    {
        auto* c = lane->getController();
        if (c == nullptr)
            continue;
        const auto prefix = juce::String ("lane-") + name + "-";
        targets.push_back ({ prefix + "enable", &c->getEnableToggle() });
        // Not every lane controller has an amount slider, so this target is optional.
        if (auto* amount = c->getAmountSlider())
            targets.push_back ({ prefix + "amount", amount });
        targets.push_back ({ prefix + "min", &c->getMinSlider() });
        targets.push_back ({ prefix + "max", &c->getMaxSlider() });
        targets.push_back ({ prefix + "random", &c->getRandomButton() });
        targets.push_back ({ prefix + "reset", &c->getResetButton() });
    }

    auto& mapping = manager.midiManager.mapping;
    for (auto& [key, target] : targets)
    {
        // Each key needs a row in the command table. The max only keeps the index from going
        // negative.
        const int row = kvMidiCommandIndex (kvMidiCommandId (key.toRawUTF8()));
        auto box = std::make_unique<KvMidiMappingBox> (commandTable[(size_t) std::max (0, row)], target, mapping);
        box->setVisible (false);
        // The callback needs a pointer that outlives the unique_ptr variable. The box is moved
        // into the map below, which changes its owner but not its address.
        auto* raw = box.get();
        // One command learns at a time: a click arms this box's command, a click on the armed
        // box disarms it.
        box->onClick = [this, raw] {
            auto& learning = manager.midiManager.mapping.learningCommand;
            // Read before the switches are reset, because the branch below depends on whether this
            // box was the armed one.
            const auto current = learning.load();
            switchMappingBoxesOff();
            if (current == (std::int32_t) raw->commandId)
            {
                learning.exchange (-1);
            }
            else
            {
                learning.exchange ((std::int32_t) raw->commandId);
                raw->setToggleState (true, juce::dontSendNotification);
            }
        };
        addChildComponent (*box);
        mappingBoxes[raw->commandId] = std::move (box);
    }
}

// Clears only what the boxes show. The armed command is held in learningCommand, and a caller that
// wants to disarm it must reset that as well.
void KvRiffViewOverlay::switchMappingBoxesOff()
{
    for (auto& [id, box] : mappingBoxes)
        box->setToggleState (false, juce::dontSendNotification);
}

void KvRiffViewOverlay::setMidiLearnMode (bool on)
{
    midiLearnMode = on;
    for (auto& [id, box] : mappingBoxes)
    {
        box->setVisible (on);
        // Brings the box above the controls without taking the keyboard focus.
        if (on)
            box->toFront (false);
    }
    if (on)
    {
        // Done after the boxes are made visible. It places them over their targets and hides those
        // whose target is not on screen.
        placeMidiMappingBoxes();
    }
    else
    {
        manager.midiManager.mapping.learningCommand.exchange (-1);
        switchMappingBoxesOff();
    }
    repaint();
}

// The labels lie outside their boxes, and a component cannot paint beyond its own bounds, so the
// overlay draws them on top of its children.
void KvRiffViewOverlay::paintOverChildren (juce::Graphics& g)
{
    if (midiLearnMode)
        for (auto& [id, box] : mappingBoxes)
            box->paintLabelBeside (g);
}

// Passes the visible boxes together so that their labels can be arranged in one go within the
// overlay. The repaint is needed because the overlay draws the labels, not the boxes.
void KvRiffViewOverlay::placeMidiMappingLabels()
{
    std::vector<KvMidiMappingBox*> boxes;
    for (auto& [id, box] : mappingBoxes)
        if (box->isVisible())
            boxes.push_back (box.get());
    KvMidiMappingBox::placeLabels (boxes, getLocalBounds());
    repaint();
}

void KvRiffViewOverlay::placeMidiMappingBoxes()
{
    for (auto& [id, box] : mappingBoxes)
    {
        auto* target = box->getTarget();
        if (target == nullptr)
        {
            box->setVisible (false);
            continue;
        }
        // Converts through all the parents in between, so it also works for targets nested inside
        // a lane or an infinity block.
        box->setBounds (getLocalArea (target, target->getLocalBounds()));
        // isShowing() is false if any parent of the target is hidden, which the target's own
        // visible flag would not tell.
        box->setVisible (midiLearnMode && target->isShowing());
    }
    placeMidiMappingLabels();
}

// Refreshes the one box concerned, if the overlay has one for the command. The labels are all
// placed again, since a changed text can need a different amount of room.
void KvRiffViewOverlay::midiMappingChanged (KvMidiCommandId command)
{
    const auto it = mappingBoxes.find (command);
    if (it != mappingBoxes.end())
        it->second->refresh();
    placeMidiMappingLabels();
}

// Any command may have changed, so all boxes are refreshed and none is left looking armed.
void KvRiffViewOverlay::midiMapUpdated()
{
    for (auto& [id, box] : mappingBoxes)
    {
        box->refresh();
        box->setToggleState (false, juce::dontSendNotification);
    }
    placeMidiMappingLabels();
}
