/*
 * Builds the sequencer view, lays it out and keeps it in step with a KvManager and its six riffs.
 * Control callbacks clamp the widget's value and write it to the manager, the selected riffs or
 * the whole set, with undo steps and the callback lock where a change spans several objects. Model
 * notices come back through the listener methods, which set the widgets without notification so
 * that an update never turns into a new edit. Layout runs from the outside in: the riff rows are
 * placed first, the control strip is measured from them, and the header box is measured from the
 * strip. Painting works from a plan computed out of that finished layout, so the plan is only
 * meaningful after resized has run.
 */
#include "ui/sequencer/KvSequencerPanel.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "model/core/KvDomainConstants.h"
#include "model/manager/KvMidiCommand.h"
#include "ui/common/KvDefaultLAF.h"
#include "ui/common/KvFittedText.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"
#include "ui/controls/KvMidiMappingPanel.h"
#include "ui/sequencer/KvScaleComboLAF.h"

#include <algorithm>
#include <cmath>

namespace
{
// These are ARGB values. stripBackground doubles as a marker: SequencerButtonBackgroundLAF paints
// nothing for a button whose fill equals it, so changing it in one place only would make the strip
// buttons' boxes appear.
constexpr juce::uint32 stripBackground = 0xff21232d, dimText = 0xffa2a7c5, accentBlue = 0xff94cdfa,
                       lightGrey = 0xffc9ccdb, lockRed = 0xffdf6574, pitchLockOn = 0xffff707f, rootCyan = 0xff59edfd;
// Corner radius as a percentage of a button's height: a button 40 px high gets a radius of 4 px.
constexpr float standardCornerPercent = 10.0f;

// The panel's layout as shares of its size. At the 1024 x 768 editor design the panel is 1022 px
// wide and 514 px high; the pixel figures below are at that size. The spellings are the measured
// ones, since the layout rounds their products.
constexpr double headerRowPercent = 9.48;        // 49 px of the 514 height: the root, scale and fill row
constexpr double gategridBandPercent = 12.78;    // 66 px of the 514 height: the band with the gate-grid dice
constexpr double gategridReachPercent = 6.51042; // 33 px of the 514 height the rows reach up into that band (50/768 as a percentage)
constexpr double diceInsetPercent = 2.54584;     // 26 px of the 1022 width between the band's edge and the dice
constexpr double diceOversize = 1.15;            // the dice drawn 15 % larger than their space, centred on it
constexpr double rateFontPercent = 0.92347;      // a 9.4 px rate label text at the 1022 width
constexpr float stripCellInset = 0.08f;          // each control-strip cell gives up 8 % of its height on each side

// Cell 3 of the control strip, 141 design pixels: the rate label takes 56, a gap 4, the box the rest.
constexpr float rateLabelShare = 56.0f / 141.0f;
constexpr float rateGapShare = 4.0f / 141.0f;
// Pins the float results bit for bit. Editing a pixel figure, or doing the division in another
// type, then fails to compile instead of quietly moving a rounded edge in resized.
static_assert (rateLabelShare == 0.39716312f && rateGapShare == 0.028368793f);
// Cell 7, 187 design pixels: the reset button takes 54, the octave dice the rest.
constexpr float octaveResetShare = 54.0f / 187.0f;
static_assert (octaveResetShare == 0.28877005f);

// The framed header box above the strip, in design pixels of the double-size (2048 wide) drawing.
constexpr double headerBoxWidth = 2004.0;
constexpr double headerBoxHeight = 105.0;
constexpr double headerBoxAboveStrip = 88.0;        // from the box's lower edge up to the strip ...
// Together with the two figures above, the box's top edge sits 88 + 105 - 16 = 177 design pixels
// above the strip, which is 88.5 px at a scale of 0.5, before the lift that headerBoxFor adds.
constexpr double headerBoxDrop = 16.0;              // ... less the 16 px it sits lower than that
constexpr double headerBoxFrameShare = 0.003992016; // 8 of the 2004 px: the frame round the inner box

// Ties a control to the MIDI command with this key. The panel uses it many to many: both infinity
// controllers register "infinity-mode", both shift controls register "shift-left", and one button
// takes "gategrid-mono" as well as "gategrid-poly".
void learn (const char* key, juce::Component* control)
{
    KvMidiMappingPanel::addMidiMappingBox (lookupMidiCommand (kvMidiCommandId (key)), control);
}

juce::Rectangle<int> toWholePixels (juce::Rectangle<float> r)
{
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()),
             juce::roundToInt (r.getHeight()) };
}

// One line that keeps all its letters: squeezed no further than the scale given, then smaller.
void drawFittedLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification j,
                     float minimumHorizontalScale = 1.0f)
{
    drawShrinkingText (g, text, area, j, minimumHorizontalScale);
}

//==================================================================================================
// Looks and small widgets of the panel's own controls.

// Root combo, SCALE button, SWING and octave sliders: a value and, when the component ID names
// one, a caption below it; no box, track or thumb.
class RootScaleLAF : public KvScaleComboLAF
{
public:
    // The scale is read through a pointer while drawing, so a changed UI scale takes effect at the
    // next paint without a setter. The float pointed to has to outlive this look.
    explicit RootScaleLAF (float* sharedUiScale) : KvScaleComboLAF (sharedUiScale) {}

    // With a caption the area is split into two bands of equal height, the value at the bottom of
    // the upper one and the caption at the top of the lower one. At a height of 50 the split c is
    // 27 and each band 23 high: the value gets 0 to 23, the caption 27 to 50, and 4 px stay free
    // between them.
    void drawCaptionAndValue (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& value,
                              const juce::String& caption, juce::Colour valueColour, juce::Colour captionColour)
    {
        // These two captions override the colour the caller passed in. The component ID is
        // therefore more than a label here: it also picks the colour and the small offsets below.
        if (caption == "OCT" || caption == "SWING")
            captionColour = juce::Colour (dimText);
        if (caption == "OCT")
            area = area.translated (0, 4);

        // A font is made from the UI scale only to read its height back. The value is then drawn
        // at 1.65 and the caption at 1.1 times that height, a ratio of 3 to 2.
        const float base = getMainFont (*uiScale, 0.1f).getHeight();
        g.setFont (getMainFont (base * 1.65f, 0.1f));
        g.setColour (valueColour);
        // The root combo and the SCALE button are given no component ID in this panel, so they
        // take this path and centre their text in the full area.
        if (caption.isEmpty())
        {
            drawFittedLine (g, value, area, juce::Justification::centred);
            return;
        }

        const int c = (int) (area.getHeight() * 0.55);
        const int dx = caption == "SWING" ? 3 : 0, dy = caption == "SWING" ? 2 : 0;
        const int h = juce::jmax (area.getHeight() - c, 0);
        drawFittedLine (g, value, { area.getX() + dx, area.getY() + dy, area.getWidth(), h }, juce::Justification::centredBottom);
        g.setColour (captionColour);
        g.setFont (getMainFont (base * 1.1f, 0.1f));
        drawFittedLine (g, caption, { area.getX() + dx, area.getY() + c + dy, area.getWidth(), h }, juce::Justification::centredTop);
    }

    void drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box) override
    {
        drawCaptionAndValue (g, { 0, 0, width, height }, box.getText(), box.getComponentID(), juce::Colour (lightGrey),
                             juce::Colour (0xff787ea5));
    }

    // Left empty on purpose of the drawing above: drawComboBox already paints the selected text,
    // and a label placed over the box would draw it a second time.
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override {}

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool) override
    {
        // A button that does not toggle keeps its off colour here, even while it is pressed.
        const bool on = button.getClickingTogglesState() && button.getToggleState();
        auto colour = button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
        // A transparent text colour counts as not set and falls back to light grey.
        if (colour.isTransparent())
            colour = juce::Colour (lightGrey);
        drawCaptionAndValue (g, button.getLocalBounds(), button.getButtonText(), button.getComponentID(), colour,
                             juce::Colour (0xff787ea5));
    }

    // The text was already drawn together with the background, because value and caption share one
    // layout. Drawing it here too would double it.
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}

    void drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float, juce::Slider::SliderStyle,
                           juce::Slider& slider) override
    {
        // The text comes from the slider's own virtual getTextFromValue, so the octave slider
        // shows its signed form and the swing slider its "%" suffix, with no text box involved.
        drawCaptionAndValue (g, slider.getLocalBounds(), slider.getTextFromValue (slider.getValue()),
                             slider.getComponentID(), juce::Colour (lightGrey), juce::Colour (0xff787ea5));
    }

    juce::Font getTextButtonFont (juce::TextButton&, int) override { return getMainFont (*uiScale, 0.1f); }
    juce::Font getComboBoxFont (juce::ComboBox&) override { return getMainFont (*uiScale, 0.1f); }
    juce::Font getLabelFont (juce::Label&) override { return getMainFont (*uiScale, 0.1f); }

    // With a standard row height the font is capped at standard / 1.3 and the row takes 85 % of
    // the standard: for 26 the font is at most 20 and the row round (22.1) = 22. Without one the
    // row follows the font, so a font of 20 gives a row of 26.
    void getIdealPopupMenuItemSize (const juce::String& text, bool, int standard, int& idealWidth, int& idealHeight) override
    {
        auto font = getPopupMenuFont();
        double height;
        if (standard > 0)
        {
            if (font.getHeight() > (float) standard / 1.3f)
                font.setHeight ((float) standard / 1.3f);
            height = standard * 0.85;
        }
        else
        {
            height = font.getHeight() * 1.3;
        }
        idealHeight = juce::roundToInt (height);
        // The width is measured after the font was capped, then widened by one row height as side
        // margin. Measuring earlier would make rows too wide whenever the cap applies.
        idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + idealHeight;
    }
};

// The strip buttons' background: a rounded box with only the chosen outer corners rounded; the
// strip's own colour draws nothing, so the strip cell shows through.
class SequencerButtonBackgroundLAF : public KvDefaultLAF
{
public:
    SequencerButtonBackgroundLAF (float* sharedUiScale, bool left, bool right)
        : KvDefaultLAF (sharedUiScale), roundLeft (left), roundRight (right)
    {
    }

    // A toggling button shows its lasting state and ignores the press. A plain one lights up only
    // while it is held down. The text look uses the same test, so fill and text colour change
    // together.
    static bool isOn (const juce::Button& b, bool shouldDrawButtonAsDown)
    {
        return b.getClickingTogglesState() ? b.getToggleState() : shouldDrawButtonAsDown;
    }

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool down) override
    {
        const auto onColour = button.findColour (juce::TextButton::buttonOnColourId);
        const auto offColour = button.findColour (juce::TextButton::buttonColourId);
        // The fill is chosen in order: the on colour if the button is on and that colour is not
        // transparent, else the off colour if it is not transparent, else darkFill. An on button
        // without an on colour therefore keeps its off look.
        juce::Colour fill (darkFill);
        if (isOn (button, down) && ! onColour.isTransparent())
            fill = onColour;
        else if (! offColour.isTransparent())
            fill = offColour;

        // setUpStripButton gives its buttons this colour in both states, so they leave here
        // without a box and the cell drawn by paintBackground stays visible.
        if (fill == juce::Colour (stripBackground))
            return;

        const auto r = button.getLocalBounds().toFloat();
        const float corner = r.getHeight() * standardCornerPercent / 100.0f;
        juce::Path p;
        // The four flags go top left, top right, bottom left, bottom right, hence the repeated
        // pair. Two buttons side by side can so share one box, with square edges where they meet.
        p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner, corner, roundLeft, roundRight,
                               roundLeft, roundRight);
        g.setColour (fill);
        g.fillPath (p);
    }

    bool roundLeft, roundRight;
};

