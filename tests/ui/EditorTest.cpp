// The editor shell on a real processor, in a desktop window, driven through the window's peer:
// views opened and closed from the header, the riff view, keys, tooltips, warnings, the stored
// size and the layout at three sizes (checked in saved screenshots).
#include "support/UiHarness.h"

#include "ui/common/KvInfoPanel.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvPopupComponent.h"
#include "ui/common/KvSettingsPanel.h"
#include "ui/common/KvWarningComponent.h"
#include "ui/controls/KvBottomKeyboards.h"
#include "ui/controls/KvBottomPanel.h"
#include "ui/controls/KvControlPanel.h"
#include "ui/controls/KvGenrePanel.h"
#include "ui/controls/KvHeaderPanel.h"
#include "ui/controls/KvMidiMappingPanel.h"
#include "ui/library/KvLibraryPanel.h"
#include "ui/pianoroll/KvRiffViewOverlay.h"
#include "ui/sequencer/KvSequencerPanel.h"

#include <gtest/gtest.h>

#include <set>

using namespace lurvex::test;

namespace
{
using R = juce::Rectangle<int>;

struct ClickCounter : juce::Button::Listener
{
    explicit ClickCounter (juce::Button& b) : button (b) { button.addListener (this); }
    ~ClickCounter() override { button.removeListener (this); }
    void buttonClicked (juce::Button*) override { ++clicks; }
    juce::Button& button;
    int clicks = 0;
};

// Every view panel with the area it takes when open.
struct ViewPanels
{
    explicit ViewPanels (KvEditor& e)
        : panels { { KvEditor::Settings, e.settingsPanel.get() },
                   { KvEditor::Library, e.libraryPanel.get() },
                   { KvEditor::Info, e.infoPanel.get() },
                   { KvEditor::MidiLearn, e.midiMappingPanel.get() },
                   { KvEditor::Styles, e.genrePanel.get() } }
    {
    }

    std::vector<std::pair<int, juce::Component*>> panels;
};
} // namespace

TEST (Editor, HeaderButtonsOpenAndCloseEachView)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& header = *e.headerPanel;
    const R fullEditor (0, 0, 1024, 768);

    struct Case
    {
        const char* name;
        juce::Button* button;
        int view;
        R area;
        juce::Button* toggle = nullptr; // the button that shows the view as on, when not the clicked one
    };
    // The info button is never shown: the logo clicks it (a posted click).
    const Case cases[] = {
        { "settings", &header.settingsButton, KvEditor::Settings, e.viewBounds },
        { "library", &header.presetBar.presetButton, KvEditor::Library, e.viewBounds },
        { "info", &header.logoButton, KvEditor::Info, e.infoBounds, &header.infoButton },
        { "midi learn", &header.midiLearnButton, KvEditor::MidiLearn, fullEditor },
        { "styles", &header.styleSelector, KvEditor::Styles, e.viewBounds },
    };
    EXPECT_EQ (e.viewBounds, R (1, 48, 1022, 719));
    EXPECT_EQ (e.infoBounds, R (1, 39, 1022, 728));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (e.currentView, KvEditor::Main);

        f.input->click (*c.button);
        pumpMessagesUntil ([&] { return e.currentView == c.view; });
        EXPECT_EQ (e.currentView, c.view);
        for (const auto& [view, panel] : ViewPanels (e).panels)
        {
            SCOPED_TRACE (view);
            if (view == c.view)
            {
                EXPECT_TRUE (panel->isVisible());
                EXPECT_EQ (panel->getBounds(), c.area);
                EXPECT_EQ (panel->getAlpha(), 1.0f);
            }
            else
            {
                EXPECT_FALSE (panel->isVisible());
            }
        }

        // A resize keeps the open view in its new area and every other one parked.
        e.setSize (2048, 1536);
        for (const auto& [view, panel] : ViewPanels (e).panels)
            if (view != c.view && view != KvEditor::MidiLearn)
            {
                EXPECT_LT (panel->getBottom(), 1) << view;
            }
        e.setSize (1024, 768);

        // A hold switched without a word to the headers (as a state load does) shows once the
        // view closes.
        auto& pm = f.manager().performanceManager;
        const bool hold = ! pm.riffsHold.load();
        pm.riffsHold.store (hold);

        f.input->click (*c.button);
        pumpMessagesUntil ([&] { return e.currentView == KvEditor::Main; });
        EXPECT_EQ (e.currentView, KvEditor::Main);
        for (const auto& [view, panel] : ViewPanels (e).panels)
        {
            EXPECT_FALSE (panel->isVisible()) << view;
            if (view != KvEditor::MidiLearn)
            {
                EXPECT_LE (panel->getBottom(), 0) << view << " is parked above the editor";
            }
        }
        EXPECT_FALSE ((c.toggle != nullptr ? c.toggle : c.button)->getToggleState());
        EXPECT_EQ (e.bottomPanel->riffs().header.holdToggle.getSelectedIndex(), hold ? 0 : -1)
            << "closing a view refreshes the keyboard headers";
    }

    pumpMessages (20);
    EXPECT_EQ (e.midiMappingPanel->mapping.learningCommand.load(), -1) << "closing MIDI learn ends any learning";
    EXPECT_TRUE (e.genrePanel->libraryShown) << "opening the styles view prepared it";
    EXPECT_FALSE (e.genrePanel->previewButton.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::spaceKey)))
        << "closing the styles view stopped its preview";
}

