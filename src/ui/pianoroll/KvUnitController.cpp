/*
 * Builds and runs the side panel of one lane, whose colours, ranges and second-row control follow
 * the lane mode. Input flows outward: a slider change updates the cached amount and range, which
 * are then written to the dice of the selected riffs, while the footer buttons act on the
 * manager's global lane inside an undo transaction. refreshFromSequencer() runs the other way and
 * copies one riff's settings into the cache and the controls silently, so a refresh does not write
 * back. A collapsed panel shows only its header and switch but still lays out from the expanded
 * height.
 */
#include "ui/pianoroll/KvUnitController.h"

#include "resources/KvFonts.h"
#include "model/manager/KvManager.h"
#include "ui/common/KvFittedText.h"
#include "ui/common/KvPalette.h"

#include <algorithm>

namespace
{
// Accent for the header text and the lit dot, and for the slider text outside the Volume lane;
// Density takes the default branch. KvUnitLane picks its strip colours separately.
juce::Colour laneColourFor (KvMode mode)
{
    switch (mode)
    {
        case KvMode::Volume: return juce::Colour (0xff59edfd);
        case KvMode::Bend: return juce::Colour (0xff92ffbf);
        default: return juce::Colour (0xffdecbff);
    }
}

juce::Colour headerColourFor (KvMode mode)
{
    switch (mode)
    {
        case KvMode::Volume: return juce::Colour (0xff3b5c71);
        case KvMode::Bend: return juce::Colour (0xff476561);
        default: return juce::Colour (0xff575073);
    }
}

// The footer buttons' background: rounded corners of 6 with every corner but one squared off.
void fillFooter (juce::Graphics& g, juce::Component& c, bool roundLeft)
{
    const float w = (float) c.getWidth(), h = (float) c.getHeight();
    g.setColour (juce::Colour (0xff2f3241));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    // Squares both top corners; the side strip below then squares one bottom corner. With
    // roundLeft the right edge is filled and the bottom left stays rounded, otherwise the bottom
    // right does.
    g.fillRect (0.0f, 0.0f, w, std::min (6.0f, h));
    if (roundLeft)
        g.fillRect (std::max (0.0f, w - 6.0f), 0.0f, std::min (6.0f, w), h);
    else
        g.fillRect (0.0f, 0.0f, std::min (6.0f, w), h);
}

int valueOf (juce::Slider& s) { return juce::roundToInt (s.getValue()); }
} // namespace

//==================================================================================================
void KvUnitController::FooterButtonLeftLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                                                  bool, bool)
{
    fillFooter (g, b, true);
}

void KvUnitController::FooterButtonLeftLAF::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    g.setFont (g.getCurrentFont().withHeight (0.42f * (float) b.getHeight()));
    g.setColour (textColour);
    g.drawText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, true);
}

void KvUnitController::FooterButtonRightLAF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& b, bool, bool)
{
    fillFooter (g, b, false);
}

// The on and off colours are equal, so the toggle state makes no visible difference to this
// button.
KvUnitController::FullRangeButtonLAF::FullRangeButtonLAF()
{
    backgroundOnColour = backgroundOffColour = juce::Colour (0xff2f3241);
    textOnColour = textOffColour = mutedText;
    fontHeightPercent = 40;
    separatorWidthPercent = 0.0f;
}

juce::Font KvUnitController::FullRangeButtonLAF::getTextButtonFont (juce::TextButton& b, int)
{
    return getMainFont ((float) b.getHeight() * 0.4f, 0.1f);
}

void KvUnitController::FullRangeButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool highlighted, bool down)
{
    g.setFont (getTextButtonFont (b, b.getHeight()));
    g.setColour (b.getToggleState() || highlighted || down ? textOnColour : textOffColour);
    g.drawText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, true);
}