class SequencerTextButtonLAF : public SequencerButtonBackgroundLAF
{
public:
    SequencerTextButtonLAF (float* sharedUiScale, bool left, bool right, float textPercent)
        : SequencerButtonBackgroundLAF (sharedUiScale, left, right), textHeightPercent (textPercent)
    {
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down) override
    {
        // An unset text colour falls back by state, bright when on and muted when off.
        const bool on = isOn (button, down);
        auto colour = button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
        if (colour.isTransparent())
            colour = juce::Colour (on ? 0xffeeeeee : 0xff787ea5);

        const int W = button.getWidth(), H = button.getHeight();
        g.setColour (colour);
        g.setFont (getMainFont ((float) H * textHeightPercent / 100.0f, 0.1f));

        const auto id = button.getComponentID();
        // Component IDs select the two special layouts. They are set in
        // createOctaveAndShiftControls and have to match these strings, or the button falls
        // through to plain centred text.
        if (id == "gategrid-octave-random")
        {
            // Dice on the left, text beside it. For a button of 100 x 40: margin t = 7, inner =
            // 86, dice size s = min (20.64, 18.4) = 18.4, its column c = 27.6 and gap = 6. The
            // column starts at x0 = 13.5, the dice at 18.1, and the text at 47.1 with a width of
            // 52.4.
            const float t = 0.07f * (float) W;
            const float inner = juce::jmax ((float) W - 2.0f * t, 0.0f);
            const float s = juce::jmin (0.24f * inner, 0.46f * (float) H);
            const float c = juce::jmin (inner, 1.5f * s);
            const float gap = juce::jmin (inner - c, 0.06f * (float) W);
            const float x0 = t + 0.065f * (float) W;
            // Without the drawable the text is still drawn at the same place, with the dice column
            // left blank.
            if (auto* dice = getDrawable ("OCT_DICE"))
            {
                juce::Path outline = dice->getOutlineAsPath();
                outline.applyTransform (outline.getTransformToScaleToFit ({ x0 + (c - s) / 2.0f, ((float) H - s) / 2.0f, s, s }, true));
                g.fillPath (outline);
            }
            // The box ends at x0 + inner, which is 0.135 W + 0.86 W = 99.5 % of the width, so the
            // extra shift in x0 does not push it out of the button.
            drawFittedLine (g, button.getButtonText(),
                            toWholePixels ({ x0 + c + gap, 0.0f, inner - c - gap, (float) H }), juce::Justification::centredLeft);
            return;
        }

        if (id == "gategrid-octave-reset")
        {
            // The scale here comes from the top-level component, while getDesignScale measures the
            // panel's parent. getTopLevelComponent returns the button itself when it has no
            // parent, so the pointer is not null.
            const auto* top = button.getTopLevelComponent();
            const double s = juce::jmin (top->getHeight() / 1536.0, top->getWidth() / 2048.0);
            // With s = 0.5 and W = 50 this is round (2.5 + 3.95) = 6. The text box is then 38 wide
            // and its centre lies at 19 instead of 25.
            const int d = juce::roundToInt (5.0 * s + 0.079 * W);
            // Centred d pixels left of the button's centre, in the widest such box that stays
            // inside the button, so that no letter runs under the button beside it.
            drawFittedLine (g, button.getButtonText(), { 0, 0, juce::jmax (0, W - 2 * d), H }, juce::Justification::centred);
            return;
        }

        drawFittedLine (g, button.getButtonText(), { 0, 0, W, H }, juce::Justification::centred);
    }

    // Font height as a percentage of the button's height: 34.85 gives 13.94 px on a button 40 px
    // high.
    float textHeightPercent;
};

// Draws the text only, in one of two fixed colours picked by the toggle state. The button's own
// caption and the colours setUpStripButton stored on it are not read, so changing those has no
// effect on screen.
class LinkRandomizersButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool) override
    {
        const float W = (float) button.getWidth(), H = (float) button.getHeight();
        g.setColour (juce::Colour (button.getToggleState() ? accentBlue : dimText));
        g.setFont (getMainFont (H * 0.34f, 0.1f));
        // A margin of 8 % of the height is kept on each side, and the letters may be squeezed to
        // 90 % of their width before the font gets smaller.
        drawFittedLine (g, "RANDOM LINK", toWholePixels ({ 0.08f * H, 0.0f, juce::jmax (W - 0.16f * H, 0.0f), H }),
                        juce::Justification::centred, 0.9f);
    }
};

class PitchRangeLockButtonLAF : public juce::LookAndFeel_V4
{
public:
    // Shrinks each channel's distance from 255 by a factor of 1.06 and leaves alpha alone. A
    // channel of 55 becomes 255 - 200 / 1.06 = 66 after truncation, and 255 stays 255, so nothing
    // can overflow.
    static juce::Colour brighten (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 v) { return (juce::uint8) (int) (255.0 - (255.0 - v) / 1.06); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool over, bool) override
    {
        const bool on = button.getToggleState();
        auto colour = juce::Colour (on ? 0xff745c74 : 0xff373b4e);
        // Only the unlocked state reacts to the pointer. A locked button keeps its colour under
        // the mouse.
        if (over && ! on)
            colour = brighten (colour);
        g.setColour (colour);
        g.fillRoundedRectangle (button.getLocalBounds().toFloat(), (float) button.getHeight() * 0.18f);
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down) override
    {
        const int W = button.getWidth(), H = button.getHeight();
        // The || binds tighter than the ?:, so the on colour is used when the button is locked or
        // pressed.
        g.setColour (button.findColour (button.getToggleState() || down ? juce::TextButton::textColourOnId
                                                                        : juce::TextButton::textColourOffId));
        g.setFont (getMainFont ((float) H * 0.576f, 0.1f));
        // The box keeps its full width but starts H / 17 to the right, which moves the centred
        // letter by that amount: 1 px on a button 17 px high.
        drawFittedLine (g, button.getButtonText(), { juce::roundToInt (H / 17.0), 0, W, H }, juce::Justification::centred);
    }
};

// The slider runs over indices 0 to 2 into gategridDivisions, not over block counts. The text
// shown here and the write in sliderValueChanged both go through that table, so the range set in
// createGategridStrip has to match its size.
class GategridDivisionSlider : public juce::Slider
{
public:
    GategridDivisionSlider() : juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox) {}

    juce::String getTextFromValue (double value) override
    {
        // Halves go up: 0.5 already shows 8.
        const int index = juce::jlimit (0, 2, (int) std::floor (value + 0.5));
        return juce::String (KvSequencerPanel::gategridDivisions[(size_t) index]);
    }
};

// Holds semitones in steps of an octave and shows them with a sign. The wheel moves a whole step
// per event, whatever the size of the wheel's delta.
class OctaveValueSlider : public juce::Slider
{
public:
    OctaveValueSlider() : juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox) {}

    juce::String getTextFromValue (double value) override { return formatSigned (juce::roundToInt (value)); }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        // Without vertical movement there is no direction to step in, so the event is left to the
        // base class.
        if (wheel.deltaY == 0.0f)
        {
            juce::Slider::mouseWheelMove (e, wheel);
            return;
        }
        // The fallback of 12 covers a slider whose interval was not set.
        const double step = getInterval() > 0.0 ? getInterval() : 12.0;
        const double next = getValue() + (wheel.deltaY > 0.0f ? step : -step);
        // The synchronous notice leads straight to octaveMoved. At the end of the range the clamp
        // yields the current value, for example 24 + 12 back to 24, and setValue sends nothing for
        // an unchanged value.
        setValue (juce::jlimit (getMinimum(), getMaximum(), next), juce::sendNotificationSync);
    }
};

// Behaves as its base class: the constructors are inherited and paint forwards directly, so a
// change to KvDualButtonControl shows here and in shiftControl alike.
class GategridShiftControl : public KvDualButtonControl
{
public:
    using KvDualButtonControl::KvDualButtonControl;
    void paint (juce::Graphics& g) override { KvDualButtonControl::paint (g); }
};

// Opens an undo transaction on the manager's history for the length of a scope. It has to be a
// named local: a temporary would be destroyed at the end of its own statement, before the edits
// that follow it.
struct UndoStep : KvUndoTransaction
{
    explicit UndoStep (KvManager& m) : KvUndoTransaction (m.undoHistory) {}
};

// Formats the pitch range ends. The clamp keeps the value inside the MIDI note range before it
// reaches the naming function.
juce::String noteName (int v)
{
    return pitchRangeNoteName (juce::jlimit (0, 127, v));
}
} // namespace

//==================================================================================================
// Construction

KvSequencerPanel::KvSequencerPanel (KvManager& m, KvDefaultLAF& laf) : manager (m), defaultLookAndFeel (laf)
{
    // The steps add the children in the order they are drawn in.
    createLooks (laf.uiScale);
    // createLooks has to come first, since the controls made from here on are given raw pointers
    // to its objects.
    createHeaderControls();
    createOctaveAndShiftControls();
    createGategridStrip (laf.uiScale);
    createGridInfinity();
    createExportAndRangeControls();
    createRiffRows (laf);
    // Has to stay last: once registered, a model notice may reach handlers that use controls from
    // each of the steps above without checking them for null.
    attachToModel();
}

// The panel owns these looks and the controls only point to them. The two flags of the strip looks
// say which sides are rounded, left for the first button of a pair and right for the second, and
// the last number is the text height in percent.
void KvSequencerPanel::createLooks (float* uiScale)
{
    rootScaleLAF = std::make_unique<RootScaleLAF> (uiScale);
    stripTextLAF = std::make_unique<SequencerTextButtonLAF> (uiScale, true, true, 34.85f);
    lockLAF = std::make_unique<SequencerTextButtonLAF> (uiScale, true, false, 34.85f);
    lockResetLAF = std::make_unique<SequencerTextButtonLAF> (uiScale, false, true, 34.85f);
    octaveRandomLAF = std::make_unique<SequencerTextButtonLAF> (uiScale, true, false, 29.57f);
    octaveResetLAF = std::make_unique<SequencerTextButtonLAF> (uiScale, false, true, 29.57f);
    exportAllLAF = std::make_unique<ExportAllButtonLAF>();
    linkLAF = std::make_unique<LinkRandomizersButtonLAF>();
    pitchLockLAF = std::make_unique<PitchRangeLockButtonLAF>();
}

void KvSequencerPanel::createHeaderControls()
{
    rootCombo = std::make_unique<juce::ComboBox>();
    rootCombo->setColour (juce::ComboBox::textColourId, juce::Colour (rootCyan));
    rootCombo->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    rootCombo->setLookAndFeel (rootScaleLAF.get());
    {
        const auto& names = kvNoteNames;
        // Item ids start at 1 because JUCE uses 0 for "nothing selected". Root r therefore has id
        // r + 1, which the setters add and comboBoxChanged takes off again.
        for (int i = 0; i < 12; ++i)
            rootCombo->addItem (names[i], i + 1);
    }
    rootCombo->addListener (this);
    rootCombo->setTooltip (KvHelpTexts::rootKey);
    addAndMakeVisible (*rootCombo);
    learn ("scale-root", rootCombo.get());

    scaleButton = std::make_unique<juce::TextButton> ("SCALE");
    scaleButton->setLookAndFeel (rootScaleLAF.get());
    scaleButton->setColour (juce::TextButton::textColourOffId, juce::Colour (lightGrey));
    scaleButton->setColour (juce::TextButton::textColourOnId, juce::Colour (lightGrey));
    scaleButton->setClickingTogglesState (true);
    scaleButton->addListener (this);
    scaleButton->setTooltip (KvHelpTexts::scale);
    addAndMakeVisible (*scaleButton);
    learn ("scale-type", scaleButton.get());

    // The popup closes by clicking the SCALE button, so toggle state, fading and giving up an edit
    // stay in one place, buttonClicked. triggerClick only posts the click, so the refresh below
    // runs before the button has toggled.
    scalePopup = std::make_unique<KvScalePopup> (manager, [this] {
        scaleButton->triggerClick();
        scalePopup->getGrid().refresh();
    });
    // Added hidden. buttonClicked fades it in and out with the SCALE button's toggle state.
    addChildComponent (*scalePopup);

    swingSlider = std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    swingSlider->setComponentID ("SWING");
    swingSlider->setLookAndFeel (rootScaleLAF.get());
    // Without this a press would make the value jump to the mouse position. Now a drag moves it
    // from where it was.
    swingSlider->setSliderSnapsToMousePosition (false);
    swingSlider->setRange (0.0, 100.0, 1.0);
    swingSlider->setTextValueSuffix ("%");
    swingSlider->setDoubleClickReturnValue (true, 0.0);
    swingSlider->addListener (this);
    swingSlider->setTooltip (KvHelpTexts::shuffle);
    swingSlider->setTextBoxIsEditable (false);
    // The text box gets no size because RootScaleLAF draws the value itself.
    swingSlider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 0, 0);
    addAndMakeVisible (*swingSlider);
    learn ("shuffle", swingSlider.get());

    riffInfinityController = std::make_unique<KvInfinityController>();
    riffInfinityController->hideArrows();
    riffInfinityController->setCountEditable();
    riffInfinityController->setAccentColour (juce::Colour (dimText));
    riffInfinityController->addListener (this);
    riffInfinityController->setTooltip ("Infinity controls. Drag the value up or down to change the loop count.");
    addAndMakeVisible (*riffInfinityController);
    // Five commands share this one controller, which shows mode, count and active state together.
    for (auto* key : { "infinity-mode", "infinity-counter", "infinity-active", "infinity-mode-left", "infinity-mode-right" })
        learn (key, riffInfinityController.get());

    pitchRangeControl = std::make_unique<KvPitchRangeMatrixControl> (0, 127, noteName);
    addAndMakeVisible (*pitchRangeControl);
    // The casts give the braced list one element type, which the loop needs to deduce it. These
    // two sliders belong to pitchRangeControl and the panel only listens to them, so the
    // destructor has to unregister while that control still exists.
    for (auto* s : { (juce::Slider*) pitchRangeControl->startSlider.get(), (juce::Slider*) pitchRangeControl->endSlider.get() })
    {
        s->setTooltip (KvHelpTexts::sequencerRange);
        s->addListener (this);
    }
    learn ("mode-pitch-range-start", pitchRangeControl->startSlider.get());
    learn ("mode-pitch-range-end", pitchRangeControl->endSlider.get());

    pitchLockButton = std::make_unique<juce::TextButton> ("L");
    pitchLockButton->setLookAndFeel (pitchLockLAF.get());
    pitchLockButton->setClickingTogglesState (true);
    pitchLockButton->setColour (juce::TextButton::textColourOffId, juce::Colour (dimText));
    pitchLockButton->setColour (juce::TextButton::textColourOnId, juce::Colour (pitchLockOn));
    pitchLockButton->addListener (this);
    pitchLockButton->setTooltip ("Lock the pitch range. When unlocked, each algorithm chooses its own range per riff generation.");
    addAndMakeVisible (*pitchLockButton);

    fillControl = std::make_unique<KvFillAmountSliderControl> ("FILL", [] (int v) { return juce::String (v) + "%"; });
    addAndMakeVisible (*fillControl);
    // The fill slider belongs to fillControl, which also holds the link button. The panel listens
    // to both parts directly and tells them apart by pointer in its callbacks.
    fillControl->textEntryEnabled = true;
    fillControl->slider->setRange (0.0, 100.0, 1.0);
    fillControl->slider->setDoubleClickReturnValue (true, 0.0);
    fillControl->slider->setTooltip ("Fill empty 16th-note steps with root ghost notes after the selected algorithm generates a riff.");
    fillControl->slider->addListener (this);
    // The state is set silently and before the listener is added, so building the panel does not
    // write to the manager.
    fillControl->linkButton->setToggleState (manager.fillLink.load(), juce::dontSendNotification);
    fillControl->linkButton->addListener (this);
}