TEST (Editor, OpeningAViewClosesTheOpenOneAndSaveSwitchesTheLibraryInPlace)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& header = *e.headerPanel;

    f.input->click (header.presetBar.presetButton);
    ASSERT_EQ (e.currentView, KvEditor::Library);
    EXPECT_FALSE (e.libraryPanel->savePanel.isVisible()) << "browse mode";

    f.input->click (header.settingsButton);
    EXPECT_EQ (e.currentView, KvEditor::Settings);
    EXPECT_FALSE (e.libraryPanel->isVisible());
    EXPECT_TRUE (e.settingsPanel->isVisible());
    EXPECT_TRUE (header.settingsButton.getToggleState());

    // Save from another view opens the library in save mode.
    f.input->click (header.presetBar.savePresetButton);
    EXPECT_EQ (e.currentView, KvEditor::Library);
    EXPECT_FALSE (e.settingsPanel->isVisible());
    EXPECT_TRUE (e.libraryPanel->savePanel.isVisible());

    // Save again while the save panel shows closes the view.
    f.input->click (header.presetBar.savePresetButton);
    EXPECT_EQ (e.currentView, KvEditor::Main);
    EXPECT_FALSE (e.libraryPanel->isVisible());

    // Save while browsing switches to save mode in place, closing the genre filter popup.
    f.input->click (header.presetBar.presetButton);
    e.libraryPanel->genreFilterPopup.setVisible (true);
    e.libraryPanel->genreFilterButton.setToggleState (true, juce::dontSendNotification);
    e.libraryPanel->savePanel.nameEditor.setText ("stale");
    f.input->click (header.presetBar.savePresetButton);
    EXPECT_EQ (e.currentView, KvEditor::Library);
    EXPECT_TRUE (e.libraryPanel->isVisible());
    EXPECT_TRUE (e.libraryPanel->savePanel.isVisible());
    const auto current = f.manager().presetManager->currentPresetKey;
    EXPECT_EQ (e.libraryPanel->savePanel.nameEditor.getText(),
               current.substring (1) + (current.startsWith ("F") ? " (edit)" : ""))
        << "prefilled from the current preset";
    EXPECT_FALSE (e.libraryPanel->genreFilterPopup.isVisible());
    EXPECT_FALSE (e.libraryPanel->genreFilterButton.getToggleState());

    // The library's own close button, and its close request.
    f.input->click (e.libraryPanel->closeButton);
    EXPECT_EQ (e.currentView, KvEditor::Main);
    EXPECT_FALSE (e.libraryPanel->isVisible());
    f.input->click (header.presetBar.presetButton);
    e.libraryPanel->onPresetSaved();
    EXPECT_EQ (e.currentView, KvEditor::Main);
    EXPECT_FALSE (e.libraryPanel->isVisible());
}

