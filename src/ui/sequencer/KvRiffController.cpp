/*
 * Runs the control row of one riff: a selector with an activity meter, solo and mute toggles, and
 * buttons that regenerate or remix the riff. User actions go to the manager or the riff's
 * sequencer, with solo, mute, regenerate and remix each wrapped in an undo transaction. Changes
 * come back through listener callbacks, which update the buttons without notification so that they
 * do not trigger the action again. The manager and its sequencers must outlive these components,
 * whose destructors still unregister from them.
 */
#include "ui/sequencer/KvRiffController.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"
#include "ui/controls/KvMidiMappingPanel.h"
#include "ui/sequencer/KvRiffDrop.h"

namespace
{
void registerLearnBox (const juce::String& key, juce::Component& control)
{
    KvMidiMappingPanel::addMidiMappingBox (lookupMidiCommand (kvMidiCommandId (key.toRawUTF8())), &control);
}

// Keys count riffs from 1: riff 0 with "solo" gives "riff-1-solo".
juce::String riffKey (std::uint8_t riffIndex, const char* action)
{
    return "riff-" + juce::String (riffIndex + 1) + "-" + action;
}

// Holds the riff's lock only for the read, so the answer may be out of date once it returns; later
// changes arrive through sequencerActiveChanged().
bool readSounding (KvSequencer& riff)
{
    const juce::ScopedLock sl (riff.lock);
    return riff.active;
}
} // namespace

namespace Kv
{
// Recolours a copy, so the drawable in the registry keeps its greys. Returns null for an unknown
// key, and callers must allow for that.
std::unique_ptr<juce::Drawable> recolouredDrawable (const juce::String& key, juce::Colour colour)
{
    const auto* source = getDrawable (key);
    if (source == nullptr)
        return {};
    auto copy = source->createCopy();
    // replaceColour() matches exact colours only, so each of the three nearly equal greys needs
    // its own pass.
    for (auto grey : { 0xff9398b7u, 0xff9397b7u, 0xff9499b8u })
        copy->replaceColour (juce::Colour (grey), colour);
    return copy;
}

// Three equal columns and two equal rows with 1 pixel between them: a row 302 wide gets columns of
// 100.
juce::Grid makeRowGrid()
{
    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    using Fr = juce::Grid::Fr;
    grid.templateColumns = { Track (Fr (1)), Track (Fr (1)), Track (Fr (1)) };
    grid.templateRows = { Track (Fr (1)), Track (Fr (1)) };
    grid.columnGap = juce::Grid::Px (1);
    grid.rowGap = juce::Grid::Px (1);
    return grid;
}

// The scale against a 2048 by 1536 window, taking the tighter side: 1024 by 1536 gives 0.5.
// Without a parent, the top-level component is c itself, so the result means something only once c
// is in its window.
double rowDesignScale (const juce::Component& c)
{
    const auto* top = c.getTopLevelComponent();
    return juce::jmin ((double) top->getHeight() / 1536.0, (double) top->getWidth() / 2048.0);
}
} // namespace Kv

//==================================================================================================
KvMidiMeter::KvMidiMeter (std::uint8_t riff, KvManager& m) : manager (m), riffIndex (riff)
{
    // A new level is reached in four steps, and each paint() takes one of them.
    level.reset (4);
    level.setCurrentAndTargetValue (0.0f);
    // Lets presses on the meter reach the selector button beneath it.
    setInterceptsMouseClicks (false, false);
    setActive (readSounding (*manager.sequencers[riffIndex]));
}

KvMidiMeter::~KvMidiMeter()
{
    stopTimer();
}

// The timer runs only while the riff is active. The repaint on a change to inactive clears the
// bar, since paint() then draws nothing.
void KvMidiMeter::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;
    active = shouldBeActive;
    if (active)
        startTimer (20);
    else
        stopTimer();
    repaint();
}

void KvMidiMeter::timerCallback()
{
    // One byte, read without the riff's lock.
    level.setTargetValue ((float) manager.sequencers[riffIndex]->midiActivityLevel.load() / 127.0f);
    // Once the level has settled, the timer keeps polling but no longer repaints.
    if (level.isSmoothing())
        repaint();
}

