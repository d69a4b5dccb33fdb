#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's own look-and-feel and the base of most others: dark capsule text buttons with
// centred bold text, capsule text editors, a flat window title bar and rounded dark tooltips.
// Everything else is the framework's V4 look.
//
// It also carries the shared UI scale: uiScale points at one float that the editor rewrites on
// every layout (height x 0.78125 / 100, 6.0 at the design height of 768). Looks built from
// another KvDefaultLAF share its pointer, so they read the new value at once. The pointed-to
// float belongs to whoever supplied it and must outlive this look-and-feel.
class KvDefaultLAF : public juce::LookAndFeel_V4
{
public:
    KvDefaultLAF() = default;
    explicit KvDefaultLAF (float* sharedUiScale) : uiScale (sharedUiScale != nullptr ? sharedUiScale : &ownUiScale) {}
    ~KvDefaultLAF() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // The framework's label, except that a one-line text too wide for the label is drawn in a
    // smaller font rather than cut short (drawShrinkingText).
    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The text layout both tooltip operations use: centred, balanced lines of at most 800 pixels.
    static juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

    // The scale of a component's current look when that look is a KvDefaultLAF, else fallback.
    static float getUiScaleOf (const juce::Component& component, float fallback);

    float* uiScale = &ownUiScale;
    float ownUiScale = 1.0f;
};
