/*
 * Shows a range of whole numbers as a bar on a track, names both ends, and turns mouse drags into
 * changes of one end or of both together. The two sliders hold the range; painting and hit testing
 * read it through getRange, which puts it in order. getTrackGeometry and the piecewise scale
 * convert between numbers and pixels for drawing and mouse handling alike. A press picks the drag
 * mode and records the range, each drag step sets the sliders from that record, and endGesture
 * closes the gesture on release or when the control stops showing.
 */
#include "ui/common/KvPitchRangeMatrixControl.h"

#include "resources/KvFonts.h"
#include "model/core/KvDomainConstants.h"
#include "ui/common/KvPalette.h"

#include <cmath>

namespace
{

struct ScaleKnees
{
    int a, b;
};

// The knees are 36 and 84 moved into the range, so that lo <= a <= b holds even when hi lies below
// lo. For 0 to 127 they stay 36 and 84; for 48 to 72 they become 48 and 72.
ScaleKnees kneesFor (int lo, int hi)
{
    const int a = juce::jlimit (lo, juce::jmax (lo, hi), 36);
    const int b = juce::jlimit (a, juce::jmax (a, hi), 84);
    return { a, b };
}

// The bounding box counts white space, so the blank that drawValueLabel appends to the name keeps
// its width.
float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
} // namespace

// The octave number starts at -2: 61 gives name index 61 % 12 = 1 and octave 61 / 12 - 2 = 3.
// Clamping first keeps the index within 0 to 11.
juce::String pitchRangeNoteName (int value)
{
    const auto& names = kvNoteNames;
    const int v = juce::jlimit (0, 127, value);
    return juce::String (names[v % 12]) + juce::String (v / 12 - 2);
}

// Holds a value and notifies listeners, but is neither seen nor touched: it is drawn at zero alpha
// and lets clicks through to the control, which does the dragging itself.
KvPitchRangeMatrixControl::ValueSlider::ValueSlider (int lo, int hi, std::function<juce::String (int)> f)
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox), formatter (std::move (f))
{
    setRange (lo, juce::jmax (lo, hi), 1.0);
    setSliderSnapsToMousePosition (false);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAlpha (0.0f);
}

juce::String KvPitchRangeMatrixControl::ValueSlider::getTextFromValue (double value)
{
    jassert (formatter != nullptr);
    return formatter ? formatter (juce::roundToInt (value)) : juce::String();
}

