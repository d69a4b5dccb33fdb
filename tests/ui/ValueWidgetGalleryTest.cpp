// The value widgets side by side at about the sizes they get in the editor at 1024x768 and at
// 2048x1536, in their main states, saved as one gallery per size; the parts that the mouse
// handling relies on (grab zones, infinity parts, fill track, "LINK") are checked in the image.
#include "WidgetStage.h"

#include "ui/common/KvDualButtonControl.h"
#include "ui/common/KvLabelledSlider.h"
#include "ui/common/KvPitchRangeMatrixControl.h"
#include "ui/common/KvUiHelpers.h"
#include "ui/sequencer/KvFillAmountSliderControl.h"
#include "ui/sequencer/KvInfinityController.h"
#include "ui/sequencer/KvMultiToggle.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
// The pixel counts below look for these colours, so a change to what the widgets draw has to be
// followed here.
const juce::Colour galleryBackground (0xff2a2d3b), accent (0xff94cdfa), trackColour (0xff373b4e), countText (0xffc9ccdb);

// Ten widgets at fixed places on a design area of 520 by 200, all scaled by s. The constructor
// puts each into the state the test expects, so a snapshot can be taken straight away; the values
// set here are repeated in the test's checks and have to change together with them.
struct Gallery : juce::Component
{
    explicit Gallery (float s) // s = editor height / 768
    {
        // Scales first and rounds last: at s = 2 the octave box (10, 10, 40, 22) becomes (20, 20,
        // 80, 44).
        const auto r = [s] (float x, float y, float w, float h) { return juce::Rectangle<float> (x * s, y * s, w * s, h * s).toNearestInt(); };
        setSize (r (0, 0, 520, 200).getWidth(), r (0, 0, 520, 200).getHeight());

        octave.slider->setRange (-24.0, 24.0, 12.0);
        octave.slider->setValue (12.0);
        octave.setBounds (r (10, 10, 40, 22));
        captioned.slider->setRange (0.0, 10.0, 1.0);
        captioned.slider->setValue (3.0);
        captioned.setBounds (r (60, 10, 50, 40));

        shift.setFilledStyle();
        shift.setBounds (r (120, 10, 40, 44));
        gridShift.setTextScale (1.2f);
        gridShift.setTextColour (juce::Colour (0xffa2a7c5));
        gridShift.setBounds (r (170, 10, 90, 24));

        // The test works out the two ends of the selection from the same 48 and 72.
        pitch.startSlider->setValue (48);
        pitch.endSlider->setValue (72);
        pitch.setBounds (r (10, 60, 211, 38));

        fill.slider->setRange (0.0, 100.0, 1.0);
        // 40 of 0 to 100 puts the thumb at 0.4 of the track, leaving the part at 0.8 bare; the
        // test samples both places.
        fill.slider->setValue (40.0);
        // Switched on without telling listeners; only the lit look is wanted, which the test finds
        // as accent pixels in the button's box.
        fill.linkButton->setToggleState (true, juce::dontSendNotification);
        fill.setBounds (r (230, 60, 240, 38));

        riffInfinity.hideArrows();
        riffInfinity.setCountEditable();
        riffInfinity.setAccentColour (juce::Colour (0xffa2a7c5));
        riffInfinity.setActive (true);
        riffInfinity.setPosition (1);
        riffInfinity.setBounds (r (10, 110, 82, 40));

        gridInfinity.setSideBySideLayout();
        gridInfinity.useCompactProportions();
        gridInfinity.hideArrows();
        gridInfinity.setCountEditable();
        gridInfinity.setAccentColour (juce::Colour (0xffa2a7c5));
        gridInfinity.enableFractions();
        // One loop with a subdivision of 2 is what the test expects to read as "1/2".
        gridInfinity.setLoopCount (1);
        gridInfinity.setSubdivision (2);
        gridInfinity.setBounds (r (100, 115, 90, 22));

        arrowsInfinity.setMode (KvInfinityMode::Grow);
        arrowsInfinity.setBounds (r (200, 110, 82, 40));

        for (const char* text : { "LOW", "MED", "HIGH" })
        {
            KvMultiToggle::TextOption o;
            o.text = text;
            o.fontHeight = { 1, 50.0f };
            o.offColour = juce::Colour (0xffa2a7c5);
            o.onColour = accent;
            toggle.options.push_back (o);
        }
        toggle.setBackgroundStyle (juce::Colour (0xff21232d), { 1, 20.0f });
        toggle.setSegmentStyle (juce::Colour (0xff4c526b), juce::Colour (0xff21232d), { 1, 8.0f });
        toggle.setBounds (r (300, 115, 150, 24));
        // Selects "MED", the second of the options pushed above; the test looks for the highlight
        // in cell 1.
        toggle.setSelectedIndex (1);

        for (auto* c : std::initializer_list<juce::Component*> { &octave, &captioned, &shift, &gridShift, &pitch, &fill, &riffInfinity,
                                                                 &gridInfinity, &arrowsInfinity, &toggle })
            addAndMakeVisible (c);
    }

