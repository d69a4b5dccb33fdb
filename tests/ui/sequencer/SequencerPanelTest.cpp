// The sequencer panel in the editor, in a real window: its children in creation order with their
// texts, component IDs and learn boxes, what building it does to the model, the looks of its
// controls, the layout as pure functions and in the editor, clicks through the window's peer on
// every control, and the main view saved at two sizes with the header box, row grid and control
// strip checked in the image.
#include "support/UiHarness.h"

#include "engine/host/ProcessorRig.h"
#include "ui/common/KvEditor.h"
#include "ui/common/KvPalette.h"
#include "ui/controls/KvMidiMappingPanel.h"
#include "ui/sequencer/KvSequencerPanel.h"

#include <gtest/gtest.h>

#include <map>

namespace sequencer_panel_test
{

using namespace lurvex::test;

namespace
{
using RF = juce::Rectangle<float>;
using RI = juce::Rectangle<int>;

// Goes through the fixture's editor, so the panel under test is the one laid out inside the real
// window. The tests that need a panel without an editor build their own from a ProcessorRig.
KvSequencerPanel& panelOf (EditorFixture& f) { return *f.editor->sequencerPanel; }

// Pixels of an image area whose colour is (nearly) c and (nearly) opaque.
int countColour (const juce::Image& image, RI area, juce::Colour c, int tolerance = 6)
{
    int n = 0;
    // Clips the area to the image, so an area that hangs over the edge counts just its visible
    // part and one wholly outside gives 0.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // A pixel counts only if each of its three channels is within the tolerance on its
            // own. With the default of 6, red 0xa2 matches 0x9c to 0xa8. The alpha limit drops
            // faint pixels, whatever their colour.
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() > 200 && std::abs (p.getRed() - c.getRed()) <= tolerance
                && std::abs (p.getGreen() - c.getGreen()) <= tolerance && std::abs (p.getBlue() - c.getBlue()) <= tolerance)
                ++n;
        }
    return n;
}

// Counts every pixel with any alpha at all, not just solid ones, so a faint shadow counts too. The
// check that a panel without blocks paints nothing relies on this.
int countOpaque (const juce::Image& image, RI area)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}

// Compares the four edges, not position and size. With a tolerance of 1, a left edge one pixel too
// far left and a right edge one too far right still pass, though the width is then off by 2.
bool near (RI actual, RI expected, int tolerance = 1)
{
    return std::abs (actual.getX() - expected.getX()) <= tolerance && std::abs (actual.getY() - expected.getY()) <= tolerance
        && std::abs (actual.getRight() - expected.getRight()) <= tolerance
        && std::abs (actual.getBottom() - expected.getBottom()) <= tolerance;
}

// Every control of the header row and the strip, named, in creation order.
std::vector<std::pair<const char*, juce::Component*>> controlsOf (KvSequencerPanel& p)
{
    // The order matters: the first test compares it with the panel's child list. The scale popup
    // and the three components of each row are not listed here, so callers that need them add
    // them. The pointers are not owned and hold only while the panel lives.
    return { { "root", p.rootCombo.get() },
             { "scale", p.scaleButton.get() },
             { "swing", p.swingSlider.get() },
             { "riff infinity", p.riffInfinityController.get() },
             { "pitch range", p.pitchRangeControl.get() },
             { "L", p.pitchLockButton.get() },
             { "fill", p.fillControl.get() },
             { "OCT.", p.octaveRandomButton.get() },
             { "RST. octaves", p.octaveResetButton.get() },
             { "shift", p.shiftControl.get() },
             { "gate random", p.gategridRandomButton.get() },
             { "division", p.divisionSlider.get() },
             { "MONO", p.monoPolyButton.get() },
             { "complexity", p.complexityButton.get() },
             { "RATE label", p.rateLabel.get() },
             { "RATE", p.rateCombo.get() },
             { "SHIFT", p.gategridShiftControl.get() },
             { "LOCK", p.lockButton.get() },
             { "RST. locks", p.lockResetButton.get() },
             { "RANDOM LINK", p.randomLinkButton.get() },
             { "grid infinity", p.gridInfinityController.get() },
             { "export all", p.exportAllButton.get() },
             { "length", p.gategridLengthControl.get() },
             { "octave", p.octaveSlider.get() } };
}
} // namespace

