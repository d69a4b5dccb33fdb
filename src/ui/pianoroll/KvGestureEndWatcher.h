#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Calls onHidden when the watched component stops showing: hidden itself or through any parent,
// taken off its window, or its window gone. Gestures that hold an undo step open use it, so that
// no step stays open for a release that will never come.
class KvGestureEndWatcher : private juce::ComponentMovementWatcher
{
public:
    KvGestureEndWatcher (juce::Component& c, std::function<void()> hidden)
        : juce::ComponentMovementWatcher (&c), component (c), onHidden (std::move (hidden))
    {
    }

private:
    void check()
    {
        if (! component.isShowing() && onHidden)
            onHidden();
    }

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { check(); }
    void componentVisibilityChanged() override { check(); }

    juce::Component& component;
    std::function<void()> onHidden;
};