void KvMidiMeter::paint (juce::Graphics& g)
{
    if (! active)
        return;
    // getNextValue() moves the smoothing forward, so it must be called just once per paint. The
    // bar grows from the bottom: a value of 0.5 in a height of 200 fills 100 to 200.
    const float v = level.getNextValue();
    const float h = (float) getHeight();
    const float top = (1.0f - v) * h;
    g.setColour (riffColours[riffIndex % 6]);
    g.fillRect (0.0f, top, (float) getWidth(), juce::jmax (0.0f, h - top));
}

//==================================================================================================
KvRiffSelectorButton::KvRiffSelectorButton (KvManager& m, std::uint8_t riff)
    : juce::Button (juce::String (riff + 1)),
      manager (m),
      sequencer (*m.sequencers[riff]),
      riffIndex (riff),
      meter (riff, m)
{
    // Both listener lists are joined last, when the meter that sequencerActiveChanged() uses is in
    // place.
    setToggleState (isRiffSelected(), juce::dontSendNotification);
    setTooltip ("Click to select track. Double-click to select only this track. Drag onto another track to swap MIDI only.");
    addAndMakeVisible (meter);
    sequencer.listeners.add (this);
    manager.listeners.add (this);
}

KvRiffSelectorButton::~KvRiffSelectorButton()
{
    manager.listeners.remove (this);
    sequencer.listeners.remove (this);
}

juce::Colour KvRiffSelectorButton::colourFor (std::uint8_t riff)
{
    return riff == 0 ? juce::Colour (0xff94cdfa) : riffColours[riff % 6];
}

// Seven percent of the width, at least 1 pixel but never more than the width: 200 gives 14, 5
// gives 1, 0 gives 0.
int KvRiffSelectorButton::stripeWidth (int w)
{
    return juce::jmin (w, juce::jmax (1, juce::roundToInt (w * 7 / 100.0)));
}

// One bit per riff, and an empty mask counts as every riff selected: mask 5 selects riffs 0 and 2,
// mask 0 all of them.
bool KvRiffSelectorButton::isRiffSelected() const
{
    const auto mask = manager.selectedRiffsMask.load();
    return mask == 0 || (mask & (1u << riffIndex)) != 0;
}

// The selector replaces the button's own press handling: it never shows a pressed state, never
// clicks and never toggles itself; its toggle state mirrors the selection.
void KvRiffSelectorButton::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
}

// Selection happens on release, because only then is it known that the press did not become a
// drag.
void KvRiffSelectorButton::mouseUp (const juce::MouseEvent&)
{
    if (isEnabled() && ! dragStarted)
        manager.toggleRiffSelection (riffIndex);
}

// JUCE reports a double click after the second release, so mouseUp() has already toggled this riff
// twice; selectRiff() has the last word.
void KvRiffSelectorButton::mouseDoubleClick (const juce::MouseEvent&)
{
    manager.selectRiff (riffIndex);
}

void KvRiffSelectorButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || dragStarted)
        return;
    // A drag starts only when the pointer leaves the button, so small movements inside it still
    // count as a click.
    if (e.x >= 0 && e.y >= 0 && e.x < getWidth() && e.y < getHeight())
        return;

    // Set before the container is looked up, so a press that left the button does not toggle the
    // selection on release even if no drag could start.
    dragStarted = true;
    const auto image = createDragImage();
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;
    const int w = getWidth(), h = getHeight();
    // Puts the pointer at the middle of the image's width and 80 percent down its height: for 200
    // by 100 the offset is (-100, -80).
    const juce::Point<int> offset ((int) (-w * 50 / 100.0), (int) (h * -80 / 100.0));
    // The description carries the index from 0, unlike the button's text: riff 2 is dragged as
    // "rs2" and shows "3". The drop side checks this text through Kv::droppedRiff(), so the two
    // must agree.
    container->startDragging ("rs" + juce::String (riffIndex), this, juce::ScaledImage (image, 1.0), false, &offset,
                              &e.source);
}

