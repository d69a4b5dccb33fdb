#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

// The fill amount slider: a self-drawn track, thumb, caption and value text over an invisible
// framework slider, a "LINK" toggle and an editor for typing the value.
class KvFillAmountSliderControl : public juce::Component, private juce::Slider::Listener
{
public:
    class ValueSlider : public juce::Slider
    {
    public:
        explicit ValueSlider (std::function<juce::String (int)> formatter);
        juce::String getTextFromValue (double value) override;

        std::function<juce::String (int)> formatter;
    };

    class LinkButtonLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
    };

    struct Layout
    {
        float u, trackX, trackW, trackY, trackH;
        juce::Rectangle<float> valueText, caption;
    };

    KvFillAmountSliderControl (juce::String label, std::function<juce::String (int)> formatter);
    ~KvFillAmountSliderControl() override;

    static Layout computeLayout (float width, float height);
    // The typed text as a value: trimmed, cut before the first "%", clamped to the range;
    // nothing when no number is left.
    static std::optional<double> parseTypedValue (const juce::String& text, double minimum, double maximum);

    juce::Rectangle<float> getValueTextBounds() const;
    void showValueEditor();
    void hideValueEditor (bool commit);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::String label;
    std::function<juce::String (int)> formatter;
    bool textEntryEnabled = false;
    std::unique_ptr<ValueSlider> slider;
    std::unique_ptr<juce::TextButton> linkButton;

private:
    void sliderValueChanged (juce::Slider*) override { repaint(); }

    LinkButtonLAF linkButtonLAF;

public:
    juce::TextEditor valueEditor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvFillAmountSliderControl)
};
