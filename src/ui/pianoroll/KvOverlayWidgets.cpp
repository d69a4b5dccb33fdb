/*
 * Implements the overlay's small controls and the looks that draw them: plus/minus buttons, a
 * button that repeats while held, a duration slider, a range readout and several button and combo
 * styles. The two repeating controls run their own timers and check on each tick that the press
 * still holds, because a release may never arrive. The plus/minus pair also brackets its steps
 * with a start and an end call to its listeners. The looks choose colours and shapes from a
 * button's component id, its toggle and pressed state or its text, and draw icons through a shared
 * cache of recoloured copies.
 */
#include "ui/pianoroll/KvOverlayWidgets.h"

#include "resources/KvFonts.h"
#include "ui/common/KvDrawableButton.h"
#include "ui/common/KvPalette.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
int roundInt (double x) { return juce::roundToInt (x); }

} // namespace

//==============================================================================
namespace KvOverlayDrawing
{
// Draws a copy of the image in which each colour of the from list is replaced by one target
// colour; the source keeps its own colours. The cache is a single static vector without a lock, so
// calls belong on the message thread, where JUCE components paint.
void drawRecoloured (juce::Graphics& g, const juce::Drawable* image, juce::Rectangle<float> area,
                     std::initializer_list<juce::Colour> from, juce::Colour to)
{
    if (image == nullptr || area.isEmpty())
        return;

    // Copying and recolouring a drawable costs more than drawing it, and the same few images are
    // drawn in the same few colours on every frame, so each recoloured copy is kept. An entry is
    // only trusted while its source still exists: a new image at a freed one's address is copied
    // anew.
    struct Entry
    {
        // Becomes null when the drawable is deleted. The image looked up is not null, so a dead
        // entry can't match it, even if a new drawable sits at the old address.
        juce::Component::SafePointer<juce::Drawable> source;
        std::vector<juce::uint32> from;
        juce::uint32 to = 0;
        std::unique_ptr<juce::Drawable> copy;
    };
    static std::vector<Entry> cache;

    // The key holds the colours in the order given, so the same colours in another order make a
    // separate entry. A drawable changed in place still matches its earlier copy, as only its
    // identity is compared.
    std::vector<juce::uint32> fromKey;
    fromKey.reserve (from.size());
    for (auto c : from)
        fromKey.push_back (c.getARGB());

    // SafePointer needs a non-const pointer; the cast serves the comparison and the stored entry,
    // and nothing is changed through it here.
    auto* source = const_cast<juce::Drawable*> (image);
    auto found = std::find_if (cache.begin(), cache.end(), [&] (const Entry& e) { return e.source.getComponent() == source && e.to == to.getARGB() && e.from == fromKey; });
    if (found == cache.end())
    {
        // Dead entries go first, so that the limit below counts live ones. At 64 the whole cache
        // is dropped, which costs one new copy per image and colour set but keeps the size bounded
        // without tracking use.
        cache.erase (std::remove_if (cache.begin(), cache.end(), [] (const Entry& e) { return e.source == nullptr; }),
                     cache.end());
        if (cache.size() >= 64)
            cache.clear();
        auto copy = image->createCopy();
        // The copy keeps the fitting transform of the button's own image child; it is placed anew.
        copy->setTransform ({});
        for (auto c : from)
            copy->replaceColour (c, to);
        cache.push_back ({ source, std::move (fromKey), to.getARGB(), std::move (copy) });
        // The erase and push_back calls above invalidate the earlier iterator, so it is set anew
        // to the entry just added.
        found = std::prev (cache.end());
    }
    found->copy->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}

void hideFrameworkImage (juce::DrawableButton& b)
{
    // DrawableButton sets the alpha of its image again when its state changes, so the looks repeat
    // this call on each paint. An image that is not the button's child isn't painted by it and is
    // left alone.
    if (auto* image = b.getCurrentImage(); image != nullptr && image->getParentComponent() == &b)
        image->setAlpha (0.0f);
}

void drawTextCentredOn (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Point<float> centre)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // A count of -1 takes in all glyphs, and true counts white space as well. The line is first
    // laid out at the origin, then moved by the distance between the centre of its box and the
    // wanted point.
    const auto box = glyphs.getBoundingBox (0, -1, true);
    if (box.isEmpty())
        return;
    glyphs.moveRangeOfGlyphs (0, -1, centre.x - box.getCentreX(), centre.y - box.getCentreY());
    glyphs.draw (g);
}
} // namespace KvOverlayDrawing

