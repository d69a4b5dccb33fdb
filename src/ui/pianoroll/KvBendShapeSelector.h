#pragma once

#include "model/core/KvPitchShape.h"
#include "ui/common/KvPalette.h"
#include "ui/pianoroll/KvAggregateComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Draws a curve given in the unit square into an area: the curve sits in a square of 0.65 of the
// area's inner side (the area less 15 % of its height all round), centred, with a line that
// thickens with that square.
class KvEnvelopePainter
{
public:
    static void drawEnvelope (juce::Graphics&, juce::Rectangle<float> area, const juce::Path& unitPath);

    // The same drawing with the curve's outline kept per curve index, side and pixel scale: a
    // row of shape buttons repaints the same outlines on every frame, and stroking a fine curve
    // costs more than filling it.
    void drawEnvelopeCached (juce::Graphics&, juce::Rectangle<float> area, int index,
                             const std::function<juce::Path()>& makeUnitPath);

private:
    struct Outline
    {
        int index = 0;
        float side = 0.0f, scale = 0.0f;
        juce::Path path;
    };
    std::vector<Outline> outlines;
};

// The curve of one bend shape in the unit square: time runs right, level runs up.
template <typename ShapeTable>
juce::Path makeBendShapeEnvelope (const ShapeTable& shapes, int index)
{
    juce::Path p;
    if (index < 0 || index >= (int) std::size (shapes))
        return p;
    const auto& shape = shapes[(size_t) index];
    const float range = shape.highLevel - shape.lowLevel;
    auto level = [&] (float t) { return range != 0.0f ? (shape.function (t) - shape.lowLevel) / range : 0.0f; };
    p.startNewSubPath (0.0f, 1.0f - level (0.0f));
    for (int i = 1; i <= 64; ++i)
    {
        const float t = (float) i / 64.0f;
        p.lineTo (t, 1.0f - level (t));
    }
    p.lineTo (1.0f, 1.0f - level (1.0f));
    return p;
}

// The look of the shape buttons: a rounded square, green-tinted while on, with the curve of the
// shape named by the button's component id.
template <typename ShapeTable>
class BendShapeButtonLAF : public juce::LookAndFeel_V4, public KvEnvelopePainter
{
public:
    explicit BendShapeButtonLAF (const ShapeTable& table) : shapes (table) {}

    static bool isOn (juce::Button& b, bool isDown)
    {
        return b.getClickingTogglesState() ? b.getToggleState() : isDown;
    }

    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool isDown) override
    {
        const bool on = isOn (b, isDown);
        const auto bounds = b.getLocalBounds().toFloat();
        g.setColour (on ? bendLaneDark : overlayControlFill);
        g.fillRoundedRectangle (bounds, 4.0f);

        const int index = b.getComponentID().getIntValue();
        g.setColour (b.getToggleState() || isDown ? bendLaneColour : mutedText);
        drawEnvelopeCached (g, bounds, index, [this, index] { return makeBendShapeEnvelope (shapes, index); });
    }

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}

    const ShapeTable& shapes;
};

using KvPitchShapeTable = decltype (kvPitchShapes);

// One shape of the selector: toggles on click, and a drag from it carries "bend shape N" to the
// pitch-bend overlay. A release after a drag is not a click.
class BendShapeButton : public juce::TextButton
{
public:
    BendShapeButton();

    void setShapeIndex (int index);
    int getShapeIndex() const { return getComponentID().getIntValue(); }

    static juce::String dragDescription (int index) { return "bend shape " + juce::String (index); }

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The image the last drag started with (the button in its off look).
    juce::Image lastDragImage;
};

// Thirteen shape buttons in a row of squares of the selector's height, equal gaps between them
// (negative when the row is narrower than the squares, so they overlap).
class SquareBendShapeSelector : public KvAggregateComponent<KvRepeated<BendShapeButton, kvNumPitchShapes>>
{
public:
    SquareBendShapeSelector();
    ~SquareBendShapeSelector() override;

    void resized() override;

    BendShapeButton& getButton (int index) { return getChild ((size_t) index); }

private:
    BendShapeButtonLAF<KvPitchShapeTable> look { kvPitchShapes };
};