    // One flat colour behind everything, so a pixel that differs from it within a widget's area
    // was drawn by the widget. The check of the arrows relies on this.
    void paint (juce::Graphics& g) override { g.fillAll (galleryBackground); }

    KvLabelledSlider octave { {}, formatSigned };
    KvLabelledSlider captioned { "STEPS", [] (int v) { return juce::String (v); } };
    KvDualButtonControl shift { {}, nullptr };
    KvDualButtonControl gridShift { "SHIFT", nullptr };
    KvPitchRangeMatrixControl pitch { 0, 127, pitchRangeNoteName };
    KvFillAmountSliderControl fill { "FILL", [] (int v) { return juce::String (v) + "%"; } };
    KvInfinityController riffInfinity, gridInfinity, arrowsInfinity;
    KvMultiToggle toggle;
};

// Pixels of the colour in the area; small anti-aliased text seldom hits its colour exactly, so
// a tolerance (sum of channel differences) can let near pixels count.
int countIn (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 0)
{
    int n = 0;
    // Keeps the reads inside the image; an area wholly outside it counts 0.
    area = area.getIntersection (shot.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = shot.getPixelAt (x, y);
            // Adds up the differences of all four channels, alpha included. With tolerance 0 only
            // the exact colour counts.
            n += std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                        + std::abs (p.getBlue() - colour.getBlue()) + std::abs (p.getAlpha() - colour.getAlpha())
                    <= tolerance
                ? 1
                : 0;
        }
    return n;
}

// For text: a pixel that is off by 10 in red, green and blue (sum 30) counts, one off by 15 in
// each (sum 45) does not.
int countNear (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour colour) { return countIn (shot, area, colour, 40); }

// Moves an area from the widget's own coordinates into the gallery's, which are also those of the
// snapshot. The widgets report their parts relative to themselves, so each part goes through here
// before its pixels are counted.
juce::Rectangle<int> inParent (const juce::Component& c, juce::Rectangle<float> r)
{
    return r.translated ((float) c.getX(), (float) c.getY()).toNearestInt();
}
} // namespace