//==============================================================================
KvIncDecButtons::KvIncDecButtons()
{
    minusButton = std::make_unique<juce::TextButton> ("-");
    plusButton = std::make_unique<juce::TextButton> ("+");
    for (auto* b : { minusButton.get(), plusButton.get() })
    {
        // The repeat is timed here rather than by the framework, so that it can stop (and end
        // the owner's gesture) whenever the press can no longer be released normally.
        b->setTriggeredOnMouseDown (true);
        b->setLookAndFeel (this);
        b->addListener (this);
        b->onClick = [this, b] { step (*b); };
        addAndMakeVisible (*b);
    }
}

KvIncDecButtons::~KvIncDecButtons()
{
    // A gesture still open gets its end call while the buttons and the listener list exist. The
    // buttons then go before this object, whose look-and-feel they use.
    stopTimer();
    endGesture();
    minusButton.reset();
    plusButton.reset();
}

void KvIncDecButtons::setTooltip (const juce::String& newTooltip)
{
    // The pointer rests on the child buttons rather than on this component, so they need the text
    // themselves.
    juce::SettableTooltipClient::setTooltip (newTooltip);
    minusButton->setTooltip (newTooltip);
    plusButton->setTooltip (newTooltip);
}

void KvIncDecButtons::resized()
{
    const int w = getWidth(), h = getHeight();
    // A size of 100 x 20 gives x = 1 and bw = 48: minus covers 1 to 49 and plus 50 to 98, with a
    // gap of one pixel between them.
    const int bw = juce::jmax (0, roundInt (0.5 * w - 0.1 * h));
    const int x = roundInt (0.05 * h);
    minusButton->setBounds (x, 0, bw, h);
    plusButton->setBounds (minusButton->getRight() + 1, 0, bw, h);
}

void KvIncDecButtons::visibilityChanged()
{
    // JUCE calls this for the component's own visibility only. A parent being hidden is noticed by
    // the isShowing test at the next timer tick.
    if (! isVisible())
        endGesture();
}

void KvIncDecButtons::parentHierarchyChanged()
{
    if (! isShowing())
        endGesture();
}

void KvIncDecButtons::step (juce::Button& b)
{
    listeners.call (&Listener::incDecButtonsChanged, this, &b == plusButton.get() ? 1 : -1);
}

void KvIncDecButtons::buttonStateChanged (juce::Button* b)
{
    if (b->getState() == juce::Button::buttonDown)
    {
        // Only the first button pressed owns the gesture. A second one pressed meanwhile still
        // steps through its onClick, but it neither restarts the timer nor ends the gesture when
        // let go.
        if (heldButton == nullptr)
        {
            heldButton = b;
            startTimer (initialRepeatDelayMs);
            listeners.call (&Listener::incDecGestureStarted);
        }
    }
    else if (b == heldButton)
    {
        endGesture();
    }
}

bool KvIncDecButtons::isStillHeld (juce::Button& b) const
{
    // All four conditions must hold for a repeat. The mouse test keeps a button that is down for
    // another reason, such as a key press, from repeating.
    return b.isShowing() && b.isEnabled() && b.isMouseButtonDown() && b.getState() == juce::Button::buttonDown;
}

void KvIncDecButtons::timerCallback()
{
    if (heldButton == nullptr || ! isStillHeld (*heldButton))
    {
        endGesture();
        return;
    }
    // The first tick comes after the longer or shorter initial delay; from then on the timer runs
    // at the repeat interval and is not restarted.
    if (getTimerInterval() != repeatIntervalMs)
        startTimer (repeatIntervalMs);
    step (*heldButton);
}

void KvIncDecButtons::endGesture()
{
    stopTimer();
    if (heldButton == nullptr)
        return;
    // Cleared before the call, so that a listener which hides this component, and so leads back
    // here, doesn't cause a second end call. Calls with no gesture open only stop the timer.
    heldButton = nullptr;
    listeners.call (&Listener::incDecGestureEnded);
}