// Listening to both sliders makes the control repaint when a value is set from outside as well as
// by a drag.
KvPitchRangeMatrixControl::KvPitchRangeMatrixControl (int lo, int hi, std::function<juce::String (int)> f)
    : minimum (lo), maximum (hi), formatter (std::move (f))
{
    startSlider = std::make_unique<ValueSlider> (minimum, maximum, formatter);
    endSlider = std::make_unique<ValueSlider> (minimum, maximum, formatter);
    startSlider->addListener (this);
    endSlider->addListener (this);
    addAndMakeVisible (*startSlider);
    addAndMakeVisible (*endSlider);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

KvPitchRangeMatrixControl::~KvPitchRangeMatrixControl()
{
    // The gesture refers to startSlider and reports the drag end through it, so it must finish
    // before the sliders are destroyed.
    endGesture();
    startSlider->removeListener (this);
    endSlider->removeListener (this);
    endSlider.reset();
    startSlider.reset();
}

// The end is clamped to no less than the start, so callers get an ordered pair even while the
// sliders are crossed: 70 and 60 give 70 and 70.
std::pair<int, int> KvPitchRangeMatrixControl::getRange() const
{
    const int s = juce::jlimit (minimum, juce::jmax (minimum, maximum), juce::roundToInt (startSlider->getValue()));
    const int e = juce::jlimit (s, juce::jmax (s, maximum), juce::roundToInt (endSlider->getValue()));
    return { s, e };
}

// The outer parts take 13 % of the track each and the middle 74 %. With 0 to 127, value 18 gives
// 18 * 0.13 / 36 = 0.065 and 60 gives 0.13 + 0.74 * 24 / 48 = 0.5. The divisors are at least 1, so
// an empty part cannot divide by zero.
double KvPitchRangeMatrixControl::valueToPosition (int value, int lo, int hi)
{
    const auto [a, b] = kneesFor (lo, hi);
    const int v = juce::jlimit (lo, juce::jmax (lo, hi), value);
    if (v <= a)
        return (v - lo) * 0.13 / juce::jmax (a - lo, 1);
    if (v < b)
        return 0.13 + 0.74 * (v - a) / juce::jmax (b - a, 1);
    return 0.87 + 0.13 * (v - b) / juce::jmax (hi - b, 1);
}

// Inverts each part of valueToPosition and rounds to the nearest value: 0.5 gives 36 + 48 * 0.37 /
// 0.74 = 60 for 0 to 127. The knees must match the forward direction, or a relative drag would
// jump.
int KvPitchRangeMatrixControl::positionToValue (double proportion, int lo, int hi)
{
    const auto [a, b] = kneesFor (lo, hi);
    const double p = juce::jlimit (0.0, 1.0, proportion);
    if (p <= 0.13)
        return juce::jlimit (lo, a, lo + juce::roundToInt ((a - lo) * p / 0.13));
    if (p < 0.87)
        return juce::jlimit (a, b, a + juce::roundToInt ((b - a) * (p - 0.13) / 0.74));
    return juce::jlimit (b, juce::jmax (b, hi), b + juce::roundToInt ((p - 0.87) / 0.13 * (hi - b)));
}

// The track leaves 6.5 % of tw free on the left and 14 % on the right. At 414 by 100 pixels, tw is
// 400, x0 is 7 + 26 = 33 and trackW is 374 - 56 = 318. Widths are floored at 0, so callers must
// check trackW before dividing by it.
KvPitchRangeMatrixControl::TrackGeometry KvPitchRangeMatrixControl::getTrackGeometry() const
{
    const float W = (float) getWidth(), H = (float) getHeight();
    TrackGeometry t;
    t.tw = juce::jmax (W - 0.14f * H, 0.0f);
    t.x0 = 0.07f * H + 0.065f * t.tw;
    t.trackW = juce::jmax (juce::jmax (0.07f * H + t.tw - t.x0, 0.0f) - 0.14f * t.tw, 0.0f);
    t.th = juce::jmax (0.07f * H + 1.0f, 2.0f);
    t.ty = H / 2.0f - t.th / 2.0f;
    return t;
}

// Both zones reach mostly inward: 80 % of the width lies to the right of the start and to the left
// of the end. On a narrow range they overlap, and mouseDown then prefers the start.
std::pair<juce::Rectangle<float>, juce::Rectangle<float>> KvPitchRangeMatrixControl::getGrabZones() const
{
    const auto t = getTrackGeometry();
    const float H = (float) getHeight();
    const auto [s, e] = getRange();
    const float xs = t.x0 + (float) valueToPosition (s) * t.trackW;
    const float xe = t.x0 + (float) valueToPosition (e) * t.trackW;
    const float zw = 0.16f * t.tw;
    const float lo = 0.07f * H, hi = juce::jmax (lo, 0.07f * H + t.tw - zw);
    const float top = 0.16f * H, height = 0.84f * H - top;
    return { { juce::jlimit (lo, hi, xs - 0.2f * zw), top, zw, height },
             { juce::jlimit (lo, hi, xe - 0.8f * zw), top, zw, height } };
}

void KvPitchRangeMatrixControl::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    if (W <= 0.0f || H <= 0.0f)
        return;
    const auto t = getTrackGeometry();
    const auto [s, e] = getRange();
    const float xs = t.x0 + (float) valueToPosition (s) * t.trackW;
    const float xe = t.x0 + (float) valueToPosition (e) * t.trackW;

    g.setColour (controlCellFill);
    g.fillRoundedRectangle (t.x0, t.ty, t.trackW, t.th, t.th / 2.0f);

    // A range of one note would have no width, so the bar is never narrower than it is high. It
    // stays centred on the range unless that would push it off the track.
    const float sw = juce::jmax (xe - xs, t.th);
    const float left = juce::jlimit (t.x0, juce::jmax (t.x0, t.x0 + t.trackW - sw), (xs + xe) / 2.0f - sw / 2.0f);
    g.setColour (accentBlue);
    g.fillRoundedRectangle (left, t.ty, sw, t.th, t.th / 2.0f);

    const float lw = juce::jmax (0.9f * H, 0.12f * W), lh = 0.28f * H, gap = 0.07f * H;
    const float maxLeft = juce::jmax (0.0f, W - lw);
    drawValueLabel (g, formatter (e), { juce::jlimit (0.0f, maxLeft, xe - lw / 2.0f), t.ty - lh - gap, lw, lh }, true);
    drawValueLabel (g, formatter (s), { juce::jlimit (0.0f, maxLeft, xs), t.ty + t.th + gap + 0.045f * H, lw, lh }, false);
}