// Draws the header square when collapsed and with rounded top corners when expanded. resized() has
// to set headerHeight first, because the font size and the space kept for the switch derive from
// it.
void KvUnitController::HeaderLabelLAF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const float w = (float) label.getWidth(), h = (float) label.getHeight();
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    if (collapsed)
    {
        g.fillRect (0.0f, 0.0f, w, h);
    }
    else
    {
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
        g.fillRect (0.0f, 6.0f, w, std::max (0.0f, h - 6.0f));
    }

    g.setColour (label.findColour (juce::Label::textColourId));
    // headerHeight comes from the expanded layout, not from the label's current height, so the
    // title keeps its size when the lane collapses.
    g.setFont (g.getCurrentFont().withHeight (0.46f * (float) headerHeight));
    auto area = label.getLocalBounds();
    // Cuts the text area on the right to keep the title clear of the switch. A headerHeight of 26
    // takes off 31 pixels, while the switch and its margin in resized() need 15 + 5 = 20.
    if (reservesToggleSpace)
        area.setWidth (std::max (0, area.getWidth() - (int) (1.2 * headerHeight)));
    drawShrinkingText (g, label.getText(), area, label.getJustificationType(), juce::Font::getDefaultMinimumHorizontalScaleFactor());
}

void KvUnitController::EnableButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    const auto centre = b.getLocalBounds().toFloat().getCentre();
    const float r = 0.35f * (float) std::min (b.getWidth(), b.getHeight());
    g.setColour (dotColour);
    g.fillEllipse (centre.x - r, centre.y - r, 2 * r, 2 * r);
    if (b.getToggleState())
    {
        g.setColour (onColour);
        g.fillEllipse (centre.x - r / 2, centre.y - r / 2, r, r);
    }
}

//==================================================================================================
KvUnitController::KvUnitController (std::uint8_t r, KvManager& m, KvMode md, const juce::String& title)
    : manager (m), riff (r), mode (md)
{
    const auto laneColour = laneColourFor (mode);
    // Initial values go in without notification, so building a panel does not write its defaults
    // into the dice of the selected riffs.
    const auto none = juce::dontSendNotification;

    headerLabel.setText (title, none);
    headerLabel.setJustificationType (juce::Justification::centred);
    headerLabel.setColour (juce::Label::textColourId, laneColour);
    headerLabel.setColour (juce::Label::backgroundColourId, headerColourFor (mode));
    headerLabel.setLookAndFeel (&headerLAF);
    headerLabel.setTooltip ("Collapse lane");
    headerLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Mouse events on the label go to the label itself; as its listener, this component receives
    // them in mouseUp() with eventComponent set to the label.
    headerLabel.addMouseListener (this, false);
    headerLAF.reservesToggleSpace = true;
    addAndMakeVisible (headerLabel);

    enableToggle = std::make_unique<juce::ToggleButton>();
    enableToggle->setLookAndFeel (&enableLAF);
    enableLAF.onColour = laneColour;
    const bool volume = mode == KvMode::Volume, bend = mode == KvMode::Bend;
    enableToggle->setToggleState (! volume, none);
    enableToggle->setTooltip (volume     ? "Enable the volume lane override."
                                  : bend ? "When enabled, all bends are bypassed."
                                         : "When enabled, density configuration is bypassed for all steps.");
    enableToggle->onClick = [this, volume, bend] {
        // A ToggleButton flips before onClick runs, so this is the inverse of the new state:
        // lighting the dot passes false to the lane's setter and putting it out passes true.
        // refreshFromSequencer() applies the same inversion, so the two must change together.
        const bool off = ! enableToggle->getToggleState();
        manager.forEachSelectedRiff ([off, volume, bend] (KvSequencer& seq) {
            if (volume)
                seq.setVolumeLaneEnabled (off);
            else if (bend)
                seq.setBendBypass (off);
            else
                seq.setDensityBypass (off);
        });
    };
    addAndMakeVisible (*enableToggle);

    // The second row holds either this button or the amount slider. amountSlider stays null in a
    // Volume lane and is set in the others; resized() relies on that pairing when it dereferences
    // its choice.
    if (volume)
    {
        fullRangeButton.setLookAndFeel (&fullRangeLAF);
        fullRangeButton.setTooltip ("When enabled, riff volume range is respected when applying a volume shape. When "
                                    "disabled, full volume range is used.");
        // Sets the cache and both sliders silently and then writes to the dice once; with
        // notifications, each slider that moved would trigger a write of its own.
        fullRangeButton.onClick = [this] {
            rangeMin = 0;
            rangeMax = 127;
            minSlider->getValueSlider().setValue (0, juce::dontSendNotification);
            maxSlider->getValueSlider().setValue (127, juce::dontSendNotification);
            propagateRange();
        };
        addAndMakeVisible (fullRangeButton);
    }
    else
    {
        amountSlider = std::make_unique<KvUnitSlider> ("AMT.", [] (int v) { return juce::String (v) + "%"; });
        auto& s = amountSlider->getValueSlider();
        s.setRange (0, 100, 1);
        amount = bend ? 0 : 50;
        s.setValue (amount, none);
        s.addListener (this);
        amountSlider->getSliderLAF().textColour = laneColour;
        s.setTooltip (bend ? "Set the amount of bends for a new riff."
                           : "Set the amount of steps with density for a new riff.");
        addAndMakeVisible (*amountSlider);
    }

    const juce::String minName = volume ? juce::String() : juce::String ("MIN");
    const juce::String maxName = volume ? juce::String() : juce::String ("MAX");
    minSlider = std::make_unique<KvUnitSlider> (minName, [] (int v) { return juce::String (v); });
    maxSlider = std::make_unique<KvUnitSlider> (maxName, [] (int v) { return juce::String (v); });
    // The dice's bend range starts at 1 semitone: the lane offers no 0 it could not store.
    const int low = volume ? 0 : 1, high = volume ? 127 : bend ? 12
                                                               : 8;
    rangeMin = volume ? 0 : 1;
    rangeMax = volume || bend ? 127 : 8;
    const juce::String tips[3][2] = { { "Set minimun volume range.", "Set maximum volume range." },
                                      { "Set minimum bend range", "Set maximum bend range" },
                                      { "Set minimum stutter subdivisions", "Set maximum stutter subdivisions" } };
    const int tipRow = volume ? 0 : bend ? 1
                                         : 2;
    int index = 0;
    for (auto* us : { minSlider.get(), maxSlider.get() })
    {
        auto& s = us->getValueSlider();
        s.setRange (low, high, 1);
        s.setValue (index == 0 ? rangeMin : rangeMax, none);
        s.setWantsKeyboardFocus (false);
        s.addListener (this);
        auto& laf = us->getSliderLAF();
        if (volume)
        {
            laf.textColour = mutedText;
            laf.textOffsetX = 3.0f;
        }
        else
        {
            laf.textColour = laneColour;
            laf.textJustification = bend ? juce::Justification (juce::Justification::left | juce::Justification::top)
                                         : juce::Justification::centredLeft;
            laf.textOffsetX = 4.0f;
            laf.textOffsetY = 0.5f;
        }
        s.setTooltip (tips[tipRow][index]);
        addAndMakeVisible (*us);
        ++index;
    }

    randomButton.setLookAndFeel (&footerLeftLAF);
    randomButton.setTooltip ("Randomize this lane");
    randomButton.onClick = [this] { randomizeLane(); };
    addAndMakeVisible (randomButton);

    resetButton = std::make_unique<KvDrawableButton> ("res", juce::DrawableButton::ImageOnButtonBackground);
    resetButton->setImagesFromRegistry ("reset", "resetDown");
    resetButton->imageInsetPercent = 18;
    resetButton->imageOffsetYPercent = -4.0f;
    resetButton->setLookAndFeel (&footerRightLAF);
    resetButton->setTooltip ("Reset this lane");
    resetButton->onClick = [this] { resetLane(); };
    addAndMakeVisible (*resetButton);
}