void KvIncDecButtons::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    const bool isMinus = &b == minusButton.get();
    juce::Path p;
    // The flags run top left, top right, bottom left, bottom right: minus is rounded on its left
    // side and plus on its right, so the pair looks like one split shape.
    p.addRoundedRectangle (0.0f, 0.0f, (float) b.getWidth(), (float) b.getHeight(), 4.0f, 4.0f,
                           isMinus, ! isMinus, isMinus, ! isMinus);
    g.setColour (juce::Colour (0xff383b4f));
    g.fillPath (p);
}

juce::Font KvIncDecButtons::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return getMainFont (0.6f * (float) buttonHeight, 0.1f);
}

void KvIncDecButtons::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool isDown)
{
    g.setFont (getTextButtonFont (b, b.getHeight()));
    g.setColour (juce::Colour (isDown ? 0xffc9ccdbu : 0xffa2a7c5u));
    const auto area = b.getLocalBounds().translated (roundInt (0.024 * b.getWidth()), 0);
    g.drawFittedText (b.getButtonText(), area, juce::Justification::centred, 1);
}

//==============================================================================
RepeatTextButton::~RepeatTextButton() { stopTimer(); }

void RepeatTextButton::mouseDown (const juce::MouseEvent& e)
{
    // The base class handles the click as usual; the repeats come on top of it through
    // repeatAction.
    juce::TextButton::mouseDown (e);
    startTimer (firstRepeatMs);
}

void RepeatTextButton::mouseUp (const juce::MouseEvent& e)
{
    // Stopped before the base class runs, since its release handling may trigger the click, and no
    // repeat should follow that.
    stopTimer();
    juce::TextButton::mouseUp (e);
}

void RepeatTextButton::mouseExit (const juce::MouseEvent& e)
{
    // Leaving the button doesn't end the repeat as long as a mouse source still holds it.
    if (! isHeldByMouse())
        stopTimer();
    juce::TextButton::mouseExit (e);
}

void RepeatTextButton::visibilityChanged()
{
    if (! isVisible())
        stopTimer();
    juce::TextButton::visibilityChanged();
}

bool RepeatTextButton::isHeldByMouse() const
{
    // While a mouse button or finger is down, JUCE keeps reporting the component that was pressed,
    // so sliding off it still counts as holding. All sources are searched because each touch has
    // its own.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging() && source.getComponentUnderMouse() == this)
            return true;
    return false;
}

void RepeatTextButton::timerCallback()
{
    // A hidden button never sees its release, so it must not repeat on.
    if (isShowing() && isEnabled() && isHeldByMouse())
    {
        // Switches once from the first delay to the repeat interval; restarting on later ticks
        // would serve nothing.
        if (getTimerInterval() != repeatIntervalMs)
            startTimer (repeatIntervalMs);
        if (repeatAction)
            repeatAction();
    }
    else
    {
        stopTimer();
    }
}

//==============================================================================
NoteDurationSlider::NoteDurationSlider()
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRange (0.0, 100.0, 1.0);
    setDoubleClickReturnValue (true, 0.0); // also an Alt-click
    // A press leaves the value alone and a drag changes it relative to where it began, instead of
    // jumping to the pointer.
    setSliderSnapsToMousePosition (false);
    setLookAndFeel (&look);
}

// The look is a member and is destroyed before the Slider base, so the slider must let go of it
// here.
NoteDurationSlider::~NoteDurationSlider() { setLookAndFeel (nullptr); }

// The margin is 5 pixels at a width of 320 and grows with the width, so 640 gives 10. It takes no
// account of the height.
int NoteDurationSlider::marginFor (int width) { return roundInt (5.0 * width / 320.0); }

int NoteDurationSlider::contentHeightFor (int width, int height) { return juce::jmax (0, height - 2 * marginFor (width)); }

juce::Slider::SliderLayout NoteDurationSlider::SliderLAF::getSliderLayout (juce::Slider& s)
{
    const int m = marginFor (s.getWidth());
    const int c = contentHeightFor (s.getWidth(), s.getHeight());
    // At 320 x 60 the margin is 5 and c is 50, so the inset is 15 and the track runs from 15 to
    // 305. The dot's radius is 0.14 of c, here 7, so it stays inside at both ends.
    const int inset = roundInt (0.3 * c);
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { inset, m, juce::jmax (0, s.getWidth() - 2 * inset), c };
    return layout;
}