juce::Image KvRiffSelectorButton::createDragImage()
{
    const int w = getWidth(), h = getHeight();
    // At least 1 by 1, so the image is valid even for a button without a size.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    {
        juce::Graphics g (image);
        g.fillAll (darkFill);
        g.setColour (colourFor (riffIndex));
        g.setFont (getBoldFont ((float) (h * 20 / 100.0), 0.1f));
        // The shifted rectangle moves the number 30 percent right and 30 percent up from the
        // centre, clear of the icon.
        g.drawText (getButtonText(),
                    juce::Rectangle<int> (juce::roundToInt (w * 30 / 100.0), juce::roundToInt (-h * 30 / 100.0), w, h),
                    juce::Justification::centred, true);

        const double inset = w * 37 / 100.0;
        // The inset comes from the width for both directions, so the icon needs a height above 74
        // percent of the width: 200 by 200 gives a side of 52, while 200 by 100 gives -48 and no
        // icon. The key is built from the button's text, so changing that text would lose the
        // icon.
        const double side = juce::jmin (w - 2.0 * inset, h - 2.0 * inset);
        // The riff's own icon: "sequencer1" to "sequencer6".
        const auto iconKey = "sequencer" + getButtonText();
        if (side > 0.0)
            if (const auto* icon = getDrawable (iconKey))
            {
                const juce::Rectangle<float> square ((float) ((w - side) / 2.0), (float) ((h - side) / 2.0), (float) side,
                                                     (float) side);
                icon->drawWithin (g, square, juce::RectanglePlacement::centred, 1.0f);
            }
    }
    // The inner block has ended the Graphics by now, so all drawing is in the image before its
    // alpha is halved.
    image.multiplyAllAlphas (0.5f);
    return image;
}

void KvRiffSelectorButton::resized()
{
    const int w = getWidth();
    // The meter takes the last 3 percent of the width: for 200 it starts at 194 and is 6 wide.
    meter.setBounds (juce::roundToInt (0.97 * w), 0, juce::roundToInt (w - 0.97 * w), getHeight());
}

void KvRiffSelectorButton::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth(), h = getHeight();
    const int s = stripeWidth (w);
    // Riffs 0 to 4 leave their bottom pixel free, which keeps the stripes of stacked selectors
    // apart; riff 5 uses the full height.
    const int stripeHeight = juce::jmax (0, riffIndex < 5 ? h - 1 : h);
    const auto colour = colourFor (riffIndex);
    if (isRiffSelected())
    {
        g.setColour (colour);
        g.fillRect (0, 0, s, stripeHeight);
    }
    if (dragHover)
    {
        g.setColour (juce::Colour (0xff59edfd).withAlpha ((juce::uint8) 0x54));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 2.0f * (float) h / 100.0f);
    }
    g.setColour (colour);
    g.setFont (getBoldFont ((float) (h * 17 / 100.0), 0.1f));
    // The stripe's width is left out whether or not the stripe is drawn, so the number does not
    // shift when the selection changes.
    g.drawText (getButtonText(), juce::Rectangle<int> (s, 0, w - s, h), juce::Justification::centred, true);
}

// Asks the same question of the description that the drop will, with this riff as the target, so
// the hover tint appears only for drags that droppedRiff() accepts.
bool KvRiffSelectorButton::isInterestedInDragSource (const SourceDetails& d)
{
    return Kv::droppedRiff (d.description.toString(), riffIndex).has_value();
}

void KvRiffSelectorButton::itemDragEnter (const SourceDetails&)
{
    dragHover = true;
    repaint();
}

void KvRiffSelectorButton::itemDragExit (const SourceDetails&)
{
    dragHover = false;
    repaint();
}

void KvRiffSelectorButton::itemDropped (const SourceDetails& d)
{
    Kv::dropRiff (manager, d.description.toString(), riffIndex);
    // JUCE may not call itemDragExit() after a drop, so the tint is cleared here as well.
    dragHover = false;
    repaint();
}

void KvRiffSelectorButton::sequencerActiveChanged (bool active)
{
    meter.setActive (active);
    repaint();
}

// Reads the mask afresh instead of using the argument. Every selector has to react, since emptying
// the mask selects all riffs at once.
void KvRiffSelectorButton::selectedRiffsMaskChanged (std::uint8_t)
{
    setToggleState (isRiffSelected(), juce::dontSendNotification);
    repaint();
}