// The text is cut before its first '-' or digit to colour the two parts differently: "C#-1"
// becomes "C# " and "-1". Without such a character the second part is empty.
void KvPitchRangeMatrixControl::drawValueLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                                                bool centred) const
{
    int split = text.length();
    for (int i = 0; i < text.length(); ++i)
        if (text[i] == '-' || juce::CharacterFunctions::isDigit (text[i]))
        {
            split = i;
            break;
        }
    const auto name = text.substring (0, split) + " ";
    const auto octave = text.substring (split);

    auto font = getMainFont (0.23f * (float) getHeight(), 0.1f);
    float wn = textWidth (font, name), wo = textWidth (font, octave);
    if (wn + wo > 0.0f && box.getWidth() < wn + wo)
    {
        // Shrink rather than cut: the note must stay readable in full.
        font = getMainFont (0.23f * (float) getHeight() * box.getWidth() / (wn + wo), 0.1f);
        wn = textWidth (font, name);
        wo = textWidth (font, octave);
    }
    const float x = centred ? box.getX() + box.getWidth() / 2.0f - (wn + wo) / 2.0f : box.getX();
    g.setFont (font);
    g.setColour (paleText);
    g.drawText (name, juce::Rectangle<float> (x, box.getY(), wn, box.getHeight()), juce::Justification::centredLeft, false);
    g.setColour (accentBlue);
    g.drawText (octave, juce::Rectangle<float> (x + wn, box.getY(), wo, box.getHeight()), juce::Justification::centredLeft, false);
}

void KvPitchRangeMatrixControl::resized()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const auto t = getTrackGeometry();
    const int ws = juce::jmax (juce::roundToInt (0.08 * W), 8);
    const int top = juce::roundToInt (0.16 * H), height = juce::roundToInt (juce::jmax (H - 0.32 * H, 0.0));
    startSlider->setBounds (juce::roundToInt (t.x0), top, ws, height);
    endSlider->setBounds (juce::roundToInt (t.trackW) - ws + juce::roundToInt (t.x0), top, ws, height);
}