void NoteDurationSlider::resized()
{
    // The base class must lay out first, because getPositionOfValue reads the new track. Making
    // the full range take as many pixels as the track, 290 at 320 x 60, keeps the dot in step with
    // the pointer.
    juce::Slider::resized();
    const auto span = getPositionOfValue (getMaximum()) - getPositionOfValue (getMinimum());
    setMouseDragSensitivity (juce::jmax (1, roundInt (span)));
}

void NoteDurationSlider::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const double u = W / 320.0;
    const int m = marginFor (W);
    const int c = contentHeightFor (W, getHeight());
    if (c <= 0)
        return;
    // Both ends are asked from the slider, not computed again, so the drawn track matches the one
    // used for dragging.
    const float x0 = (float) getPositionOfValue (getMinimum());
    const float x1 = (float) getPositionOfValue (getMaximum());
    const float L = x1 - x0;
    const float cy = (float) m + (float) c / 2.0f;

    const float trackH = 0.075f * (float) c;
    g.setColour (juce::Colour (0xff2a2d3b));
    g.fillRoundedRectangle (x0, cy - trackH / 2.0f, L, trackH, trackH / 2.0f);

    const float d = 0.28f * (float) c;
    g.setColour (juce::Colour (0xff94cdfa));
    g.fillEllipse ((float) getPositionOfValue (getValue()) - d / 2.0f, cy - d / 2.0f, d, d);

    g.setFont (getMainFont (0.35f * (float) c, 0.1f));
    // The caption gets 70 % of the track's length and the percentage the rest. The caption sits
    // below the track and the figure above it, at its right end.
    const float labelW = juce::jmin (0.7f * L, L);
    g.setColour (juce::Colour (0xff9fa3c1));
    g.drawFittedText ("Duration",
                      { roundInt (x0 - 5 * u), roundInt (0.68 * c + m + 5 * u), roundInt (labelW), roundInt (0.32 * c) },
                      juce::Justification::centredLeft, 1);
    g.setColour (juce::Colours::white);
    g.drawFittedText (juce::String (roundInt (getValue())) + "%",
                      { roundInt (x0 + labelW), roundInt (m - 2 * u), roundInt (L - labelW), roundInt (0.32 * c) },
                      juce::Justification::centredRight, 1);
}

//==============================================================================
juce::String PitchRangeReadoutLabel::formatRange (int lowest, int highest)
{
    return juce::String (lowest) + " - " + juce::String (highest);
}

void PitchRangeReadoutLabel::paint (juce::Graphics& g)
{
    // The text editor shows the text during editing, and drawing here as well would double it.
    if (isBeingEdited())
        return;
    const auto text = getText();
    const auto font = getLookAndFeel().getLabelFont (*this);
    const auto colour = findColour (juce::Label::textColourId);
    juce::AttributedString s;
    s.setJustification (getJustificationType());
    // The search includes both spaces, so a minus sign in front of a number isn't taken for the
    // separator. In "36 - 84" it is found at 2, which splits the text into "36 ", "-" and " 84",
    // and only the dash gets the muted colour.
    const int dashAt = text.indexOf (" - ");
    if (dashAt < 0)
    {
        s.append (text, font, colour);
    }
    else
    {
        s.append (text.substring (0, dashAt + 1), font, colour);
        s.append (text.substring (dashAt + 1, dashAt + 2), font, juce::Colour (0xff9fa3c1));
        s.append (text.substring (dashAt + 2), font, colour);
    }
    s.draw (g, getLocalBounds().toFloat());
}

//==============================================================================
void KvPitchScrollSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float sliderPos, float, float,
                                               juce::Slider::SliderStyle, juce::Slider& s)
{
    // Works from the whole component rather than the area passed in; sliderPos is used as a
    // vertical position.
    const float W = (float) s.getWidth(), H = (float) s.getHeight();
    const float trackW = 0.035f * W, trackH = 0.9f * H;
    g.setColour (juce::Colour (0xff2f3241));
    g.fillRect ((W - trackW) / 2.0f, (H - trackH) / 2.0f, trackW, trackH);

    const float r = 0.075f * W;
    // A disabled slider shows its dot at mid-height, whatever its value.
    const float cy = s.isEnabled() ? sliderPos : H / 2.0f;
    g.setColour (juce::Colour (0xff94cdfa));
    g.fillEllipse (W / 2.0f - r, cy - r, 2.0f * r, 2.0f * r);
}

