// The scale grid and the scale popup with its custom scale editor, in a real window over the six
// riffs of a real processor, driven through the window's peer: grid order and refresh, preview,
// SELECT, CLOSE and hiding with exact restores and their undo records, REMOVE, the custom editor
// (rebasing, the last key, names, SAVE and a refused SAVE, Escape), previews while another thread
// renders blocks, and the popup drawn at its size in the editor.
#include "support/UiHarness.h"

#include "engine/KvPlayhead.h"
#include "engine/host/ProcessorRig.h"
#include "library/KvUserScalesFile.h"
#include "ui/sequencer/KvScaleGrid.h"
#include "ui/sequencer/KvScalePopup.h"
#include "ui/sequencer/KvSequencerPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace scale_popup_test
{

using namespace lurvex::test;

namespace
{
KvNote note (int start, int length, int pitch)
{
    KvNote n;
    n.start = (std::uint16_t) start;
    n.length = (std::uint16_t) length;
    n.pitch = (std::uint8_t) pitch;
    return n;
}

// Leaves the process-wide user list and the scales file as they were.
struct UserScalesScope
{
    explicit UserScalesScope (KvManager& m) : manager (m)
    {
        manager.scalesFile.deleteRecursively();
        userScales().clear();
    }
    ~UserScalesScope()
    {
        manager.scalesFile.deleteRecursively();
        userScales() = saved;
    }
    KvManager& manager;
    std::vector<ScaleDefinition> saved = userScales();
};

using States = std::array<KvSequencerState, 6>;

struct PopupFixture
{
    PopupFixture()
    {
        // Six riffs with their own roots and scales and notes off most scales.
        const int roots[6] = { 0, 2, 5, 7, 9, 11 };
        const std::uint16_t scales[6] = { 4, 3, 5, 42, 13, 2 };
        for (int r = 0; r < 6; ++r)
        {
            auto& riff = rig.riff (r);
            riff.setScaleRoot ((std::uint8_t) roots[r]);
            riff.setScaleType (scales[r]);
            rig.setNotes (r, { note (0, 100, 60 + r), note (100, 100, 61 + r), note (200, 200, 66 + r), note (400, 100, 70 + r) });
        }

        popup = std::make_unique<KvScalePopup> (manager(), [this] { ++closes; });
        popup->setSize (1000, 700);
        window = std::make_unique<DesktopWindow> (*popup);
        input = std::make_unique<PeerInput> (*popup);
        popup->prepareToShow();
    }

    ~PopupFixture()
    {
        input.reset();
        window.reset();
        popup.reset();
    }

    KvManager& manager() { return rig.manager(); }
    States states()
    {
        States s;
        for (int r = 0; r < 6; ++r)
            s[(size_t) r] = KvSequencer::getState (manager(), rig.riff (r));
        return s;
    }
    size_t undoCount() { return manager().undoHistory.getUndoList().size(); }
    ScaleButton& builtIn (std::uint16_t id) { return popup->getGrid().getBuiltInButton (id - 1); }
    void clickScale (juce::Button& b)
    {
        popup->getViewport().setViewPosition (0, b.getY());
        input->click (b);
    }
    void type (const juce::String& text)
    {
        ASSERT_TRUE (focusForKeys (popup->getNameEditor()));
        for (auto c : text)
            input->key ((int) c, {}, c);
        pumpMessages(); // the editor posts its change, Return and Escape notifications
    }
    void key (int code)
    {
        input->key (code);
        pumpMessages();
    }
    bool allRiffsOnScale (std::uint16_t id)
    {
        for (int r = 0; r < 6; ++r)
            if (rig.riff (r).scale.getScaleType() != id)
                return false;
        return true;
    }

    ProcessorRig rig;
    UserScalesScope scope { rig.manager() };
    int closes = 0;
    std::unique_ptr<KvScalePopup> popup;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<PeerInput> input;
};
} // namespace

TEST (ScaleGrid, OrderPlacementAndRefresh)
{
    ProcessorRig rig;
    UserScalesScope scope (rig.manager());
    std::vector<std::pair<bool, int>> clicks;
    std::vector<int> doubleClicks;
    ScaleGrid grid (
        rig.manager(), [&] (bool b, std::uint16_t id) { clicks.push_back ({ b, id }); },
        [&] (std::uint16_t id) { doubleClicks.push_back (id); });
    grid.setSize (606, ScaleGrid::rowsFor (0) * 40);
    DesktopWindow window (grid);
    PeerInput input (grid);

    const juce::StringArray firstRow { "Chromatic", "Major", "Minor", "Blues", "Dorian", "Mixolydian" };
    for (int i = 0; i < 67; ++i)
    {
        const auto cell = ScaleGrid::cellOfBuiltIn (i);
        const auto& b = grid.getBuiltInButton (i);
        if (cell.y == 0)
        {
            EXPECT_EQ (b.getButtonText(), firstRow[cell.x]) << i;
        }
        EXPECT_EQ (b.getX(), grid.getBuiltInButton (0).getX() + cell.x * (b.getWidth() + 6)) << "equal columns, gap width/100: " << i;
        EXPECT_NEAR (b.getY(), cell.y * 40.5, 1) << "rows of (480 - 11 gaps) / 12: " << i;
        EXPECT_EQ (b.getRadioGroupId(), 10009);
    }
    EXPECT_EQ (ScaleGrid::cellOfBuiltIn (66), juce::Point<int> (0, 11)) << "Epacrian alone in the twelfth row";
    EXPECT_EQ (ScaleGrid::rowsFor (0), 12);
    EXPECT_TRUE (grid.getBuiltInButton (3).getToggleState()) << "riff 1's scale, Minor, is on";

    // User scales follow in row 12 from column 2; removal shortens from the end and relabels.
    rig.manager().addUserScale ("First", { 0, 1 });
    rig.manager().addUserScale ("Second", { 0, 2 });
    rig.manager().addUserScale ("Third", { 0, 3 });
    grid.setSize (606, ScaleGrid::rowsFor (3) * 40);
    grid.refresh();
    ASSERT_EQ (grid.getNumUserButtons(), 3);
    EXPECT_EQ (grid.getUserButton (0).getBounds().getTopLeft(), juce::Point<int> (grid.getBuiltInButton (2).getX(), grid.getBuiltInButton (66).getY()));
    EXPECT_EQ (grid.getUserButton (2).getButtonText(), "Third");
    rig.manager().removeUserScale (69);
    grid.refresh();
    ASSERT_EQ (grid.getNumUserButtons(), 2);
    EXPECT_EQ (grid.getUserButton (0).getButtonText(), "First");
    EXPECT_EQ (grid.getUserButton (1).getButtonText(), "Third");
    EXPECT_EQ (grid.findButton (70), &grid.getUserButton (1));

    // A scale that has no button: none is on.
    userScales().push_back ({ "Gone", { 0, 4 }, 300 });
    rig.riff (0).setScaleType (300);
    userScales().pop_back();
    grid.refresh();
    EXPECT_EQ (grid.getSelectedButton(), nullptr);

    // Clicks: the newly-on button reports, the one switched off does not; the on button reports again.
    // Clicks on one button further apart than the double-click time.
    const auto pause = [] { juce::Thread::sleep (juce::MouseEvent::getDoubleClickTimeout() + 50); };
    auto& major = grid.getBuiltInButton (2);
    input.click (major);
    input.click (grid.getBuiltInButton (4));
    pause();
    input.click (grid.getBuiltInButton (4));
    EXPECT_EQ (clicks, (std::vector<std::pair<bool, int>> { { true, 3 }, { true, 5 }, { true, 5 } }));
    input.click (grid.getUserButton (1));
    EXPECT_EQ (clicks.back(), (std::pair<bool, int> (false, 70)));

    // A release after a drag past 10 % of the button's height is no click; a small wobble is.
    clicks.clear();
    const auto c = major.getLocalBounds().getCentre().toFloat();
    input.press (c, &major);
    input.dragTo (c + juce::Point<float> (0, 5), &major);
    input.release (c + juce::Point<float> (0, 5), &major);
    EXPECT_TRUE (clicks.empty());
    EXPECT_FALSE (major.isDown());
    // (Released without a move in between: the framework takes the drag's "still over the
    // button" from the display's own pointer, which the harness parks in a corner.)
    pause();
    input.press (c, &major);
    input.release (c + juce::Point<float> (2, 2), &major);
    EXPECT_EQ (clicks.size(), 1u);

    pause();
    input.click (major);
    input.click (major);
    EXPECT_EQ (doubleClicks, std::vector<int> { 3 });

    // The genre grid places and reports the same way.
    GenreScaleGrid genre (rig.manager(), {}, {});
    genre.setSize (606, 480);
    EXPECT_EQ (genre.getBuiltInButton (1).getBounds(), grid.getBuiltInButton (1).getBounds().withHeight (genre.getBuiltInButton (1).getHeight()));
    EXPECT_NE (dynamic_cast<GenreScaleButton*> (&genre.getBuiltInButton (0)), nullptr);
}

TEST (ScalePopup, PreviewSelectAndCloseRestoreExactly)
{
    PopupFixture f;
    const auto before = f.states();
    const auto undo0 = f.undoCount();

    // SELECT without a click changes nothing and records nothing.
    f.input->click (f.popup->getSelectButton());
    EXPECT_EQ (f.closes, 1);
    EXPECT_EQ (f.states(), before);
    EXPECT_EQ (f.undoCount(), undo0);

    // Previews replace each other and CLOSE puts every riff back.
    f.popup->prepareToShow();
    f.clickScale (f.builtIn (2));
    EXPECT_TRUE (f.allRiffsOnScale (2));
    for (int r = 0; r < 6; ++r)
        for (const auto& n : f.rig.riff (r).notes)
            EXPECT_TRUE (f.rig.riff (r).scale.isOnScale (n.pitch)) << r;
    f.clickScale (f.builtIn (5));
    EXPECT_TRUE (f.allRiffsOnScale (5));
    f.input->click (f.popup->getCloseButton());
    EXPECT_EQ (f.closes, 2);
    EXPECT_EQ (f.states(), before);
    EXPECT_EQ (f.undoCount(), undo0);

    // Previewing the opening scale changes the other riffs: closing puts them back too.
    f.popup->prepareToShow();
    f.clickScale (f.builtIn (4));
    EXPECT_TRUE (f.allRiffsOnScale (4));
    f.popup->setVisible (false);
    EXPECT_EQ (f.states(), before) << "hiding reverts like CLOSE";
    f.popup->setVisible (true);

    // SELECT after several previews: one undo step back to the opening riffs.
    f.popup->prepareToShow();
    f.clickScale (f.builtIn (2));
    f.clickScale (f.builtIn (3));
    f.input->click (f.popup->getSelectButton());
    EXPECT_TRUE (f.allRiffsOnScale (3));
    EXPECT_EQ (f.undoCount(), undo0 + 1);
    const auto selected = f.states();
    f.popup->setVisible (false);
    f.popup->setVisible (true);
    EXPECT_EQ (f.states(), selected) << "after SELECT hiding reverts nothing";
    f.manager().undoHistory.undo();
    EXPECT_EQ (f.states(), before);

    // A double-click previews and selects in one step.
    f.popup->prepareToShow();
    auto& dorian = f.builtIn (5);
    f.clickScale (dorian);
    f.input->click (dorian);
    EXPECT_TRUE (f.allRiffsOnScale (5));
    EXPECT_EQ (f.undoCount(), undo0 + 1) << "undo left one step; the double-click adds one";
    EXPECT_FALSE (f.popup->isPreviewActive());
    f.popup->setVisible (false);
    EXPECT_TRUE (f.allRiffsOnScale (5));
}

TEST (ScalePopup, RemoveMovesItsRiffsToChromaticAndHides)
{
    PopupFixture f;
    const auto id = (std::uint16_t) f.manager().addUserScale ("Mine", { 0, 3, 6, 9 });
    ASSERT_EQ (id, 68);
    f.rig.riff (1).setScaleType (id);
    f.rig.riff (3).setScaleType (id);
    f.manager().selectRiff (1);
    f.popup->prepareToShow();
    EXPECT_TRUE (f.popup->getRemoveButton().isVisible()) << "the selected riff carries a user scale";
    ASSERT_EQ (f.popup->getGrid().getNumUserButtons(), 1);
    EXPECT_TRUE (f.popup->getGrid().getUserButton (0).getToggleState());

    f.clickScale (f.builtIn (3));
    EXPECT_FALSE (f.popup->getRemoveButton().isVisible()) << "a built-in scale hides REMOVE";
    f.clickScale (f.popup->getGrid().getUserButton (0));
    EXPECT_TRUE (f.popup->getRemoveButton().isVisible());
    EXPECT_TRUE (f.allRiffsOnScale (id));

    std::array<KvNoteList, 6> notes;
    for (int r = 0; r < 6; ++r)
        notes[(size_t) r] = f.rig.riff (r).notes;
    const auto undo0 = f.undoCount();

    f.input->click (f.popup->getRemoveButton());
    EXPECT_TRUE (userScales().empty());
    EXPECT_TRUE (f.allRiffsOnScale (1));
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ (f.rig.riff (r).notes, notes[(size_t) r]) << "notes stay in place: " << r;
    EXPECT_FALSE (f.popup->getRemoveButton().isVisible());
    EXPECT_EQ (f.popup->getGrid().getNumUserButtons(), 0);
    EXPECT_TRUE (f.builtIn (1).getToggleState());
    EXPECT_EQ (f.popup->getPreviewScaleId(), 1);

    // SELECT commits "Chromatic" on the riffs as they were: a real step, not the removed scale.
    f.input->click (f.popup->getSelectButton());
    EXPECT_EQ (f.undoCount(), undo0 + 1);
    EXPECT_TRUE (f.allRiffsOnScale (1));

    // Removing the scale the riffs opened with, then SELECT: nothing left to commit.
    const auto again = (std::uint16_t) f.manager().addUserScale ("Again", { 0, 5 });
    f.rig.riff (1).setScaleType (again);
    f.popup->prepareToShow();
    f.input->click (f.popup->getRemoveButton());
    EXPECT_EQ (f.rig.riff (1).scale.getScaleType(), 1);
    f.input->click (f.popup->getSelectButton());
    EXPECT_EQ (f.undoCount(), undo0 + 1);
}

TEST (ScalePopup, CustomEditorRebasesPreviewsAndAuditions)
{
    PopupFixture f;
    // Riff 1 (selected) on D with the major triad {0, 4, 7}: D, F#, A.
    f.rig.riff (0).setScaleRoot (2);
    f.rig.riff (0).setScaleType (42);
    f.popup->prepareToShow();
    const auto before = f.states();

    f.input->click (f.popup->getSaveCustomScaleButton());
    ASSERT_TRUE (f.popup->isEditingCustomScale());
    EXPECT_FALSE (f.popup->getViewport().isVisible());
    EXPECT_FALSE (f.popup->getRemoveButton().isVisible());
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (f.popup->getKeyButton (k).getToggleState(), k == 2 || k == 6 || k == 9) << k;
    EXPECT_EQ (f.states(), before) << "nothing changes before the first key";

    // E on: every riff gets D, E, F#, A as intervals above its own root.
    f.input->click (f.popup->getKeyButton (4));
    EXPECT_EQ (f.popup->getEditDegrees(), (KvScaleDegrees { 0, 2, 4, 7 }));
    EXPECT_EQ (f.rig.riff (0).scale.getDegrees(), (KvScaleDegrees { 0, 2, 4, 7 }));
    EXPECT_EQ (f.rig.riff (1).scale.getDegrees(), (KvScaleDegrees { 0, 2, 4, 7 })) << "riff 2 is on D too";
    EXPECT_EQ (f.rig.riff (2).scale.getDegrees(), (KvScaleDegrees { 1, 9, 11, 4 })) << "riff 3 on F";
    EXPECT_EQ (f.rig.riff (2).scale.getScaleType(), 5) << "the scale ids stay";
    const auto withE = f.states();

    // The audition: note 64 on the selected riff while the transport is stopped.
    f.rig.block();
    bool heard = false;
    for (const auto md : f.rig.proc().getRiffBuffer (0))
        heard = heard || (md.getMessage().isNoteOn() && md.getMessage().getNoteNumber() == 64);
    EXPECT_TRUE (heard);

    // Off and on again gives the same notes: each preview starts from the notes taken at the start.
    f.input->click (f.popup->getKeyButton (4));
    EXPECT_EQ (f.rig.riff (0).scale.getDegrees(), (KvScaleDegrees { 0, 4, 7 }));
    f.input->click (f.popup->getKeyButton (4));
    EXPECT_EQ (f.states(), withE);

    // The last key stays on.
    for (int k : { 4, 6, 9 })
        f.input->click (f.popup->getKeyButton (k));
    EXPECT_EQ (f.popup->getEditDegrees(), (KvScaleDegrees { 0 }));
    const auto single = f.states();
    f.input->click (f.popup->getKeyButton (2));
    EXPECT_TRUE (f.popup->getKeyButton (2).getToggleState());
    EXPECT_EQ (f.popup->getEditDegrees(), (KvScaleDegrees { 0 }));
    EXPECT_EQ (f.states(), single);

    // Escape in the name field cancels: the notes come back, the degrees follow the ids again.
    f.type ("x");
    f.key (juce::KeyPress::escapeKey);
    EXPECT_FALSE (f.popup->isEditingCustomScale());
    EXPECT_TRUE (f.popup->getViewport().isVisible());
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ (f.rig.riff (r).notes, before[(size_t) r].notes) << r;
    f.input->click (f.popup->getCloseButton());
    EXPECT_EQ (f.states(), before);
}

TEST (ScalePopup, CustomEditorNamesAndSaves)
{
    PopupFixture f;
    f.rig.riff (0).setScaleRoot (2);
    f.rig.riff (0).setScaleType (42);
    f.popup->prepareToShow();
    const auto before = f.states();
    const auto undo0 = f.undoCount();
    auto& save = f.popup->getSaveButton();
    auto& name = f.popup->getNameEditor();

    f.input->click (f.popup->getSaveCustomScaleButton());
    f.input->click (f.popup->getKeyButton (11));
    const auto preview = f.states();

    struct Case
    {
        const char* typed;
        bool enabled;
        const char* tooltip;
    };
    const Case cases[] = {
        { "", false, KvScalePopup::namePlaceholder },
        { "   ", false, KvScalePopup::namePlaceholder },
        { "mAjOr", false, KvScalePopup::nameTakenTooltip },
        { "  Blues ", false, KvScalePopup::nameTakenTooltip },
        { "Bright", true, KvScalePopup::namePlaceholder },
    };
    for (const auto& c : cases)
    {
        // The editor hands a replaced text on through its value later: let that pass before typing.
        name.setText ({}, true);
        pumpMessages();
        f.type (c.typed);
        EXPECT_EQ (save.isEnabled(), c.enabled) << c.typed;
        EXPECT_EQ (name.getTooltip(), juce::String (c.tooltip)) << c.typed << " typed as [" << name.getText() << "]";
        if (! c.enabled)
        {
            f.key (juce::KeyPress::returnKey);
            EXPECT_TRUE (f.popup->isEditingCustomScale()) << "Return saves only when SAVE is enabled: " << c.typed;
        }
    }

    // An unwritable scales file: the Part's message, a red outline, nothing else changes.
    f.manager().scalesFile.createDirectory();
    f.manager().scalesFile.getChildFile ("keep").replaceWithText ("x");
    f.key (juce::KeyPress::returnKey);
    EXPECT_TRUE (f.popup->isEditingCustomScale());
    EXPECT_EQ (name.getTooltip(), KvScalePopup::saveFailedTooltip);
    EXPECT_EQ (name.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff0000));
    EXPECT_TRUE (userScales().empty());
    EXPECT_EQ (f.states(), preview);
    EXPECT_EQ (f.undoCount(), undo0);
    f.type ("s");
    EXPECT_EQ (name.findColour (juce::TextEditor::outlineColourId), juce::Colour (0x00000000)) << "the next change clears the red";
    f.manager().scalesFile.deleteRecursively();

    // SAVE by Return: one undo step, every riff on the edit root and the new scale, selected.
    f.key (juce::KeyPress::returnKey);
    ASSERT_EQ (userScales().size(), 1u);
    EXPECT_EQ (userScales()[0].name, "Brights");
    EXPECT_EQ (userScales()[0].offsets, (KvScaleDegrees { 0, 4, 7, 9 }));
    EXPECT_FALSE (f.popup->isEditingCustomScale());
    EXPECT_EQ (f.undoCount(), undo0 + 1);
    for (int r = 0; r < 6; ++r)
    {
        EXPECT_EQ (f.rig.riff (r).scale.getRoot(), 2) << r;
        EXPECT_EQ (f.rig.riff (r).scale.getScaleType(), 68) << r;
    }
    ASSERT_EQ (f.popup->getGrid().getNumUserButtons(), 1);
    EXPECT_TRUE (f.popup->getGrid().getUserButton (0).getToggleState());
    EXPECT_TRUE (f.popup->getRemoveButton().isVisible());
    EXPECT_GT (f.popup->getViewport().getViewPositionY(), 0) << "scrolled to the end of the list";

    const auto saved = f.states();
    f.input->click (f.popup->getCloseButton());
    EXPECT_EQ (f.states(), saved) << "CLOSE does not undo the save";
    f.manager().undoHistory.undo();
    EXPECT_EQ (f.states(), before);
}