//==================================================================================================
KvRiffController::KvRiffController (std::uint8_t riff, KvManager& m) : manager (m), riffIndex (riff)
{
    auto& sequencer = *manager.sequencers[riffIndex];
    const auto colour = KvRiffSelectorButton::colourFor (riffIndex);

    selectorButton = std::make_unique<KvRiffSelectorButton> (manager, riffIndex);
    addAndMakeVisible (*selectorButton);

    // The initial state is set without notification. A click flips the toggle before onClick runs,
    // so the handlers below read the new state from the button.
    const auto setUpToggle = [this] (juce::TextButton& b, bool state, juce::uint32 onColour, const juce::String& tip) {
        b.setClickingTogglesState (true);
        b.setToggleState (state, juce::dontSendNotification);
        b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (onColour));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (textOffColour));
        b.setLookAndFeel (this);
        b.setTooltip (tip);
        addAndMakeVisible (b);
    };

    bool solo, mute;
    {
        // Both flags are copied under one lock, which is released before any button is built.
        const juce::ScopedLock sl (sequencer.lock);
        solo = sequencer.solo;
        mute = sequencer.mute;
    }
    soloButton = std::make_unique<juce::TextButton> ("S");
    setUpToggle (*soloButton, solo, soloOnColour, KvHelpTexts::soloRiff);
    soloButton->onClick = [this] { setSolo (soloButton->getToggleState()); };

    muteButton = std::make_unique<juce::TextButton> ("M");
    setUpToggle (*muteButton, mute, muteOnColour, KvHelpTexts::muteRiff);
    muteButton->onClick = [this] { setMute (muteButton->getToggleState()); };

    const auto setUpIcon = [this] (std::unique_ptr<KvDrawableButton>& b, const char* name, const juce::Drawable* normal,
                                   const juce::Drawable* down, const char* tip) {
        b = std::make_unique<KvDrawableButton> (name, juce::DrawableButton::ImageOnButtonBackground);
        // DrawableButton expects a normal image, so a missing drawable leaves the button without a
        // picture but still working.
        if (normal != nullptr)
            b->setImages (normal, nullptr, down);
        b->setLookAndFeel (this);
        b->setTooltip (tip);
        addAndMakeVisible (*b);
    };

    regenerateImage = Kv::recolouredDrawable ("randomizeSeq", colour);
    regeneratePressedImage = Kv::recolouredDrawable ("randomizeSeq", juce::Colour (pressedIconColour));
    setUpIcon (regenerateButton, "randomizeRiff", regenerateImage.get(), regeneratePressedImage.get(),
               "Generate a new riff instantly");
    regenerateButton->onClick = [this] { regenerate(); };

    remixImage = Kv::recolouredDrawable ("modeRemixOffDark", colour);
    remixPressedImage = Kv::recolouredDrawable ("modeRemixOffDark", juce::Colour (pressedIconColour));
    setUpIcon (remixButton, "remixRiff", remixImage.get(), remixPressedImage.get(),
               "Create an instant remix variation for this riff");
    remixButton->onClick = [this] { remix(); };

    registerLearnBox (riffKey (riffIndex, "select"), *selectorButton);
    registerLearnBox (riffKey (riffIndex, "solo"), *soloButton);
    registerLearnBox (riffKey (riffIndex, "mute"), *muteButton);
    registerLearnBox (riffKey (riffIndex, "regenerate"), *regenerateButton);
    registerLearnBox (riffKey (riffIndex, "remix"), *remixButton);

    // Registered last, because the callbacks use the solo and mute buttons without checking that
    // they exist.
    sequencer.listeners.add (this);
    manager.listeners.add (this);
}

KvRiffController::~KvRiffController()
{
    // Unregistering comes first, so no callback can reach a button that is being taken down.
    manager.listeners.remove (this);
    manager.sequencers[riffIndex]->listeners.remove (this);
    // These four use this object as their look-and-feel and must let go of it before it is
    // destroyed. The casts give the list one element type.
    for (auto* b : { (juce::Component*) soloButton.get(), (juce::Component*) muteButton.get(),
                     (juce::Component*) regenerateButton.get(), (juce::Component*) remixButton.get() })
        b->setLookAndFeel (nullptr);
}

// Used by the button's click. The transaction must be closed again after the change, so any early
// return added here has to end it too.
void KvRiffController::setSolo (bool solo)
{
    manager.undoHistory.beginTransaction();
    manager.sequencers[riffIndex]->setSolo (solo);
    manager.undoHistory.endTransaction();
}

