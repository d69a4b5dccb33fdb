#pragma once

// One widget on a window of its own, driven through the window's peer, with the image registry
// held for the test's lifetime.
#include "support/UiHarness.h"

#include "resources/KvImageRegistry.h"

namespace lurvex::test
{
struct HeldImageRegistry
{
    HeldImageRegistry() { DrawableRegistry::acquire(); }
    ~HeldImageRegistry() { DrawableRegistry::release(); }
};

class WidgetStage
{
public:
    WidgetStage (juce::Component& widget, juce::Rectangle<int> bounds, juce::Point<int> windowSize = { 400, 300 })
    {
        top.setSize (windowSize.x, windowSize.y);
        widget.setBounds (bounds);
        top.addAndMakeVisible (widget);
        window = std::make_unique<DesktopWindow> (top);
        input = std::make_unique<PeerInput> (top);
    }

    ~WidgetStage()
    {
        window.reset();
        top.removeAllChildren();
    }

    HeldImageRegistry images;
    juce::Component top;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<PeerInput> input;
};

// Records the order of slider notifications as short words.
struct SliderLog : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider* s) override { events.add ("value " + juce::String (juce::roundToInt (s->getValue()))); }
    void sliderDragStarted (juce::Slider*) override { events.add ("start"); }
    void sliderDragEnded (juce::Slider*) override { events.add ("end"); }

    juce::StringArray events;
};
} // namespace lurvex::test