TEST (ScalePopupThreading, PreviewsWhileBlocksRenderAreNeverTorn)
{
    PopupFixture f;
    for (int r = 0; r < 6; ++r)
    {
        f.rig.riff (r).setScaleRoot (0);
        f.rig.riff (r).setScaleType (4);
    }
    f.popup->prepareToShow();
    f.manager().playhead.setPlaying (true);

    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 }, blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        while (! stop.load())
        {
            juce::MidiBuffer midi;
            f.rig.proc().processBlock (buffer, midi);
            ++blocks;
            const juce::ScopedLock sl (f.manager().getCallbackLock());
            const auto id = f.rig.riff (0).scale.getScaleType();
            const auto degrees = f.rig.riff (0).scale.getDegrees();
            for (int r = 1; r < 6; ++r)
                if (f.rig.riff (r).scale.getScaleType() != id || f.rig.riff (r).scale.getDegrees() != degrees)
                    ++torn;
        }
    });

    for (int i = 0; i < 60; ++i)
    {
        f.clickScale (f.builtIn ((std::uint16_t) (2 + i % 4)));
        if (i % 10 == 9)
        {
            f.input->click (f.popup->getCloseButton());
            f.popup->prepareToShow();
        }
        pumpMessages (1);
    }
    f.input->click (f.popup->getSelectButton());

    stop = true;
    audio.join();
    f.manager().playhead.setPlaying (false);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (torn.load(), 0);
}