TEST (Editor, StylesViewFadesHeaderButtonsAndItsButtonsCloseIt)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& header = *e.headerPanel;
    auto& genre = *e.genrePanel;

    f.input->click (header.styleSelector);
    ASSERT_EQ (e.currentView, KvEditor::Styles);
    EXPECT_TRUE (header.styleSelector.getToggleState());
    for (auto* b : { &header.infoButton, &header.settingsButton, &header.midiLearnButton })
        EXPECT_FALSE (b->isVisible());

    f.manager().genreName.set ("Hook");
    f.input->click (genre.cancelButton);
    EXPECT_EQ (e.currentView, KvEditor::Main);
    EXPECT_EQ (f.manager().genreName.get(), "Hybrid") << "CANCEL ran";
    EXPECT_FALSE (genre.isVisible());
    EXPECT_FALSE (header.styleSelector.getToggleState());
    EXPECT_EQ (genre.getY(), -genre.getHeight());

    // The buttons fade back in; a click on any listened button finishes every fade at its end
    // instead of freezing it half-way.
    for (auto* b : { &header.infoButton, &header.settingsButton, &header.midiLearnButton })
        EXPECT_TRUE (b->isVisible());
    f.input->click (e.controlPanel->diceButton);
    for (auto* b : { &header.infoButton, &header.settingsButton, &header.midiLearnButton })
        EXPECT_EQ (b->getAlpha(), 1.0f);

    // USE THIS focuses the selected riff's pitch range.
    auto& riff = f.rig.riff (0);
    f.rig.setNotes (0, { makeNote (0, 100, 50), makeNote (100, 100, 70) });
    f.input->click (header.styleSelector);
    f.input->click (genre.useThisButton);
    EXPECT_EQ (e.currentView, KvEditor::Main);
    EXPECT_FALSE (genre.isVisible());
    EXPECT_NE (riff.dice.pitchRange, juce::Range<int> (48, 84)) << "fitted around the riff's notes";
}

TEST (Editor, RiffViewOverlayOpensOverTheLayoutWithItsBackdrop)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& overlay = *e.riffViewOverlay;
    auto* backdrop = e.getOverlayBackdrop();

    EXPECT_EQ (overlay.getBounds(), R (8, 5, 1009, 755));
    EXPECT_EQ (backdrop->getBounds(), R (0, 0, 1024, 768));
    EXPECT_EQ (e.getOverlayTargetBounds(), overlay.getBounds());

    f.input->click (e.controlPanel->editButton);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (backdrop->isVisible());
    for (auto& view : e.sequencerPanel->gategridViews)
        EXPECT_TRUE (view->playbackPaintingSuspended);
    EXPECT_EQ (e.currentView, KvEditor::Main);

    // The backdrop catches clicks except in the resize corner's square.
    EXPECT_TRUE (backdrop->hitTest (10, 700));
    EXPECT_TRUE (backdrop->hitTest (1024 - 33, 767));
    EXPECT_FALSE (backdrop->hitTest (1024 - 32, 768 - 32));

    // MIDI learn while the overlay shows only switches the overlay's own learn boxes. The overlay
    // covers the header, so the button is clicked as a mapped MIDI command would click it.
    EXPECT_EQ (e.getComponentAt (e.getLocalPoint (&e.headerPanel->midiLearnButton, juce::Point<int> (5, 5))), &overlay);
    e.headerPanel->midiLearnButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (overlay.midiLearnMode);
    EXPECT_EQ (e.currentView, KvEditor::Main);
    EXPECT_FALSE (e.midiMappingPanel->isVisible());

    f.input->click (overlay.closeButton);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (backdrop->isVisible());
    EXPECT_FALSE (e.headerPanel->midiLearnButton.getToggleState());
    for (auto& view : e.sequencerPanel->gategridViews)
        EXPECT_FALSE (view->playbackPaintingSuspended);
}

