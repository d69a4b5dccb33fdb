#pragma once

#include "ui/common/KvDefaultLAF.h"
#include "ui/common/KvPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A small value field: an optional caption on the left and, on the right, a slider drawn as its
// value text only (no track, no thumb). The owner sets the range and supplies the formatter that
// turns the whole-number value into that text.
class KvUnitSlider : public juce::Component
{
public:
    using Formatter = std::function<juce::String (int)>;

    class ValueSlider : public juce::Slider
    {
    public:
        explicit ValueSlider (Formatter f) : formatter (std::move (f)) {}

        juce::String getTextFromValue (double value) override
        {
            return formatter ? formatter (juce::roundToInt (value)) : juce::String();
        }

        Formatter formatter;
    };

    class SliderLAF : public KvDefaultLAF
    {
    public:
        SliderLAF();

        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

        // Where the value text goes inside a value slider of that size.
        static juce::Rectangle<int> textArea (int sliderWidth, int sliderHeight);

        juce::Colour textColour { primaryText };
        juce::Justification textJustification = juce::Justification::centred;
        float textOffsetX = 0.0f;
        float textOffsetY = 0.0f;
    };

    KvUnitSlider (const juce::String& name, Formatter formatter);
    ~KvUnitSlider() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    ValueSlider& getValueSlider() noexcept { return *valueSlider; }
    SliderLAF& getSliderLAF() noexcept { return *sliderLAF; }
    const juce::String& getName() const noexcept { return name; }

    // The caption's area for a component of that size, and whether it is moved in for MIN/MAX.
    static juce::Rectangle<int> captionArea (const juce::String& name, int width, int height);

    bool drawBackground = true;

private:
    juce::String name;
    std::unique_ptr<ValueSlider> valueSlider;
    std::unique_ptr<SliderLAF> sliderLAF;
};