// Detaches the mouse listener and the look-and-feels before the members go. JUCE asserts when a
// LookAndFeel is destroyed while a component still uses it, so a new child given one of these
// needs its line here too.
KvUnitController::~KvUnitController()
{
    headerLabel.removeMouseListener (this);
    headerLabel.setLookAndFeel (nullptr);
    enableToggle->setLookAndFeel (nullptr);
    fullRangeButton.setLookAndFeel (nullptr);
    randomButton.setLookAndFeel (nullptr);
    resetButton->setLookAndFeel (nullptr);
}

//==================================================================================================
void KvUnitController::sliderValueChanged (juce::Slider* slider)
{
    // Keeps rangeMin at or below rangeMax by letting the moved slider push the other: with a range
    // of 40 to 60, dragging the minimum to 70 gives 70 to 70. The pushed slider is set without
    // notification, so one change causes one propagateRange().
    const int v = valueOf (*slider);
    if (slider == &minSlider->getValueSlider())
    {
        if (v > rangeMax)
        {
            rangeMax = v;
            maxSlider->getValueSlider().setValue (v, juce::dontSendNotification);
        }
        rangeMin = v;
        propagateRange();
    }
    else if (slider == &maxSlider->getValueSlider())
    {
        if (v < rangeMin)
        {
            rangeMin = v;
            minSlider->getValueSlider().setValue (v, juce::dontSendNotification);
        }
        rangeMax = v;
        propagateRange();
    }
    else if (amountSlider != nullptr && slider == &amountSlider->getValueSlider())
    {
        amount = juce::jlimit (0, 100, v);
        slider->setValue (amount, juce::dontSendNotification);
        manager.forEachSelectedRiff ([this] (KvSequencer& seq) { propagateAmountToDice (seq); });
    }
}