TEST (Editor, CtrlZAndCtrlShiftZClickUndoAndRedo)
{
    EditorFixture f;
    auto& header = *f.editor->headerPanel;
    ClickCounter undo (header.undoButton), redo (header.redoButton);
    using M = juce::ModifierKeys;

    struct Case
    {
        int key;
        int mods;
        bool handled;
        int undos, redos;
    };
    const Case cases[] = {
        { 'z', M::ctrlModifier, true, 1, 0 },
        { 'Z', M::ctrlModifier, true, 1, 0 },
        { 'z', M::ctrlModifier | M::shiftModifier, true, 0, 1 },
        { 'Z', M::ctrlModifier | M::shiftModifier, true, 0, 1 },
        { 'z', M::ctrlModifier | M::altModifier, false, 0, 0 },
        { 'z', M::ctrlModifier | M::shiftModifier | M::altModifier, false, 0, 0 },
        { 'z', 0, false, 0, 0 },
        { 'y', M::ctrlModifier, false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::charToString ((juce::juce_wchar) c.key) + " mods " + juce::String (c.mods));
        undo.clicks = redo.clicks = 0;
        EXPECT_EQ (f.input->key (c.key, M (c.mods), (juce::juce_wchar) c.key), c.handled);
        pumpMessages (20); // the click is posted to the button
        EXPECT_EQ (undo.clicks, c.undos);
        EXPECT_EQ (redo.clicks, c.redos);
    }
}

TEST (Editor, UndoShortcutPerformsTheUndoThroughTheHeader)
{
    EditorFixture f;
    auto& riff = f.rig.riff (2);
    f.manager().undoHistory.beginTransaction();
    f.rig.setNotes (2, { makeNote (0, 100, 60) });
    f.manager().undoHistory.endTransaction();
    ASSERT_EQ (riff.notes.size(), 1u);

    f.input->key ('z', juce::ModifierKeys::ctrlModifier, 'z');
    ASSERT_TRUE (pumpMessagesUntil ([&] { return riff.notes.empty(); }));
    f.input->key ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 'Z');
    EXPECT_TRUE (pumpMessagesUntil ([&] { return riff.notes.size() == 1; }));
}

TEST (Editor, TooltipsFollowTheDisplayHintsSetting)
{
    auto* settings = KvGlobalSettingsManager::getInstance();
    settings->setDisplayHints (true);

    EditorFixture f;
    auto& e = *f.editor;
    auto& undo = e.headerPanel->undoButton;
    auto& redo = e.headerPanel->redoButton;
    undo.setTooltip (KvHelpTexts::undo);
    redo.setTooltip (KvHelpTexts::redo);
    EXPECT_EQ (e.tooltipWindow.getDelayMs(), 800);
    EXPECT_EQ (e.tooltipWindow.getParentComponent(), &e);

    // The framework shows tips only while the process is in the foreground. Test processes running
    // beside this one take the focus when they open their windows, so the editor takes it back
    // while a test waits.
    const auto tipShown = [&] {
        if (! juce::Process::isForegroundProcess())
            e.grabKeyboardFocus();
        return e.tooltipWindow.isVisible();
    };
    const auto hover = [&] (juce::Button& b, float at) {
        f.input->move ({ at, at }, &b);
        f.input->move ({ at + 1.0f, at + 1.0f }, &b);
    };

    hover (undo, 5.0f);
    ASSERT_TRUE (pumpMessagesUntil (tipShown, 10000)) << "a tip appears after 800 ms";
    EXPECT_EQ (e.tooltipWindow.getTipFor (undo), "Undo last action");

    settings->setDisplayHints (false);
    EXPECT_EQ (e.tooltipWindow.getDelayMs(), 0x7fffffff);
    EXPECT_FALSE (e.tooltipWindow.isVisible()) << "switching hints off hides the open tip";
    EXPECT_EQ (e.tooltipWindow.getTipFor (undo), "") << "no tip at all while hints are off";
    hover (redo, 5.0f);
    EXPECT_FALSE (pumpMessagesUntil (tipShown, 1500));

    settings->setDisplayHints (true);
    EXPECT_EQ (e.tooltipWindow.getDelayMs(), 800);
    hover (undo, 9.0f);
    EXPECT_TRUE (pumpMessagesUntil (tipShown, 10000));
}