// Common set-up of the strip's text buttons. Both backgrounds are the strip's own colour, so a
// button's state shows in its text colour or wording only. The panel is already listening when
// this returns, so callers that set a toggle state afterwards do it without notification.
void KvSequencerPanel::setUpStripButton (std::unique_ptr<juce::TextButton>& b, const char* text, juce::LookAndFeel* look,
                                         juce::uint32 textOff, juce::uint32 textOn, const char* tip)
{
    b = std::make_unique<juce::TextButton> (text);
    b->setLookAndFeel (look);
    b->setColour (juce::TextButton::buttonColourId, juce::Colour (stripBackground));
    b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (stripBackground));
    b->setColour (juce::TextButton::textColourOffId, juce::Colour (textOff));
    b->setColour (juce::TextButton::textColourOnId, juce::Colour (textOn));
    b->setTooltip (tip);
    b->addListener (this);
    addAndMakeVisible (*b);
}

void KvSequencerPanel::createOctaveAndShiftControls()
{
    setUpStripButton (octaveRandomButton, "OCT.", octaveRandomLAF.get(), dimText, accentBlue,
                      "Randomize the octave offset for all riffs.");
    // This ID makes SequencerTextButtonLAF draw the dice beside the text. The ID of the reset
    // button below selects the shifted text in the same way.
    octaveRandomButton->setComponentID ("gategrid-octave-random");
    setUpStripButton (octaveResetButton, "RST.", octaveResetLAF.get(), dimText, lightGrey, "Reset all riff octaves to 0.");
    octaveResetButton->setComponentID ("gategrid-octave-reset");

    shiftControl = std::make_unique<KvDualButtonControl> ("", stripTextLAF.get());
    shiftControl->setFilledStyle();
    // The arrows call the model through these actions, so buttonClicked has no branch for them.
    shiftControl->setLeftAction ([this] { shiftNotes (-1); });
    shiftControl->setRightAction ([this] { shiftNotes (1); });
    shiftControl->leftButton->setTooltip (KvHelpTexts::shiftLeft);
    shiftControl->rightButton->setTooltip (KvHelpTexts::shiftRight);
    addAndMakeVisible (*shiftControl);
    learn ("shift-left", shiftControl->leftButton.get());
    learn ("shift-right", shiftControl->rightButton.get());
}

void KvSequencerPanel::createGategridStrip (float* uiScale)
{
    gateValueLAF = std::make_unique<GategridValueSliderLAF> (uiScale);
    gateRandomLAF = std::make_unique<GategridRandomButtonLAF>();
    gateRateLAF = std::make_unique<GategridRateComboLAF> (uiScale);

    gategridRandomButton = std::make_unique<juce::TextButton>();
    gategridRandomButton->setLookAndFeel (gateRandomLAF.get());
    gategridRandomButton->setTooltip ("Randomize gate grid blocks");
    gategridRandomButton->addListener (this);
    addAndMakeVisible (*gategridRandomButton);
    learn ("gategrid-random", gategridRandomButton.get());

    divisionSlider = std::make_unique<GategridDivisionSlider>();
    // These are table indices. GategridDivisionSlider turns them into the block counts shown.
    divisionSlider->setRange (0.0, 2.0, 1.0);
    divisionSlider->setLookAndFeel (gateValueLAF.get());
    divisionSlider->setTooltip ("Set the number of gate grid blocks");
    divisionSlider->addListener (this);
    addAndMakeVisible (*divisionSlider);
    learn ("gategrid-division", divisionSlider.get());

    setUpStripButton (monoPolyButton, "MONO", stripTextLAF.get(), accentBlue, accentBlue,
                      "Allow one or multiple active blocks per column");
    // Toggled on means POLY. Both text colours are the same, so the wording set in
    // refreshGategridControls is what tells the modes apart.
    monoPolyButton->setClickingTogglesState (true);
    learn ("gategrid-mono", monoPolyButton.get());
    learn ("gategrid-poly", monoPolyButton.get());

    setUpStripButton (complexityButton, "", stripTextLAF.get(), accentBlue, accentBlue,
                      "Click to cycle gate grid randomization complexity");
    complexityButton->setButtonText (complexityText ((int) manager.gategridComplexity.load()));
    learn ("gategrid-complexity", complexityButton.get());

    rateLabel = std::make_unique<juce::Label>();
    rateLabel->setText ("RATE", juce::dontSendNotification);
    rateLabel->setJustificationType (juce::Justification::centredLeft);
    rateLabel->setColour (juce::Label::textColourId, juce::Colour (dimText));
    addAndMakeVisible (*rateLabel);

    rateCombo = std::make_unique<juce::ComboBox>();
    rateCombo->setLookAndFeel (gateRateLAF.get());
    // The item at index i has id i + 1 and stands for quantizationRates()[i]. selectRateFor goes
    // by the id and comboBoxChanged by the index, so the items must stay in the order of that
    // table.
    for (size_t i = 0; i < quantizationRates().size(); ++i)
        rateCombo->addItem (divisionNames[(int) quantizationRates()[i]], (int) i + 1);
    rateCombo->setTooltip (KvHelpTexts::timeSignature);
    rateCombo->addListener (this);
    addAndMakeVisible (*rateCombo);
    learn ("quantization", rateCombo.get());

    gategridShiftControl = std::make_unique<GategridShiftControl> ("SHIFT", stripTextLAF.get());
    gategridShiftControl->setTextScale (1.2f);
    gategridShiftControl->setTextColour (juce::Colour (dimText));
    gategridShiftControl->setLeftAction ([this] { shiftGategridBlocks (-1); });
    gategridShiftControl->setRightAction ([this] { shiftGategridBlocks (1); });
    gategridShiftControl->leftButton->setTooltip ("Shift gate blocks one position to the left");
    gategridShiftControl->rightButton->setTooltip ("Shift gate blocks one position to the right");
    addAndMakeVisible (*gategridShiftControl);
    learn ("shift-left", gategridShiftControl->leftButton.get());
    learn ("shift-right", gategridShiftControl->rightButton.get());

    setUpStripButton (lockButton, "LOCK", lockLAF.get(), dimText, lockRed, "Toggle block lock mode");
    // Lock mode belongs to the panel and its six grid views. The click only changes how the views
    // take edits and writes nothing to the riffs.
    lockButton->setClickingTogglesState (true);
    learn ("gategrid-lock-mode", lockButton.get());
    setUpStripButton (lockResetButton, "RST.", lockResetLAF.get(), dimText, lockRed, "Unlock all locked blocks");
    learn ("reset-locks", lockResetButton.get());

    setUpStripButton (randomLinkButton, "RANDOM LINK", linkLAF.get(), dimText, accentBlue,
                      "When enabled, the main randomize button also randomizes gate blocks.");
    randomLinkButton->setClickingTogglesState (true);
    // Silent, because setUpStripButton has already registered the panel as listener.
    randomLinkButton->setToggleState (manager.gategridRandomLink.load(), juce::dontSendNotification);
}

// Copies the five values under one hold of the callback lock, so the controller does not show a
// mode from before a change beside a position from after it. Runs once when the controller is
// built and again at the end of attachToModel.
void KvSequencerPanel::applyGridInfinity()
{
    const juce::ScopedLock sl (manager.getCallbackLock());
    gridInfinityController->setMode (manager.gategridInfinityMode);
    gridInfinityController->setLoopCount (manager.gategridInfinitySteps);
    gridInfinityController->setSubdivision (manager.gategridInfinitySubdivision);
    gridInfinityController->setActive (manager.gategridInfinityActive);
    gridInfinityController->setPosition (manager.gategridInfinityPosition);
}

void KvSequencerPanel::createGridInfinity()
{
    gridInfinityController = std::make_unique<KvInfinityController>();
    gridInfinityController->setSideBySideLayout();
    gridInfinityController->useCompactProportions();
    gridInfinityController->hideArrows();
    gridInfinityController->setCountEditable();
    gridInfinityController->setAccentColour (juce::Colour (dimText));
    // Only this controller works with fractions. infinityStateChanged brings its subdivision to 1,
    // 2 or 4 before it reaches the manager.
    gridInfinityController->enableFractions();
    gridInfinityController->addListener (this);
    gridInfinityController->setTooltip ("Grid infinity controls. Drag the value up or down to change the loop count.");
    applyGridInfinity();
    addAndMakeVisible (*gridInfinityController);
    for (auto* key : { "infinity-mode", "infinity-counter", "infinity-active", "gategrid-infinity-left", "gategrid-infinity-right" })
        learn (key, gridInfinityController.get());
}

void KvSequencerPanel::createExportAndRangeControls()
{
    // The button tells a drag from a click and calls one of the two actions: a drag hands the MIDI
    // over to the system, a click opens the file dialog.
    exportAllButton = std::make_unique<KvDragExportButton> (
        "exportGategrid", juce::DrawableButton::ImageFitted,
        [this] (juce::Component& c) { dragExportAllRiffs (c); },
        [this] { clickExportAllRiffs(); });
    // The images stand for normal, over, down, disabled and normal-on. JUCE uses the normal image
    // where nullptr is given.
    exportAllButton->setImages (getDrawable ("exportAll"), nullptr, getDrawable ("exportAllActive"), nullptr,
                                getDrawable ("exportAllActive"));
    exportAllButton->setLookAndFeel (exportAllLAF.get());
    exportAllButton->setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0x00000000));
    exportAllButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x00000000));
    exportAllButton->setTooltip ("Click to export all riffs or drag MIDI into your DAW");
    addAndMakeVisible (*exportAllButton);
    learn ("export-seq", exportAllButton.get());

    gategridLengthControl = std::make_unique<GategridLengthTextControl>();
    gategridLengthControl->setTooltip ("Drag or scroll the numbers to adjust the gate grid playback range");
    // The range arrives in blocks with an exclusive end, the same form blockRangeFor returns. Each
    // riff translates it into its own steps.
    gategridLengthControl->onRangeChanged = [this] (int first, int end) { applyGategridBlockPlaybackRange (first, end); };
    addAndMakeVisible (*gategridLengthControl);
    learn ("step-range-start", gategridLengthControl.get());
    learn ("step-range-end", gategridLengthControl.get());

    octaveSlider = std::make_unique<OctaveValueSlider>();
    octaveSlider->setComponentID ("OCT");
    octaveSlider->setLookAndFeel (rootScaleLAF.get());
    // Five positions, one for each octave state from 0 to 4: the value is (state - 2) * 12, so
    // state 2 means no transposition.
    octaveSlider->setRange (-24.0, 24.0, 12.0);
    octaveSlider->setSliderSnapsToMousePosition (false);
    octaveSlider->setDoubleClickReturnValue (true, 0.0);
    octaveSlider->setNumDecimalPlacesToDisplay (0);
    octaveSlider->setTextValueSuffix ({});
    octaveSlider->setTooltip (KvHelpTexts::transposeRiff);
    octaveSlider->addListener (this);
    addAndMakeVisible (*octaveSlider);
    learn ("octave-transpose", octaveSlider.get());
}

// Creates the three parts of each row with the riff's index. resized, getBackgroundPlan and the
// lock button use these without null checks, so all six rows have to exist before the panel is
// laid out.
void KvSequencerPanel::createRiffRows (KvDefaultLAF& laf)
{
    for (std::uint8_t i = 0; i < 6; ++i)
    {
        gategridViews[i] = std::make_unique<KvGategridView> (i, manager);
        addAndMakeVisible (*gategridViews[i]);
        riffControllers[i] = std::make_unique<KvRiffController> (i, manager);
        addAndMakeVisible (*riffControllers[i]);
        gridControllers[i] = std::make_unique<KvGridController> (i, manager, laf);
        addAndMakeVisible (*gridControllers[i]);
    }
}