// Only chooses the mode and records the starting state; no value changes until mouseDrag. Mode 1
// moves the start, 2 the end and 3 the whole range. A press in a grab zone drags relatively, so
// the end does not jump to the pointer.
void KvPitchRangeMatrixControl::mouseDown (const juce::MouseEvent& e)
{
    endGesture(); // a press that follows a lost release
    const auto t = getTrackGeometry();
    const float H = (float) getHeight();
    const int x = juce::roundToInt (e.position.x);
    std::tie (startAtPress, endAtPress) = getRange();
    pressX = (float) x;
    valueAtPress = t.trackW > 0.0f ? positionToValue ((x - t.x0) / t.trackW) : minimum;
    relativeDrag = false;

    const auto [startZone, endZone] = getGrabZones();
    const juce::Point<float> p ((float) x, e.position.y);
    if (startZone.contains (p))
    {
        dragMode = 1;
        relativeDrag = true;
    }
    else if (endZone.contains (p))
    {
        dragMode = 2;
        relativeDrag = true;
    }
    else
    {
        const float xs = t.x0 + (float) valueToPosition (startAtPress) * t.trackW;
        const float xe = t.x0 + (float) valueToPosition (endAtPress) * t.trackW;
        const float ds = std::abs ((float) x - xs), de = std::abs ((float) x - xe);
        const float tolerance = juce::jmax (0.45f * H, 8.0f);
        // Near an end, the closer one is taken and a tie goes to the start. Only a press further
        // inside the bar moves the whole range.
        if (ds <= tolerance || de <= tolerance)
            dragMode = de >= ds ? 1 : 2;
        else if ((float) x > xs && (float) x < xe)
            dragMode = 3;
        else
            dragMode = (float) x < xs ? 1 : 2;
    }
    // The endGesture call above matters here too: assigning over a live gesture would report the
    // new start before the old end.
    gesture = std::make_unique<juce::Slider::ScopedDragNotification> (*startSlider);
}

void KvPitchRangeMatrixControl::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == 0)
        return;
    const auto t = getTrackGeometry();
    const int x = juce::roundToInt (e.position.x);
    const int base = dragMode == 2 ? endAtPress : startAtPress;
    int v;
    // The pixel distance is added on the track scale, not in notes, so the same movement covers
    // more notes in the compressed outer parts.
    if (relativeDrag)
        v = t.trackW > 0.0f ? positionToValue (valueToPosition (base) + (x - pressX) / t.trackW) : base;
    else
        v = t.trackW > 0.0f ? positionToValue ((x - t.x0) / t.trackW) : minimum;

    int s = juce::roundToInt (startSlider->getValue());
    int en = juce::roundToInt (endSlider->getValue());
    if (dragMode == 1)
        s = v < minimum ? minimum : juce::jmin (en, v);
    else if (dragMode == 2)
        en = v < s ? s : juce::jmin (maximum, v);
    else
    {
        // The shift is counted in notes from the press and the span is kept. A range of 48 to 60
        // pressed at 54 and dragged to 57 becomes 51 to 63; at the top, with a maximum of 127, it
        // stops at 115 to 127.
        const int span = endAtPress - startAtPress;
        const int n = startAtPress + v - valueAtPress;
        s = n < minimum ? minimum : juce::jmin (maximum - span, n);
        en = s + span;
    }
    s = juce::jlimit (minimum, juce::jmax (minimum, maximum), s);
    en = juce::jlimit (s, juce::jmax (s, maximum), en);
    // Listeners run inside each call, so during the first one the end slider still holds its
    // previous value.
    startSlider->setValue (s, juce::sendNotificationSync);
    endSlider->setValue (en, juce::sendNotificationSync);
    repaint();
}

void KvPitchRangeMatrixControl::mouseUp (const juce::MouseEvent&)
{
    endGesture();
}

// May be called repeatedly, since resetting an empty gesture does nothing. The mode is cleared
// first, so listeners told of the drag end already see mode 0 and later drag events are ignored.
void KvPitchRangeMatrixControl::endGesture()
{
    dragMode = 0;
    relativeDrag = false;
    gesture.reset();
}

// A control hidden during a drag may not receive the release, which would leave the gesture open.
// Hiding a parent does not call this method.
void KvPitchRangeMatrixControl::visibilityChanged()
{
    if (! isShowing())
        endGesture();
}

void KvPitchRangeMatrixControl::parentHierarchyChanged()
{
    if (! isShowing())
        endGesture();
}
