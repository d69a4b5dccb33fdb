// The riff rows in a real window: selector clicks, double-clicks and drags between selectors sent
// through the window's peer; the row buttons, the grid controller's controls, the export button's
// click-or-drag decision and the written files through the chooser and file-drag seams; the rows
// in the editor at two sizes.
#include "support/UiHarness.h"

#include "engine/host/ProcessorRig.h"
#include "model/riff/RiffEditFixture.h"
#include "ui/common/KvPalette.h"
#include "ui/sequencer/KvGridController.h"
#include "ui/sequencer/KvMidiExport.h"
#include "ui/sequencer/KvRiffController.h"
#include "ui/sequencer/KvRiffDrop.h"
#include "ui/sequencer/KvSequencerPanel.h"

#include <gtest/gtest.h>

namespace riff_rows_test
{

using namespace lurvex::test;

namespace
{
// Rows and grids both use rowHeight, and one drag below moves by exactly rowHeight to be sure of
// leaving its selector, so a change here also changes that gesture.
constexpr int rowWidth = 240, rowHeight = 70, gridWidth = 210;

// Six riff rows and six grid controllers, stacked, inside the container that carries riff drags.
struct RowsColumn : public juce::Component, public juce::DragAndDropContainer
{
    // Each riff gets one row and one grid controller under the same index. The manager and the
    // look-and-feel are taken by reference and must outlive the column.
    RowsColumn (KvManager& m, KvDefaultLAF& laf)
    {
        for (std::uint8_t i = 0; i < 6; ++i)
        {
            rows[i] = std::make_unique<KvRiffController> (i, m);
            grids[i] = std::make_unique<KvGridController> (i, m, laf);
            addAndMakeVisible (*rows[i]);
            addAndMakeVisible (*grids[i]);
        }
        // This must come last: a size change calls resized(), which dereferences every row and
        // grid. The size works out as 470 by 420 pixels.
        setSize (rowWidth + gridWidth + 20, 6 * rowHeight);
    }

    void resized() override
    {
        for (int i = 0; i < 6; ++i)
        {
            rows[(size_t) i]->setBounds (0, i * rowHeight, rowWidth, rowHeight);
            grids[(size_t) i]->setBounds (rowWidth + 20, i * rowHeight, gridWidth, rowHeight);
        }
    }

    std::array<std::unique_ptr<KvRiffController>, 6> rows;
    std::array<std::unique_ptr<KvGridController>, 6> grids;
};

// Serves two listener lists: added to the manager's list it counts dice mode changes, added to a
// riff's list it records lock notices as (riff index, new state) pairs. Whoever adds it must
// remove it before it goes out of scope.
struct ModeLog : KvManager::Listener, KvSequencer::Listener
{
    int diceModeChanges = 0;
    std::vector<std::pair<int, bool>> lockNotices;
    void diceModeChanged (KvDiceMode) override { ++diceModeChanges; }
    void lockedChanged (std::uint8_t riff, bool locked) override { lockNotices.push_back ({ riff, locked }); }
};

using riffedit::note;

// Copies start, length and pitch of each note under the riff's lock, so the result stays valid as
// a before-picture when the riff changes later. Order counts when two results are compared, and
// the other note properties are not compared at all.
std::vector<std::tuple<int, int, int>> notesOf (KvSequencer& r)
{
    const juce::ScopedLock sl (r.lock);
    std::vector<std::tuple<int, int, int>> out;
    for (const auto& n : r.notes)
        out.push_back ({ n.start, n.length, n.pitch });
    return out;
}

// Owns everything a row test needs. Members are destroyed in reverse order of declaration, so the
// input and the window go before the column they refer to, and the column goes before the
// look-and-feel and the rig it was built from.
struct RowsFixture
{
    RowsFixture()
    {
        // The column has to exist first, because the window and the input both take a reference to
        // it.
        column = std::make_unique<RowsColumn> (manager(), laf);
        window = std::make_unique<DesktopWindow> (*column);
        input = std::make_unique<PeerInput> (*column);
    }