void KvSequencerPanel::attachToModel()
{
    // The controls are filled before the panel starts listening and refreshed again below, which
    // picks up changes made between the first read and the registration.
    applySelectedRiffToControls (manager.selectedRiff.load());

    manager.listeners.add (this);
    for (auto& riff : manager.sequencers)
    {
        // Each riff has three separate sources of notices: the riff itself, its scale and its
        // dice. The destructor has to unregister from the same three.
        riff->listeners.add (this);
        riff->scale.addListener (this);
        riff->dice.listeners.add (this);
    }

    applyDiceToControls (manager.selectedRiff.load());
    refreshGategridControls();
    applyGridInfinity();

    // Lets mouseDown see presses on other components too, which is how the scale popup notices a
    // press outside itself.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

// The controls that were given one of the panel's looks. The destructor detaches the looks through
// this list, so a control that gets a look in one of the create steps has to be added here as
// well, or it would still point to the look when that is destroyed.
std::vector<juce::Component*> KvSequencerPanel::lookedChildren()
{
    return { rootCombo.get(), scaleButton.get(), swingSlider.get(), pitchLockButton.get(),
             octaveRandomButton.get(), octaveResetButton.get(), gategridRandomButton.get(), divisionSlider.get(),
             monoPolyButton.get(), complexityButton.get(), rateCombo.get(), lockButton.get(),
             lockResetButton.get(), randomLinkButton.get(), exportAllButton.get(), octaveSlider.get() };
}

// Takes the panel down from the outside in: first the callbacks from the desktop and the controls,
// then the notices from the model, then the looks, and the riff rows last.
KvSequencerPanel::~KvSequencerPanel()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    riffInfinityController->removeListener (this);
    gridInfinityController->removeListener (this);
    for (auto* s : { swingSlider.get(), (juce::Slider*) pitchRangeControl->startSlider.get(),
                     (juce::Slider*) pitchRangeControl->endSlider.get(), (juce::Slider*) fillControl->slider.get(),
                     divisionSlider.get(), octaveSlider.get() })
        s->removeListener (this);
    for (auto* b : { (juce::Button*) scaleButton.get(), (juce::Button*) pitchLockButton.get(), (juce::Button*) fillControl->linkButton.get(),
                     (juce::Button*) octaveRandomButton.get(), (juce::Button*) octaveResetButton.get(),
                     (juce::Button*) gategridRandomButton.get(), (juce::Button*) monoPolyButton.get(),
                     (juce::Button*) complexityButton.get(), (juce::Button*) lockButton.get(), (juce::Button*) lockResetButton.get(),
                     (juce::Button*) randomLinkButton.get() })
        b->removeListener (this);
    rootCombo->removeListener (this);
    rateCombo->removeListener (this);

    manager.listeners.remove (this);
    // Mirrors attachToModel. A registration left behind would let a later notice call a destroyed
    // panel.
    for (auto& riff : manager.sequencers)
    {
        riff->listeners.remove (this);
        riff->scale.removeListener (this);
        riff->dice.listeners.remove (this);
    }

    // Done while controls and looks both still exist, so no control is left pointing to a deleted
    // look.
    for (auto* c : lookedChildren())
        c->setLookAndFeel (nullptr);

    // The rows are released here explicitly and in the reverse of the order createRiffRows made
    // them in, while the rest of the panel is still whole.
    for (auto& c : gridControllers)
        c.reset();
    for (auto& c : riffControllers)
        c.reset();
    for (auto& c : gategridViews)
        c.reset();
}

//==================================================================================================
// Small helpers and tables

juce::String KvSequencerPanel::complexityText (int complexity)
{
    // The default covers 1 as well as unexpected values, so the button has a text in any case.
    switch (complexity)
    {
        case 0: return "LOW";
        case 2: return "HIGH";
        default: return "MED";
    }
}

// The straight note lengths offered by the rate combo: the entries of divisionNames without a "T",
// stored as their index. This relies on KvNoteLength having the same order as divisionNames. The
// table is built once, at the first call.
const std::array<KvNoteLength, 9>& KvSequencerPanel::quantizationRates()
{
    static const std::array<KvNoteLength, 9> rates = [] {
        std::array<KvNoteLength, 9> r {};
        size_t n = 0;
        // Stops after nine hits or at the end of the names. With fewer hits the remaining entries
        // would keep the value 0.
        for (int i = 0; i < divisionNames.size() && n < r.size(); ++i)
            if (! divisionNames[i].contains ("T"))
                r[n++] = (KvNoteLength) i;
        return r;
    }();
    return rates;
}

