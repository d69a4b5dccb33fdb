/*
 * Declares the selector's option types, its styling and its selection state. The owner fills
 * options and sets the styles, the layout gives each option a cell, and a press reports the new
 * index to the listeners and then to onChange. Lengths are percentages, so they follow the
 * component's size.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <variant>
#include <vector>

// The segmented selector: a row of text or icon options, one (or none) selected, shown by a
// highlight that slides from the old option to the new one.
class KvMultiToggle : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    struct RelativeLength
    {
        int reference = 1; // 0 width, 1 height, 2 smaller side, 3 larger side
        float percent = 0.0f;

        float resolve (float w, float h) const;
    };

    using CustomDraw = std::function<void (juce::Graphics&, juce::Rectangle<float> cell, bool onLayer)>;

    struct IconOption
    {
        // Neither image is owned, so both must outlive the toggle; a null one is simply not drawn.
        const juce::Drawable* offImage = nullptr;
        const juce::Drawable* onImage = nullptr;
        RelativeLength inset;
        float weight = 1.0f;
        // Empty space after the cell, sharing the row's width with all the other weights.
        float gapWeight = 0.0f;
        bool notifyOnReselect = false;
        juce::String tooltip;
        juce::Point<float> offset;
        // Each runs for the off look and again, with onLayer true, where the highlight overlaps
        // the cell.
        std::vector<CustomDraw> customDraws;
    };

    struct TextOption
    {
        juce::String text;
        // Half the cell's height by default: 20 in a cell 40 high.
        RelativeLength fontHeight { 1, 50.0f };
        juce::Colour offColour;
        // Its own alpha is replaced by the highlight's when drawn.
        juce::Colour onColour;
        float weight = 1.0f;
        float gapWeight = 0.0f;
        bool notifyOnReselect = false;
        juce::String tooltip;
        std::vector<CustomDraw> customDraws;
    };

    using Option = std::variant<IconOption, TextOption>;

    struct Listener
    {
        virtual ~Listener() = default;
        // The index is -1 after a deselection, and unchanged when an option with notifyOnReselect
        // is pressed again.
        virtual void multiToggleChanged (KvMultiToggle*, int index) = 0;
    };

    KvMultiToggle();
    ~KvMultiToggle() override;

    void setBackgroundStyle (juce::Colour background, RelativeLength cornerSize);
    void setSegmentStyle (juce::Colour highlight, juce::Colour cell, RelativeLength margin);
    void setSelectedIndex (int index);
    // The target of a slide from its first moment, not the option the highlight is leaving.
    int getSelectedIndex() const noexcept { return selectedIndex; }
    int getPreviousIndex() const noexcept { return previousIndex; }
    float getProgress() const noexcept { return progress; }
    bool isAnimating() const { return isTimerRunning(); }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    juce::Rectangle<float> getCellBounds (int option) const;
    juce::Rectangle<float> getSelectionBounds() const;
    float getHighlightAlpha() const;
    // The highlight's centre between two cells at a progress: the pure part of the animation.
    static juce::Rectangle<float> interpolateSelection (juce::Rectangle<float> from, juce::Rectangle<float> to, float progress);

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    juce::String getTooltip() override;
    // The pointer as the framework last reported it, for the tooltip of the option under it.
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // Runs after the listeners, but not for a notifyOnReselect press.
    std::function<void (int)> onChange;
    juce::Colour backgroundColour { 0x00000000 };
    RelativeLength cornerSize { 1, 0.0f };
    // Zero alpha turns the slide off; any other alpha counts only as visible, since painting
    // replaces it.
    juce::Colour highlightColour { 0x00000000 };
    juce::Colour cellColour { 0x00000000 };
    RelativeLength margin { 1, 0.0f };
    std::vector<Option> options;
    juce::FlexBox flexBox;

private:
    void timerCallback() override;
    void select (int index);
    int optionAt (juce::Point<float>) const;

    int selectedIndex = -1;
    // Equals selectedIndex except during a slide or fade.
    int previousIndex = -1;
    float progress = 0.0f;
    juce::Point<float> lastPointer;
    bool pointerInside = false;

public:
    // Takes precedence when cycleOnReselect is set too.
    bool deselectOnReselect = false;
    bool cycleOnReselect = false;

private:
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvMultiToggle)
};