void KvUnitController::propagateRange()
{
    manager.forEachSelectedRiff ([this] (KvSequencer& seq) { propagateRangeToDice (seq); });
}

void KvUnitController::propagateRangeToDice (KvSequencer& seq)
{
    // Raises the end to the start if the cached pair is reversed, so 5 and 3 would reach the dice
    // as 5 to 5.
    const juce::Range<int> pair (rangeMin, std::max (rangeMin, rangeMax));
    switch (mode)
    {
        case KvMode::Volume: seq.dice.setVolumeRange (pair); break;
        case KvMode::Density: seq.dice.setDensityRange (pair); break;
        case KvMode::Bend: seq.dice.setBendRange (pair); break;
        default: break;
    }
}

// A Volume lane has no amount, so its dice is left untouched. The casts rely on amount staying
// within 0 to 100.
void KvUnitController::propagateAmountToDice (KvSequencer& seq)
{
    if (mode == KvMode::Density)
        seq.dice.setDensityNoteAmount ((std::uint8_t) amount);
    else if (mode == KvMode::Bend)
        seq.dice.setBendNoteAmount ((std::uint8_t) amount);
}

// Looks at the first riff, not at the riff this panel was built for, and copies its flag under the
// sequencer's lock. A missing sequencer counts as false, which lets the global volumes be changed.
bool KvUnitController::riffOnePlaysOwnVolumes() const
{
    auto* first = manager.sequencers[0].get();
    if (first == nullptr)
        return false;
    const juce::ScopedLock sl (first->lock);
    return first->volumeLaneEnabled;
}

// Wraps the change in one transaction so that it is undone in one step; an early return between
// the two calls would leave the transaction open.
void KvUnitController::randomizeLane()
{
    manager.undoHistory.beginTransaction();
    if (mode == KvMode::Volume)
    {
        // The global volumes are left alone while the first riff has its own volume lane enabled;
        // the transaction then closes with no change made here.
        if (! riffOnePlaysOwnVolumes())
            manager.randomizeGlobalVolumes();
    }
    else if (mode == KvMode::Density)
    {
        manager.randomizeGlobalDensities();
    }
    else
    {
        manager.randomizeGlobalBends();
    }
    manager.undoHistory.endTransaction();
}

void KvUnitController::resetLane()
{
    manager.undoHistory.beginTransaction();
    if (mode == KvMode::Volume)
    {
        if (! riffOnePlaysOwnVolumes())
            manager.resetGlobalVolumes();
        // Runs in both cases: even when the global volumes are kept, the step overrides are
        // cleared.
        manager.clearStepVolumeOverrides();
    }
    else if (mode == KvMode::Density)
    {
        manager.resetGlobalDensities();
    }
    else
    {
        manager.clearGlobalBends();
    }
    manager.undoHistory.endTransaction();
}

// Loads one riff's dice settings and lane switch. Values are copied under the locks and the
// controls are set after both are released; the dice lock and the sequencer lock are taken one
// after the other, not nested.
void KvUnitController::refreshFromSequencer (KvSequencer& seq)
{
    const auto none = juce::dontSendNotification;
    bool dotOn = false;
    {
        const juce::ScopedLock sl (seq.dice.lock);
        const auto range = mode == KvMode::Volume ? seq.dice.volumeRange
            : mode == KvMode::Bend                ? seq.dice.bendRange
                                                  : seq.dice.densityRange;
        rangeMin = range.getStart();
        rangeMax = range.getEnd();
        // Caps the amount at the slider's top value, so a stored 120 would show as 100.
        if (mode == KvMode::Bend)
            amount = std::min (100, (int) seq.dice.bendNoteAmount);
        else if (mode == KvMode::Density)
            amount = std::min (100, (int) seq.dice.densityNoteAmount);
    }
    {
        const juce::ScopedLock sl (seq.lock);
        // Inverted to match onClick in the constructor: the dot is lit while the flag is false.
        dotOn = mode == KvMode::Volume ? ! seq.volumeLaneEnabled : mode == KvMode::Bend ? ! seq.bendBypass
                                                                                        : ! seq.densityBypass;
    }
    // With a notification, sliderValueChanged() would run and write this riff's settings into the
    // dice of the selected riffs.
    minSlider->getValueSlider().setValue (rangeMin, none);
    maxSlider->getValueSlider().setValue (rangeMax, none);
    if (amountSlider != nullptr)
        amountSlider->getValueSlider().setValue (amount, none);
    enableToggle->setToggleState (dotOn, none);
}