// Finds the entry nearest to n, so a block count outside the table still gives the slider a
// position. The comparison is strict, so of two equally near entries the earlier one wins.
int KvSequencerPanel::divisionIndexFor (int n)
{
    int best = 0;
    int bestDistance = std::abs (n - gategridDivisions[0]);
    for (int i = 1; i < (int) gategridDivisions.size(); ++i)
    {
        const int d = std::abs (n - gategridDivisions[(size_t) i]);
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Turns an inclusive step range into the blocks that touch it, with an exclusive end. With 8
// blocks over 16 steps a block is 2 steps long: steps 3 to 8 give floor (1.5) = 1 and ceil (9 / 2)
// = 5, so blocks 1 to 4. With no blocks or no steps the result is 0 to n.
std::pair<int, int> KvSequencerPanel::blockRangeFor (int n, int stepCount, KvSequencerRange range)
{
    int first = 0, end = n;
    if (n > 0 && stepCount > 0)
    {
        const double k = (double) stepCount / n;
        const int f = (int) std::floor (range.first / k);
        const int e = (int) std::ceil ((range.last + 1) / k);
        // A range that starts beyond the last block is pulled back onto it, and the end is kept at
        // least one past the start, so the result is never empty when there are blocks.
        first = f >= 0 ? juce::jmin (n - 1, f) : 0;
        end = first + 1;
        if (e >= first + 1)
            end = juce::jmin (n, e);
    }
    return { first, end };
}

// The way back from blocks to steps, rounded outwards. Blocks 1 to 5 (exclusive) of 8 over 16
// steps give steps 2 to 9. Steps 3 to 8 sent through both functions therefore widen to 2 to 9, the
// edges of the blocks they touch.
std::optional<KvSequencerRange> KvSequencerPanel::stepRangeFor (int first, int end, int n, int stepCount, int riffBlocks)
{
    if (n <= 0 || riffBlocks <= 0)
        return std::nullopt;
    // Both ends are forced into the n blocks and at least one block is kept: first = 9, end = 3
    // with n = 8 becomes block 7 alone.
    const int a = first < 0 ? 0 : juce::jmin (n - 1, first);
    int b = end < 1 ? 1 : juce::jmin (n, end);
    if (b <= a)
        b = a + 1;

    // The block length comes from the riff's own block count, not from n. With 4 blocks over 16
    // steps a block is 4 steps long, so blocks 1 to 5 start at step 4 and the end of 20 is cut to
    // 16, which gives steps 4 to 15.
    const double k = (double) stepCount / riffBlocks;
    // Written as a negation so that a step count of 0 or below ends here, before a range is made
    // out of nothing.
    if (! (k > 0.0))
        return std::nullopt;
    const int s0 = juce::jlimit (0, juce::jmax (0, stepCount - 1), (int) std::floor (a * k));
    const int e = (int) std::ceil (b * k);
    const int s1 = e >= s0 + 1 ? juce::jmin (stepCount, e) : s0 + 1;
    KvSequencerRange r;
    r.first = (std::uint8_t) s0;
    // s1 is exclusive while KvSequencerRange stores its last step inclusively.
    r.last = (std::uint8_t) (s1 - 1);
    return r;
}

bool KvSequencerPanel::isSelected (std::uint8_t riff) const
{
    return riff == manager.selectedRiff.load();
}

// Gives null when the selected index lies outside the riffs, so callers have to check the result.
KvSequencer* KvSequencerPanel::selectedSequencer() const
{
    const int i = manager.selectedRiff.load();
    return i >= 0 && i < (int) manager.sequencers.size() ? manager.sequencers[(size_t) i].get() : nullptr;
}

//==================================================================================================
// Model to controls

void KvSequencerPanel::applySelectedRiffToControls (int riffIndex)
{
    // Without a riff at this index the controls keep what they show.
    if (riffIndex < 0 || riffIndex >= (int) manager.sequencers.size() || manager.sequencers[(size_t) riffIndex] == nullptr)
        return;
    auto& riff = *manager.sequencers[(size_t) riffIndex];

    std::uint8_t root;
    std::uint16_t scaleId;
    std::uint8_t shuffle;
    {
        // Copies the three values under the riff's lock and uses them after letting go, so the
        // audio side is not held up by widget updates.
        const juce::ScopedLock sl (riff.lock);
        root = riff.scale.getRoot();
        scaleId = riff.scale.getScaleType();
        shuffle = riff.shuffle;
    }
    rootCombo->setSelectedId (root + 1, juce::dontSendNotification);
    updateScaleButtonText (scaleId);

    refreshPitchRangeControl();
    pitchLockButton->setToggleState (riff.dice.pitchRangeLocked, juce::dontSendNotification);
    swingSlider->setValue (shuffle, juce::dontSendNotification);

    {
        // These four belong to the manager, not to the riff, so they are read under the callback
        // lock instead.
        const juce::ScopedLock sl (manager.getCallbackLock());
        riffInfinityController->setMode (manager.riffInfinityMode);
        riffInfinityController->setLoopCount (manager.riffInfinitySteps);
        riffInfinityController->setActive (manager.riffInfinityActive);
        riffInfinityController->setPosition (manager.riffInfinityPosition);
    }
    riffInfinityController->repaint();

    // State to semitones: 0 gives -24, 3 gives 12, and anything above 4 counts as 4. The value is
    // taken from the global state here, while octaveChanged shows the selected riff's own one.
    octaveSlider->setValue ((juce::jmin ((int) manager.globalOctaveState.load(), 4) - 2) * 12, juce::dontSendNotification);
    applyDiceToControls (riffIndex);
}

// Shows the fill amount of one riff's dice and switches that riff's articulation bypass off if it
// is on, so calling it can change the model as well as the controls.
void KvSequencerPanel::applyDiceToControls (int riffIndex)
{
    if (riffIndex < 0 || riffIndex >= (int) manager.sequencers.size() || manager.sequencers[(size_t) riffIndex] == nullptr)
        return;
    auto& dice = manager.sequencers[(size_t) riffIndex]->dice;
    fillControl->slider->setValue (dice.rootGhostFill, juce::dontSendNotification);
    fillControl->repaint();
    // The panel keeps the selected riff's articulation bypass off.
    if (dice.articulationBypass)
        dice.setArticulationBypass (false);
}

// Shows the span that encloses the pitch ranges of the selected riffs. With ranges of 48 to 60 and
// 55 to 72 the control shows 48 to 72.
void KvSequencerPanel::refreshPitchRangeControl()
{
    const auto mask = manager.selectedRiffsMask.load();
    int lo = 0, hi = 0;
    bool any = false;
    for (size_t i = 0; i < manager.sequencers.size(); ++i)
    {
        // An empty mask counts as all riffs. Otherwise bit i decides about riff i.
        if (mask != 0 && (mask & (1u << i)) == 0)
            continue;
        const auto range = manager.sequencers[i]->dice.pitchRange;
        lo = any ? juce::jmin (lo, range.getStart()) : range.getStart();
        hi = any ? juce::jmax (hi, range.getEnd()) : range.getEnd();
        any = true;
    }
    // Reached only when there is no riff to read from, and gives the control a plain default
    // range.
    if (! any)
    {
        lo = 48;
        hi = 84;
    }
    // Has to stay silent: a notice would run pitchRangeMoved, which locks the range of each riff
    // and overwrites the separate ranges with the span shown here.
    pitchRangeControl->startSlider->setValue (lo, juce::dontSendNotification);
    pitchRangeControl->endSlider->setValue (juce::jmax (lo, hi), juce::dontSendNotification);
    pitchRangeControl->repaint();
}

void KvSequencerPanel::updateScaleButtonText (int id)
{
    juce::String text;
    // Built-in scale ids start at 1, so id 1 is table entry 0. Other ids are looked up among the
    // user scales, and an id found in neither place leaves the button without text.
    if (id >= 1 && id <= kvNumBuiltInScales)
        text = builtInScaleTable[(size_t) id - 1].name;
    else
        for (const auto& s : userScales())
            if (s.id == id)
                text = s.name;

    if (scaleButton->getButtonText() != text)
    {
        scaleButton->setButtonText (text);
        scaleButton->repaint();
    }
}

// A length that is not in the list, such as one whose name contains a "T", leaves id 0, which
// clears the combo's selection rather than showing a wrong rate.
void KvSequencerPanel::selectRateFor (KvNoteLength length)
{
    const auto& rates = quantizationRates();
    int id = 0;
    for (size_t i = 0; i < rates.size(); ++i)
        if (rates[i] == length)
            id = (int) i + 1;
    rateCombo->setSelectedId (id, juce::dontSendNotification);
}

void KvSequencerPanel::refreshGategridControls()
{
    // The block count is read once and used for the slider, the range and its maximum, so these
    // agree even if the count changes meanwhile.
    const int n = manager.gategridBlocksCount.load();
    divisionSlider->setValue (divisionIndexFor (n), juce::dontSendNotification);

    const bool mono = manager.gategridMode.load() == KvManager::MONO;
    monoPolyButton->setToggleState (! mono, juce::dontSendNotification);
    const juce::String modeText (mono ? "MONO" : "POLY");
    if (monoPolyButton->getButtonText() != modeText)
    {
        monoPolyButton->setButtonText (modeText);
        monoPolyButton->repaint();
    }

    const auto complexity = complexityText ((int) manager.gategridComplexity.load());
    if (complexityButton->getButtonText() != complexity)
        complexityButton->setButtonText (complexity);

    {
        const juce::ScopedLock sl (manager.getCallbackLock());
        gridInfinityController->setSubdivision (manager.gategridInfinitySubdivision);
    }

    // Without a selected riff the length control shows the full block range and the rate combo
    // shows nothing.
    std::pair<int, int> blocks { 0, n };
    if (auto* riff = selectedSequencer())
    {
        KvNoteLength q;
        int stepCount;
        KvSequencerRange range;
        {
            // Step count and range have to come from the same moment, since blockRangeFor relates
            // one to the other.
            const juce::ScopedLock sl (riff->lock);
            q = riff->quantization;
            stepCount = riff->stepCount;
            range = riff->range;
        }
        selectRateFor (q);
        blocks = blockRangeFor (n, stepCount, range);
    }
    else
    {
        rateCombo->setSelectedId (0, juce::dontSendNotification);
    }

    // The maximum goes first, so the range that follows is set against the block count it was
    // computed for.
    gategridLengthControl->setMaximum (n);
    gategridLengthControl->setRange (blocks.first, blocks.second);
}

void KvSequencerPanel::selectedRiffChanged (std::uint8_t riff)
{
    // Makes the six selector buttons act as one group: exactly the button whose index equals the
    // riff ends up on.
    for (size_t i = 0; i < riffControllers.size(); ++i)
        if (riffControllers[i] != nullptr)
            riffControllers[i]->selectorButton->setToggleState (i == riff, juce::dontSendNotification);
    applySelectedRiffToControls (riff);
    refreshGategridControls();
}

void KvSequencerPanel::selectedRiffsMaskChanged (std::uint8_t) { refreshPitchRangeControl(); }

void KvSequencerPanel::scalesChanged()
{
    // A user scale may have been renamed or removed, so the grid is rebuilt and the name on the
    // SCALE button looked up again, although the riff's scale id has not changed.
    scalePopup->getGrid().refresh();
    if (auto* riff = selectedSequencer())
    {
        std::uint16_t id;
        {
            const juce::ScopedLock sl (riff->lock);
            id = riff->scale.getScaleType();
        }
        updateScaleButtonText (id);
    }
}

void KvSequencerPanel::gategridBlocksCountChanged (std::uint8_t) { refreshGategridControls(); }
void KvSequencerPanel::gategridModeChanged (KvManager::GategridMode) { refreshGategridControls(); }

void KvSequencerPanel::gategridComplexityChanged (KvManager::GategridComplexity)
{
    // Reads the present value from the manager instead of using the argument, so with several
    // quick changes the text ends on the latest one.
    const auto text = complexityText ((int) manager.gategridComplexity.load());
    if (complexityButton->getButtonText() != text)
    {
        complexityButton->setButtonText (text);
        complexityButton->repaint();
    }
}

void KvSequencerPanel::gategridInfinityStateChanged (KvInfinityMode mode, std::uint8_t steps, bool active)
{
    // The notice does not carry the subdivision, so it is fetched under the lock.
    // infinityStateChanged stores the subdivision before the state, which makes the new value
    // visible here.
    std::uint8_t subdivision;
    {
        const juce::ScopedLock sl (manager.getCallbackLock());
        subdivision = manager.gategridInfinitySubdivision;
    }
    gridInfinityController->setMode (mode);
    gridInfinityController->setLoopCount (steps);
    gridInfinityController->setSubdivision (subdivision);
    gridInfinityController->setActive (active);
}

void KvSequencerPanel::gategridInfinityPositionChanged (std::uint8_t p) { gridInfinityController->setPosition (p); }
void KvSequencerPanel::gategridInfinitySubdivisionChanged (std::uint8_t s) { gridInfinityController->setSubdivision (s); }

void KvSequencerPanel::riffInfinityStateChanged (KvInfinityMode mode, std::uint8_t steps, bool active)
{
    riffInfinityController->setMode (mode);
    riffInfinityController->setLoopCount (steps);
    riffInfinityController->setActive (active);
}

void KvSequencerPanel::riffInfinityPositionChanged (std::uint8_t p) { riffInfinityController->setPosition (p); }

void KvSequencerPanel::globalOctaveStateChanged (std::uint8_t state)
{
    octaveSlider->setValue ((juce::jmin ((int) state, 4) - 2) * 12, juce::dontSendNotification);
}

void KvSequencerPanel::gategridRandomLinkChanged (bool on) { randomLinkButton->setToggleState (on, juce::dontSendNotification); }
void KvSequencerPanel::fillLinkChanged (bool on) { fillControl->linkButton->setToggleState (on, juce::dontSendNotification); }

void KvSequencerPanel::stepRangeChanged (std::uint8_t riff, const KvSequencerRange&)
{
    // The rate combo and the block range show the selected riff only, so changes to other riffs
    // need no refresh.
    if (isSelected (riff))
        refreshGategridControls();
}

void KvSequencerPanel::quantizationChanged (std::uint8_t riff, KvNoteLength q)
{
    if (isSelected (riff))
        selectRateFor (q);
}

void KvSequencerPanel::shuffleChanged (std::uint8_t riff, std::uint8_t value)
{
    if (isSelected (riff))
        swingSlider->setValue (value, juce::dontSendNotification);
}

// This and the next three notices come from a single riff but drive the same controller as the
// manager's riffInfinity notices, so they count only for the selected riff.
void KvSequencerPanel::infinityModeChanged (std::uint8_t riff, KvInfinityMode mode)
{
    if (isSelected (riff))
        riffInfinityController->setMode (mode);
}

void KvSequencerPanel::infinityLoopsChanged (std::uint8_t riff, std::uint8_t loops)
{
    if (isSelected (riff))
        riffInfinityController->setLoopCount (loops);
}

void KvSequencerPanel::infinityActiveChanged (std::uint8_t riff, bool active)
{
    if (isSelected (riff))
        riffInfinityController->setActive (active);
}

void KvSequencerPanel::infinityPositionChanged (std::uint8_t riff, std::uint8_t position)
{
    if (isSelected (riff))
        riffInfinityController->setPosition (position);
}

// Undo and state loads put a riff's octave back without touching the global state: the read-out
// follows the selected riff, as after OCT.
void KvSequencerPanel::octaveChanged (std::uint8_t riff, std::uint8_t octave)
{
    if (isSelected (riff))
        octaveSlider->setValue ((juce::jmin ((int) octave, 4) - 2) * 12, juce::dontSendNotification);
}

void KvSequencerPanel::pitchRangeLockChanged (std::uint8_t riff, bool locked)
{
    if (isSelected (riff))
        pitchLockButton->setToggleState (locked, juce::dontSendNotification);
}

// Not filtered by riff: the control shows the span over the selection mask, which may include
// riffs other than the selected one.
void KvSequencerPanel::pitchRangeChanged (std::uint8_t, const juce::Range<int>&) { refreshPitchRangeControl(); }

void KvSequencerPanel::rootGhostFillChanged (std::uint8_t riff, std::uint8_t amount)
{
    if (! isSelected (riff))
        return;
    fillControl->slider->setValue (amount, juce::dontSendNotification);
    fillControl->repaint();
}

void KvSequencerPanel::articulationBypassChanged (std::uint8_t riff, bool on)
{
    // Switching the bypass off may send this notice again with on = false. The test on that flag
    // ends the chain there.
    if (on && isSelected (riff))
        manager.sequencers[riff]->dice.setArticulationBypass (false);
}

void KvSequencerPanel::rootChanged (std::uint8_t riff, std::uint8_t root)
{
    if (isSelected (riff))
        rootCombo->setSelectedId (root + 1, juce::dontSendNotification);
}

void KvSequencerPanel::scaleTypeChanged (std::uint8_t riff, std::uint8_t)
{
    if (! isSelected (riff))
        return;
    // The notice carries 8 bits; user scale ids go beyond, so the id is read from the scale.
    std::uint16_t id;
    {
        // The id is copied under the lock and looked up after it is released.
        const juce::ScopedLock sl (manager.sequencers[riff]->lock);
        id = manager.sequencers[riff]->scale.getScaleType();
    }
    updateScaleButtonText (id);
}

//==================================================================================================
// Controls to model

void KvSequencerPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == rootCombo.get())
    {
        // With nothing selected the id is 0, so the difference is -1 and the clamp makes it root
        // 0.
        const auto root = (std::uint8_t) juce::jlimit (0, 11, rootCombo->getSelectedId() - 1);
        const UndoStep step (manager);
        manager.forEachSelectedRiff ([root] (KvSequencer& s) { s.setScaleRoot (root); });
    }
    else if (box == rateCombo.get())
    {
        // The index is -1 without a selection and becomes 0. The upper limit of 8 is the last of
        // the nine rates.
        const auto q = quantizationRates()[(size_t) juce::jlimit (0, 8, rateCombo->getSelectedItemIndex())];
        // The rate goes to all the riffs, not just the selected ones, under a single hold, so no
        // audio block runs with some riffs on the old rate and some on the new.
        const juce::ScopedLock sl (manager.getCallbackLock());
        for (auto& riff : manager.sequencers)
            riff->setQuantization (q);
    }
}

// One transaction spans the whole drag. The steps that fillMoved and octaveMoved open for each new
// value fall inside it.
void KvSequencerPanel::sliderDragStarted (juce::Slider*) { manager.undoHistory.beginTransaction(); }
void KvSequencerPanel::sliderDragEnded (juce::Slider*) { manager.undoHistory.endTransaction(); }

void KvSequencerPanel::sliderValueChanged (juce::Slider* slider)
{
    if (slider == swingSlider.get())
    {
        const auto v = (std::uint8_t) juce::jlimit (0, 100, juce::roundToInt (swingSlider->getValue()));
        manager.forEachSelectedRiff ([v] (KvSequencer& s) { s.setShuffle (v); });
    }
    else if (slider == pitchRangeControl->startSlider.get() || slider == pitchRangeControl->endSlider.get())
    {
        pitchRangeMoved (slider);
    }
    else if (slider == fillControl->slider.get())
    {
        fillMoved();
    }
    else if (slider == divisionSlider.get())
    {
        // The slider gives an index, and the table turns it into the block count that the manager
        // expects.
        const int v = juce::jlimit (0, 2, juce::roundToInt (divisionSlider->getValue()));
        manager.setGategridBlocksCount ((std::uint8_t) gategridDivisions[(size_t) v]);
    }
    else if (slider == octaveSlider.get())
    {
        octaveMoved();
    }
}

// Keeps the ends in order by pushing the end that was not moved: dragging the start to 70 past an
// end of 60 sets both to 70. The other slider is set silently, or its own notice would run this
// method again.
void KvSequencerPanel::pitchRangeMoved (juce::Slider* moved)
{
    auto& start = *pitchRangeControl->startSlider;
    auto& end = *pitchRangeControl->endSlider;
    const int lo = juce::roundToInt (start.getValue()), hi = juce::roundToInt (end.getValue());
    if (moved == &start && lo > hi)
        end.setValue (lo, juce::dontSendNotification);
    else if (moved == &end && hi < lo)
        start.setValue (hi, juce::dontSendNotification);

    // Read again, because the correction above may have changed one of the two values.
    const int a = juce::roundToInt (start.getValue()), b = juce::roundToInt (end.getValue());
    for (auto& riff : manager.sequencers)
    {
        // Moving the range by hand also locks it, in all the riffs and not just the selected ones,
        // so that the range chosen here is kept when a new riff is generated.
        riff->dice.setPitchRangeLocked (true);
        riff->dice.setPitchRange ({ a, juce::jmax (a, b) });
    }
}

void KvSequencerPanel::fillMoved()
{
    const auto v = (std::uint8_t) juce::jlimit (0, 100, juce::roundToInt (fillControl->slider->getValue()));
    // Setting the amount by hand ends the fill link. This happens before the undo step opens, so
    // it lies outside the step unless a drag already holds one open.
    if (manager.fillLink.load())
        manager.setFillLink (false);
    const UndoStep step (manager);
    manager.forEachSelectedRiff ([v] (KvSequencer& s) {
        // The amount has to be set before the riff is generated again, so that the new notes are
        // made with it.
        s.dice.setRootGhostFillAmount (v);
        s.regenerate();
    });
}