TEST (Editor, WarningFadesOverTicksAndAClickHidesIt)
{
    EditorFixture f;
    auto& warning = *f.editor->warningComponent;
    EXPECT_FALSE (warning.isVisible());
    bool self = true, children = true;
    warning.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "clicks pass through the warning";
    EXPECT_EQ (warning.getBounds(), R (220, 292, 584, 84));

    f.manager().postWarning (emptyRemixText);
    ASSERT_TRUE (warning.isVisible());
    EXPECT_EQ (warning.message, emptyRemixText);
    EXPECT_EQ (warning.remaining, 700);

    warning.tick();
    EXPECT_EQ (warning.remaining, 695);
    EXPECT_NEAR (warning.getAlpha(), 695.0f / 700.0f, 1.0f / 255.0f);
    for (int i = 0; i < 69; ++i)
        warning.tick();
    EXPECT_EQ (warning.remaining, 350);
    EXPECT_NEAR (warning.getAlpha(), 0.5f, 1.0f / 255.0f);

    // A second warning replaces the text and restarts the countdown.
    f.manager().postWarning ("second");
    EXPECT_EQ (warning.message, "second");
    EXPECT_EQ (warning.remaining, 700);
    for (int i = 0; i < 139; ++i)
        warning.tick();
    EXPECT_TRUE (warning.isVisible()) << "shown for 140 ticks, 4.2 s";
    warning.tick();
    EXPECT_EQ (warning.remaining, 0);
    EXPECT_FALSE (warning.isVisible());
    EXPECT_EQ (warning.getAlpha(), 0.0f);

    // Shown again at the alpha it ended with; any listened button hides it at once.
    f.manager().postWarning ("third");
    EXPECT_TRUE (warning.isVisible());
    f.input->click (f.editor->controlPanel->diceButton);
    EXPECT_FALSE (warning.isVisible());

    // The real timer runs the fade to its end.
    f.manager().postWarning ("timed");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! warning.isVisible(); }, 8000));
}

TEST (Editor, ViewPanelsStartHiddenAndParked)
{
    EditorFixture f;
    auto& e = *f.editor;
    for (const auto& [view, panel] : ViewPanels (e).panels)
    {
        EXPECT_FALSE (panel->isVisible()) << view;
        EXPECT_EQ (panel->getParentComponent(), &e);
        if (view != KvEditor::MidiLearn)
        {
            EXPECT_EQ (panel->getBottom(), 0) << view;
        }
    }
    EXPECT_FALSE (e.popupComponent->isVisible());
    EXPECT_FALSE (e.riffViewOverlay->isVisible());
    EXPECT_EQ (e.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), windowBackground);
    EXPECT_TRUE (e.isResizable());
    EXPECT_EQ (e.getConstrainer()->getFixedAspectRatio(), 4.0 / 3.0);
    EXPECT_EQ (e.getConstrainer()->getMinimumWidth(), 256);
    EXPECT_EQ (e.getConstrainer()->getMaximumHeight(), 2304);
}

