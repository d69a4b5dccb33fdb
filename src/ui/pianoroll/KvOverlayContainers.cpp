/*
 * Lays out and draws small blocks of the overlay around child components that the caller hands in.
 * Each handover stores the pointer, shows the child and runs the layout again, so the infinity
 * block's parts may arrive in any order, and a null part is left out of the layout. One flag in
 * that block decides both whether the arrows take up space and whether the slider answers the
 * mouse. The slider and its look share one static helper to draw the number.
 */
#include "ui/pianoroll/KvOverlayContainers.h"

#include "resources/KvFonts.h"
#include "ui/common/KvPalette.h"
#include "ui/pianoroll/KvOverlayWidgets.h"

namespace
{

void fillRoundedBackground (juce::Graphics& g, const juce::Component& c, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (c.getLocalBounds().toFloat(), 4.0f);
}
} // namespace

//==============================================================================
void RoundedBackgroundContainer::setContent (juce::Component* c)
{
    content = c;
    if (c != nullptr)
        addAndMakeVisible (c);
    resized();
}

void RoundedBackgroundContainer::paint (juce::Graphics& g) { fillRoundedBackground (g, *this, backgroundColour); }

void RoundedBackgroundContainer::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
}

//==============================================================================
void InfinityContainer::adopt (juce::Component*& slot, juce::Component* c)
{
    // The slot refers to one of the four members, so it must be set before applyMode and resized
    // read them. Running both on each handover makes a child that arrives after slider-only mode
    // was chosen take on that mode too.
    slot = c;
    if (c != nullptr)
        addAndMakeVisible (c);
    applyMode();
    resized();
}

void InfinityContainer::setToggleButton (juce::Component* c) { adopt (toggleButton, c); }
void InfinityContainer::setDecrementButton (juce::Component* c) { adopt (decrementButton, c); }
void InfinityContainer::setIncrementButton (juce::Component* c) { adopt (incrementButton, c); }
void InfinityContainer::setStepsSlider (juce::Component* c) { adopt (stepsSlider, c); }

void InfinityContainer::setSliderOnlyMode()
{
    sliderOnly = true;
    applyMode();
    resized();
    repaint();
}

// Outside slider-only mode the slider and its children let clicks pass through to what lies behind
// them.
void InfinityContainer::applyMode()
{
    for (auto* arrow : { decrementButton, incrementButton })
        if (arrow != nullptr)
            arrow->setVisible (! sliderOnly);
    if (stepsSlider != nullptr)
        stepsSlider->setInterceptsMouseClicks (sliderOnly, sliderOnly);
}

void InfinityContainer::paint (juce::Graphics& g) { fillRoundedBackground (g, *this, backgroundColour); }

void InfinityContainer::resized()
{
    const int H = getHeight();
    // Two pixels stay free on each side; the clamp keeps a tiny block from producing negative
    // sizes.
    const int w = juce::jmax (0, getWidth() - 4);
    const int h = juce::jmax (0, H - 4);
    int x = 2;
    int remaining = w;

    if (toggleButton != nullptr)
    {
        // The switch's offset follows the editor's size against its 2048 x 1536 design.
        const auto* top = getTopLevelComponent();
        // The smaller ratio wins: an editor of 1024 x 1536 gives s = 0.5, so the first part of the
        // offset is 2 pixels. A block without a parent is its own top level, so the pointer is not
        // null.
        const double s = juce::jmin (top->getHeight() / 1536.0, top->getWidth() / 2048.0);
        const int tw = juce::jmin (juce::roundToInt (0.42 * w), w);
        // The negative lift makes the switch taller than its row: h = 40 gives lift = -8, a top of
        // -6 and a height of 56, so it reaches 6 pixels past a 44-pixel block above and below.
        const int lift = juce::roundToInt (-0.2 * h);
        toggleButton->setBounds (2 + juce::roundToInt (4.0 * s + 0.1 * H), 2 + lift, tw, h - 2 * lift);
        remaining = w - tw;
        x = 2 + tw;
    }

    // In a 204 x 44 block with a switch, 116 pixels remain beside it; p = 3 comes off both ends,
    // leaving x = 89 and remaining = 110.
    const int p = juce::roundToInt (0.08 * h);
    x += p;
    remaining = juce::jmax (0, remaining - 2 * p);

    if (! sliderOnly)
    {
        // The height caps the arrows so that they don't grow wide in a long block: 110 pixels left
        // and h = 40 give min (24, 25) = 24.
        const int a = juce::jmin (juce::roundToInt (0.22 * remaining), juce::roundToInt (0.62 * h));
        if (decrementButton != nullptr)
        {
            const int dw = juce::jmin (remaining, a);
            decrementButton->setBounds (x, 2, dw, h);
            x += dw;
            remaining -= dw;
        }
        if (incrementButton != nullptr)
        {
            const int iw = juce::jmin (remaining, a);
            // This arrow is placed from the right end, so x stays where the slider begins: 113 +
            // 86 - 24 = 175. The slider then gets the 62 pixels between the arrows, less 2 on
            // either side.
            incrementButton->setBounds (x + remaining - iw, 2, iw, h);
            remaining -= iw;
        }
    }

    if (stepsSlider != nullptr)
        stepsSlider->setBounds (x + 2, 2, juce::jmax (0, remaining - 4), h);
}