TEST (ValueWidgetGallery, PartsSitWhereTheMouseHandlingLooksForThem)
{
    // Declared outside the loop, so the registry is held before the first gallery is built and
    // until the last one is gone.
    HeldImageRegistry images;
    for (const int editorHeight : { 768, 1536 })
    {
        SCOPED_TRACE (editorHeight);
        // The scale is 1 for 768 and 2 for 1536.
        Gallery gallery ((float) editorHeight / 768.0f);
        // The file is named after the editor's width at 4:3: 768 gives 1024 and 1536 gives 2048.
        const auto shot = saveScreenshot (gallery, "value-widgets-" + juce::String (editorHeight * 4 / 3));
        ASSERT_TRUE (shot.isValid());

        // Pitch range: each grab zone holds its end of the selection on the track's centre line.
        const auto& pitch = gallery.pitch;
        const auto t = pitch.getTrackGeometry();
        const auto [startZone, endZone] = pitch.getGrabZones();
        const int lineY = pitch.getY() + juce::roundToInt (t.ty + t.th / 2);
        // xs and xe stay in the widget's own coordinates, as the grab zones do; only lineY is
        // already in the gallery's.
        const float xs = t.x0 + (float) pitch.valueToPosition (48) * t.trackW;
        const float xe = t.x0 + (float) pitch.valueToPosition (72) * t.trackW;
        // Tested one pixel inside the selection at either end, so a zone's border lying exactly on
        // the end does not decide the result.
        EXPECT_TRUE (startZone.contains (xs + 1, t.ty) && endZone.contains (xe - 1, t.ty));
        EXPECT_GT (countIn (shot, { inParent (pitch, startZone).getX(), lineY, inParent (pitch, startZone).getWidth(), 1 }, accent), 0);
        EXPECT_GT (countIn (shot, { inParent (pitch, endZone).getX(), lineY, inParent (pitch, endZone).getWidth(), 1 }, accent), 0);
        // The last two values are width and height: the strip starts at the widget's left edge and
        // stops about two pixels short of the selection, so no accent pixel is needed or expected
        // in it.
        EXPECT_GT (countIn (shot, { pitch.getX(), lineY, juce::roundToInt (xs) - 2, 1 }, trackColour), 0) << "track left of the range";
        // A single row of pixels, two above the top of the start zone.
        EXPECT_EQ (countIn (shot, inParent (pitch, startZone.withHeight (1).translated (0, -2)), accent), 0)
            << "nothing of the selection above the band";

        // Infinity: the active icon inside the icon part, the count inside the count part.
        for (auto* inf : { &gallery.riffInfinity, &gallery.gridInfinity })
        {
            const auto parts = inf->getPartBounds();
            // Pixels of either colour count, so the check does not depend on which of the two the
            // icon is drawn in.
            EXPECT_GT (countIn (shot, inParent (*inf, parts[2]), accent) + countIn (shot, inParent (*inf, parts[2]), juce::Colour (0xffa2a7c5)), 5);
            EXPECT_GT (countNear (shot, inParent (*inf, parts[3]), countText), 3);
            // The hit test numbers the parts one higher than their place in the array: parts[3]
            // answers 4 and parts[2] answers 3.
            EXPECT_EQ (inf->hitTestPart (parts[3].getCentre()), 4);
            EXPECT_EQ (inf->hitTestPart (parts[2].getCentre()), 3);
        }
        EXPECT_EQ (gallery.gridInfinity.getLoopCountText(), "1/2");
        const auto arrowParts = gallery.arrowsInfinity.getPartBounds();
        // This and the next check go together: some of the part is still background, but not all
        // of it, so something is drawn there without filling it.
        EXPECT_GT (countIn (shot, inParent (gallery.arrowsInfinity, arrowParts[0]), galleryBackground),
                   0);
        EXPECT_NE (countIn (shot, inParent (gallery.arrowsInfinity, arrowParts[0]), galleryBackground),
                   inParent (gallery.arrowsInfinity, arrowParts[0]).getWidth() * inParent (gallery.arrowsInfinity, arrowParts[0]).getHeight())
            << "an arrow is drawn in its part";

        // Fill: the track under the thumb's line, the thumb at 40 %, the LINK button's box.
        const auto& fill = gallery.fill;
        // The layout is worked out from the size alone and is relative to the widget, hence the
        // added getX and getY below.
        const auto l = KvFillAmountSliderControl::computeLayout ((float) fill.getWidth(), (float) fill.getHeight());
        const int fy = fill.getY() + juce::roundToInt (l.trackY + l.trackH / 2);
        // 0.8 of the way along is beyond the thumb at 0.4, so the plain track shows there.
        EXPECT_EQ (shot.getPixelAt (fill.getX() + juce::roundToInt (l.trackX + 0.8f * l.trackW), fy), trackColour);
        EXPECT_EQ (shot.getPixelAt (fill.getX() + juce::roundToInt (l.trackX + 0.4f * l.trackW), fy), accent);
        // Same x, but the track's height and three pixels more above its centre line, which is
        // clear of the track.
        EXPECT_NE (shot.getPixelAt (fill.getX() + juce::roundToInt (l.trackX + 0.8f * l.trackW), fy - juce::roundToInt (l.trackH) - 3), trackColour);
        const auto link = fill.linkButton->getBounds().translated (fill.getX(), fill.getY());
        EXPECT_EQ (checkFilledRectangle (shot, link, trackColour), "") << "the LINK box";
        EXPECT_GT (countNear (shot, link, accent), 3) << "LINK on";
        // Leaves the two rows just below the box: with a height of 14, expanding gives 18 rows
        // starting two above the box, and trimming 16 from the top keeps the last two.
        EXPECT_EQ (countIn (shot, link.expanded (2).withTrimmedTop (link.getHeight() + 2), trackColour), 0) << "nothing of the box below it";

        // The selected toggle option shows its highlight.
        const auto cell = gallery.toggle.getCellBounds (1).translated ((float) gallery.toggle.getX(), (float) gallery.toggle.getY());
        // The highlight is a filled area and must show more than 10 exact pixels; for the text in
        // the accent colour one exact pixel is enough.
        EXPECT_GT (countIn (shot, cell.toNearestInt(), juce::Colour (0xff4c526b)), 10);
        EXPECT_GT (countIn (shot, cell.toNearestInt(), accent), 0);
    }
}
