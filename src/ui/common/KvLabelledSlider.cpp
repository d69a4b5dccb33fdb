/*
 * A vertical drag or a turn of the wheel is translated into a change of a horizontal framework
 * slider, whose look-and-feel draws just the formatted value. The inner slider records whether a
 * drag is open, and both it and its owner close that drag when they stop showing. The owner also
 * passes the UI scale on to the slider's own look-and-feel.
 */
#include "ui/common/KvLabelledSlider.h"

#include "resources/KvFonts.h"
#include "ui/common/KvPalette.h"

#include <cmath>

juce::MouseEvent makeSyntheticMouseEvent (juce::Component& target)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, {}, now, 1, false);
}

KvLabelledSlider::ValueSlider::ValueSlider (std::function<juce::String (int)> f)
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox), formatter (std::move (f))
{
    // A drag starts from the current value; with snapping on, a press would make the value jump to
    // the pointer.
    setSliderSnapsToMousePosition (false);
    setWantsKeyboardFocus (false);
}

KvLabelledSlider::ValueSlider::~ValueSlider() = default;

juce::String KvLabelledSlider::ValueSlider::getTextFromValue (double value)
{
    jassert (formatter != nullptr);
    // The formatter receives the nearest whole number, so 2.6 is shown as 3.
    return formatter ? formatter (juce::roundToInt (value)) : juce::String();
}

void KvLabelledSlider::ValueSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    // Upward travel becomes rightward travel, so the framework's horizontal drag raises the value.
    const auto down = e.getMouseDownPosition();
    // A press at (50, 20) dragged up to y 5 is reported as (65, 20), 15 pixels to the right.
    // Sideways movement of the pointer is left out.
    const juce::Point<float> pos ((float) (juce::roundToInt (down.x) - juce::roundToInt (e.position.y - down.y)), (float) juce::roundToInt (down.y));
    juce::Slider::mouseDrag (e.withNewPosition (pos));
}

void KvLabelledSlider::ValueSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
    {
        juce::Slider::mouseWheelMove (e, wheel);
        return;
    }
    // One wheel event moves the value by one interval however large its delta is; a slider with no
    // interval moves by 1.
    const double step = getInterval() > 0.0 ? getInterval() : 1.0;
    const double next = getValue() + (wheel.deltaY > 0.0f ? step : -step);
    setValue (juce::jlimit (getMinimum(), getMaximum(), next), juce::sendNotificationSync);
}

void KvLabelledSlider::ValueSlider::endDragInProgress()
{
    // The framework's own mouseUp closes the gesture as a real release would. Once stoppedDragging
    // has cleared the flag, further calls do nothing, so several callers may overlap.
    if (dragInProgress)
        juce::Slider::mouseUp (makeSyntheticMouseEvent (*this));
}

void KvLabelledSlider::ValueSlider::visibilityChanged()
{
    juce::Slider::visibilityChanged();
    if (! isShowing())
        endDragInProgress();
}

void KvLabelledSlider::ValueSlider::parentHierarchyChanged()
{
    juce::Slider::parentHierarchyChanged();
    if (! isShowing())
        endDragInProgress();
}

void KvLabelledSlider::SliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                                    juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto w = slider.getWidth(), h = slider.getHeight();
    g.setColour (primaryText);
    g.setFont (getMainFont ((float) h * 0.6f, 0.1f));
    g.drawText (slider.getTextFromValue (slider.getValue()), 0, 0, w, h, juce::Justification::centred, true);
}

KvLabelledSlider::KvLabelledSlider (const juce::String& l, std::function<juce::String (int)> formatter) : label (l)
{
    slider = std::make_unique<ValueSlider> (std::move (formatter));
    sliderLAF = std::make_unique<SliderLAF>();
    slider->setLookAndFeel (sliderLAF.get());
    addAndMakeVisible (*slider);
    shareUiScale();
}

KvLabelledSlider::~KvLabelledSlider()
{
    // The drag is closed while the slider still exists, and the look-and-feel is detached before
    // it is deleted because the slider does not own it.
    slider->endDragInProgress();
    slider->setLookAndFeel (nullptr);
    sliderLAF.reset();
    slider.reset();
}

void KvLabelledSlider::shareUiScale()
{
    // The slider has its own look-and-feel and so does not inherit the scale. If the one found
    // here is of another type, the previous scale stays.
    if (auto* laf = dynamic_cast<KvDefaultLAF*> (&getLookAndFeel()))
        sliderLAF->uiScale = laf->uiScale;
}

void KvLabelledSlider::lookAndFeelChanged()
{
    shareUiScale();
}

void KvLabelledSlider::visibilityChanged()
{
    // Hiding this component does not trigger the slider's own visibilityChanged, so the check is
    // repeated here.
    if (! isShowing())
        slider->endDragInProgress();
}

void KvLabelledSlider::parentHierarchyChanged()
{
    // The look-and-feel found through a new parent changes without a lookAndFeelChanged call.
    shareUiScale();
    if (! isShowing())
        slider->endDragInProgress();
}

void KvLabelledSlider::resized()
{
    const int W = getWidth(), H = getHeight();
    const int m = juce::roundToInt (H * 0.08);
    const int s = juce::roundToInt (H * 0.65);
    const int b = juce::jmax (0, juce::jmax (s, 0) - 2 * m);
    // With a height of 100 the margin is 8 and the value box 49 high. It starts at 8 above a
    // caption, or at 26 without one.
    const int y = label.isEmpty() ? H / 2 - juce::jmax (s, 0) / 2 + m : m;
    slider->setBounds (0, y, juce::jmax (W, 0), b);
}

void KvLabelledSlider::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    if (label.isEmpty())
        return;
    const double H = getHeight();
    // The caption takes the bottom 35 percent: at a height of 100 it starts at 65, below the value
    // box that ends at 57.
    const double c = juce::jmin (H, H * 0.35);
    if (c <= 0.0)
        return;
    g.setColour (secondaryText);
    g.setFont (getMainFont ((float) (c * 0.495), 0.1f));
    g.drawText (label, 0, juce::roundToInt (H - c), getWidth(), juce::roundToInt (c), juce::Justification::centred, true);
}