void KvRiffController::setMute (bool mute)
{
    manager.undoHistory.beginTransaction();
    manager.sequencers[riffIndex]->setMute (mute);
    manager.undoHistory.endTransaction();
}

// Both buttons generate this riff alone, in their own mode: the manager's dice mode (and its host
// parameter) stays as it is.
void KvRiffController::regenerate()
{
    auto& sequencer = *manager.sequencers[riffIndex];
    manager.undoHistory.beginTransaction();
    // With the fill link on, a new fill amount from 0 to 100 (nextInt() excludes 101) is set
    // before the riff is randomized, inside the same transaction.
    if (manager.fillLink.load())
    {
        sequencer.dice.setRootGhostFillAmount ((std::uint8_t) KvManager::threadRandom().nextInt (101));
        manager.updateHostDisplay();
    }
    sequencer.randomize (5, KvDiceMode::Random);
    manager.undoHistory.endTransaction();
}

void KvRiffController::remix()
{
    manager.undoHistory.beginTransaction();
    manager.sequencers[riffIndex]->randomize (5, KvDiceMode::Remix);
    manager.undoHistory.endTransaction();
}

void KvRiffController::resized()
{
    auto grid = Kv::makeRowGrid();
    // The selector spans both rows of column 1. The others fill the free cells row by row, so the
    // order of this list puts regenerate above remix and solo above mute.
    grid.items = { juce::GridItem (*selectorButton).withArea (1, 1, 3, 2), juce::GridItem (*regenerateButton),
                   juce::GridItem (*soloButton), juce::GridItem (*remixButton), juce::GridItem (*muteButton) };
    grid.performLayout (getLocalBounds());

    const double u = Kv::rowDesignScale (*this);
    // The shifts move the buttons left without resizing them and must follow performLayout(),
    // which sets their bounds anew. In a 2048 by 1536 window they are 5 and 8 pixels; at 1024 by
    // 768 the toggles move 4.
    const int iconShift = juce::roundToInt (5.0 * u), toggleShift = juce::roundToInt (8.0 * u);
    for (auto* b : { (juce::Component*) regenerateButton.get(), (juce::Component*) remixButton.get() })
        b->setTopLeftPosition (b->getX() - iconShift, b->getY());
    for (auto* b : { (juce::Component*) soloButton.get(), (juce::Component*) muteButton.get() })
        b->setTopLeftPosition (b->getX() - toggleShift, b->getY());
}

// The callback names the riff it is for, so other riffs are filtered out. Without
// dontSendNotification the button would call setMute() again and open another transaction.
void KvRiffController::muteChanged (std::uint8_t riff, bool mute)
{
    if (riff == riffIndex)
        muteButton->setToggleState (mute, juce::dontSendNotification);
}

void KvRiffController::soloChanged (std::uint8_t riff, bool solo)
{
    if (riff == riffIndex)
        soloButton->setToggleState (solo, juce::dontSendNotification);
}

// The selector is not in this list because it listens to the manager itself.
void KvRiffController::selectedRiffsMaskChanged (std::uint8_t)
{
    for (auto* b : { (juce::Component*) soloButton.get(), (juce::Component*) muteButton.get(),
                     (juce::Component*) regenerateButton.get(), (juce::Component*) remixButton.get() })
        b->repaint();
}

// Called for the text buttons that have this object as their look-and-feel. A button is lit while
// it is on or held down, so a press on an unlit one shows the lit colour at once.
void KvRiffController::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    const int w = button.getWidth(), h = button.getHeight();
    const bool lit = button.getToggleState() || down;
    juce::Colour colour;
    // Both toggles are plain TextButtons, so they are told apart by address; the unlit colour is
    // the one set in the constructor.
    if (lit && &button == soloButton.get())
        colour = juce::Colour (soloLitText);
    else if (lit && &button == muteButton.get())
        colour = juce::Colour (muteLitText);
    else
        colour = button.findColour (lit ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    g.setFont (getMainFont ((float) (h * 25 / 100.0), 0.1f));
    g.setColour (colour);
    g.drawText (button.getButtonText(), juce::Rectangle<int> (0, 0, w, h), juce::Justification::centred, true);
}