    KvManager& manager() { return rig.manager(); }
    KvRiffSelectorButton& selector (int i) { return *column->rows[(size_t) i]->selectorButton; }
    KvGridController& grid (int i) { return *column->grids[(size_t) i]; }
    // Tests compare this with a count taken just before the action, so steps left over from the
    // set-up do not matter.
    size_t undoCount() { return manager().undoHistory.getUndoList().size(); }
    juce::Point<float> centre (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

    // The two clicks follow each other with no message pumping or sleep between them, which keeps
    // them inside the system's double-click time.
    void doubleClick (juce::Component& c)
    {
        input->click (c);
        input->click (c);
        pumpMessages (5);
    }

    ProcessorRig rig;
    KvDefaultLAF laf;
    std::unique_ptr<RowsColumn> column;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<PeerInput> input;
};

// createTempFile only picks an unused path, so the constructor has to make the directory. The
// member is initialised before the constructor body runs, although it is declared below it. The
// destructor removes the folder with everything the test wrote into it.
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("riffrows");
};
} // namespace

// Each case sets a starting mask, clicks or double-clicks one selector and checks both the
// resulting mask and the toggle state of all six buttons.
TEST (RiffRows, SelectionMaskFromClicksAndDoubleClicks)
{
    struct Case
    {
        // Bit r stands for riff r, and 0 stands for all six selected rather than none.
        std::uint8_t mask;
        bool doubleClick;
        int riff;
        std::uint8_t expected;
    };
    // A click flips the riff's own bit: 0b000001 with a click on riff 3 gives 0b001001, and a
    // second case goes back the same way. A double-click leaves that riff alone, whatever was
    // selected before: 0b000011 on riff 0 gives 0b000001, and a riff that is already alone stays
    // so.
    const Case cases[] = {
        { 0, false, 2, 0b111011 },        // all selected: one click deselects that riff alone
        { 0b000100, false, 2, 0b000100 }, // the only selected riff stays selected
        { 0b000001, false, 3, 0b001001 },
        { 0b001001, false, 3, 0b000001 },
        { 0, true, 4, 0b010000 },
        { 0b000011, true, 0, 0b000001 },
        { 0b000001, true, 0, 0b000001 },
    };
    RowsFixture f;
    for (const auto& c : cases)
    {
        // Apart from the case before, so no click counts into another's double-click.
        juce::Thread::sleep (juce::MouseEvent::getDoubleClickTimeout() + 50);
        // The mask is written straight to the manager, so every case starts from its own state and
        // not from the result of the one before.
        f.manager().setSelectedRiffsMask (c.mask);
        pumpMessages (5);
        if (c.doubleClick)
            f.doubleClick (f.selector (c.riff));
        else
            f.input->click (f.selector (c.riff));
        pumpMessages (5);
        EXPECT_EQ ((int) f.manager().selectedRiffsMask.load(), (int) c.expected) << (int) c.mask << " " << c.riff;
        for (int r = 0; r < 6; ++r)
            EXPECT_EQ (f.selector (r).getToggleState(), c.expected == 0 || (c.expected >> r) & 1) << r;
    }

    // The stripe follows the mask: from all selected, a click on riff 3 takes its stripe away.
    f.manager().setSelectedRiffsMask (0);
    juce::Thread::sleep (juce::MouseEvent::getDoubleClickTimeout() + 50);
    f.input->click (f.selector (3));
    pumpMessages (5);
    const auto image = saveScreenshot (*f.column, "riffrows-selection");
    ASSERT_TRUE (image.isValid());
    for (int r = 0; r < 6; ++r)
    {
        // Samples one pixel in from the left edge at half height, converted from the selector's
        // coordinates to those of the column the image was taken from.
        const auto p = f.column->getLocalPoint (&f.selector (r), juce::Point<int> (1, rowHeight / 2));
        // The comparison must hold for the five riffs still selected and fail for riff 3, so one
        // line checks both the presence and the absence of the stripe.
        EXPECT_EQ (image.getPixelAt (p.x, p.y) == KvRiffSelectorButton::colourFor ((std::uint8_t) r), r != 3) << r;
    }
    EXPECT_EQ (KvRiffSelectorButton::colourFor (0), juce::Colour (0xff94cdfa));
    EXPECT_EQ (f.selector (0).meter.riffIndex, 0);
}

TEST (RiffRows, DragDescriptionsAndDropInterest)
{
    struct Case
    {
        const char* description;
        bool interested;
    };
    // The target is selector 4, so rs4 and rd4 are drags of a riff onto itself. The others are
    // refused for an index outside 0 to 5, a missing or non-numeric index, or a foreign prefix.
    const Case cases[] = { { "rs1", true }, { "rd1", true }, { "rs4", false }, { "rd4", false }, { "rs9", false }, { "rs-1", false }, { "rs", false }, { "rdx", false }, { "xyz1", false }, { "gategrid:1:2", false } };
    RowsFixture f;
    // Riff 1 has a note, so if xyz1 were wrongly read as riff 1, the drop would show up as notes
    // in the empty riff 4.
    f.rig.setNotes (1, { note (0, 100, 60) });
    auto& target = f.selector (4);
    for (const auto& c : cases)
    {
        juce::DragAndDropTarget::SourceDetails d (juce::var (c.description), nullptr, { 5, 5 });
        EXPECT_EQ (target.isInterestedInDragSource (d), c.interested) << c.description;
        if (! c.interested)
        {
            const auto undoBefore = f.undoCount();
            // Calls the drop directly, although a drag container would not deliver one the target
            // has refused: the handler itself must also ignore such descriptions, leaving no notes
            // and no undo step.
            target.itemDropped (d);
            EXPECT_EQ (f.undoCount(), undoBefore) << c.description;
            EXPECT_TRUE (f.rig.riff (4).notes.empty()) << c.description;
        }
    }
}

TEST (RiffRows, SelectorDragsSwapAndLaneDropsCopyInOneUndoStep)
{
    RowsFixture f;
    f.rig.setNotes (1, { note (0, 100, 60) });
    f.rig.setNotes (4, { note (200, 50, 70), note (400, 50, 72) });
    // These are copies taken before any gesture; the swap, the undo and the lane copy are all
    // checked against them.
    const auto one = notesOf (f.rig.riff (1)), four = notesOf (f.rig.riff (4));
    const auto maskBefore = f.manager().selectedRiffsMask.load();

    // Inside its own bounds a drag does nothing, and the release is a click.
    auto& source = f.selector (1);
    f.input->press (f.centre (source), &source);
    f.input->dragTo (f.centre (source) + juce::Point<float> (5, 5), &source);
    f.input->release (f.centre (source) + juce::Point<float> (5, 5), &source);
    pumpMessages (5);
    EXPECT_FALSE (source.dragStarted);
    // The changed mask proves that the release was handled as a click. The next line puts the mask
    // back, because the check after the real drag expects it untouched.
    EXPECT_NE (f.manager().selectedRiffsMask.load(), maskBefore);
    f.manager().setSelectedRiffsMask (maskBefore);

    // Out of its bounds it drags "rs1"; dropped on selector 5 the two riffs exchange, one step.
    const auto undoBefore = f.undoCount();
    auto& target = f.selector (4);
    f.input->press (f.centre (source), &source);
    // One row height down from the centre is 70 pixels, twice the 35 that remain to the selector's
    // lower edge, so the pointer is clearly outside.
    f.input->dragTo (f.centre (source) + juce::Point<float> (0, rowHeight), &source);
    pumpMessages (5);
    EXPECT_TRUE (source.dragStarted);
    f.input->dragTo (f.centre (target), &target);
    pumpMessages (5);
    f.input->dragTo (f.centre (target) + juce::Point<float> (1, 0), &target);
    pumpMessages (5);
    EXPECT_TRUE (target.dragHover);
    f.input->release (f.centre (target) + juce::Point<float> (1, 0), &target);
    pumpMessages (10);
    EXPECT_FALSE (target.dragHover);
    EXPECT_EQ (notesOf (f.rig.riff (1)), four);
    EXPECT_EQ (notesOf (f.rig.riff (4)), one);
    EXPECT_EQ (f.undoCount(), undoBefore + 1);
    EXPECT_EQ (f.manager().selectedRiffsMask.load(), maskBefore) << "a release after a drag is no click";
    // A single undo restores both riffs, so the two halves of the exchange belong to one step. It
    // also brings the undo count back to undoBefore, which the last check of this test relies on.
    f.manager().undoHistory.undo();
    EXPECT_EQ (notesOf (f.rig.riff (1)), one);
    EXPECT_EQ (notesOf (f.rig.riff (4)), four);

    // A library riff lane copies its riff's notes in.
    f.selector (2).itemDropped ({ juce::var ("rd4"), nullptr, { 5, 5 } });
    EXPECT_EQ (notesOf (f.rig.riff (2)), four);
    EXPECT_EQ (notesOf (f.rig.riff (4)), four);
    EXPECT_EQ (f.undoCount(), undoBefore + 1);
}

TEST (RiffRows, RegenerateAndRemixKeepTheDiceModeAndMakeOneUndoStep)
{
    struct Case
    {
        KvDiceMode managerMode;
        bool regenerate;
    };
    // Each button is paired with the opposite manager mode, regenerate with Remix and remix with
    // Random. A button that did its work by switching the shared mode would show up in the mode or
    // in the change count.
    for (const auto c : { Case { KvDiceMode::Remix, true }, Case { KvDiceMode::Random, false } })
    {
        RowsFixture f;
        auto& riff = f.rig.riff (2);
        f.rig.setNotes (2, { note (0, 100, 60), note (400, 100, 64), note (800, 200, 67) });
        // Both generators get fixed seeds, so the check that the notes differ from before gives
        // the same answer on every run.
        riff.random.setSeed (5);
        riff.dice.random.setSeed (6);
        f.manager().setDiceMode (c.managerMode);
        const std::uint8_t fillBefore = riff.dice.rootGhostFill;
        ModeLog log;
        // Added after the set-up has chosen its dice mode, so that the count is about the button
        // click.
        f.manager().listeners.add (&log);
        const auto before = notesOf (riff);
        const auto undoBefore = f.undoCount();

        auto& row = *f.column->rows[2];
        f.input->click (c.regenerate ? *row.regenerateButton : *row.remixButton);
        pumpMessages (10);
        // The log is a local of this loop pass and is destroyed before the fixture, so leaving it
        // registered would leave the manager with a dangling pointer.
        f.manager().listeners.remove (&log);

        EXPECT_NE (notesOf (riff), before) << c.regenerate;
        EXPECT_EQ (f.undoCount(), undoBefore + 1) << c.regenerate;
        EXPECT_EQ (f.manager().diceMode.load(), c.managerMode) << c.regenerate;
        EXPECT_EQ (log.diceModeChanges, 0) << c.regenerate;
        EXPECT_EQ (riff.dice.rootGhostFill, fillBefore) << "fill link is off";
        EXPECT_TRUE (f.rig.riff (1).notes.empty()) << "only this riff changes";
    }
}

// With the fill link on, regenerate first gives the riff's dice a random root ghost fill amount.
TEST (RiffRows, RegenerateWithTheFillLinkDrawsTheRootGhostFill)
{
    RowsFixture f;
    f.manager().setFillLink (true);
    f.rig.setNotes (1, { note (0, 100, 60) });
    // The expected amount comes from a second generator with the same seed, whose nextInt (101)
    // yields 0 to 100. This works as long as the fill amount is the first number regenerate draws
    // from the shared generator; an earlier draw added there would break the match.
    KvManager::threadRandom().setSeed (77);
    juce::Random expected (77);
    const auto amount = expected.nextInt (101);
    f.input->click (*f.column->rows[1]->regenerateButton);
    pumpMessages (5);
    EXPECT_EQ ((int) f.rig.riff (1).dice.rootGhostFill, amount);
    EXPECT_EQ ((int) f.rig.riff (2).dice.rootGhostFill, 0) << "only this riff";
}

TEST (RiffRows, SoloAndMuteFollowTheRiff)
{
    RowsFixture f;
    auto& row = *f.column->rows[3];
    const auto undoBefore = f.undoCount();
    f.input->click (*row.soloButton);
    EXPECT_TRUE (f.rig.riff (3).solo);
    EXPECT_EQ (f.undoCount(), undoBefore + 1);
    // Changed on the model and not through a button, so the two toggle checks below show that the
    // row follows the riff once messages have run.
    f.rig.riff (3).setMute (true); // clears solo as well
    pumpMessages (5);
    EXPECT_TRUE (row.muteButton->getToggleState());
    EXPECT_FALSE (row.soloButton->getToggleState());
    f.input->click (*row.muteButton);
    EXPECT_FALSE (f.rig.riff (3).mute);
}

TEST (RiffRows, OctaveLockClearAndStretch)
{
    struct IndexCase
    {
        double value;
        int index;
    };
    // Indices go in steps of 12 from -24, so 12 gives (12 + 24) / 12 = 3. The halfway value -18
    // goes down to 0, and 40 is held at the last index, 4.
    for (const auto c : { IndexCase { -24, 0 }, IndexCase { -12, 1 }, IndexCase { 0, 2 }, IndexCase { 12, 3 },
                          IndexCase { 24, 4 }, IndexCase { -18, 0 }, IndexCase { 40, 4 } })
        EXPECT_EQ (KvGridController::octaveIndexForValue (c.value), c.index) << c.value;

    RowsFixture f;
    auto& g = f.grid (1);
    auto& riff = f.rig.riff (1);
    f.rig.setNotes (1, { note (100, 100, 60) });

    // A whole octave drag, up and back down part way, is one undo step.
    auto& slider = *g.octaveSlider;
    auto undoBefore = f.undoCount();
    const auto at = f.centre (slider);
    f.input->press (at, &slider);
    // Sixteen moves upwards, then eight back down to 160, and a release at 150. Up is negative y
    // on screen, hence the subtraction. Many value changes are needed here, since the check is
    // that they end up in one undo step.
    for (int dy = 0; dy <= 300; dy += 20)
        f.input->dragTo (at - juce::Point<float> (0, (float) dy), &slider);
    for (int dy = 300; dy >= 150; dy -= 20)
        f.input->dragTo (at - juce::Point<float> (0, (float) dy), &slider);
    f.input->release (at - juce::Point<float> (0, 150), &slider);
    pumpMessages (5);
    EXPECT_NE (riff.octaveState.load(), 2);
    EXPECT_EQ (f.undoCount(), undoBefore + 1);
    // The slider has to rest on the exact value of the riff's octave index, not on some value
    // between two octaves.
    EXPECT_EQ (slider.getValue(), KvGridController::valueForOctaveIndex (riff.octaveState.load()));
    riff.setOctave (0, false);
    pumpMessages (5);
    EXPECT_EQ (slider.getValue(), -24.0) << "the model's octave reaches the slider";

    // Lock: no undo step, the riff announces it and a lock set elsewhere reaches the button.
    ModeLog log;
    // Lock notices come from the riff's own listener list, not from the manager's as the dice mode
    // changes do.
    riff.listeners.add (&log);
    undoBefore = f.undoCount();
    f.input->click (*g.lockButton);
    pumpMessages (5);
    EXPECT_TRUE (riff.locked.load());
    EXPECT_EQ (f.undoCount(), undoBefore);
    EXPECT_EQ (log.lockNotices, (std::vector<std::pair<int, bool>> { { 1, true } }));
    riff.setLocked (false);
    pumpMessages (5);
    EXPECT_FALSE (g.lockButton->getToggleState());
    riff.listeners.remove (&log);

    // Clear empties the riff and keeps its gate-grid blocks.
    riff.setBlockActive (3, false, true, false, false);
    f.input->click (*g.clearButton);
    EXPECT_TRUE (riff.notes.empty());
    EXPECT_FALSE (riff.isBlockActive (3));
    EXPECT_TRUE (riff.isBlockActive (2));
    EXPECT_EQ (f.undoCount(), undoBefore + 1);

    // "0.5x" spreads the notes, "2x" squeezes them; an empty riff stays empty.
    f.input->click (*g.halfSpeedButton);
    EXPECT_TRUE (riff.notes.empty());
    f.rig.setNotes (1, { note (100, 100, 60) });
    f.input->click (*g.halfSpeedButton);
    // Stops the test here if the riff is empty, because front() on an empty vector is undefined
    // behaviour.
    ASSERT_FALSE (riff.notes.empty());
    // Start and length both double, from 100 to 200; the faster button below halves 200 back to
    // 100.
    EXPECT_EQ (std::get<0> (notesOf (riff).front()), 200);
    EXPECT_EQ (std::get<1> (notesOf (riff).front()), 200);
    f.rig.setNotes (1, { note (200, 200, 60) });
    // Counted again after setNotes, so that the set-up cannot be mistaken for the button's own
    // step.
    undoBefore = f.undoCount();
    f.input->click (*g.doubleSpeedButton);
    EXPECT_EQ (std::get<0> (notesOf (riff).front()), 100);
    EXPECT_EQ (std::get<1> (notesOf (riff).front()), 100);
    EXPECT_EQ (f.undoCount(), undoBefore + 1);
}

TEST (RiffRows, MeterRisesInTheTablesColourWhileTheRiffSounds)
{
    RowsFixture f;
    auto& meter = f.selector (0).meter;
    ASSERT_TRUE (meter.isActive());
    f.rig.riff (0).midiActivityLevel = 127;
    // The ramp advances by painting, so the loop takes ten snapshots and the one after it an
    // eleventh, enough for the bar to reach the top.
    for (int i = 0; i < 10; ++i)
    {
        pumpMessages (30);
        saveScreenshot (meter, "riffrows-meter"); // each paint takes one step of the ramp
    }
    const auto full = saveScreenshot (meter, "riffrows-meter");
    ASSERT_TRUE (full.isValid());
    // Row 1 lies just under the top edge and is coloured only when the bar fills nearly the whole
    // height; the bottom row is checked as well.
    EXPECT_EQ (full.getPixelAt (full.getWidth() / 2, 1), riffColours[0]) << "the meter uses the table's colour";
    EXPECT_EQ (full.getPixelAt (full.getWidth() / 2, full.getHeight() - 1), riffColours[0]);

    // Muted, the riff no longer sounds: the meter stops and draws nothing.
    f.rig.riff (0).setMute (true);
    pumpMessages (20);
    EXPECT_FALSE (meter.isActive());
    const auto empty = saveScreenshot (meter, "riffrows-meter-muted");
    // Looks at the bottom row, where even a very low bar would show; an alpha of 0 means nothing
    // was painted there.
    EXPECT_EQ (empty.getPixelAt (empty.getWidth() / 2, empty.getHeight() - 1).getAlpha(), 0);
}

TEST (RiffRows, ExportNamesAtAFixedClock)
{
    // Months in juce::Time count from 0, so 2 is March and appears as 03 in the names. The 59
    // seconds are dropped and not rounded up, which leaves 14-05.
    const juce::Time when (2025, 2, 7, 14, 5, 59, 0, true);
    // Riff indices count from 0 but names from 1, so index 2 becomes riff_3; -1 asks for the file
    // with all riffs.
    EXPECT_EQ (Kv::exportFileName (2, when), "riff_3_2025-03-07_14-05.mid");
    EXPECT_EQ (Kv::exportFileName (0, when), "riff_1_2025-03-07_14-05.mid");
    EXPECT_EQ (Kv::exportFileName (-1, when), "lurvex_all_riffs_2025-03-07_14-05.mid");
    // The limit is a tenth of the height in whole pixels: 40 gives 4, while 9 gives 0.
    EXPECT_EQ (KvDragExportButton::dragThreshold (40), 4);
    EXPECT_EQ (KvDragExportButton::dragThreshold (9), 0);
}

TEST (RiffRows, ExportButtonTellsClicksFromDrags)
{
    struct Case
    {
        int height;
        std::vector<juce::Point<float>> moves; // relative to the press
        juce::Point<float> releaseAt;          // relative to the press
        int drags, clicks;
    };
    // What decides is the drag moves, not where the button is released. In the first case 2 pixels
    // stay below the limit of 4, so even a release 300 pixels away is a click; in the second the
    // pointer returns to the start, yet the drag has already happened.
    const Case cases[] = {
        { 40, { { 2, 0 } }, { 300, 300 }, 0, 1 },                     // below the limit, released far away: a click
        { 40, { { 10, 0 }, { 60, 0 }, { 90, 40 } }, { 0, 0 }, 1, 0 }, // one drag, no click
        { 9, { { 1, 0 } }, { 1, 0 }, 1, 0 },                          // limit 0: the first drag event drags
        { 40, {}, { 0, 0 }, 0, 1 },
    };
    for (const auto& c : cases)
    {
        int drags = 0, clicks = 0;
        KvDragExportButton button (
            "export", juce::DrawableButton::ImageOnButtonBackground,
            [&] (juce::Component&) { ++drags; }, [&] { ++clicks; });
        juce::Component holder;
        // Large enough for the farthest release: the 60 by 40 button is centred on (40, 30), so an
        // offset of (300, 300) ends at (340, 330), still inside.
        holder.setSize (500, 500);
        holder.addAndMakeVisible (button);
        button.setBounds (10, 10, 60, c.height);
        DesktopWindow window (holder);
        PeerInput input (holder);
        const auto at = button.getBounds().getCentre().toFloat();
        input.press (at);
        for (auto m : c.moves)
            input.dragTo (at + m);
        input.release (at + c.releaseAt);
        pumpMessages (3);
        EXPECT_EQ (drags, c.drags) << c.height;
        EXPECT_EQ (clicks, c.clicks) << c.height;
        // The flag has to be cleared by the release in every case, or the next press would begin
        // as if it were already dragging.
        EXPECT_FALSE (button.dragged);
    }
}

TEST (RiffRows, ClickExportWritesTheChosenFileThatImportsBack)
{
    RowsFixture f;
    TempFolder temp;
    f.rig.setNotes (2, { note (0, 100, 60), note (400, 200, 64), note (1200, 100, 67) });
    // Answers the file dialog with the path set here and records each request, so the test can
    // read what the dialog would have been given.
    ChooserSeam chooser;
    chooser.answer = temp.folder.getChildFile ("chosen"); // no extension: the writer adds ".mid"
    auto& g = f.grid (2);
    // Replaces the controller's clock, since the proposed file name contains the date and time.
    g.clock = [] { return juce::Time (2025, 2, 7, 14, 5, 0, 0, true); };
    f.input->click (*g.exportButton);
    pumpMessages (10);
    ASSERT_EQ (chooser.requests.size(), 1u);
    const auto& request = chooser.requests.front();
    EXPECT_EQ (request.title, "Export sequencer as MIDI");
    EXPECT_EQ (request.initialFile.getFileName(), "riff_3_2025-03-07_14-05.mid") << "the dialog proposes the name";
    EXPECT_EQ (request.patterns, "*.mid;*.midi");
    EXPECT_EQ (request.flags, 134);
    EXPECT_NE (g.fileChooser, nullptr);
    const auto written = temp.folder.getChildFile ("chosen.mid");
    ASSERT_TRUE (written.existsAsFile());

    auto& blank = f.rig.riff (5);
    // Reads the file back into an empty riff. Start, length and pitch of all three notes must
    // survive the round trip.
    ASSERT_TRUE (blank.performMidiImport (juce::URL (written), false));
    EXPECT_EQ (notesOf (blank), notesOf (f.rig.riff (2)));

    // A cancelled dialog writes nothing; an unwritable choice warns and leaves no file.
    chooser.answer = juce::File();
    f.input->click (*g.exportButton);
    pumpMessages (10);
    struct Warnings : KvManager::Listener
    {
        juce::StringArray texts;
        void warningPosted (const juce::String& t) override { texts.add (t); }
    } warnings;
    f.manager().listeners.add (&warnings);
    // (A folder that is a plain file: read-only folders do not stop a privileged test run.)
    const auto plain = temp.folder.getChildFile ("plain");
    ASSERT_TRUE (plain.replaceWithText ("x"));
    chooser.answer = plain.getChildFile ("x.mid");
    f.input->click (*g.exportButton);
    pumpMessages (10);
    f.manager().listeners.remove (&warnings);
    EXPECT_EQ (warnings.texts, juce::StringArray ("The MIDI file " + plain.getChildFile ("x.mid").getFullPathName() + " could not be written: the folder is a file."));
    // Together with the warning check this shows that neither the cancelled nor the failed export
    // left anything behind, not even a partial file.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "chosen.mid and plain only";
}

TEST (RiffRows, DragExportHandsATemporaryCopyToTheSystem)
{
    RowsFixture f;
    f.rig.setNotes (0, { note (0, 100, 60) });
    // Records the files that would be handed to the system's drag and drop, so no real external
    // drag starts.
    FileDragSeam drags;
    auto& g = f.grid (0);
    g.clock = [] { return juce::Time (2025, 2, 7, 14, 5, 0, 0, true); };
    auto& button = *g.exportButton;
    const auto at = f.centre (button);
    f.input->press (at, &button);
    // A single move of 80 pixels is far beyond a tenth of the button's height, so this gesture is
    // an export drag and not a click.
    f.input->dragTo (at + juce::Point<float> (80, 0), &button);
    f.input->release (at + juce::Point<float> (80, 0), &button);
    pumpMessages (5);
    ASSERT_EQ (drags.drags.size(), 1u);
    ASSERT_EQ (drags.drags[0].files.size(), 1);
    const juce::File file (drags.drags[0].files[0]);
    EXPECT_EQ (file.getFileName(), "riff_1_2025-03-07_14-05.mid");
    EXPECT_EQ (file.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (drags.drags[0].canMoveFiles) << "external drags copy";
    // The receiving program may read the file after the drag has ended, so it is kept and its path
    // noted for later removal.
    EXPECT_TRUE (Kv::pendingTemporaryExports().contains (file.getFullPathName()));
    Kv::removeTemporaryExports();
    EXPECT_FALSE (file.existsAsFile()) << "removed at exit";

    // An unwritable temporary folder: a warning, no drag, no file.
    TempFolder temp;
    const auto plain = temp.folder.getChildFile ("plain");
    ASSERT_TRUE (plain.replaceWithText ("x"));
    // Failure is reported by an empty File, and the path must not be added to the pending list, as
    // the last check shows.
    EXPECT_EQ (Kv::writeTemporaryMidiExport (f.manager(), plain, 0, juce::Time::getCurrentTime()), juce::File());
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE (Kv::pendingTemporaryExports().isEmpty());
}

TEST (RiffRows, RowsInTheEditorAtTwoSizes)
{
    for (const auto size : { juce::Point<int> (1024, 768), juce::Point<int> (2048, 1536) })
    {
        EditorFixture f (size);
        auto& panel = *f.editor->sequencerPanel;
        // The scale relative to a 2048 by 1536 layout, taken from the tighter side: 0.5 for the
        // small size and 1.0 for the large one.
        const auto u = juce::jmin (size.y / 1536.0, size.x / 2048.0);
        const auto column = panel.riffControllers[0]->getBounds().getUnion (panel.riffControllers[5]->getBounds());
        const auto name = "riffrows-editor-" + juce::String (size.x) + "x" + juce::String (size.y);
        // The scale factor of 1.0 keeps one image pixel per component pixel, which the pixel
        // lookup below depends on.
        const auto image = panel.createComponentSnapshot (column, true, 1.0f);
        ASSERT_TRUE (writePng (image, screenshotFolder().getChildFile (name + ".png"))) << name;

        for (int r = 0; r < 6; ++r)
        {
            auto& row = *panel.riffControllers[(size_t) r];
            const int w = row.getWidth(), h = row.getHeight();
            // Three columns with two gaps of one pixel and two lines with one gap: a row 240 wide
            // and 70 high would give cells of about 79.3 by 34.5.
            const double cellW = (w - 2) / 3.0, cellH = (h - 1) / 2.0;
            // Cell sizes are fractions while component bounds are whole numbers, so one pixel of
            // rounding is allowed either way.
            const auto near = [] (double a, double b) { return std::abs (a - b) <= 1.0; };
            const auto& sel = *row.selectorButton;
            EXPECT_EQ (sel.getPosition(), juce::Point<int> (0, 0)) << name << r;
            EXPECT_TRUE (near (sel.getWidth(), cellW) && sel.getHeight() == h) << name << r;
            // The shifts scale with the editor: the toggles move left by 8 pixels at the large
            // size and by 4 at the small one.
            const int iconShift = juce::roundToInt (5 * u), toggleShift = juce::roundToInt (8 * u);
            EXPECT_TRUE (near (row.regenerateButton->getX(), cellW + 1 - iconShift)) << name << r;
            EXPECT_TRUE (near (row.remixButton->getX(), cellW + 1 - iconShift)) << name << r;
            EXPECT_TRUE (near (row.remixButton->getY(), cellH + 1)) << name << r;
            EXPECT_TRUE (near (row.soloButton->getX(), 2 * cellW + 2 - toggleShift)) << name << r;
            EXPECT_TRUE (near (row.muteButton->getY(), cellH + 1)) << name << r;
            EXPECT_EQ (row.regenerateButton->getY(), 0) << name << r;

            // Every riff is selected at first: the stripe in the riff's colour at the left edge.
            const auto stripe = row.getPosition() - column.getPosition() + juce::Point<int> (0, h / 2);
            EXPECT_EQ (image.getPixelAt (stripe.x, stripe.y), KvRiffSelectorButton::colourFor ((std::uint8_t) r)) << name << r;
            EXPECT_EQ (KvRiffSelectorButton::stripeWidth (sel.getWidth()), juce::jmax (1, juce::roundToInt (sel.getWidth() * 0.07)));

            auto& g = *panel.gridControllers[(size_t) r];
            // The grid controllers use the same split into three columns with one-pixel gaps,
            // again with shifts that grow with the scale.
            const double gw = (g.getWidth() - 2) / 3.0;
            EXPECT_TRUE (near (g.halfSpeedButton->getX(), juce::roundToInt (9 * u))) << name << r;
            EXPECT_TRUE (near (g.lockButton->getX(), gw + 1 + juce::roundToInt (3 * u))) << name << r;
            EXPECT_TRUE (near (g.exportButton->getX(), 2 * gw + 2)) << name << r;
            EXPECT_TRUE (near (g.octaveControl->getX(), gw + 1 + juce::roundToInt (3 * u))) << name << r;
        }
    }
}

} // namespace riff_rows_test