//==============================================================================
bool SideButtonLAF::hasOwnTextDrawing (const juce::String& id)
{
    // These buttons get their label centred by its own text box, and the rest use the standard
    // drawing. The ids must match those set on the buttons, or the button falls back to the
    // general look.
    return id == "scaleFold" || id == "scaleFit" || id == "autoSelectRiff" || id == "noteDurationLink"
        || id == "noteLockMode" || id == "noteLockReset";
}

bool SideButtonLAF::isKnownId (const juce::String& id) { return id == "pitchRangeLock" || hasOwnTextDrawing (id); }

namespace
{
// These two light up only while pressed, so their look must come from the pressed state and not
// just the toggle.
bool showsAccentWhilePressed (const juce::String& id) { return id == "scaleFit" || id == "noteLockReset"; }
} // namespace

void SideButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& backgroundColour, bool,
                                          bool isDown)
{
    const auto id = b.getComponentID();
    const float w = (float) b.getWidth(), h = (float) b.getHeight();

    // TextButton already passes its on or off colour according to the toggle, so only the
    // exceptions are handled here.
    auto fill = backgroundColour;
    if (id == "pitchRangeLock" && b.getToggleState())
        fill = juce::Colour (0xff745c74);
    else if (showsAccentWhilePressed (id) && isDown)
        fill = b.findColour (juce::TextButton::buttonOnColourId);

    juce::Path p;
    // The mode button is rounded on the left and the reset button on the right, so that placed
    // side by side they read as one control. The line drawn below on the reset button's left edge
    // parts them and is at least one pixel wide.
    if (id == "noteLockMode")
        p.addRoundedRectangle (0.0f, 0.0f, w, h, 3.0f, 3.0f, true, false, true, false);
    else if (id == "noteLockReset")
        p.addRoundedRectangle (0.0f, 0.0f, w, h, 3.0f, 3.0f, false, true, false, true);
    else
        p.addRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (fill);
    g.fillPath (p);

    if (id == "noteLockReset")
    {
        g.setColour (juce::Colour (0xff2f3241));
        g.fillRect (0, 0, juce::jmax (1, roundInt (0.025 * h)), b.getHeight());
    }

    // A button without a known id shows that it is on by this outline.
    if (b.getToggleState() && ! isKnownId (id))
    {
        g.setColour (juce::Colour (0x4ceeeeee));
        // The 2-pixel line is centred on its path, so an inset of 1 keeps its full width inside
        // the button.
        g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 3.0f, 2.0f);
    }
}

juce::Font SideButtonLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return getMainFont (0.35f * (float) buttonHeight, 0.1f);
}

juce::Font RandButtonLAF::getTextButtonFont (juce::TextButton&, int) { return getMainFont (8.0f, 0.1f); }

void SideButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isOver, bool isDown)
{
    const auto id = b.getComponentID();
    if (! hasOwnTextDrawing (id))
    {
        juce::LookAndFeel_V4::drawButtonText (g, b, isOver, isDown);
        return;
    }
    const bool on = b.getToggleState() || (showsAccentWhilePressed (id) && isDown);
    g.setColour (b.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    KvOverlayDrawing::drawTextCentredOn (g, b.getButtonText(), getTextButtonFont (b, b.getHeight()),
                                         b.getLocalBounds().toFloat().getCentre());
}

void SideButtonLAF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& b, bool isOver, bool isDown)
{
    KvOverlayDrawing::hideFrameworkImage (b);
    // The background goes first so that the image lands on top. Passing it through
    // drawButtonBackground gives image buttons the same id rules as text buttons.
    drawButtonBackground (g, b, b.findColour (b.getToggleState() ? juce::DrawableButton::backgroundOnColourId : juce::DrawableButton::backgroundColourId),
                          isOver, isDown);
    auto area = b.getLocalBounds().toFloat();
    if (auto* kv = dynamic_cast<KvDrawableButton*> (&b))
        area = area.reduced ((float) kv->imageInsetPercent * area.getHeight() / 100.0f);
    const bool lit = b.getToggleState() || isDown;
    KvOverlayDrawing::drawRecoloured (g, b.getCurrentImage(), area,
                                      { juce::Colour (0xff9397b7), secondaryText, juce::Colour (0xff8388a9) },
                                      juce::Colour (lit ? 0xffc9ccdbu : 0xffa2a7c5u));
}

