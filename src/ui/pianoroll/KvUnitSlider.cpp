/*
 * Shows a number as draggable text beside an optional caption. The component paints the background
 * and caption, while its child slider is drawn by SliderLAF, which asks the slider for its text,
 * so the formatter decides what appears. Both areas follow from the component's size, and an empty
 * name gives the slider the whole width.
 */
#include "ui/pianoroll/KvUnitSlider.h"

#include "resources/KvFonts.h"
#include "ui/common/KvPalette.h"

KvUnitSlider::SliderLAF::SliderLAF()
{
    // Share the editor's UI scale when the application's look is ours.
    if (auto* app = dynamic_cast<KvDefaultLAF*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        uiScale = app->uiScale;
}

juce::Rectangle<int> KvUnitSlider::SliderLAF::textArea (int sliderWidth, int sliderHeight)
{
    // The text box stops short of the slider's right and bottom edges: a 40 by 20 slider gives 36
    // by 17, and so a font height of 9.35.
    return { 0, 0, juce::jmax (0, sliderWidth - 4), juce::jmax (0, sliderHeight - 3) };
}

void KvUnitSlider::SliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                                juce::Slider::SliderStyle, juce::Slider& s)
{
    const auto area = textArea (s.getWidth(), s.getHeight());
    if (area.isEmpty())
        return;
    juce::Graphics::ScopedSaveState state (g);
    if (textOffsetX != 0.0f || textOffsetY != 0.0f)
        g.addTransform (juce::AffineTransform::translation (textOffsetX, textOffsetY));
    g.setColour (textColour);
    g.setFont (getSemiBoldFont (0.55f * (float) area.getHeight(), 0.1f));
    g.drawFittedText (s.getTextFromValue (s.getValue()), area, textJustification, 1);
}

//==============================================================================
KvUnitSlider::KvUnitSlider (const juce::String& n, Formatter formatter) : name (n)
{
    valueSlider = std::make_unique<ValueSlider> (std::move (formatter));
    sliderLAF = std::make_unique<SliderLAF>();
    valueSlider->setSliderStyle (juce::Slider::LinearVertical);
    valueSlider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    valueSlider->setSliderSnapsToMousePosition (false);
    valueSlider->setWantsKeyboardFocus (false);
    valueSlider->setLookAndFeel (sliderLAF.get());
    addAndMakeVisible (*valueSlider);
}

KvUnitSlider::~KvUnitSlider()
{
    // The slider refers to the look without owning it, so it must be detached before the look is
    // destroyed.
    valueSlider->setLookAndFeel (nullptr);
    sliderLAF.reset();
    valueSlider.reset();
}

juce::Rectangle<int> KvUnitSlider::captionArea (const juce::String& n, int width, int height)
{
    const float c = juce::jmin (0.65f * (float) width, (float) width);
    // At width 200 the caption is 130 wide; MIN and MAX start at 13, other names at 0.
    const float x = (n == "MIN" || n == "MAX") ? 0.1f * c : 0.0f;
    return { juce::roundToInt (x), 0, juce::roundToInt (c), height };
}

void KvUnitSlider::resized()
{
    const int W = getWidth(), H = getHeight();
    if (name.isEmpty())
    {
        valueSlider->setBounds (0, 0, W, H);
        return;
    }
    // Rounding down keeps whole pixels: a width of 90 gives a slider 31 wide, starting at 59.
    const int s = juce::jmin ((int) std::floor (0.35 * W), W);
    valueSlider->setBounds (W - s, 0, s, H);
}

void KvUnitSlider::paint (juce::Graphics& g)
{
    if (drawBackground)
        g.fillAll (overlayBarFill);
    if (name.isEmpty() || getWidth() <= 0 || getHeight() <= 0)
        return;
    g.setColour (mutedText);
    g.setFont (getMainFont (0.45f * (float) getHeight(), 0.1f));
    g.drawFittedText (name, captionArea (name, getWidth(), getHeight()), juce::Justification::centred, 1);
}