//==================================================================================================
void KvUnitController::setCollapsed (bool c)
{
    collapsed = c;
    headerLAF.collapsed = c;
    for (auto* child : getChildren())
        child->setVisible (! c || child == &headerLabel || child == enableToggle.get());
    headerLabel.setTooltip (c ? "Expand lane" : "Collapse lane");
    // Called directly because the bounds may not have changed, yet the header and the switch must
    // move to the other layout.
    resized();
    repaint();
}

// Stores the height the panel has when expanded, for use while it is collapsed. An expanded panel
// lays out from its real height, so a new value needs no layout then.
void KvUnitController::setExpandedHeight (int e)
{
    if (e == expandedHeight)
        return;
    expandedHeight = e;
    if (collapsed)
        resized();
}

// A click counts only if it happened on the header, was neither a right click nor a drag, and
// ended inside the label. The panel's own mouse events arrive here too, hence the eventComponent
// test.
void KvUnitController::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != &headerLabel || e.mods.isRightButtonDown() || e.mouseWasDraggedSinceMouseDown())
        return;
    const auto p = e.getPosition();
    if (p.x >= 0 && p.x < headerLabel.getWidth() && p.y >= 0 && p.y < headerLabel.getHeight() && onHeaderClicked)
        onHeaderClicked();
}

void KvUnitController::resized()
{
    const int w = getWidth();
    // A collapsed panel still runs the grid at its expanded height, so the hidden controls stay
    // laid out and headerHeight keeps the value the title font needs.
    const int h = collapsed ? std::max (0, expandedHeight) : getHeight();
    const int m = (int) (w * 5.88 / 100);
    const juce::Rectangle<int> area (m, m, std::max (0, w - 2 * m), std::max (0, h - 2 * m));

    juce::Component* second = mode == KvMode::Volume ? static_cast<juce::Component*> (&fullRangeButton) : amountSlider.get();

    juce::Grid grid;
    grid.rowGap = juce::Grid::Px (1);
    grid.columnGap = juce::Grid::Px (1);
    grid.templateRows = { juce::Grid::TrackInfo (juce::Grid::Fr (1)), juce::Grid::TrackInfo (juce::Grid::Fr (1)),
                          juce::Grid::TrackInfo (juce::Grid::Fr (1)), juce::Grid::TrackInfo (juce::Grid::Fr (1)) };
    grid.templateColumns = { juce::Grid::TrackInfo (juce::Grid::Fr (1)), juce::Grid::TrackInfo (juce::Grid::Fr (1)) };
    // withArea takes row start, column start, row end and column end, with exclusive ends, so the
    // header fills row 1 across both columns. The last four items have no area and fill rows 3 and
    // 4 in the order they are added.
    grid.items.add (juce::GridItem (headerLabel).withArea (1, 1, 2, 3));
    grid.items.add (juce::GridItem (*second).withArea (2, 1, 3, 3));
    grid.items.add (juce::GridItem (*minSlider));
    grid.items.add (juce::GridItem (*maxSlider));
    grid.items.add (juce::GridItem (randomButton));
    grid.items.add (juce::GridItem (*resetButton));
    grid.performLayout (area);

    // Has to be read before the collapsed header is stretched to the panel's height, or the title
    // would be sized from the collapsed height.
    headerLAF.headerHeight = headerLabel.getHeight();
    if (collapsed)
        headerLabel.setBounds (m, 0, std::max (0, w - 2 * m), std::max (0, getHeight()));

    const auto lb = headerLabel.getBounds();
    // Places the switch from the header's final bounds. A header 26 pixels high gives a side of 15
    // and a gap of 5 at the top and on the right.
    const int side = (int) (0.6 * lb.getHeight());
    enableToggle->setBounds (lb.getX() + lb.getWidth() - (int) (0.2 * lb.getHeight()) - side,
                             lb.getY() + (int) (0.2 * lb.getHeight()), side, side);
}
