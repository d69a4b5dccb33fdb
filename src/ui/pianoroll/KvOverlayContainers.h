#pragma once

#include "ui/common/KvPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The overlay's infinity blocks (switch, arrows and loop-count slider on a rounded background),
// the plain rounded holder and the container that stacks the three unit lanes. None of them owns
// the components it lays out.

class RoundedBackgroundContainer : public juce::Component
{
public:
    void setContent (juce::Component* c);
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Colour backgroundColour { overlayControlFill };
    juce::Component* content = nullptr;
};

class InfinityContainer : public juce::Component
{
public:
    void setToggleButton (juce::Component* c);
    void setDecrementButton (juce::Component* c);
    void setIncrementButton (juce::Component* c);
    void setStepsSlider (juce::Component* c);
    // Hides the arrows and lets the slider take the clicks itself.
    void setSliderOnlyMode();
    bool isSliderOnlyMode() const noexcept { return sliderOnly; }

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Colour backgroundColour { overlayControlFill };

private:
    void adopt (juce::Component*& slot, juce::Component* c);
    void applyMode();

    juce::Component* toggleButton = nullptr;
    juce::Component* decrementButton = nullptr;
    juce::Component* incrementButton = nullptr;
    juce::Component* stepsSlider = nullptr;
    bool sliderOnly = false;
};

// The loop count of an infinity block, drawn as its number only; dragging up raises it just as
// dragging right does.
class InfinityStepsSlider : public juce::Slider
{
public:
    InfinityStepsSlider();

    void paint (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    juce::String getTextFromValue (double value) override;
};

class InfinityNumberSliderLAF : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    // The number in the area, as both the slider and this look draw it.
    static void drawNumber (juce::Graphics&, juce::Slider&, juce::Rectangle<int> area);
};

// The infinity switch: its image recoloured to the active colour while on or pressed.
class InfinityButtonLAF : public juce::LookAndFeel_V4
{
public:
    explicit InfinityButtonLAF (juce::Colour active) : activeColour (active) {}

    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;

    juce::Colour activeColour;
    juce::Colour inactiveColour { mutedText };
};

// The three unit lanes one above the other: the top and middle ones at their set heights (as far
// as they fit), the bottom one in the rest.
class KvUnitLanesContainer : public juce::Component
{
public:
    void setLanes (juce::Component* top, juce::Component* middle, juce::Component* bottom);
    void resized() override;

    int topHeight = 0;
    int middleHeight = 0;

private:
    juce::Component* topLane = nullptr;
    juce::Component* middleLane = nullptr;
    juce::Component* bottomLane = nullptr;
};