void KvSequencerPanel::octaveMoved()
{
    const int v = juce::roundToInt (octaveSlider->getValue());
    // The reverse of the read-out: -24 gives state 0, 0 gives 2 and 24 gives 4.
    const auto state = (std::uint8_t) juce::jlimit (0, 4, (v + 24) / 12);
    // Declared before the lock, so the lock is released first when the scope ends and the undo
    // step closes after it.
    const UndoStep step (manager);
    // Taken before any riff's lock, as the dice roll does: the audio thread sees the selection
    // transposed together with the global octave state, never one without the other.
    const juce::ScopedLock sl (manager.getCallbackLock());
    manager.forEachSelectedRiff ([state] (KvSequencer& s) { s.setOctave (state, true); });
    if (manager.globalOctaveState.load() != state)
        manager.setGlobalOctaveState (state);
}

void KvSequencerPanel::shiftNotes (int direction)
{
    const UndoStep step (manager);
    manager.forEachSelectedRiff ([direction] (KvSequencer& s) { s.shiftNotes ((std::int8_t) direction); });
}

void KvSequencerPanel::shiftGategridBlocks (int direction)
{
    const UndoStep step (manager);
    // The whole selection is shifted under one hold, so an audio block does not play some riffs
    // shifted and others not.
    const juce::ScopedLock sl (manager.getCallbackLock());
    manager.shiftGategridBlocksForSelected (direction);
}

void KvSequencerPanel::abandonCustomScaleEdit()
{
    // One hold over both steps: no block renders the riffs with the edit's notes put back but
    // the previewed scale not yet taken back.
    const juce::ScopedLock sl (manager.getCallbackLock());
    // The edit's notes are put back first. The snapshot is restored only if the previewed scale
    // differs from the one the popup opened with, since otherwise there is no preview to take
    // back.
    scalePopup->cancelCustomScaleEdit();
    if (scalePopup->getPreviewScaleId() != scalePopup->getInitialScaleId())
        scalePopup->restoreScaleTargets();
}

void KvSequencerPanel::buttonClicked (juce::Button* button)
{
    if (button == scaleButton.get())
    {
        // JUCE has already flipped the toggle when this runs, so the state read here is the new
        // one: on means the popup is about to open.
        const bool on = scaleButton->getToggleState();
        if (on)
            scalePopup->prepareToShow();
        else if (scalePopup->isEditingCustomScale())
            abandonCustomScaleEdit();
        if (on)
            fadeIn (scalePopup.get(), 100, false);
        else
            fadeOut (scalePopup.get(), 100, false);
    }
    else if (button == pitchLockButton.get())
    {
        // Lock and unlock go to all the riffs, as when the range is dragged.
        const bool on = pitchLockButton->getToggleState();
        const UndoStep step (manager);
        for (auto& riff : manager.sequencers)
            riff->dice.setPitchRangeLocked (on);
    }
    else if (button == fillControl->linkButton.get())
    {
        const bool on = fillControl->linkButton->getToggleState();
        // The manager is left alone when it already holds this value, which saves a needless round
        // of notices.
        if (on != manager.fillLink.load())
            manager.setFillLink (on);
    }
    else if (button == gategridRandomButton.get())
    {
        // The undo step is opened outside the lock and so closes only after the lock has been
        // released.
        const UndoStep step (manager);
        const juce::ScopedLock sl (manager.getCallbackLock());
        manager.randomizeGategridBlocksForSelected();
    }
    else if (button == monoPolyButton.get())
    {
        {
            // MONO switches blocks of several riffs off, and the host notice goes out under the
            // same hold.
            const juce::ScopedLock sl (manager.getCallbackLock());
            manager.setGategridMode (monoPolyButton->getToggleState() ? KvManager::POLY : KvManager::MONO);
        }
        // Runs after the inner block has let go of the callback lock, so the widgets are updated
        // without holding up the audio thread for that time.
        refreshGategridControls();
    }
    else if (button == complexityButton.get())
    {
        {
            const juce::ScopedLock sl (manager.getCallbackLock());
            // Cycles 0, 1, 2 and back to 0, shown as LOW, MED, HIGH. The blocks are rolled again
            // under the same hold, so no audio block sees the new complexity with the old pattern.
            manager.setGategridComplexity ((KvManager::GategridComplexity) (((int) manager.gategridComplexity.load() + 1) % 3));
            manager.randomizeGategridBlocksForSelected();
        }
        refreshGategridControls();
    }
    else if (button == lockButton.get())
    {
        // The panel's flag follows the button and is passed to the six views.
        blockLockMode = lockButton->getToggleState();
        lockButton->setToggleState (blockLockMode, juce::dontSendNotification);
        for (auto& v : gategridViews)
            v->setLockEditMode (blockLockMode);
    }
    else if (button == lockResetButton.get())
    {
        const UndoStep step (manager);
        for (auto& riff : manager.sequencers)
            riff->clearBlockLocks();
    }
    else if (button == octaveRandomButton.get())
    {
        {
            const UndoStep step (manager);
            // nextInt (5) gives 0 to 4, drawn separately for each riff, so the offsets range from
            // -24 to 24. The global state is not written, since no single value would describe the
            // result.
            for (auto& riff : manager.sequencers)
                riff->setOctave ((std::uint8_t) juce::Random::getSystemRandom().nextInt (5), true);
        }
        // The slider can show only one value, so it takes the selected riff's new octave.
        if (auto* riff = selectedSequencer())
            octaveSlider->setValue ((juce::jmin ((int) riff->octaveState.load(), 4) - 2) * 12, juce::dontSendNotification);
    }
    else if (button == octaveResetButton.get())
    {
        const UndoStep step (manager);
        const juce::ScopedLock sl (manager.getCallbackLock()); // as for the octave slider
        // State 2 is the middle of the five and means no transposition.
        for (auto& riff : manager.sequencers)
            riff->setOctave (2, true);
        if (manager.globalOctaveState.load() != 2)
            manager.setGlobalOctaveState (2);
    }
    else if (button == randomLinkButton.get())
    {
        const bool on = randomLinkButton->getToggleState();
        if (on != manager.gategridRandomLink.load())
            manager.setGategridRandomLink (on);
    }
}

// Only the riff controller brackets its gesture in a transaction. Changes of the grid controller
// are covered by the step that infinityStateChanged opens for each change.
void KvSequencerPanel::infinityGestureStarted (KvInfinityController* c)
{
    if (c == riffInfinityController.get())
        manager.undoHistory.beginTransaction();
}

void KvSequencerPanel::infinityGestureEnded (KvInfinityController* c)
{
    if (c == riffInfinityController.get())
        manager.undoHistory.endTransaction();
}

void KvSequencerPanel::infinityStateChanged (KvInfinityController* c, std::uint8_t mode, int loops, bool active)
{
    const UndoStep step (manager);
    // The controller reports an int while the manager stores a byte, so the count is clamped
    // rather than cut off: 300 becomes 255, not 44.
    const auto steps = (std::uint8_t) juce::jlimit (0, 255, loops);
    if (c == riffInfinityController.get())
    {
        manager.setRiffInfinityState ((KvInfinityMode) mode, steps, active);
        return;
    }

    const std::uint8_t own = gridInfinityController->getSubdivision();
    // Rounds down to 1, 2 or 4: 3 becomes 2, 7 becomes 4 and 0 becomes 1. The result is written
    // back to the controller, so that it shows what is stored.
    const std::uint8_t subdivision = own >= 4 ? 4 : (own >= 2 ? 2 : 1);
    gridInfinityController->setSubdivision (subdivision);
    std::uint8_t current;
    {
        const juce::ScopedLock sl (manager.getCallbackLock());
        current = manager.gategridInfinitySubdivision;
    }
    // Has to come before the state below, because gategridInfinityStateChanged reads the
    // subdivision back from the manager.
    if (current != subdivision)
        manager.setGategridInfinitySubdivision (subdivision);
    manager.setGategridInfinityState ((KvInfinityMode) mode, steps, active);
}

// Applies one block range to riffs of different lengths. The first 4 of 8 blocks become steps 0 to
// 7 in a riff of 16 steps and 0 to 15 in one of 32, each with 8 blocks.
void KvSequencerPanel::applyGategridBlockPlaybackRange (int first, int end)
{
    const int n = manager.gategridBlocksCount.load();
    if (n == 0)
        return;

    const UndoStep step (manager);
    for (auto& riff : manager.sequencers)
    {
        int stepCount;
        KvSequencerRange current;
        {
            // The lock is held for the copy only and released before setStepRange is called on the
            // same riff.
            const juce::ScopedLock sl (riff->lock);
            stepCount = riff->stepCount;
            current = riff->range;
        }
        const auto wanted = stepRangeFor (first, end, n, stepCount, riff->getNumBlocks());
        // Riffs whose range stays the same are skipped. No range at all comes back for a riff
        // without blocks or steps.
        if (wanted && (wanted->first != current.first || wanted->last != current.last))
            riff->setStepRange (*wanted);
    }
}

void KvSequencerPanel::dragExportAllRiffs (juce::Component&)
{
    // Both export paths pass -1 where a riff number would go, which here stands for the whole set.
    Kv::dragExportToSystem (manager, -1, juce::Time::getCurrentTime());
}

void KvSequencerPanel::clickExportAllRiffs()
{
    // The file dialog may still be open when the panel is destroyed. The safe pointer then turns
    // null and the callback returns false instead of using a deleted panel.
    juce::Component::SafePointer<KvSequencerPanel> safe (this);
    Kv::exportMidiFile (
        *this, "Export all riffs as MIDI", Kv::exportFileName (-1, juce::Time::getCurrentTime()),
        [safe] (const juce::File& file) { return safe != nullptr && Kv::writeMidiExport (safe->manager, file, -1); },
        fileChooser);
}

// Decides whether a press anywhere closes the scale popup. It arrives through the desktop-wide
// listener as well as from the panel itself, so originalComponent tells where the press really
// landed.
void KvSequencerPanel::mouseDown (const juce::MouseEvent& e)
{
    auto* pressed = e.originalComponent;
    if (scalePopup == nullptr || pressed == nullptr)
        return;

    const bool inPopup = pressed == scalePopup.get() || scalePopup->isParentOf (pressed);
    // A menu opened from inside the popup (the name field's context menu) is modal while it is
    // open; a press in it belongs to the popup.
    auto* modal = juce::Component::getCurrentlyModalComponent();
    // A press counts as the popup's when the press before it did, a modal component outside this
    // panel is open that is not the top-level window, and the press lands in that component.
    const bool inMenuFromPopup = lastPressInsidePopup && modal != nullptr && ! isParentOf (modal)
        && modal != getTopLevelComponent() && (modal == pressed || modal->isParentOf (pressed));
    // Kept for the next press, so a series of presses in the menu stays attached to the popup. It
    // is updated before the early returns below, because the chain would break if some presses
    // were left out.
    lastPressInsidePopup = inPopup || inMenuFromPopup;

    if (! scaleButton->getToggleState())
        return;
    // The SCALE button closes the popup with its own click. Closing it here as well would toggle
    // the button twice and open the popup again.
    if (inPopup || inMenuFromPopup || pressed == scaleButton.get() || scaleButton->isParentOf (pressed))
        return;

    // An unfinished edit is taken back before the popup is asked to close, so the riffs are
    // restored by then.
    if (scalePopup->isEditingCustomScale())
        abandonCustomScaleEdit();
    scalePopup->getCloseButton().triggerClick();
}

//==================================================================================================
// Layout

double KvSequencerPanel::getDesignScale() const
{
    // Measured on the parent, because the header box is placed relative to the whole editor. The
    // result is 0.5 at 1024 x 768, and the tighter side decides: 1200 x 768 is still 0.5.
    const auto* p = getParentComponent();
    const int w = p != nullptr ? p->getWidth() : getWidth();
    const int h = p != nullptr ? p->getHeight() : getHeight();
    return juce::jmin (w / 2048.0, h / 1536.0);
}

// The area of a row's blocks without the outer gap and inset, in the panel's coordinates. It is
// empty for an unknown row, a view without size or a block count of 0.
juce::Rectangle<float> KvSequencerPanel::gategridInnerArea (int row) const
{
    if (row < 0 || row >= (int) gategridViews.size() || gategridViews[(size_t) row] == nullptr)
        return {};
    const auto& v = *gategridViews[(size_t) row];
    if (v.getWidth() <= 0 || v.getHeight() <= 0 || manager.gategridBlocksCount.load() == 0)
        return {};
    const float g = v.getBlockGap();
    const float e = KvGategridView::gategridCellInset ((float) v.getHeight());
    juce::Rectangle<float> r ((float) v.getX() + g, (float) v.getY() + e, (float) v.getWidth() - 2.0f * g,
                              (float) v.getHeight() - 2.0f * e);
    // Sizes of zero or below are turned into the one empty rectangle, so callers need no test
    // other than isEmpty.
    return r.getWidth() > 0.0f && r.getHeight() > 0.0f ? r : juce::Rectangle<float>();
}