//==============================================================================
InfinityStepsSlider::InfinityStepsSlider()
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

juce::String InfinityStepsSlider::getTextFromValue (double value) { return juce::String (juce::roundToInt (value)); }

void InfinityNumberSliderLAF::drawNumber (juce::Graphics& g, juce::Slider& s, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;
    g.setColour (paleText);
    g.setFont (getMainFont (0.38f * (float) area.getHeight(), 0.1f));
    g.drawFittedText (s.getTextFromValue (s.getValue()), area, juce::Justification::centred, 1, 0.3f);
}

void InfinityStepsSlider::paint (juce::Graphics& g) { InfinityNumberSliderLAF::drawNumber (g, *this, getLocalBounds()); }

void InfinityStepsSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    // Vertical movement drives the horizontal value: up is right.
    const auto press = e.mouseDownPosition;
    // The x passed on comes from the press point and the vertical travel alone: a press at (50,
    // 20) dragged to y = 5 gives x = 65. The y stays at the press, so the base class sees a purely
    // horizontal drag.
    const float x = (float) (juce::roundToInt (press.x) - juce::roundToInt (e.position.y - press.y));
    juce::Slider::mouseDrag (e.withNewPosition (juce::Point<float> (x, (float) juce::roundToInt (press.y))));
}

void InfinityNumberSliderLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                                juce::Slider::SliderStyle, juce::Slider& s)
{
    drawNumber (g, s, { x, y, width, height });
}

//==============================================================================
void InfinityButtonLAF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& b, bool, bool isDown)
{
    // The button paints its image as a child on top of this drawing, so the child has to be made
    // invisible for the recoloured copy to show.
    KvOverlayDrawing::hideFrameworkImage (b);
    const bool lit = b.getToggleState() || isDown;
    KvOverlayDrawing::drawRecoloured (g, b.getCurrentImage(), b.getLocalBounds().toFloat(),
                                      { KvArtwork::skyAlt, KvArtwork::cyan, KvArtwork::greyAlt,
                                        KvArtwork::grey, KvArtwork::greyDark },
                                      lit ? activeColour : inactiveColour);
}

//==============================================================================
void KvUnitLanesContainer::setLanes (juce::Component* top, juce::Component* middle, juce::Component* bottom)
{
    topLane = top;
    middleLane = middle;
    bottomLane = bottom;
    for (auto* lane : { top, middle, bottom })
        if (lane != nullptr)
            addAndMakeVisible (lane);
    resized();
}

void KvUnitLanesContainer::resized()
{
    const int W = getWidth(), H = getHeight();
    int y = 0;
    if (topLane != nullptr)
    {
        // Each height is limited to what the lanes above leave: H = 100, topHeight = 70 and
        // middleHeight = 50 give lanes of 70, 30 and 0 pixels.
        const int th = juce::jlimit (0, H, topHeight);
        topLane->setBounds (0, 0, W, th);
        y = th;
    }
    if (middleLane != nullptr)
    {
        const int mh = juce::jlimit (0, H - y, middleHeight);
        middleLane->setBounds (0, y, W, mh);
        y += mh;
    }
    if (bottomLane != nullptr)
        bottomLane->setBounds (0, y, W, H - y);
}