TEST (Editor, StoredSizeIsClampedToTheLimitsAt4To3)
{
    struct Case
    {
        int w, h, expectedW, expectedH;
    };
    const Case cases[] = {
        { 1024, 768, 1024, 768 },
        { 2048, 1536, 2048, 1536 },
        { 256, 192, 256, 192 },
        { 0, 0, 256, 192 },
        { -40, 300, 256, 192 },
        { 100000, 100000, 3072, 2304 },
        { 2000, 768, 1024, 768 },
        { 1024, 2000, 1024, 768 },
        { 256, 144, 256, 192 },
        { 1025, 769, 1025, 769 },
        { 2566, 1924, 2566, 1924 },
        { 1025, 768, 1024, 768 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto size = KvEditor::constrainedEditorSize (c.w, c.h);
        EXPECT_EQ (size, juce::Point<int> (c.expectedW, c.expectedH));
    }

    // At construction, and when a loaded state brings a size.
    EditorFixture f ({ 0, 0 });
    EXPECT_EQ (f.editor->getWidth(), 256);
    EXPECT_EQ (f.editor->getHeight(), 192);
    EXPECT_EQ (f.manager().editorSize.width, 256) << "the laid-out size is stored back";

    f.manager().listeners.call (&KvManager::Listener::editorSizeChanged, 5000, 5000);
    EXPECT_EQ (f.editor->getBounds().getWidth(), 3072);
    EXPECT_EQ (f.editor->getBounds().getHeight(), 2304);
    EXPECT_EQ (f.manager().editorSize.height, 2304);

    f.manager().listeners.call (&KvManager::Listener::editorSizeChanged, 1600, 1200);
    EXPECT_EQ (f.editor->getBounds().getWidth(), 1600);
    EXPECT_EQ (f.manager().editorSize.width, 1600);
    EXPECT_EQ (f.manager().editorSize.height, 1200);
}

// Every size the window's constrainer gives (a drag of the right or the bottom edge gives each
// width and each height it allows; a corner drag gives one of those) is kept as it is when the
// stored size is applied again, so no size drifts from one layout or session to the next.
TEST (Editor, EverySizeTheConstrainerGivesComesBackUnchanged)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& constrainer = *e.getConstrainer();
    const R old (0, 0, 1024, 768);

    std::set<std::pair<int, int>> sizes;
    for (int w = 0; w <= 5000; ++w)
    {
        R r (0, 0, w, 768);
        constrainer.checkBounds (r, old, {}, false, false, false, true);
        sizes.insert ({ r.getWidth(), r.getHeight() });
    }
    for (int h = 0; h <= 3000; ++h)
    {
        R r (0, 0, 1024, h);
        constrainer.checkBounds (r, old, {}, false, false, true, false);
        sizes.insert ({ r.getWidth(), r.getHeight() });
    }
    EXPECT_EQ (sizes.size(), 3072u - 256u + 1u) << "one size a width";

    int drifted = 0;
    for (const auto& [w, h] : sizes)
        if (KvEditor::constrainedEditorSize (w, h) != juce::Point<int> (w, h) && ++drifted <= 5)
            ADD_FAILURE() << w << " x " << h << " becomes " << KvEditor::constrainedEditorSize (w, h).toString();
    EXPECT_EQ (drifted, 0);

    // Through the editor itself: a drag of the right edge to each of these widths is laid out,
    // stored, and applied again unchanged.
    for (const int w : { 1025, 2565, 2566, 1026, 256, 3072 })
    {
        SCOPED_TRACE (w);
        constrainer.setBoundsForComponent (&e, R (0, 0, w, 1), false, false, false, true);
        const auto taken = e.getBounds();
        ASSERT_EQ (taken.getWidth(), w);
        for (int again = 0; again < 2; ++again)
        {
            EXPECT_EQ (f.manager().editorSize.width, taken.getWidth());
            EXPECT_EQ (f.manager().editorSize.height, taken.getHeight());
            f.manager().listeners.call (&KvManager::Listener::editorSizeChanged, f.manager().editorSize.width,
                                        f.manager().editorSize.height);
            EXPECT_EQ (e.getBounds(), taken);
        }
    }
}