TEST (SequencerPanel, BuildsItsChildrenInOrderWithTextsIdsAndLearnBoxes)
{
    EditorFixture f;
    auto& p = panelOf (f);

    // Creation order; the layout then brings six header controls and the popup to the front.
    const auto controls = controlsOf (p);
    // Ends up with 43 entries: the 24 named controls, the scale popup, and three components for
    // each of the six rows.
    std::vector<juce::Component*> expected;
    for (auto& [name, c] : controls)
    {
        // The popup is created straight after its button, but controlsOf leaves it out, so it is
        // slotted in here.
        if (c == p.scaleButton.get())
        {
            expected.push_back (c);
            expected.push_back (p.scalePopup.get());
            continue;
        }
        expected.push_back (c);
    }
    // The rows are built one at a time, so the three kinds alternate by row and are not grouped by
    // kind. The casts give the braced list one element type.
    for (size_t i = 0; i < 6; ++i)
        for (juce::Component* c : { (juce::Component*) p.gategridViews[i].get(), (juce::Component*) p.riffControllers[i].get(),
                                    (juce::Component*) p.gridControllers[i].get() })
            expected.push_back (c);

    // JUCE draws children from first to last, so the last entry is on top. The popup has to be
    // last, or the header controls would show through it when it opens.
    const std::vector<juce::Component*> front { p.pitchLockButton.get(), p.fillControl.get(), p.shiftControl.get(),
                                                p.exportAllButton.get(), p.swingSlider.get(), p.riffInfinityController.get(),
                                                p.scalePopup.get() };
    // Bringing a child to the front does not change the order of the others. With the seven front
    // ones filtered out of both lists, what is left must still be in creation order.
    std::vector<juce::Component*> rest, actualRest;
    for (auto* c : expected)
        if (std::find (front.begin(), front.end(), c) == front.end())
            rest.push_back (c);
    const auto children = p.getChildren();
    // This has to be an ASSERT: the slice of the last seven children below would start before the
    // beginning of a shorter list.
    ASSERT_EQ ((size_t) children.size(), expected.size());
    for (auto* c : children)
        if (std::find (front.begin(), front.end(), c) == front.end())
            actualRest.push_back (c);
    EXPECT_EQ (actualRest, rest);
    EXPECT_EQ (std::vector<juce::Component*> (children.end() - 7, children.end()), front);

    // Texts, ids and states.
    EXPECT_EQ (p.rootCombo->getText(), "C");
    EXPECT_EQ (p.rootCombo->getNumItems(), 12);
    EXPECT_EQ (p.rootCombo->getItemText (1), "C#");
    // Scale ids count from 1 and the table from 0, hence the minus one.
    EXPECT_EQ (p.scaleButton->getButtonText(), builtInScaleTable[KvScale::defaultScaleId - 1].name) << "the scale's name, not SCALE";
    EXPECT_FALSE (p.scalePopup->isVisible());
    EXPECT_EQ (p.swingSlider->getComponentID(), "SWING");
    EXPECT_EQ (p.octaveSlider->getComponentID(), "OCT");
    EXPECT_EQ (p.octaveRandomButton->getComponentID(), "gategrid-octave-random");
    EXPECT_EQ (p.octaveResetButton->getComponentID(), "gategrid-octave-reset");
    EXPECT_EQ (p.exportAllButton->getName(), "exportGategrid");
    // Each key is the wanted text and each value the text found. Keys are unique, so the second
    // button that reads RST. cannot go in the map and is checked by itself after the loop.
    const std::map<juce::String, juce::String> texts { { "OCT.", p.octaveRandomButton->getButtonText() },
                                                       { "RST.", p.octaveResetButton->getButtonText() },
                                                       { "LOCK", p.lockButton->getButtonText() },
                                                       { "RANDOM LINK", p.randomLinkButton->getButtonText() },
                                                       { "RATE", p.rateLabel->getText() },
                                                       { "L", p.pitchLockButton->getButtonText() },
                                                       { "SHIFT", p.gategridShiftControl->label } };
    for (auto& [want, got] : texts)
        EXPECT_EQ (got, want);
    EXPECT_EQ (p.lockResetButton->getButtonText(), "RST.");
    // The expected text and toggle state come from the model's current mode, so this checks that
    // the button agrees with the model and not which mode is the default.
    EXPECT_EQ (p.monoPolyButton->getButtonText(), f.manager().gategridMode.load() == KvManager::MONO ? "MONO" : "POLY");
    EXPECT_EQ (p.monoPolyButton->getToggleState(), f.manager().gategridMode.load() != KvManager::MONO);
    EXPECT_EQ (p.complexityButton->getButtonText(), "HIGH");
    EXPECT_EQ (p.fillControl->label, "FILL");
    EXPECT_TRUE (p.fillControl->textEntryEnabled);
    EXPECT_EQ (p.randomLinkButton->getToggleState(), f.manager().gategridRandomLink.load());
    EXPECT_EQ (p.swingSlider->getMaximum(), 100.0);
    EXPECT_EQ (p.octaveSlider->getInterval(), 12.0);
    EXPECT_EQ (p.rootCombo->getTooltip(), KvHelpTexts::rootKey);
    EXPECT_EQ (p.rateCombo->getTooltip(), KvHelpTexts::timeSignature);
    EXPECT_EQ (p.shiftControl->leftButton->getTooltip(), KvHelpTexts::shiftLeft);
    EXPECT_EQ (p.gategridShiftControl->rightButton->getTooltip(), "Shift gate blocks one position to the right");

    // RATE: the nine straight lengths; the default 1/16 selected.
    juce::StringArray rates;
    for (int i = 0; i < p.rateCombo->getNumItems(); ++i)
        rates.add (p.rateCombo->getItemText (i));
    EXPECT_EQ (rates, juce::StringArray ({ "4/1", "2/1", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64" }));
    EXPECT_EQ (p.rateCombo->getText(), "1/16");
    // Index 6 is the place of 1/16 in the texts above, counting from 0, so the rate table and the
    // combo's items must keep the same order.
    EXPECT_EQ ((int) KvSequencerPanel::quantizationRates()[6], (int) KvNoteLength::n1_16);

    // Learn boxes: 31 on the panel's own controls, two on each of the keys two controls share.
    auto& overlay = *f.editor->midiMappingPanel;
    std::map<juce::String, int> perKey;
    int onPanel = 0;
    for (auto& [id, box] : overlay.mappingBoxes)
    {
        // Boxes without a target or with a target elsewhere in the editor are not counted.
        // isParentOf looks at all depths, so the inner buttons and sliders of the panel's
        // composite controls do count.
        auto* target = box.getTarget();
        if (target == nullptr || ! p.isParentOf (target))
            continue;
        const juce::String key (lookupMidiCommand (id).key);
        // Boxes whose key starts with "riff-" are left out, so the total below does not include
        // them.
        if (key.startsWith ("riff-"))
            continue;
        ++onPanel;
        ++perKey[key];
        // These five must have no learn box, neither on themselves nor on a component inside them,
        // such as the slider within the fill control.
        for (auto* none : { (juce::Component*) p.octaveRandomButton.get(), (juce::Component*) p.octaveResetButton.get(),
                            (juce::Component*) p.randomLinkButton.get(), (juce::Component*) p.pitchLockButton.get(),
                            (juce::Component*) p.fillControl.get() })
            EXPECT_FALSE (target == none || none->isParentOf (target)) << key;
    }
    // The keys named below make up 28 of the 31: five keys twice and eighteen once. The other
    // three boxes are pinned by this total alone, so a change in it need not show up in the named
    // lists.
    EXPECT_EQ (onPanel, 31);
    for (const char* twice : { "shift-left", "shift-right", "infinity-mode", "infinity-counter", "infinity-active" })
        EXPECT_EQ (perKey[twice], 2) << twice;
    for (const char* once : { "scale-root", "scale-type", "shuffle", "infinity-mode-left", "mode-pitch-range-start",
                              "gategrid-random", "gategrid-division", "gategrid-mono", "gategrid-poly", "gategrid-complexity",
                              "quantization", "gategrid-lock-mode", "reset-locks", "gategrid-infinity-right", "export-seq",
                              "step-range-start", "step-range-end", "octave-transpose" })
        EXPECT_EQ (perKey[once], 1) << once;
    EXPECT_EQ (juce::String (lookupMidiCommand (kvMidiCommandId ("shift-right")).name), "Shuft Right");
}

// Uses a bare ProcessorRig with no editor, so that the model can be set up before the panel exists
// and whatever changes afterwards comes from building it.
TEST (SequencerPanel, BuildingClearsOnlyTheSelectedRiffsArticulationBypassAndRecordsNoUndo)
{
    ProcessorRig rig;
    auto& m = rig.manager();
    // Both riffs start with the bypass on. Riff 0 is the selected one and riff 3 shows that the
    // clearing does not spread.
    m.sequencers[0]->dice.setArticulationBypass (true);
    m.sequencers[3]->dice.setArticulationBypass (true);
    // 37 is an easily recognised value: the fill slider can show it later only by reading it from
    // the model.
    m.sequencers[0]->dice.setRootGhostFillAmount (37);
    // Taken after the set-up calls, so that any undo entries of their own are not blamed on the
    // panel.
    const auto undoBefore = m.undoHistory.getUndoList().size();

    // Declared outside the inner scope so that it outlives the panel, which is given a reference
    // to it. The scope then destroys the panel while the model is still alive.
    KvDefaultLAF laf;
    {
        KvSequencerPanel panel (m, laf);
        EXPECT_FALSE (m.sequencers[0]->dice.articulationBypass) << "the selected riff";
        EXPECT_TRUE (m.sequencers[3]->dice.articulationBypass) << "a riff that is not selected";
        EXPECT_EQ (panel.fillControl->slider->getValue(), 37.0);
        EXPECT_EQ (m.undoHistory.getUndoList().size(), undoBefore);
        EXPECT_EQ (m.gategridBlocksCount.load(), 8) << "building changes no model value";
        // Sizing runs the layout, which sets up the controls again in their new places and must
        // not record undo steps either.
        panel.setSize (1000, 500);
        EXPECT_EQ (m.undoHistory.getUndoList().size(), undoBefore);
    }
    // Gone: the model's notices reach nothing.
    m.sequencers[0]->setShuffle (20);
    // Runs with the panel destroyed. A listener it had left registered would be called on a dead
    // object here, and the bypass stays on because no panel is there to clear it.
    m.sequencers[0]->dice.setArticulationBypass (true);
    EXPECT_TRUE (m.sequencers[0]->dice.articulationBypass);
}

TEST (SequencerPanelLooks, EachLookDrawsWhatItsComponentIdAsks)
{
    // At 2048 pixels wide the design scale is 1, so the texts are large enough to contain pixels
    // of the full text colour.
    EditorFixture f ({ 2048, 1536 });
    auto& p = panelOf (f);
    pumpMessages (5);

    // The colours lie far enough apart for the tolerance of 6. The closest pair in use, dim and
    // grey, differ by 39 in red (0xa2 against 0xc9), so one is never counted as the other.
    const juce::Colour dim (0xffa2a7c5), grey (0xffc9ccdb), blue (0xff94cdfa), red (0xffdf6574), caption (0xff787ea5);

    // OCT and SWING: value in light grey, caption dimmed; the value sits in the top part.
    for (auto* s : { p.octaveSlider.get(), p.swingSlider.get() })
    {
        auto image = snapshotOf (*s);
        const int h = image.getHeight(), w = image.getWidth();
        // Splits the control at 55 % of its height, value above and caption below. The four extra
        // rows in the value's area allow for glyphs that reach a little under the split.
        const int c = (int) (h * 0.55);
        EXPECT_GT (countColour (image, { 0, 0, w, c + 4 }, grey), 0) << s->getComponentID();
        EXPECT_GT (countColour (image, { 0, c, w, h - c }, dim), 0) << s->getComponentID();
        EXPECT_EQ (countColour (image, { 0, 0, w, h }, caption), 0) << s->getComponentID();
    }
    // The root combo (no id): one centred value, no caption.
    {
        auto image = snapshotOf (*p.rootCombo);
        EXPECT_GT (countColour (image, image.getBounds(), grey), 0);
        EXPECT_EQ (countColour (image, image.getBounds(), dim), 0);
    }

    // Strip buttons in the strip colour: no background, text in the state's colour.
    {
        auto image = snapshotOf (*p.monoPolyButton);
        // Two pixels in from the left at mid-height is clear of the centred text, so a filled
        // background would show up here.
        EXPECT_EQ (image.getPixelAt (2, image.getHeight() / 2).getAlpha(), 0) << "no background";
        EXPECT_GT (countColour (image, image.getBounds(), blue), 0);
    }
    {
        auto off = snapshotOf (*p.lockButton);
        EXPECT_GT (countColour (off, off.getBounds(), dim), 0);
        EXPECT_EQ (countColour (off, off.getBounds(), red), 0);
        // Set without notification, so only the look changes and no handler runs. The button is
        // switched off again below for the checks that follow.
        p.lockButton->setToggleState (true, juce::dontSendNotification);
        auto on = snapshotOf (*p.lockButton);
        EXPECT_GT (countColour (on, on.getBounds(), red), 0);
        p.lockButton->setToggleState (false, juce::dontSendNotification);
    }
    // OCT.: the dice icon in the left part, the text to its right.
    {
        auto image = snapshotOf (*p.octaveRandomButton);
        const int w = image.getWidth(), h = image.getHeight();
        // The right end of the icon: 7 % and 6.5 % of the width plus 1.5 times 46 % of the height,
        // rounded up. An image of 200 by 40 gives 14 + 13 + 27.6 = 54.6, so 55. Icon and text are
        // then counted on separate sides of it.
        const int iconRight = (int) (0.07 * w + 0.065 * w + 1.5 * 0.46 * h) + 1;
        EXPECT_GT (countColour (image, { 0, 0, iconRight, h }, dim, 30), 0) << "the icon";
        EXPECT_GT (countColour (image, { iconRight, 0, w - iconRight, h }, dim, 30), 0) << "the text";
    }
    // RANDOM LINK draws its fixed text whatever the button holds.
    {
        // Draws the button with its own text and again with another one. The two images must match
        // pixel for pixel, which shows that the look ignores the button's text.
        auto before = snapshotOf (*p.randomLinkButton);
        p.randomLinkButton->setButtonText ("X");
        auto after = snapshotOf (*p.randomLinkButton);
        p.randomLinkButton->setButtonText ("RANDOM LINK");
        int differing = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                differing += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
        // Without this, two blank images would pass the comparison too.
        EXPECT_GT (countOpaque (after, after.getBounds()), 0);
    }
    // The pitch lock brightens on hover only while off.
    {
        auto& lock = *p.pitchLockButton;
        auto& look = lock.getLookAndFeel();
        // Calls the look directly with the hover flag as an argument, so no mouse has to be moved.
        // The button colour passed in is the default transparent one, so the pixel read back shows
        // a colour chosen by the look itself.
        const auto centreOf = [&] (bool on, bool over) {
            lock.setToggleState (on, juce::dontSendNotification);
            juce::Image image (juce::Image::ARGB, lock.getWidth(), lock.getHeight(), true);
            juce::Graphics g (image);
            look.drawButtonBackground (g, lock, {}, over, false);
            return image.getPixelAt (lock.getWidth() / 2, lock.getHeight() / 2);
        };
        EXPECT_EQ (centreOf (false, false), juce::Colour (0xff373b4e));
        EXPECT_EQ (centreOf (false, true), juce::Colour (0xff424658));
        EXPECT_EQ (centreOf (true, true), juce::Colour (0xff745c74));
        lock.setToggleState (false, juce::dontSendNotification);
    }

    // Value texts of the small sliders.
    const std::pair<double, const char*> divisions[] = { { -1.0, "4" }, { 0.49, "4" }, { 0.5, "8" }, { 1.49, "8" }, { 1.5, "16" }, { 3.0, "16" } };
    for (auto [v, text] : divisions)
        EXPECT_EQ (p.divisionSlider->getTextFromValue (v), juce::String (text)) << v;
    // Positive values carry a plus sign, zero has none.
    const std::pair<double, const char*> octaves[] = { { -24.0, "-24" }, { -12.0, "-12" }, { 0.0, "0" }, { 12.0, "+12" }, { 24.0, "+24" } };
    for (auto [v, text] : octaves)
        EXPECT_EQ (p.octaveSlider->getTextFromValue (v), juce::String (text)) << v;
}

TEST (SequencerPanelLooks, OctaveWheelMovesOneStepAndStopsAtTheEnds)
{
    EditorFixture f;
    auto& s = *panelOf (f).octaveSlider;
    const auto centre = s.getLocalBounds().getCentre().toFloat();
    s.setValue (0.0, juce::dontSendNotification);
    // One wheel tick of 0.3 must move a whole interval of 12, not a fraction of it.
    f.input->wheel (centre, 0.3f, &s);
    EXPECT_EQ (s.getValue(), 12.0);
    f.input->wheel (centre, 0.3f, &s);
    // The third tick up would reach 36 and is held at 24. The tick down then gives 12, which shows
    // that the surplus tick was not stored.
    f.input->wheel (centre, 0.3f, &s);
    EXPECT_EQ (s.getValue(), 24.0);
    f.input->wheel (centre, -0.3f, &s);
    EXPECT_EQ (s.getValue(), 12.0);
}

TEST (SequencerPanelLayout, StripCellsAndHeaderRowFollowTheDesignFigures)
{
    // This is the strip's design size, so the expected widths and gaps apply unscaled. The cell
    // height is 70.4 less a gap of 10 above and below, which is 50.4.
    const auto cells = KvSequencerPanel::splitControlStrip ({ 0.0f, 0.0f, 1660.4f, 70.4f });
    const float widths[] = { 97, 97, 97, 155.1f, 168.3f, 192, 192, 187, 188, 177 };
    // Starts behind the left gap. Each round adds a cell and the gap after it.
    float x = 10.0f;
    for (size_t i = 0; i < cells.size(); ++i)
    {
        EXPECT_NEAR (cells[i].getX(), x, 1e-3) << i;
        EXPECT_NEAR (cells[i].getWidth(), widths[i], 1e-3) << i;
        EXPECT_NEAR (cells[i].getY(), 10.0f, 1e-3) << i;
        EXPECT_NEAR (cells[i].getHeight(), 50.4f, 1e-3) << i;
        x += widths[i] + 10.0f;
    }
    // The ten widths add up to 1550.4 and the eleven gaps to 110. The tolerance is wider here
    // because the float sum collects rounding errors.
    EXPECT_NEAR (x, 1660.4f, 1e-2) << "the cells and gaps fill the strip";
    // A strip with no width or a negative height must give empty cells, not cells of negative
    // size.
    for (auto empty : { RF (0, 0, 0, 10), RF (0, 0, 100, -1) })
        for (auto& c : KvSequencerPanel::splitControlStrip (empty))
            EXPECT_TRUE (c.isEmpty());
    // A low strip: the cells shrink to the height left, centred.
    const auto low = KvSequencerPanel::splitControlStrip ({ 0.0f, 100.0f, 1660.4f, 30.0f });
    // The width is unchanged, so the gaps stay at 10: 30 - 20 leaves 10, centred at 100 + 15 =
    // 115.
    EXPECT_NEAR (low[0].getHeight(), 10.0f, 1e-3);
    EXPECT_NEAR (low[0].getCentreY(), 115.0f, 1e-3);

    // Header row in (0, 0, 1000, 50): margin 4 (4.5 to even), quarter 248.
    const auto l = KvSequencerPanel::layoutHeaderRow ({ 0, 0, 1000, 50 });
    EXPECT_EQ (l.sectionA, RI (4, 0, 248, 50));
    EXPECT_EQ (l.sectionB, RI (256, 0, 248, 50));
    EXPECT_EQ (l.sectionC, RI (508, 0, 248, 50));
    // The last section takes what is left and so pays for the three inner gaps of 4: 248 - 12 =
    // 236.
    EXPECT_EQ (l.sectionD, RI (760, 0, 236, 50));
    EXPECT_EQ (l.rootCombo, RI (4, 0, 52, 50));
    EXPECT_EQ (l.octaveSlider, RI (205, 0, 47, 50));
    // The scale button fills the space between the two fixed shares: 248 - 52 - 47 = 149.
    EXPECT_EQ (l.scaleButton, RI (56, 0, 149, 50));
    EXPECT_EQ (l.pitchRange, RI (259, 4, 218, 42));
    // The lock overlaps the pitch range, which reaches to 259 + 218 = 477, by ten pixels. It has
    // to stay in front of it in the child order to be seen and clicked there.
    EXPECT_EQ (l.pitchLockButton, RI (467, 17, 17, 17));
    EXPECT_EQ (l.fill, RI (508, 4, 248, 42));
    EXPECT_EQ (l.shiftControl, RI (760, 0, 40, 50));
    EXPECT_EQ (l.swingSlider.getX(), 800);
    // Negative on purpose: the export button starts above the header row.
    EXPECT_EQ (l.exportAllButton.getY(), -8);
    EXPECT_NEAR (l.riffInfinity.getWidth(), 0.9 * 236 * 195 / 513.0, 1e-3);
    EXPECT_TRUE (KvSequencerPanel::layoutHeaderRow ({ 0, 0, 0, 50 }).sectionA.isEmpty());

    // The header box: 2004 by 105 design units, 1002 by 52 at the design size (52.5 to even).
    const auto box = KvSequencerPanel::headerBoxFor ({ 30.0f, 200.0f, 900.0f, 35.0f }, 1024, 11, 0.5, 5);
    // The box is 2004 * 0.5 = 1002 wide and centred in the editor, not in the panel: (1024 - 1002)
    // / 2 = 11, less the panel's own x of 11, gives 0.
    EXPECT_EQ (box.bounds, RI (0, 116, 1002, 52)) << "y = 116.5, to even";
    // The ring is 8 design units, 4 pixels here, on all sides: 1002 - 8 = 994 and 52 - 8 = 44.
    EXPECT_EQ (box.inner, RI (4, box.bounds.getY() + 4, 994, 44));
    EXPECT_TRUE (KvSequencerPanel::headerBoxFor ({}, 1024, 0, 0.5, 5).bounds.isEmpty());

    // The scale popup: 25 pixels above 16 % at the design size; in proportion when smaller, so it
    // never starts above a small panel.
    EXPECT_EQ (KvSequencerPanel::scalePopupBoundsFor (1000, 500, 0.5), RI (0, 55, 1000, 420));
    // At scale 0.125 the lift is 50 * 0.125 = 6.25, so the top is 12.95, rounded to 13. A fixed
    // lift of 25 would put it at -5.8, outside the panel.
    const auto small = KvSequencerPanel::scalePopupBoundsFor (250, 120, 0.125);
    EXPECT_EQ (small, RI (0, juce::roundToInt (19.2 - 6.25), 250, juce::roundToInt (120 - 19.2)));
    EXPECT_GE (small.getY(), 0);

    // Block ranges and the division nearest a block count.
    EXPECT_EQ (KvSequencerPanel::divisionIndexFor (5), 0);
    EXPECT_EQ (KvSequencerPanel::divisionIndexFor (6), 0) << "the tie goes to the smaller";
    // 12 is a tie as well, between 8 and 16, and again goes to the smaller.
    EXPECT_EQ (KvSequencerPanel::divisionIndexFor (12), 1);
    EXPECT_EQ (KvSequencerPanel::divisionIndexFor (16), 2);
    // With 32 spread over 8 blocks there are four to a block: 5 falls in block 1 and 20 in block
    // 5, counted from 0. The second number of the pair is one past that last block.
    KvSequencerRange range;
    range.first = 5;
    range.last = 20;
    EXPECT_EQ (KvSequencerPanel::blockRangeFor (8, 32, range), std::make_pair (1, 6));
}

TEST (SequencerPanelLayout, EditorPlacesThePanelsRectanglesAtTwoSizes)
{
    for (auto size : { juce::Point<int> (1024, 768), juce::Point<int> (2048, 1536) })
    {
        EditorFixture f (size);
        auto& p = panelOf (f);
        const double s = size.x / 2048.0;
        const auto name = juce::String (size.x) + "x" + juce::String (size.y);
        EXPECT_DOUBLE_EQ (p.getDesignScale(), s);

        EXPECT_EQ (p.headerBoxBounds.getWidth(), juce::roundToInt (2004 * s)) << name;
        // Written out for both sizes because 105 * 0.5 = 52.5 rounds to the even 52.
        EXPECT_EQ (p.headerBoxBounds.getHeight(), size.x == 1024 ? 52 : 105) << name;
        // The box is stored in the panel's coordinates, so the panel's x is added before comparing
        // with the editor's centre: 11 at the small size, 22 at the large one.
        EXPECT_EQ (p.headerBoxBounds.getX() + p.getX(), juce::roundToInt ((size.x - 2004 * s) * 0.5)) << "centred in the editor";
        EXPECT_EQ (p.headerBoxInnerBounds, p.headerBoxBounds.reduced (juce::roundToInt (8 * s))) << name;

        // Six rows of 2 : 18 : 2 across, equal heights.
        const int W = p.getWidth();
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_NEAR (p.riffControllers[i]->getWidth(), W * 2.0 / 22.0, 1.0) << name << i;
            EXPECT_NEAR (p.gategridViews[i]->getWidth(), W * 18.0 / 22.0, 1.0) << name << i;
            EXPECT_EQ (p.gategridViews[i]->getY(), p.riffControllers[i]->getY());
            // Exact, unlike the widths: the last column has to end at the panel's edge and take up
            // whatever rounding leaves over.
            EXPECT_EQ (p.gridControllers[i]->getRight(), W);
            if (i > 0)
            {
                // The distance between two rows equals a row's height, so the rows follow each
                // other without gaps, within one pixel of rounding.
                EXPECT_NEAR (p.gategridViews[i]->getY() - p.gategridViews[i - 1]->getY(), p.gategridViews[0]->getHeight(), 1.0);
            }
            // The gap between blocks is one pixel at both sizes and does not grow with the scale.
            EXPECT_EQ (p.gategridViews[i]->getBlockGap(), 1.0f);
        }

        // The strip lies above the first row; the controls sit in their cells, narrowed.
        const auto strip = p.getControlStrip();
        // An empty strip would split into empty cells and fail every cell check below, so this
        // size stops here with the real cause.
        ASSERT_FALSE (strip.isEmpty()) << name;
        EXPECT_LT (strip.getBottom(), p.gategridInnerArea (0).getY());
        const auto cells = KvSequencerPanel::splitControlStrip (strip);
        // Works on direct children of the panel, whose bounds share the strip's coordinates. The
        // extra pixel allows for components having whole-number bounds while the cells are floats.
        const auto inCell = [&] (juce::Component& c, int cell) {
            return cells[(size_t) cell].expanded (1.0f).contains (c.getBounds().toFloat());
        };
        EXPECT_TRUE (inCell (*p.divisionSlider, 0)) << name;
        EXPECT_TRUE (inCell (*p.monoPolyButton, 1)) << name;
        EXPECT_TRUE (inCell (*p.complexityButton, 2)) << name;
        EXPECT_TRUE (inCell (*p.rateLabel, 3) && inCell (*p.rateCombo, 3)) << name;
        EXPECT_TRUE (inCell (*p.gategridLengthControl, 4)) << name;
        EXPECT_TRUE (inCell (*p.gategridShiftControl, 5)) << name;
        EXPECT_TRUE (inCell (*p.lockButton, 6) && inCell (*p.lockResetButton, 6)) << name;
        EXPECT_TRUE (inCell (*p.octaveRandomButton, 7) && inCell (*p.octaveResetButton, 7)) << name;
        EXPECT_EQ (p.octaveResetButton->getX(), p.octaveRandomButton->getRight()) << "no gap";
        EXPECT_TRUE (inCell (*p.randomLinkButton, 8)) << name;
        EXPECT_TRUE (inCell (*p.gridInfinityController, 9)) << name;

        // The header row lies in the inner header box.
        for (auto* c : { (juce::Component*) p.rootCombo.get(), (juce::Component*) p.scaleButton.get(),
                         (juce::Component*) p.octaveSlider.get(), (juce::Component*) p.fillControl.get() })
            EXPECT_TRUE (p.headerBoxInnerBounds.contains (c->getBounds())) << name;

        const auto popup = p.scalePopup->getBounds();
        EXPECT_EQ (popup, RI (0, juce::roundToInt (p.getHeight() * 0.16 - 50 * s), W, juce::roundToInt (p.getHeight() * 0.84)));
    }
}

TEST (SequencerPanelLayout, NoBlocksLeavesNoStripAndNoHeaderBox)
{
    ProcessorRig rig;
    // Set before the panel is built, so that its first layout already finds no blocks.
    rig.manager().gategridBlocksCount = 0;
    KvDefaultLAF laf;
    KvSequencerPanel panel (rig.manager(), laf);
    panel.setSize (1000, 480);
    EXPECT_TRUE (panel.getControlStrip().isEmpty());
    EXPECT_TRUE (panel.headerBoxBounds.isEmpty());
    EXPECT_TRUE (panel.headerBoxInnerBounds.isEmpty());
    EXPECT_EQ (panel.rootCombo->getY(), 0) << "the header row stays in its top band";
    // Starts transparent, and paint is called on the panel alone, so its children are not drawn
    // and any visible pixel comes from the panel itself.
    juce::Image image (juce::Image::ARGB, 1000, 480, true);
    juce::Graphics g (image);
    panel.paint (g);
    EXPECT_EQ (countOpaque (image, image.getBounds()), 0) << "no box, shadows or cells";

    // An overlap beyond the height: the header and band get nothing, the rows only their overlap.
    panel.topOverlap = 600;
    // The size has not changed, so the layout has to be run by hand to pick up the new overlap.
    panel.resized();
    int rows = 0;
    for (auto& v : panel.gategridViews)
        rows += v->getHeight();
    // 6.51042 % of 480 is 31.25, so k is 31, and 31 / 12 rounds to 3. The six row heights together
    // must come to 28, although the overlap of 600 is larger than the panel.
    const int k = juce::roundToInt (480 * 6.51042 / 100.0);
    EXPECT_EQ (rows, k - juce::roundToInt (k / 12.0));
}

TEST (SequencerPanelInput, APressAtTheCentreOfEveryControlReachesIt)
{
    EditorFixture f;
    ChooserSeam chooser;
    FileDragSeam drags;
    auto& p = panelOf (f);

    // Registered on the Desktop, it sees presses on all components. originalComponent is the one
    // actually under the mouse, which may be a child of the control aimed at.
    struct Recorder : juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent& e) override { pressed = e.originalComponent; }
        juce::Component* pressed = nullptr;
    } recorder;
    juce::Desktop::getInstance().addGlobalMouseListener (&recorder);

    std::vector<std::pair<juce::String, juce::Component*>> targets;
    for (size_t i = 0; i < 6; ++i)
    {
        targets.push_back ({ "riff controller " + juce::String ((int) i), p.riffControllers[i].get() });
        targets.push_back ({ "gate-grid view " + juce::String ((int) i), p.gategridViews[i].get() });
        targets.push_back ({ "grid controller " + juce::String ((int) i), p.gridControllers[i].get() });
    }
    for (auto& [name, c] : controlsOf (p))
        targets.push_back ({ name, c });

    for (auto& [name, c] : targets)
    {
        // Cleared for each target, so that a press which gets lost cannot pass on the strength of
        // the one before.
        recorder.pressed = nullptr;
        const auto centre = c->getLocalBounds().getCentre().toFloat();
        f.input->press (centre, c);
        pumpMessages (2);
        f.input->release (centre, c);
        pumpMessages (2);
        // The centre of a composite control may belong to one of its inner buttons or sliders, so
        // a press on a descendant counts as reaching it.
        EXPECT_TRUE (recorder.pressed == c || c->isParentOf (recorder.pressed)) << name;
        // A press may have opened a combo's menu, and one left open would take the next press.
        juce::PopupMenu::dismissAllActiveMenus();
        // The scale popup covers most of the panel and lies in front of it, so it must be closed
        // before the next press. The notification is sent so that the button's handler runs, not
        // just its look changes.
        if (p.scaleButton->getToggleState())
            p.scaleButton->setToggleState (false, juce::sendNotificationSync);
        pumpMessages (2);
    }
    // The recorder is a local object and the Desktop keeps only a pointer to it, so it must be
    // removed before the test returns. That is why the loop uses EXPECT: a failing ASSERT would
    // leave early and skip this line.
    juce::Desktop::getInstance().removeGlobalMouseListener (&recorder);
}