//==============================================================================
juce::Colour RoundButtonLAF::shade (juce::Colour c, bool isDown, bool isOver)
{
    // Dividing by a factor above 1 darkens: a channel of 130 becomes 100 when pressed, and 110
    // becomes 100 under the pointer. Pressed wins when both apply, and alpha is kept. Since the
    // factor is never below 1, the result fits in a byte.
    const float f = isDown ? 1.3f : (isOver ? 1.1f : 1.0f);
    if (f == 1.0f)
        return c;
    return juce::Colour ((juce::uint8) roundInt (c.getRed() / f), (juce::uint8) roundInt (c.getGreen() / f),
                         (juce::uint8) roundInt (c.getBlue() / f), c.getAlpha());
}

void RoundButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& backgroundColour, bool isOver,
                                           bool isDown)
{
    const auto bounds = b.getLocalBounds().toFloat();
    // The shorter side sets the diameter, so a 60 x 40 button gets a centred circle of 40 and not
    // an ellipse.
    const float d = juce::jmin (bounds.getWidth(), bounds.getHeight());
    g.setColour (shade (backgroundColour, isDown, isOver));
    g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (bounds.getCentre()));
}

juce::Font RoundButtonLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return getMainFont (0.5f * (float) buttonHeight, 0.1f);
}

void RoundButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    g.setColour (b.findColour (b.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    KvOverlayDrawing::drawTextCentredOn (g, b.getButtonText(), getTextButtonFont (b, b.getHeight()),
                                         b.getLocalBounds().toFloat().getCentre());
}

//==============================================================================
juce::Colour RiffSelectorLAF::riffTextColour (const juce::String& text)
{
    static const juce::uint32 riffColours[] = { 0xff94cdfa, 0xff84f5b3, 0xffd5f2a3, 0xffff9ac1, 0xffc1a7ed, 0xff92abff };
    if (text == "Default")
        return juce::Colour (riffColours[0]);
    const int at = text.indexOf ("Riff ");
    // "Riff 1" to "Riff 6" take the table's colours in order, so "Riff 1" looks like "Default".
    // The digit test turns away an empty rest or a leading space or sign. "Riff 12" is out of
    // range and gets the muted colour, while "Riff 3 b" still reads as 3.
    if (at == 0)
    {
        const auto rest = text.substring (5);
        const int n = rest.getIntValue();
        if (rest.isNotEmpty() && juce::CharacterFunctions::isDigit (rest[0]) && n >= 1 && n <= 6)
            return juce::Colour (riffColours[n - 1]);
    }
    return mutedText;
}

void RiffSelectorLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    g.setColour (juce::Colour (0xff383b4f));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);
    const auto text = box.getText();
    g.setColour (riffTextColour (text));
    g.setFont (getMainFont (0.34f * (float) height, 0.1f));
    // A smallest scale of 1.0 means that a long name is cut short rather than squeezed.
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1, 1.0f);
}

juce::PopupMenu::Options RiffSelectorLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Fixing both limits at one column keeps a long list from being split into several.
    return KvScaleComboLAF::getOptionsForComboBoxPopupMenu (box, label).withMinimumNumColumns (1).withMaximumNumColumns (1);
}

void RiffSelectorLAF::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                 int& idealWidth, int& idealHeight)
{
    // The parent's look must fill in the height before it is reduced: 30 becomes 27.
    KvScaleComboLAF::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    idealHeight = roundInt (idealHeight * 0.9);
}

void RiffSelectorLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                         bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                         const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                         const juce::Colour* textColour)
{
    // Separators keep the parent's drawing. Other rows are drawn here with just a highlight and
    // centred text in the riff's colour, without a tick, icon or shortcut.
    if (isSeparator)
    {
        KvScaleComboLAF::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                            shortcutKeyText, icon, textColour);
        return;
    }
    // The inset is a tenth of the row's height on each side: a 30-pixel row leaves r 24 high, and
    // the font and corner sizes follow from that.
    const auto r = area.toFloat().reduced (0.1f * (float) area.getHeight());
    if (isHighlighted)
    {
        g.setColour (darkFill);
        g.fillRoundedRectangle (r, 0.1f * r.getHeight());
    }
    g.setColour (riffTextColour (text));
    g.setFont (getMainFont (0.34f * r.getHeight(), 0.1f));
    g.drawFittedText (text, r.toNearestInt(), juce::Justification::centred, 1, 1.0f);
}
