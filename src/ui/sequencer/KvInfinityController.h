#pragma once

#include "model/riff/KvSequencer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <utility>

// The self-drawn control of an infinity mode: its icon (a click switches the mode on or off), the
// loop count (drag or wheel when editable, or the arrows) and, while on, the loops still to go.
// It keeps a display copy only and reports every user change through its listeners.
class KvInfinityController : public juce::Component, public juce::SettableTooltipClient
{
public:
    struct Listener
    {
        virtual void infinityGestureStarted (KvInfinityController*) {}
        virtual void infinityStateChanged (KvInfinityController*, std::uint8_t mode, int loopCount, bool active) = 0;
        virtual void infinityGestureEnded (KvInfinityController*) {}
        virtual ~Listener() = default;
    };

    enum Part
    {
        none = 0,
        decreaseArrow = 1,
        increaseArrow = 2,
        modeIcon = 3,
        loopCountArea = 4
    };

    KvInfinityController();
    ~KvInfinityController() override;

    void setMode (KvInfinityMode);
    void setLoopCount (int);
    void setActive (bool);
    void setPosition (int);
    void setSubdivision (std::uint8_t);
    std::uint8_t getSubdivision() const noexcept { return subdivision; }
    KvInfinityMode getMode() const noexcept { return mode; }
    int getLoopCount() const noexcept { return loopCount; }
    bool isActive() const noexcept { return active; }

    void enableFractions() { fractionsEnabled = true; }
    void setSideBySideLayout();
    void useCompactProportions();
    void setArrowInset (float ratio) { arrowInsetRatio = ratio; }
    void hideArrows() { arrowsVisible = false; }
    void setCountEditable() { countEditable = true; }
    void setAccentColour (juce::Colour c) { accentColour = c; }
    void setTooltip (const juce::String&) override;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    // Decrease arrow, increase arrow, mode icon, loop count.
    std::array<juce::Rectangle<float>, 4> getPartBounds() const;
    int hitTestPart (juce::Point<float>) const;
    bool changeLoopCount (int delta);

    // Active and inactive image names of a mode (empty for an unknown mode).
    static std::pair<juce::String, juce::String> getModeImages (KvInfinityMode);
    // The loop count as shown: "1/4" and "1/2" for the fractions, else the count.
    juce::String getLoopCountText() const;
    juce::String getLoopsToGoText() const;
    // Rectangles of the loop-count text and of the loops-to-go text, as painted.
    juce::Rectangle<int> getLoopCountTextBounds() const;
    juce::Rectangle<float> getLoopsToGoBounds() const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    bool stepOnce (bool up);
    void notifyState();
    void endGesture();
    bool isFractionShown() const { return fractionsEnabled && loopCount == 1 && subdivision > 1; }

    KvInfinityMode mode = KvInfinityMode::Infinity;
    int loopCount = 4;
    std::uint8_t subdivision = 1;
    bool active = false;
    bool fractionsEnabled = false;
    bool arrowsVisible = true;
    bool countEditable = false;
    juce::Colour accentColour { 0x00000000 };
    int position = 0;
    int layout = 0;
    float arrowWidthRatio = 0.18f;
    float arrowInsetRatio = 0.3f;
    float verticalInsetPercent = 6.0f;
    float sideMarginPercent = 0.0f;
    int pressedPart = 0;
    float lastDragY = 0.0f;
    float dragAccumulator = 0.0f;
    juce::String defaultTooltip;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvInfinityController)
};