// Places the strip above the first row, with that row's width. With rows 830.2 wide, 6 px apart
// and the first at y = 100, u is 0.5, the strip is 35.2 high and starts at 100 - 6 - 35.2 - 2 =
// 56.8, so it ends 8 px above the row.
juce::Rectangle<float> KvSequencerPanel::controlStripFor (juce::Rectangle<float> i0, juce::Rectangle<float> i1)
{
    if (i0.isEmpty() || i1.isEmpty())
        return {};
    constexpr float designWidth = 1660.4f;
    const float u = i0.getWidth() / designWidth;
    // Counts as at least 1 px, so rows that touch or overlap do not pull the strip down onto the
    // first one.
    const float rowGap = juce::jmax (i1.getY() - i0.getBottom(), 1.0f);
    juce::Rectangle<float> s (i0.getX(), i0.getY() - rowGap - 70.4f * u - 2.0f, i0.getWidth(), 70.4f * u);
    return s.getWidth() > 0.0f && s.getHeight() > 0.0f ? s : juce::Rectangle<float>();
}

// Depends on the bounds of the first two rows, so it must not be used in resized before the rows
// are placed.
juce::Rectangle<float> KvSequencerPanel::getControlStrip() const
{
    return controlStripFor (gategridInnerArea (0), gategridInnerArea (1));
}

// Cuts the strip into ten cells from left to right. resized assigns the controls by index, so the
// order of the widths is the order of the controls.
KvSequencerPanel::StripCells KvSequencerPanel::splitControlStrip (juce::Rectangle<float> r)
{
    StripCells cells {};
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return cells;
    // The widths add up to 1550.4, and eleven gaps of 10 (one before each cell and one after the
    // last) bring that to 1660.4, the design width. Changing one width means adjusting another, or
    // the last cell no longer ends one gap before the edge.
    static constexpr float widths[numStripCells] = { 97.0f, 97.0f, 97.0f, 155.1f, 168.3f, 192.0f, 192.0f, 187.0f, 188.0f, 177.0f };
    const float u = r.getWidth() / 1660.4f;
    const float gap = 10.0f * u;
    // At the design proportions 70.4 less two gaps of 10 is 50.4, so both limits agree. In a
    // higher strip the cells keep 50.4 u and are centred, in a lower one they shrink.
    const float ch = juce::jmin (juce::jmax (r.getHeight() - 2.0f * gap, 0.0f), 50.4f * u);
    const float top = r.getY() + (r.getHeight() - ch) / 2.0f;
    float x = r.getX() + gap;
    for (int i = 0; i < numStripCells; ++i)
    {
        cells[(size_t) i] = { x, top, widths[i] * u, ch };
        x += widths[i] * u + gap;
    }
    return cells;
}

// Splits the header row into four sections and places the controls inside them. For a width of 800
// the margin m is 4, inner is 792, sections A to C take 198 each, and D gets the remaining 792 - 3
// * (198 + 4) = 186.
KvSequencerPanel::HeaderRowLayout KvSequencerPanel::layoutHeaderRow (juce::Rectangle<int> r)
{
    HeaderRowLayout l;
    if (r.getWidth() <= 0 || r.getHeight() <= 0)
        return l;

    const int m = juce::jmax (1, juce::roundToInt (r.getWidth() * 0.45 / 100.0));
    const int x0 = r.getX() + m;
    const int inner = juce::jmax (r.getWidth() - 2 * m, 0);
    const int q = juce::jmin (juce::roundToInt (inner * 0.25), inner);

    int x = x0, left = inner;
    // Cuts the next piece off the left and never gives out more than is left, so in a very narrow
    // row the later sections become empty instead of running past the end.
    const auto take = [&] (int w) {
        w = juce::jmin (w, left);
        juce::Rectangle<int> s (x, r.getY(), w, r.getHeight());
        x += w;
        left -= w;
        return s;
    };
    l.sectionA = take (q);
    take (m);
    l.sectionB = take (q);
    take (m);
    l.sectionC = take (q);
    take (m);
    // The last section takes what remains, so it absorbs the rounding of the others.
    l.sectionD = take (left);

    // Section A holds three controls: root on the left, octave at the right edge, and the SCALE
    // button in what remains. For q = 198 these are 42, 38 and 118 px.
    const int a1 = juce::jmin (juce::roundToInt (q * 0.21), q);
    const int o = juce::jmin (juce::roundToInt (q * 0.19), q - a1);
    l.rootCombo = { x0, r.getY(), a1, r.getHeight() };
    l.octaveSlider = { l.sectionA.getRight() - o, r.getY(), o, r.getHeight() };
    l.scaleButton = { x0 + a1, r.getY(), juce::jmax (0, l.sectionA.getWidth() - a1 - o), r.getHeight() };

    const int vm = juce::roundToInt (r.getHeight() * 7 / 100.0);
    const int ih = juce::jmax (r.getHeight() - 2 * vm, 0);
    // Section B is measured in units of 1/254 of its width. The pitch range covers units 3 to 226
    // and the lock button 216 to 233, so the two overlap by 10 units. resized brings the button to
    // the front for that reason.
    const double bu = juce::jmax (l.sectionB.getWidth(), 0) / 254.0;
    l.pitchRange = { juce::roundToInt (l.sectionB.getX() + 3 * bu), r.getY() + vm, juce::roundToInt (223 * bu), ih };
    const int side = juce::roundToInt (17 * bu);
    // 8.5 is half of the button's 17 units, which centres it vertically on the pitch range.
    l.pitchLockButton = { juce::roundToInt (l.sectionB.getX() + 216 * bu),
                          juce::roundToInt (r.getY() + vm + ih / 2.0 - 8.5 * bu), side, side };

    l.fill = { l.sectionC.getX(), r.getY() + vm, juce::jmax (l.sectionC.getWidth(), 0), ih };

    const double Dw = l.sectionD.getWidth();
    // Section D is divided 86 : 116 : 195, with 116 of the 513 left for the export button.
    // getBackgroundPlan draws its separators at the running sums 86, 202 and 397, so both places
    // have to change together.
    const double d1 = juce::jmin (Dw * 86 / 513, Dw);
    const double d2 = juce::jmin (Dw * 116 / 513, Dw - d1);
    const double d3 = juce::jmin (Dw * 195 / 513, Dw - d1 - d2);
    const double Dx = l.sectionD.getX();
    l.shiftControl = toWholePixels ({ (float) Dx, (float) r.getY(), (float) d1, (float) r.getHeight() });
    l.swingSlider = toWholePixels ({ (float) (Dx + d1), (float) r.getY(), (float) d2, (float) r.getHeight() });
    // Keeps 5 % free on each side and stays in floats. resized does the rounding.
    l.riffInfinity = { (float) (Dx + d1 + d2 + 0.05 * d3), (float) (r.getY() + 0.05 * r.getHeight()), (float) (0.9 * d3),
                       (float) (0.9 * r.getHeight()) };
    // The export button is raised by 16.5 % of the row's height and moved 2 px to the right, so it
    // deliberately does not line up with its neighbours.
    l.exportAllButton = toWholePixels ({ (float) (Dx + d1 + d2 + d3 + 2),
                                         (float) juce::roundToInt (r.getY() - r.getHeight() * 16.5 / 100.0),
                                         (float) (Dw - d1 - d2 - d3), (float) r.getHeight() });
    return l;
}

// Places the framed box above the strip, centred in the parent. At s = 0.5 with a parent 1024 wide
// and the panel at x = 1, the box is 1002 wide and starts at 11 - 1 = 10. With a lift of 5 its top
// lies 83.5 px above the strip, before rounding.
KvSequencerPanel::HeaderBox KvSequencerPanel::headerBoxFor (juce::Rectangle<float> S, int parentWidth, int panelX, double s,
                                                            int lift)
{
    HeaderBox box;
    if (S.isEmpty())
        return box;
    // Subtracting panelX turns the position from the parent's coordinates into the panel's own.
    box.bounds = { juce::roundToInt ((parentWidth - headerBoxWidth * s) * 0.5 - panelX),
                   juce::roundToInt (S.getY() - headerBoxAboveStrip * s - headerBoxHeight * s + headerBoxDrop * s + lift),
                   juce::roundToInt (headerBoxWidth * s), juce::roundToInt (headerBoxHeight * s) };
    // The frame is the same on all four sides and is taken from the width: 1002 px give 4 px.
    const double e = headerBoxFrameShare * box.bounds.getWidth();
    const auto b = box.bounds.toDouble();
    box.inner = { juce::roundToInt (b.getX() + e), juce::roundToInt (b.getY() + e),
                  juce::jmax (0, juce::roundToInt (b.getWidth() - 2 * e)), juce::jmax (0, juce::roundToInt (b.getHeight() - 2 * e)) };
    return box;
}

// Starts at 16 % of the height, raised by 50 s. For 514 px at s = 0.5 that is 82.24 - 25, so y =
// 57. The height is 432 and does not grow with the shift, so the popup ends 25 px above the
// panel's lower edge.
juce::Rectangle<int> KvSequencerPanel::scalePopupBoundsFor (int w, int h, double s)
{
    // 25 pixels at the design size (s = 0.5), in proportion elsewhere.
    return { 0, juce::roundToInt (h * 16 / 100.0 - 50.0 * s), w, juce::jmax (0, juce::roundToInt (h - h * 16 / 100.0)) };
}

