/*
 * Draws and handles a horizontal slider with a caption, a value readout that can be typed into and
 * a LINK toggle. A transparent juce::Slider holds the value and takes the drags, while paint()
 * draws the track, knob and text from it. computeLayout() derives the geometry from the
 * component's size, so painting, child bounds and the click test on the readout agree. A click on
 * the readout opens a text editor over it, and the typed text goes through parseTypedValue() into
 * the slider.
 */
#include "ui/sequencer/KvFillAmountSliderControl.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "ui/common/KvPalette.h"

namespace
{
int nearest (double x) { return juce::roundToInt (x); }

juce::Rectangle<int> nearestRect (float x, float y, float w, float h)
{
    // Position and size are rounded separately, so the right edge can be a pixel off: x 0.4 and w
    // 1.4 give 0 and 1. Negative sizes become 0.
    return { nearest (x), nearest (y), juce::jmax (0, nearest (w)), juce::jmax (0, nearest (h)) };
}
} // namespace

KvFillAmountSliderControl::ValueSlider::ValueSlider (std::function<juce::String (int)> f)
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox), formatter (std::move (f))
{
    setSliderSnapsToMousePosition (false);
    setWantsKeyboardFocus (false);
    // Transparent but still visible to the framework, so it keeps receiving the mouse; setVisible
    // (false) would end that.
    setAlpha (0.0f);
}

juce::String KvFillAmountSliderControl::ValueSlider::getTextFromValue (double value)
{
    jassert (formatter != nullptr);
    return formatter ? formatter (juce::roundToInt (value)) : juce::String();
}

void KvFillAmountSliderControl::LinkButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                                                     bool, bool)
{
    g.setColour (juce::Colour (0xff373b4e));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) b.getWidth(), (float) b.getHeight(), 0.18f * (float) b.getHeight());
}

void KvFillAmountSliderControl::LinkButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    if (b.getHeight() <= 0)
        return;
    g.setColour (juce::Colour (b.getToggleState() ? 0xff94cdfa : 0xffa2a7c5));
    g.setFont (getMainFont (0.42f * (float) b.getHeight(), 0.1f));
    g.drawFittedText (b.getButtonText(), 0, 0, b.getWidth(), b.getHeight(), juce::Justification::centred, 1, 0.85f);
}

KvFillAmountSliderControl::KvFillAmountSliderControl (juce::String l, std::function<juce::String (int)> f)
    : label (std::move (l)), formatter (std::move (f))
{
    slider = std::make_unique<ValueSlider> (formatter);
    slider->addListener (this);
    addAndMakeVisible (*slider);

    linkButton = std::make_unique<juce::TextButton> ("LINK");
    linkButton->setClickingTogglesState (true);
    linkButton->setLookAndFeel (&linkButtonLAF);
    linkButton->setTooltip ("When enabled, CREATE randomizes the Fill value before generating a new riff.");
    addAndMakeVisible (*linkButton);

    valueEditor.setJustification (juce::Justification::centredRight);
    // Four characters are enough for "100%"; a minus sign or decimal point cannot be typed.
    valueEditor.setInputRestrictions (4, "0123456789%");
    valueEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    valueEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    valueEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    valueEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x5994cdfa));
    valueEditor.setColour (juce::TextEditor::textColourId, primaryText);
    valueEditor.onReturnKey = [this] { hideValueEditor (true); };
    valueEditor.onFocusLost = [this] { hideValueEditor (true); };
    // Skips hideValueEditor, so the typed text is dropped. The focus loss that hiding causes then
    // finds the editor invisible and commits nothing.
    valueEditor.onEscapeKey = [this] {
        valueEditor.setVisible (false);
        repaint();
    };
    addChildComponent (valueEditor);
}

KvFillAmountSliderControl::~KvFillAmountSliderControl()
{
    // Tearing down a focused editor could otherwise call back into an object already being
    // destroyed.
    valueEditor.onFocusLost = nullptr;
    slider->removeListener (this);
    // A look-and-feel must not be destroyed while a component still points to it.
    linkButton->setLookAndFeel (nullptr);
}

KvFillAmountSliderControl::Layout KvFillAmountSliderControl::computeLayout (float W, float H)
{
    Layout l;
    l.u = W / 254.0f;
    const float t = 0.07f * H;
    // With W 254 and H 50, u is 1, t 3.5 and A 216. Taking off a 14.04, b 30.24 and c 12 leaves a
    // track 159.72 wide starting at 20.54. Each deduction is capped by what remains, so a tiny
    // component gets a zero track width, not a negative one.
    const float A = juce::jmax (223.0f * l.u - 2.0f * t, 0.0f);
    const float x0 = 3.0f * l.u + t;
    const float a = juce::jmin (0.065f * A, A);
    const float b = juce::jmin (0.14f * A, A - a);
    const float c = juce::jmin (12.0f * l.u, A - a - b);
    l.trackW = A - a - b - c;
    l.trackX = x0 + a;
    l.trackH = juce::jmax (0.07f * H + 1.0f, 2.0f);
    l.trackY = H / 2.0f - l.trackH / 2.0f;
    l.valueText = { l.trackX + l.trackW - 0.2f * W, 0.15f * H, 0.2f * W, 0.26f * H };
    l.caption = nearestRect (l.trackX - 2.0f * l.u, l.trackY + l.trackH + 0.13f * H, 0.36f * l.trackW, 0.24f * H).toFloat();
    return l;
}

