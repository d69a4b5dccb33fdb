#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>

// A range of whole numbers (in practice MIDI notes) edited as a horizontal bar whose outer parts
// are compressed, so that notes 36 to 84 get most of the width. Both ends live in two invisible
// public sliders. Each drag is one gesture, reported as a drag start and end of startSlider, so a
// slider listener can make the drag one undo step.
class KvPitchRangeMatrixControl : public juce::Component, private juce::Slider::Listener
{
public:
    class ValueSlider : public juce::Slider
    {
    public:
        ValueSlider (int minimum, int maximum, std::function<juce::String (int)> formatter);
        juce::String getTextFromValue (double value) override;

        std::function<juce::String (int)> formatter;
    };

    struct TrackGeometry
    {
        float tw, x0, trackW, th, ty;
    };

    KvPitchRangeMatrixControl (int minimum, int maximum, std::function<juce::String (int)> formatter);
    ~KvPitchRangeMatrixControl() override;

    std::pair<int, int> getRange() const;

    // The piecewise scale: value to proportion 0..1 of the track, and back.
    static double valueToPosition (int value, int minimum, int maximum);
    static int positionToValue (double proportion, int minimum, int maximum);
    double valueToPosition (int value) const { return valueToPosition (value, minimum, maximum); }
    int positionToValue (double proportion) const { return positionToValue (proportion, minimum, maximum); }

    TrackGeometry getTrackGeometry() const;
    // The grab zone of the range's start (first) and end (second) at the current range.
    std::pair<juce::Rectangle<float>, juce::Rectangle<float>> getGrabZones() const;
    int getDragMode() const noexcept { return dragMode; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    void sliderValueChanged (juce::Slider*) override { repaint(); }
    void drawValueLabel (juce::Graphics&, const juce::String& text, juce::Rectangle<float> box, bool centred) const;
    void endGesture();

    int minimum;
    int maximum;
    std::function<juce::String (int)> formatter;

public:
    std::unique_ptr<ValueSlider> startSlider;
    std::unique_ptr<ValueSlider> endSlider;

private:
    int dragMode = 0;
    int startAtPress = 0;
    int endAtPress = 0;
    int valueAtPress = 0;
    float pressX = 0.0f;
    bool relativeDrag = false;
    std::unique_ptr<juce::Slider::ScopedDragNotification> gesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvPitchRangeMatrixControl)
};

// The note name of a MIDI note: "C3" for 60, "C-2" for 0, "G8" for 127.
juce::String pitchRangeNoteName (int value);