// The order matters throughout: the strip is measured from the rows, the header box from the strip
// and the header controls from the box. Each part of the height is limited to what is left, so a
// very small panel yields empty areas rather than negative ones.
void KvSequencerPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const double s = getDesignScale();
    const int top = juce::jmin (H, topOverlap);
    int rest = H - top;

    const int headerH = juce::jmin (juce::roundToInt (H * headerRowPercent / 100.0), rest);
    rest -= headerH;
    auto headerRow = juce::Rectangle<int> (0, top, W, juce::jmax (headerH - 1, 0));

    const int lift = juce::roundToInt (10 * s);
    const int bandH = juce::jmin (juce::roundToInt (H * gategridBandPercent / 100.0), rest);
    rest -= bandH;
    // Moved up by the same lift as the rows and opposite to the header box, whose lift is added to
    // its y position.
    const juce::Rectangle<int> band (0, top + headerH - lift, W, bandH);

    // Set before anything is measured, since gategridInnerArea reads the gap back from the views.
    for (auto& v : gategridViews)
        v->setBlockGap (1.0f);

    // Six rows of 2 : 18 : 2 across.
    const int m = juce::roundToInt (H / 100.0);
    const int k = juce::roundToInt (H * gategridReachPercent / 100.0);
    // Leaving topOverlap aside, a panel of 1022 x 514 at s = 0.5 gives header 49, band 66, lift 5,
    // m = 5 and k = 33. G is then 394 + 33 = 427, y0 is 77, and d is 36.
    const int G = juce::jmax (rest - m, 0) + k;
    const int y0 = top + headerH + bandH - k - lift;
    // A twelfth of the space is taken from the top of the rows, which leaves room for the control
    // strip above the first one.
    const int d = juce::roundToInt (G / 12.0);
    // Six equal rows of 2 : 18 : 2 across, each edge at its exact fraction rounded.
    {
        const juce::Rectangle<int> area (0, y0 + d - 2, W, juce::jmax (G - d, 0));
        // The columns meet without gaps because each shares its edge with the next. A width of
        // 1022 gives edges at 93 and 929.
        const int x1 = area.getX() + juce::roundToInt (area.getWidth() * 2.0 / 22.0);
        const int x2 = area.getX() + juce::roundToInt (area.getWidth() * 20.0 / 22.0);
        for (size_t i = 0; i < 6; ++i)
        {
            // The lower edge of a row uses the same formula as the upper edge of the next, so
            // rounding opens no gap between them. For a height of 391 the first edges are 0, 65
            // and 130. This top is the row's own and hides the outer one inside the loop.
            const int top = area.getY() + juce::roundToInt (area.getHeight() * (double) i / 6.0);
            const int bottom = area.getY() + juce::roundToInt (area.getHeight() * (double) (i + 1) / 6.0);
            riffControllers[i]->setBounds (area.getX(), top, x1 - area.getX(), bottom - top);
            gategridViews[i]->setBounds (x1, top, x2 - x1, bottom - top);
            gridControllers[i]->setBounds (x2, top, area.getRight() - x2, bottom - top);
        }
    }

    // Only valid from here on, after the rows have their new bounds.
    const auto strip = getControlStrip();
    const int panelX = getX();
    const int parentWidth = getParentComponent() != nullptr ? getParentWidth() : W;
    const auto box = headerBoxFor (strip, parentWidth, panelX, s, lift);
    headerBoxBounds = box.bounds;
    headerBoxInnerBounds = box.inner;
    // With a strip the header controls go into the framed box. The row computed at the start is
    // used only when there is no strip to measure from.
    if (! strip.isEmpty())
        headerRow = headerBoxInnerBounds;

    const auto header = layoutHeaderRow (headerRow);
    // Kept as members because getBackgroundPlan places the separators at the sections' edges.
    sectionA = header.sectionA;
    sectionB = header.sectionB;
    sectionC = header.sectionC;
    sectionD = header.sectionD;
    // For an empty row the controls keep their old bounds instead of being squeezed to nothing.
    if (! headerRow.isEmpty())
    {
        rootCombo->setBounds (header.rootCombo);
        octaveSlider->setBounds (header.octaveSlider);
        scaleButton->setBounds (header.scaleButton);
        pitchRangeControl->setBounds (header.pitchRange);
        pitchLockButton->setBounds (header.pitchLockButton);
        fillControl->setBounds (header.fill);
        shiftControl->setBounds (header.shiftControl);
        swingSlider->setBounds (header.swingSlider);
        riffInfinityController->setBounds (toWholePixels (header.riffInfinity));
        exportAllButton->setBounds (header.exportAllButton);
        // Later entries end up above earlier ones. The lock button has to lie over the end of the
        // pitch range control to be reachable, and false means that none of them takes the
        // keyboard focus.
        for (auto* c : { (juce::Component*) pitchLockButton.get(), (juce::Component*) fillControl.get(),
                         (juce::Component*) shiftControl.get(), (juce::Component*) exportAllButton.get(),
                         (juce::Component*) swingSlider.get(), (juce::Component*) riffInfinityController.get() })
            c->toFront (false);
    }

    {
        // The dice sit in the band, left of the first grid view. With W = 1022 and that view at x
        // = 93, e is 26 and the space 93 - 52 = 41 wide. At 1.15 times this the button is 47 wide
        // and starts at x = 23, so it stays centred on the space.
        const int e = (int) (W * diceInsetPercent / 100.0);
        const int firstX = gategridViews[0]->getX();
        const double aw = juce::jmax (juce::jmin (band.getWidth(), firstX) - 2 * e, 0);
        const double bh = juce::jmax (band.getHeight(), 0);
        gategridRandomButton->setBounds (juce::roundToInt ((aw - diceOversize * aw) * 0.5 + band.getX() + e),
                                         juce::roundToInt ((bh - diceOversize * bh) * 0.5 + band.getY()),
                                         juce::roundToInt (diceOversize * aw), juce::roundToInt (diceOversize * bh));
    }

    {
        const auto font = getMainFont ((float) (W * rateFontPercent / 100.0), 0.0f);
        // The font is replaced only if it really differs, which saves the label a repaint on each
        // layout.
        if (rateLabel->getFont() != font)
            rateLabel->setFont (font);
    }

    auto cells = splitControlStrip (strip);
    for (auto& c : cells)
    {
        // Narrows each cell at its left and right only, by at least 1 px. A cell of 48.5 x 25.2
        // loses 2.016 px on each side. The painted cells keep their full width, so a margin stays
        // visible around the controls.
        const float dx = juce::jmax (1.0f, stripCellInset * c.getHeight());
        c = { c.getX() + dx, c.getY(), juce::jmax (0.0f, c.getWidth() - 2.0f * dx), c.getHeight() };
    }
    divisionSlider->setBounds (toWholePixels (cells[0]));
    monoPolyButton->setBounds (toWholePixels (cells[1]));
    complexityButton->setBounds (toWholePixels (cells[2]));
    {
        auto c = cells[3];
        const float w = c.getWidth();
        // A narrowed cell of 70.5 px gives the label 28, the gap 2 and the combo 40.5. The limits
        // keep the widths from going below zero in a cell without width.
        const float lw = juce::jmin (rateLabelShare * w, w);
        const float gw = juce::jmin (rateGapShare * w, w - lw);
        rateLabel->setBounds (toWholePixels (c.withWidth (lw)));
        rateCombo->setBounds (toWholePixels ({ c.getX() + lw + gw, c.getY(), w - lw - gw, c.getHeight() }));
    }
    gategridLengthControl->setBounds (toWholePixels (cells[4]));
    gategridShiftControl->setBounds (toWholePixels (cells[5]));
    {
        auto c = cells[6];
        const float w = c.getWidth();
        // Two equal halves with 1 px between them: 90 px become 44.5, 1 and 44.5.
        const float lw = juce::jmin ((w - 1.0f) * 0.5f, w);
        const float gap = juce::jmin (1.0f, w - lw);
        lockButton->setBounds (toWholePixels (c.withWidth (lw)));
        lockResetButton->setBounds (toWholePixels ({ c.getX() + lw + gap, c.getY(), w - lw - gap, c.getHeight() }));
    }
    {
        auto c = cells[7];
        const float w = c.getWidth();
        // For 93.5 px the reset button gets 27 and the octave dice 66.5, with no gap between them.
        const float ow = juce::jmin (w - octaveResetShare * w, w);
        octaveRandomButton->setBounds (toWholePixels (c.withWidth (ow)));
        octaveResetButton->setBounds (toWholePixels ({ c.getX() + ow, c.getY(), w - ow, c.getHeight() }));
    }
    randomLinkButton->setBounds (toWholePixels (cells[8]));
    gridInfinityController->setBounds (toWholePixels (cells[9]));

    // Last, so that the popup lies above the header controls that were brought to the front
    // before.
    scalePopup->setBounds (scalePopupBoundsFor (W, H, s));
    scalePopup->toFront (false);
}

//==================================================================================================
// Painting

bool KvSequencerPanel::BackgroundPlan::operator== (const BackgroundPlan& o) const noexcept
{
    // The floats are compared exactly, which works for plans computed by the same arithmetic from
    // the same layout. A field added to the plan has to be added here too, or two plans that
    // differ in it would pass as equal.
    return hasBox == o.hasBox && box == o.box && boxCorner == o.boxCorner && shadows == o.shadows && strip == o.strip
        && stripCorner == o.stripCorner && separatorXs == o.separatorXs && separatorY == o.separatorY
        && separatorHeight == o.separatorHeight;
}

// The smallest whole-pixel area that covers what paintBackground draws for this plan. It has to be
// extended along with paintBackground, or a repaint limited to this area would leave stale pixels
// behind.
juce::Rectangle<int> KvSequencerPanel::BackgroundPlan::getPaintedBounds() const
{
    juce::Rectangle<float> r;
    const auto add = [&r] (juce::Rectangle<float> b) {
        if (! b.isEmpty())
            r = r.isEmpty() ? b : r.getUnion (b);
    };
    if (hasBox)
        add (box);
    // A shadow reaches beyond the rectangle it belongs to, so its own outer bounds are used.
    for (const auto& s : shadows)
        add (layeredShadowBounds (s.first));
    // The strip's outline is stroked half a pixel outside its whole-pixel box.
    add (toWholePixels (strip).toFloat().expanded (1.0f));
    add (strip);
    for (const int x : separatorXs)
        add ({ (float) x, (float) separatorY, 1.0f, (float) separatorHeight });
    // Edge smoothing reaches into the next whole pixel.
    return r.isEmpty() ? juce::Rectangle<int>() : r.getSmallestIntegerContainer().expanded (1);
}

// Computes the background's geometry from the current layout without drawing, so that it can be
// compared, measured and painted separately. It reads the bounds of the views and header controls
// and is out of date after the next layout.
KvSequencerPanel::BackgroundPlan KvSequencerPanel::getBackgroundPlan() const
{
    BackgroundPlan plan;
    const double s = getDesignScale();
    juce::Rectangle<float> U;
    float r1 = 0.0f, r2 = 0.0f;
    bool haveCorner = false;
    std::array<juce::Rectangle<float>, 6> inner;
    for (int i = 0; i < 6; ++i)
    {
        inner[(size_t) i] = gategridInnerArea (i);
        if (inner[(size_t) i].isEmpty())
            continue;
        U = U.isEmpty() ? inner[(size_t) i] : U.getUnion (inner[(size_t) i]);
        // The first row that is not empty supplies the corner radius for the whole box. The box is
        // drawn with twice that radius and its margin is based on 2.8 times it.
        if (! haveCorner)
        {
            const float c = gategridViews[(size_t) i]->getCornerRadius();
            r1 = 2.0f * c;
            r2 = 2.8f * c;
            haveCorner = true;
        }
    }
    const auto S = getControlStrip();
    if (! S.isEmpty())
        U = U.isEmpty() ? S : U.getUnion (S);

    if (! U.isEmpty())
    {
        // The box grows by the same amount on each side. With a corner radius of 5 and s = 0.5, r2
        // is 14 and grow is 10.5, so a union 830 px wide becomes 830 + 28 - 7 = 851 px.
        const float grow = r2 - (float) (7.0 * s);
        const float w = juce::jmax (0.0f, juce::jmax (0.0f, U.getWidth() + 2.0f * r2) - (float) (14.0 * s));
        const float h = juce::jmax (0.0f, juce::jmax (0.0f, U.getHeight() + 2.0f * r2) - (float) (14.0 * s));
        plan.hasBox = true;
        plan.box = { U.getX() - grow, U.getY() - grow, w, h };
        plan.boxCorner = r1;
    }

    const float c0 = gategridViews[0]->getCornerRadius();
    // Takes half a pixel off each side, so the shadow begins slightly under the edge of the shape
    // drawn over it.
    const auto movedIn = [] (juce::Rectangle<float> r) {
        return juce::Rectangle<float> (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f);
    };
    if (! S.isEmpty())
        plan.shadows.emplace_back (movedIn (S), c0);
    for (int i = 0; i < 6; ++i)
        if (! inner[(size_t) i].isEmpty())
            plan.shadows.emplace_back (movedIn (inner[(size_t) i]), gategridViews[(size_t) i]->getCornerRadius());

    if (! S.isEmpty())
    {
        plan.strip = S;
        plan.stripCorner = c0;
    }

    const auto Ri = headerBoxInnerBounds;
    if (Ri.getWidth() > 0 && Ri.getHeight() > 0)
    {
        // Separators may stand at the right edges of the header controls and sections. They are
        // read from the laid-out bounds, so they follow whatever rounding resized applied.
        std::vector<int> candidates { rootCombo->getRight(), scaleButton->getRight(), sectionA.getRight(), sectionB.getRight(),
                                      sectionC.getRight() };
        if (sectionD.getWidth() > 0 && sectionD.getHeight() > 0)
            for (const int part : { 86, 202, 397 })
                candidates.push_back (juce::roundToInt (sectionD.getX() + sectionD.getWidth() * (double) part / 513.0));

        // The lines cover the middle 56 % of the box's height. For 44 px they start 9.68 px below
        // the top and are 25 px long.
        plan.separatorY = juce::roundToInt (Ri.getY() + 0.22 * Ri.getHeight());
        plan.separatorHeight = juce::jmax (1, juce::roundToInt (Ri.getHeight() - 0.44 * Ri.getHeight()));
        for (const int x : candidates)
        {
            // Edges that fall on the frame or right beside it are left out, since a line there
            // would merge with it.
            if (! (Ri.getX() + 1 < x && x < Ri.getX() + Ri.getWidth() - 2))
                continue;
            // Of two lines less than 2 px apart only the first is kept: 300 and 301 give a single
            // line at 300. Candidates are therefore ranked by their order in the list.
            if (std::any_of (plan.separatorXs.begin(), plan.separatorXs.end(), [x] (int u) { return std::abs (u - x) < 2; }))
                continue;
            plan.separatorXs.push_back (x);
        }
    }
    return plan;
}

// Draws from back to front: the box, the shadows, the strip over its own shadow, the cells and
// finally the separators. It takes its measurements from the plan alone and not from the controls.
void KvSequencerPanel::paintBackground (juce::Graphics& g, const BackgroundPlan& plan)
{
    if (plan.hasBox)
    {
        g.setColour (juce::Colour (0xff2a2d3b));
        g.fillRoundedRectangle (plan.box, plan.boxCorner);
    }

    for (const auto& shadow : plan.shadows)
        drawLayeredShadow (g, shadow.first, shadow.second);

    const auto S = plan.strip;
    if (! S.isEmpty())
    {
        const float c0 = plan.stripCorner;
        // The fill goes to whole pixels, while the cells below are split from the exact strip and
        // keep their fractions.
        const auto Sr = toWholePixels (S).toFloat();
        g.setColour (juce::Colour (0xff4c526b));
        g.fillRoundedRectangle (Sr, c0);
        const float x0 = (float) juce::roundToInt (Sr.getX() - 0.5f) + 0.5f;
        const float y0 = (float) juce::roundToInt (Sr.getY() - 0.5f) + 0.5f;
        const float x1 = (float) juce::roundToInt (Sr.getRight() - 0.5f) + 0.5f;
        const float y1 = (float) juce::roundToInt (Sr.getBottom() - 0.5f) + 0.5f;
        g.setColour (juce::Colour (0xff4d4f6b));
        g.drawRoundedRectangle ({ x0, y0, juce::jmax (1.0f, x1 - x0), juce::jmax (1.0f, y1 - y0) }, c0, 1.0f);

        g.setColour (juce::Colour (0xff373b4e));
        // These are the full cells, before resized narrows them for the controls. A cell 25.2 px
        // high gets a corner of min (6.544, 12.6) * 0.45 = 2.94 px.
        for (const auto& cell : splitControlStrip (S))
            if (! cell.isEmpty())
                g.fillRoundedRectangle (cell, juce::jmin (0.22f * cell.getHeight() + 1.0f, 0.5f * cell.getHeight()) * 0.45f);
    }

    g.setColour (juce::Colour (0xff40455b));
    for (const int x : plan.separatorXs)
        g.fillRect (x, plan.separatorY, 1, plan.separatorHeight);
}

void KvSequencerPanel::paint (juce::Graphics& g)
{
    // With the flag set the panel draws no background of its own, so whoever sets it has to paint
    // the plan instead. The child components are drawn in either case.
    if (! backgroundPaintedByParent)
        paintBackground (g, getBackgroundPlan());
}