// The layout at three sizes, checked both as bounds and in the saved screenshots: the warning,
// the settings view fill their rectangle with a known colour, the piano-roll overlay its frame.
TEST (Editor, LayoutAtThreeSizesInScreenshots)
{
    struct Case
    {
        int w, h;
        float uiScale;
        R header, control, sequencer, bottom, view, info, warning, overlay;
        int topOverlap;
    };
    const Case cases[] = {
        { 1024, 768, 6.0f, { 1, 1, 1022, 39 }, { 1, 40, 1022, 141 }, { 1, 150, 1022, 514 }, { 9, 655, 1006, 102 }, { 1, 48, 1022, 719 }, { 1, 39, 1022, 728 }, { 220, 292, 584, 84 }, { 8, 5, 1009, 755 }, 32 },
        { 2048, 1536, 12.0f, { 3, 3, 2042, 78 }, { 3, 81, 2042, 281 }, { 3, 299, 2042, 1029 }, { 19, 1319, 2010, 204 }, { 3, 97, 2042, 1436 }, { 3, 80, 2042, 1453 }, { 440, 584, 1167, 169 }, { 16, 11, 2017, 1508 }, 64 },
        { 256, 192, 1.5f, { 1, 1, 254, 10 }, { 1, 11, 254, 35 }, { 1, 39, 254, 128 }, { 3, 166, 250, 23 }, { 1, 12, 254, 179 }, { 1, 10, 254, 181 }, { 55, 73, 146, 21 }, { 2, 1, 252, 189 }, 8 },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.w) + "x" + juce::String (c.h);
        SCOPED_TRACE (name);
        EditorFixture f ({ c.w, c.h });
        auto& e = *f.editor;
        ASSERT_EQ (e.getBounds(), R (0, 0, c.w, c.h));

        EXPECT_EQ (e.uiScaleValue, c.uiScale);
        EXPECT_EQ (*e.defaultLookAndFeel.uiScale, c.uiScale);
        EXPECT_EQ (e.headerPanel->getBounds(), c.header);
        EXPECT_EQ (e.controlPanel->getBounds(), c.control);
        EXPECT_EQ (e.sequencerPanel->getBounds(), c.sequencer);
        EXPECT_EQ (e.sequencerPanel->topOverlap, c.topOverlap);
        EXPECT_EQ (e.bottomPanel->getBounds(), c.bottom);
        EXPECT_EQ (e.viewBounds, c.view);
        EXPECT_EQ (e.infoBounds, c.info);
        EXPECT_EQ (e.warningComponent->getBounds(), c.warning);
        EXPECT_EQ (e.riffViewOverlay->getBounds(), c.overlay);
        EXPECT_EQ (e.popupComponent->getBounds(), R (c.header.getX(), c.header.getY(), c.header.getWidth(), c.h - 2 * c.header.getY()));
        EXPECT_EQ (e.midiMappingPanel->getBounds(), R (0, 0, c.w, c.h));
        EXPECT_EQ (e.midiMappingPanel->dimmedArea,
                   e.getLocalArea (e.sequencerPanel.get(), e.sequencerPanel->riffControllers[0]->getBounds().getUnion (e.sequencerPanel->gridControllers[5]->getBounds())));
        EXPECT_EQ (f.manager().editorSize.width, c.w);
        EXPECT_EQ (f.manager().editorSize.height, c.h);

        const auto main = saveScreenshot (e, "editor-" + name);
        ASSERT_TRUE (main.isValid());
        EXPECT_EQ (main.getPixelAt (0, 0), windowBackground) << "the window background around the inner area";

        const auto checkFilled = [] (const juce::Image& image, R r, juce::Colour fill, const char* what) {
            EXPECT_EQ (checkFilledRectangle (image, r, fill), "") << what;
        };

        f.manager().postWarning ("Warning");
        checkFilled (saveScreenshot (e, "editor-" + name + "-warning"), c.warning, warningBackground, "warning");
        e.warningComponent->setVisible (false);

        f.input->click (e.headerPanel->settingsButton);
        ASSERT_EQ (e.currentView, KvEditor::Settings);
        EXPECT_EQ (e.settingsPanel->getBounds(), c.view);
        {
            // The settings view paints its whole area; below the sections lies the gradient's end.
            const auto shot = saveScreenshot (e, "editor-" + name + "-settings");
            EXPECT_EQ (shot.getPixelAt (c.view.getX() + 1, c.view.getBottom() - 2), juce::Colour (0xff323647)) << "settings view";
        }
        f.input->click (e.headerPanel->settingsButton);

        f.input->click (e.controlPanel->editButton);
        ASSERT_TRUE (e.riffViewOverlay->isVisible());
        // Between the overlay's margin and its children only its own background shows.
        const int m = juce::roundToInt (e.riffViewOverlay->outerMargin);
        const auto riffShot = saveScreenshot (e, "editor-" + name + "-riffview");
        EXPECT_EQ (riffShot.getPixelAt (c.overlay.getX() + m, c.overlay.getCentreY()), juce::Colour (0xff252835)) << "riff view";
    }
}
