#pragma once

#include "ui/common/KvDefaultLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A value shown as large text (and an optional caption under it) that the user changes by
// dragging up or down or turning the wheel. The value lives in the public framework slider.
class KvLabelledSlider : public juce::Component
{
public:
    class ValueSlider : public juce::Slider
    {
    public:
        explicit ValueSlider (std::function<juce::String (int)> formatter);
        ~ValueSlider() override;

        juce::String getTextFromValue (double value) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        // Closes a drag that the mouse can no longer finish (hidden, destroyed), so the drag-end
        // notification the owner waits for always comes.
        void endDragInProgress();
        bool isDragInProgress() const noexcept { return dragInProgress; }

        std::function<juce::String (int)> formatter;

    private:
        void startedDragging() override { dragInProgress = true; }
        void stoppedDragging() override { dragInProgress = false; }
        void visibilityChanged() override;
        void parentHierarchyChanged() override;

        bool dragInProgress = false;
    };

    class SliderLAF : public KvDefaultLAF
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    };

    KvLabelledSlider (const juce::String& label, std::function<juce::String (int)> formatter);
    ~KvLabelledSlider() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    juce::Colour backgroundColour { 0x00000000 };
    juce::String label;
    std::unique_ptr<ValueSlider> slider;
    std::unique_ptr<SliderLAF> sliderLAF;

private:
    void shareUiScale();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvLabelledSlider)
};

// A mouse event for ending a gesture from outside the mouse handling (the framework's handlers
// only read the component and position from it).
juce::MouseEvent makeSyntheticMouseEvent (juce::Component& target);