TEST (SequencerPanelScreenshot, MainViewShowsHeaderBoxRowGridAndStripCells)
{
    for (auto size : { juce::Point<int> (1024, 768), juce::Point<int> (2048, 1536) })
    {
        EditorFixture f (size);
        auto& p = panelOf (f);
        const auto name = "sequencer-panel-" + juce::String (size.x) + "x" + juce::String (size.y);
        auto image = saveScreenshot (*f.editor, name);
        ASSERT_TRUE (image.isValid()) << name;
        // The image shows the whole editor, so the panel's rectangles are moved by its position
        // before pixels are looked up.
        const auto offset = p.getPosition();
        const double s = size.x / 2048.0;

        // Header box: 2004 x 105 design units centred, its 8-unit ring around the inner box.
        const RI box (juce::roundToInt ((size.x - 2004 * s) * 0.5), 0, juce::roundToInt (2004 * s), juce::roundToInt (105 * s));
        const auto actualBox = p.headerBoxBounds + offset;
        EXPECT_EQ (actualBox.getX(), box.getX()) << name;
        EXPECT_EQ (actualBox.getWidth(), box.getWidth()) << name;
        EXPECT_EQ (actualBox.getHeight(), box.getHeight()) << name;
        // Its edges: the ring colour (under the inner box's soft shadow) starts right at them.
        const int midY = actualBox.getCentreY();
        // Each probe is a single pixel, so the count is 0 or 1. Those inside sit one pixel in from
        // the box's first and last columns, those outside one pixel beyond the nearest outer
        // column.
        const RI ringProbe[] = { { actualBox.getX() + 1, midY, 1, 1 }, { actualBox.getRight() - 2, midY, 1, 1 } };
        const RI outsideProbe[] = { { actualBox.getX() - 2, midY, 1, 1 }, { actualBox.getRight() + 1, midY, 1, 1 } };
        for (auto r : ringProbe)
            EXPECT_EQ (countColour (image, r, juce::Colour (0xff373b4e), 6), 1) << name << " " << r.toString();
        for (auto r : outsideProbe)
            EXPECT_EQ (countColour (image, r, juce::Colour (0xff373b4e), 6), 0) << name << " " << r.toString();
        const auto inner = p.headerBoxInnerBounds + offset;
        EXPECT_EQ (image.getPixelAt (inner.getX() + 2, inner.getY() + inner.getHeight() / 4), juce::Colour (0xff515771)) << name;

        // Row grid: 2 : 18 : 2 of the panel's width, six equal rows; the first block of each row
        // in the row's colours where the grid puts it.
        const int W = p.getWidth();
        const int rowH = p.gategridViews[0]->getHeight();
        for (size_t i = 0; i < 6; ++i)
        {
            auto& v = *p.gategridViews[i];
            const RI expected (juce::roundToInt (W * 2.0 / 22.0), p.gategridViews[0]->getY() + (int) i * rowH,
                               juce::roundToInt (W * 18.0 / 22.0), rowH);
            // The expected top is a multiple of the first row's rounded height, so the rounding
            // error can grow by one pixel a row. The tolerance grows with it, from 1 for row 0 to
            // 6 for row 5.
            EXPECT_TRUE (near (v.getBounds(), expected, 1 + (int) i)) << name << " row " << i << " " << v.getBounds().toString();
            // The block's bounds are relative to its view, so the point, two pixels inside the
            // left edge, is converted to the editor's coordinates.
            const auto cell = v.getBlockBounds (0);
            const auto at = f.editor->getLocalPoint (&v, juce::Point<int> (cell.getX() + 2, cell.getCentreY()));
            const auto colour = image.getPixelAt (at.x, at.y);
            // Either colour of the row will do, since this test checks where the block is and not
            // whether its gate is on.
            EXPECT_TRUE (colour == KvGategridView::activeBlockColours[i] || colour == KvGategridView::inactiveBlockColours[i])
                << name << " row " << i << " " << colour.toDisplayString (true);
        }

        // Strip: its body between the cells, each cell in the cell colour at its left edge.
        const auto strip = p.getControlStrip() + offset.toFloat();
        const auto cells = KvSequencerPanel::splitControlStrip (strip);
        const int cy = juce::roundToInt (strip.getCentreY());
        for (size_t i = 0; i < cells.size(); ++i)
        {
            const auto& c = cells[i];
            // The edge may fall within a pixel and blend there. Rounding up and adding one lands
            // on a fully covered column: an edge at 41.3 gives 43.
            const int leftX = (int) std::ceil (c.getX()) + 1;
            EXPECT_EQ (image.getPixelAt (leftX, cy), juce::Colour (0xff373b4e)) << name << " cell " << i;
            // The gap of 10 design units, scaled by the strip's width. Under three pixels its
            // middle may be blended with the cells' edges, so it is then not checked.
            const float gap = 10.0f * strip.getWidth() / 1660.4f;
            if (gap >= 3.0f)
            {
                // The half pixel is taken off because pixel n spans n to n + 1. A cell at 10 with
                // a gap of 10 gives 4.5, rounded to 4, next to the gap's middle at 5. For cell 0
                // this is the strip's left margin.
                EXPECT_EQ (image.getPixelAt (juce::roundToInt (c.getX() - gap / 2.0f - 0.5f), cy), juce::Colour (0xff4c526b))
                    << name << " gap before cell " << i;
            }
        }
    }
}

} // namespace sequencer_panel_test