TEST (ScalePopup, DrawnAtItsSizeInTheEditor)
{
    for (const auto size : { juce::Point<int> (1024, 768), juce::Point<int> (2048, 1536) })
    {
        EditorFixture e (size);
        UserScalesScope scope (e.manager());
        e.manager().addUserScale ("Mine", { 0, 5 });
        e.rig.riff (0).setScaleRoot (0);
        e.rig.riff (0).setScaleType (4);
        auto& panel = *e.editor->sequencerPanel;
        const float W = (float) panel.getWidth(), H = (float) panel.getHeight();
        KvScalePopup popup (e.manager(), {});
        panel.addChildComponent (popup);
        popup.setBounds (0, juce::roundToInt (H * 16 / 100 - 25), (int) W, std::max (juce::roundToInt (H - H * 16 / 100), 0));
        popup.prepareToShow();
        popup.setVisible (true);
        const auto tag = juce::String (size.x);

        auto list = saveScreenshot (popup, "scale-popup-list-" + tag);
        ASSERT_TRUE (list.isValid());
        const auto w = (float) popup.getWidth(), h = (float) popup.getHeight();
        const auto panelBox = KvScalePopup::panelBounds (w, h);
        EXPECT_EQ (list.getPixelAt (juce::roundToInt (panelBox.getCentreX()), juce::roundToInt (panelBox.getY())), juce::Colour (0xff42475e))
            << "the 1-pixel border";
        EXPECT_EQ (list.getPixelAt (juce::roundToInt (panelBox.getCentreX()), juce::roundToInt (panelBox.getY()) + 3), juce::Colour (0xff292c3a));

        // Grid cells: six equal columns with gaps of a hundredth of the grid's width.
        auto& grid = popup.getGrid();
        const auto origin = popup.getViewport().getPosition() + grid.getPosition();
        EXPECT_EQ (grid.getWidth(), juce::roundToInt (popup.getViewport().getWidth() * 0.98f));
        // Seven rows to the viewport: each row and its gap take a seventh (plus a twelfth of the gap).
        EXPECT_NEAR (grid.getBuiltInButton (0).getHeight() + grid.getWidth() / 100,
                     popup.getViewport().getHeight() / 7.0 + grid.getWidth() / 100 / 12.0, 1.0);
        const auto cellColour = [&] (juce::Button& b) {
            const auto p = origin + b.getBounds().getTopLeft() + juce::Point<int> (b.getHeight() / 5, b.getHeight() / 2);
            return list.getPixelAt (p.x, p.y);
        };
        EXPECT_EQ (cellColour (grid.getBuiltInButton (3)), juce::Colour (0xff4c526b)) << "the riff's scale is on";
        EXPECT_EQ (cellColour (grid.getBuiltInButton (0)), juce::Colour (0xff323647));
        EXPECT_NEAR (grid.getBuiltInButton (2).getX() - grid.getBuiltInButton (0).getRight(), grid.getWidth() / 100, 1);

        // Buttons: 2 : 1 : 1 : 1 in the band under the list, SELECT in its own colour.
        auto& custom = popup.getSaveCustomScaleButton();
        auto& select = popup.getSelectButton();
        EXPECT_NEAR (custom.getWidth(), 2 * select.getWidth(), 2);
        EXPECT_NEAR (popup.getRemoveButton().getWidth(), select.getWidth(), 1);
        EXPECT_GT (custom.getY(), popup.getViewport().getBottom());
        const auto pixelIn = [&] (juce::Image& image, juce::Component& c) {
            const auto p = c.getBounds().getTopLeft() + juce::Point<int> (c.getHeight() / 5, c.getHeight() / 2);
            return image.getPixelAt (p.x, p.y);
        };
        EXPECT_EQ (pixelIn (list, select), juce::Colour (0xff383b4f));
        EXPECT_EQ (pixelIn (list, popup.getCloseButton()), juce::Colour (0xff323647));

        // Edit mode: the keys in the list's place, SAVE, the name field and CANCEL.
        PeerInput input (*e.editor);
        input.click (custom);
        ASSERT_TRUE (popup.isEditingCustomScale());
        auto edit = saveScreenshot (popup, "scale-popup-edit-" + tag);
        ASSERT_TRUE (edit.isValid());
        const auto keyColour = [&] (int k) {
            const auto c = popup.getKeyButton (k).getBounds().getCentre();
            return edit.getPixelAt (c.x, c.y);
        };
        // Riff 1 is on C minor: C, D, D#, F, G, G#, A# are on.
        EXPECT_EQ (keyColour (0), juce::Colour (0xff94cdfa));
        EXPECT_EQ (keyColour (4), juce::Colour (0xff4c526b));
        EXPECT_EQ (keyColour (1), juce::Colour (0xff40455b));
        EXPECT_EQ (keyColour (3), juce::Colour (0xff94cdfa));
        EXPECT_EQ (popup.getKeyButton (1).getWidth(), popup.getKeyButton (1).getHeight()) << "black keys are round";
        EXPECT_LT (popup.getKeyButton (1).getBottom(), popup.getKeyButton (0).getY());
        const auto field = popup.getNameEditor().getBounds();
        EXPECT_EQ (edit.getPixelAt (field.getRight() - field.getHeight() / 5, field.getCentreY()), juce::Colour (0xff262835));
        EXPECT_EQ (pixelIn (edit, popup.getSaveButton()), juce::Colour (0xff383b4f));
        EXPECT_NEAR (popup.getNameEditor().getWidth(), 2 * popup.getSaveButton().getWidth(), 2);

        popup.setVisible (false);
        panel.removeChildComponent (&popup);
    }
}

} // namespace scale_popup_test