std::optional<double> KvFillAmountSliderControl::parseTypedValue (const juce::String& text, double minimum, double maximum)
{
    auto rest = text.trim();
    // Only the part before the first percent sign counts: "50%" gives 50, while "%5" leaves
    // nothing and so keeps the old value.
    if (rest.containsChar ('%'))
        rest = rest.upToFirstOccurrenceOf ("%", false, false).trim();
    if (rest.isEmpty())
        return std::nullopt;
    return juce::jlimit (minimum, maximum, rest.getDoubleValue());
}

juce::Rectangle<float> KvFillAmountSliderControl::getValueTextBounds() const
{
    return computeLayout ((float) getWidth(), (float) getHeight()).valueText;
}

void KvFillAmountSliderControl::showValueEditor()
{
    // Set before the text, since a TextEditor's font applies to text added afterwards. The height
    // comes from resized().
    valueEditor.setFont (getMainFont (0.78f * (float) valueEditor.getHeight(), 0.1f));
    valueEditor.setText (slider->getTextFromValue (slider->getValue()), juce::dontSendNotification);
    valueEditor.setVisible (true);
    valueEditor.toFront (false);
    valueEditor.grabKeyboardFocus();
    valueEditor.selectAll();
}

void KvFillAmountSliderControl::hideValueEditor (bool commit)
{
    // Return and focus loss both commit through here; this check keeps the second call from
    // committing again.
    if (! valueEditor.isVisible())
        return;
    // Hidden first: setting the value runs the owner's listener, which may move the focus.
    valueEditor.setVisible (false);
    if (commit)
        if (auto v = parseTypedValue (valueEditor.getText(), slider->getMinimum(), slider->getMaximum()))
            slider->setValue (*v, juce::sendNotificationSync);
    repaint();
}

void KvFillAmountSliderControl::resized()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const auto l = computeLayout (W, H);
    slider->setBounds (nearestRect (l.trackX - 10.0f * l.u, l.trackY - 0.18f * H, l.trackW + 20.0f * l.u, l.trackH + 0.36f * H));
    linkButton->setBounds (nearestRect (200.0f * l.u, H / 2.0f - 8.5f * l.u, 35.0f * l.u, 17.0f * l.u));
    valueEditor.setBounds (l.valueText.toNearestInt());
}

void KvFillAmountSliderControl::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    if (W <= 0.0f || H <= 0.0f)
        return;
    const auto l = computeLayout (W, H);
    const double range = slider->getMaximum() - slider->getMinimum();
    // The knob's place from 0 to 1: a value of 25 in a range of 0 to 100 gives 0.25. An empty
    // range gives 0 instead of dividing by zero.
    const float p = range > 0.0 ? (float) juce::jlimit (0.0, 1.0, (slider->getValue() - slider->getMinimum()) / range) : 0.0f;

    const juce::Rectangle<float> track (l.trackX, l.trackY, l.trackW, l.trackH);
    if (auto* shape = getDrawable ("fillSliderTrack"); shape != nullptr && ! track.isEmpty())
        drawDrawableWithin (g, shape, track, juce::Colour (0xff373b4e), juce::RectanglePlacement::stretchToFit);

    // The 6 u floor matters on wide, low shapes: W 508 and H 30 give u 2 and trackH 3.1, so 11.1
    // is raised to 12.
    const float d = juce::jmax (4.0f * l.u + l.trackH, 6.0f * l.u);
    g.setColour (juce::Colour (0xff94cdfa));
    g.fillEllipse (l.trackX + p * l.trackW - d / 2.0f, l.trackY + l.trackH / 2.0f - d / 2.0f, d, d);

    g.setColour (mutedText);
    g.setFont (getMainFont (0.2f * H, 0.1f));
    g.drawFittedText (label, l.caption.toNearestInt(), juce::Justification::centredLeft, 1, 0.85f);

    g.setColour (primaryText);
    g.setFont (getMainFont (0.22f * H, 0.1f));
    g.drawFittedText (slider->getTextFromValue (slider->getValue()), l.valueText.toNearestInt(),
                      juce::Justification::centredRight, 1, 0.85f);
}

void KvFillAmountSliderControl::mouseUp (const juce::MouseEvent& e)
{
    // The second click of a double-click is ignored, and below, a movement of three pixels or more
    // counts as a drag.
    if (! textEntryEnabled || e.getNumberOfClicks() != 1)
        return;
    if (juce::roundToInt (e.getDistanceFromDragStart()) >= 3)
        return;
    if (getValueTextBounds().contains (e.position))
        showValueEditor();
}
