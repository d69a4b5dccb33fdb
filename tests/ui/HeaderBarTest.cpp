// The header bar on the editor in a real window: tempo typed and dragged through the window's
// peer, play and stop by click and by the space bar in both trigger modes (the space bar through
// the X server: the play button's shortcut reads the keyboard's real state), the preset bar over
// the library's preset list, undo and redo, the style selector, the logo, and the layout at two
// sizes in saved screenshots.
#include "support/UiHarness.h"

#include "ui/controls/KvHeaderPanel.h"
#include "ui/library/KvLibraryPanel.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
using R = juce::Rectangle<int>;

struct Header
{
    explicit Header (juce::Point<int> size = { 1024, 768 }) : f (size) {}

    KvHeaderPanel& header() { return *f.editor->headerPanel; }
    KvTransportComponent& transport() { return header().transport; }
    KvTransportComponent::KvTransportSlider& tempo() { return transport().tempoSlider; }
    KvPlayhead& playhead() { return f.rig.playhead(); }
    KvUndoHistory& history() { return f.manager().undoHistory; }
    KvPresetManager& presets() { return *f.manager().presetManager; }

    juce::Label* valueBox()
    {
        for (auto* c : tempo().getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (c))
                return l;
        return nullptr;
    }

    // A left press on the tempo opens its typed entry; the text is typed and entered.
    void typeTempo (const juce::String& text)
    {
        f.input->click (tempo());
        auto* box = valueBox();
        ASSERT_NE (box, nullptr);
        ASSERT_NE (box->getCurrentTextEditor(), nullptr) << "a left press opens the typed entry";
        for (auto ch : text)
            f.input->key ((int) ch, {}, ch);
        f.input->key (juce::KeyPress::returnKey);
        // The editor reports its return key through a posted message.
        EXPECT_TRUE (pumpMessagesUntil ([box] { return box->getCurrentTextEditor() == nullptr; }));
    }

    // A right-button drag on the tempo by dy pixels (upward negative); release unless told not to.
    void dragTempo (float dy, bool release = true)
    {
        const auto start = tempo().getLocalBounds().getCentre().toFloat();
        f.input->press (start, &tempo(), juce::ModifierKeys::rightButtonModifier);
        f.input->dragTo (start.translated (0.0f, dy * 0.5f), &tempo());
        f.input->dragTo (start.translated (0.0f, dy), &tempo());
        if (release)
            f.input->release (start.translated (0.0f, dy), &tempo());
    }

    // The space bar as the keyboard sends it, to the window that has the X focus.
    void spaceBar() { runAndRead ({ "xdotool", "key", "space" }, 2000); }

    // A riff change outside any transaction, so that the next transaction records a new step.
    void touchRiffs()
    {
        f.rig.setNotes (0, { makeNote (0, 100, 40 + (touches++ % 40)) });
    }

    EditorFixture f;
    int touches = 0;
};

struct ValueLog : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST (HeaderBar, TypedTempoIsClampedAndRoundedAndEachChangeIsOneUndoStep)
{
    Header s;
    ASSERT_TRUE (focusWindowFor (*s.f.editor));
    s.playhead().setBpm (120.0);

    struct Case
    {
        const char* text;
        double expected;
        bool changes;
    };
    const Case cases[] = {
        { "5", 10.0, true },           // below the range
        { "1200", 999.0, true },       // above it
        { "120.456", 120.46, true },   // to the 0.01 interval
        { "abc", 120.46, false },      // no number: the tempo stays
        { "120.46", 120.46, false },   // equal
        { "120.4599", 120.46, false }, // equal once on the interval
        { "+90", 90.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        s.touchRiffs();
        const auto steps = s.history().getUndoList().size();
        s.typeTempo (c.text);
        EXPECT_NEAR (s.playhead().getBpm(), c.expected, 1e-9);
        EXPECT_NEAR (s.tempo().getValue(), c.expected, 1e-9);
        EXPECT_EQ (s.history().getUndoList().size(), steps + (c.changes ? 1u : 0u));
        EXPECT_EQ (s.history().getDepth(), 0);
        if (c.changes)
        {
            pumpMessages (30);
            EXPECT_TRUE (s.f.editor->hasKeyboardFocus (false)) << "the focus goes back to the editor";
        }
    }
}

TEST (HeaderBar, TempoDragsInWholeBpmAsOneStepAndEndsItsStepWhenCutShort)
{
    Header s;
    s.playhead().setBpm (120.25);
    s.touchRiffs();
    const auto steps = s.history().getUndoList().size();

    s.dragTempo (-300.0f); // 300 of 3000 pixels for 989 BPM
    EXPECT_EQ (s.playhead().getBpm(), 219.0) << "whole BPM while dragging";
    EXPECT_EQ (s.history().getUndoList().size(), steps + 1);
    EXPECT_EQ (s.history().getDepth(), 0);

    // Down past the bottom of the range.
    s.dragTempo (3000.0f);
    EXPECT_EQ (s.playhead().getBpm(), 10.0);

    // The transport hidden in mid-drag: the step ends at once, not at a release that may never
    // come, so the next edit is a step of its own and undo takes back exactly that edit.
    s.dragTempo (-100.0f, false);
    EXPECT_EQ (s.history().getDepth(), 1);
    EXPECT_TRUE (s.transport().isTempoTransactionOpen());
    s.transport().setVisible (false);
    EXPECT_EQ (s.history().getDepth(), 0);
    EXPECT_FALSE (s.transport().isTempoTransactionOpen());
    s.f.input->release ({ 0.0f, 0.0f }, &s.tempo());
    s.transport().setVisible (true);

    // A drag that no mouse button holds any more (its release went elsewhere) ends its step too.
    {
        const juce::Slider::ScopedDragNotification drag (s.tempo());
        EXPECT_EQ (s.history().getDepth(), 1);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return s.history().getDepth() == 0; }, 1000));
    }
    EXPECT_EQ (s.history().getDepth(), 0);

    s.history().beginTransaction();
    s.f.rig.setNotes (0, { makeNote (0, 50, 77) });
    s.history().endTransaction();
    s.history().undo();
    EXPECT_NE (s.f.rig.riff (0).notes[0].pitch, 77) << "the edit's own step came back";
}

TEST (HeaderBar, PlayheadNoticesMoveTheTempoWithoutWritingBack)
{
    Header s;
    ValueLog log;
    s.tempo().addListener (&log);
    const auto depth = s.history().getDepth();
    const auto steps = s.history().getUndoList().size();

    s.playhead().setBpm (133.5);
    EXPECT_EQ (s.tempo().getValue(), 133.5);
    EXPECT_EQ (log.changes, 0) << "no change notification, so no setBpm from the slider";
    EXPECT_EQ (s.history().getDepth(), depth);
    EXPECT_EQ (s.history().getUndoList().size(), steps);
    s.tempo().removeListener (&log);
}

TEST (HeaderBar, PlayAndStopByClickAndSpaceBarInBothTriggerModes)
{
    Header s;
    ASSERT_TRUE (focusWindowFor (*s.f.editor));
    auto& pm = s.f.manager().performanceManager;
    auto& play = s.transport().playButton;
    EXPECT_TRUE (play.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::spaceKey)));

    for (const bool bySpace : { false, true })
        for (const auto mode : { KvSequencerMode::Playback, KvSequencerMode::Keyboard })
        {
            SCOPED_TRACE (juce::String (bySpace ? "space bar" : "click") + (mode == KvSequencerMode::Playback ? ", Playback" : ", Keyboard"));
            pm.setSequencerMode (mode);
            const auto press = [&] {
                if (bySpace)
                {
                    ASSERT_TRUE (focusWindowFor (*s.f.editor));
                    s.spaceBar();
                    pumpMessagesUntil ([&] { return s.playhead().getTransportRequest() != KvPlayhead::noRequest; });
                }
                else
                {
                    s.f.input->click (play);
                }
            };

            // Start: in Playback the held performance keys are released first.
            ASSERT_FALSE (play.getToggleState());
            pm.riffKeys[1].store (true);
            press();
            EXPECT_EQ (s.playhead().getTransportRequest(), 1);
            EXPECT_EQ (pm.riffKeys[1].load(), mode == KvSequencerMode::Keyboard);
            pm.resetKeyStates (true);
            s.f.rig.block();
            EXPECT_TRUE (s.playhead().isPlaying());
            EXPECT_EQ (s.playhead().getTransportRequest(), KvPlayhead::noRequest) << "taken by the block";
            EXPECT_EQ (play.getToggleState(), mode == KvSequencerMode::Playback) << "the keyboard flag in the Keyboard mode";

            // Stop: the button shows on, in the Keyboard mode while the keyboard plays.
            if (mode == KvSequencerMode::Keyboard)
                s.playhead().setKeyboardPlaying (true);
            ASSERT_TRUE (play.getToggleState());
            pm.riffKeys[1].store (true);
            press();
            EXPECT_EQ (s.playhead().getTransportRequest(), 0);
            EXPECT_TRUE (pm.riffKeys[1].load()) << "a stop releases no keys";
            pm.resetKeyStates (true);
            s.f.rig.block();
            EXPECT_FALSE (s.playhead().isPlaying());
            EXPECT_FALSE (play.getToggleState());
        }
    pm.setSequencerMode (KvSequencerMode::Playback);
}

TEST (HeaderBar, PresetNamesAreCutByCharactersNeverInsideOne)
{
    const juce::String e (juce::CharPointer_UTF8 ("\xc3\xa9"));            // two bytes in UTF-8
    const juce::String note (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5")); // four bytes
    const auto times = [] (const juce::String& c, int n) { return juce::String::repeatedString (c, n); };

    struct Case
    {
        juce::String key, shown;
    };
    const Case cases[] = {
        { "", "" },
        { "FZero State", "Zero State" },
        { "U" + times ("a", 20), times ("a", 20) },
        { "U" + times ("a", 21), times ("a", 19) + ".." },
        { "U" + times ("a", 60), times ("a", 19) + ".." },
        { "U" + times (e, 20), times (e, 20) },
        { "U" + times (e, 21), times (e, 19) + ".." },
        { "U" + times (note, 20), times (note, 20) },
        { "U" + times (note, 22), times (note, 19) + ".." },
        { "Uab" + times (note, 18) + "c", "ab" + times (note, 17) + ".." },
        { "Uab" + times (note, 17) + "c", "ab" + times (note, 17) + "c" },
    };
    for (const auto& c : cases)
    {
        const auto shown = KvPresetController::PresetButton::textForKey (c.key);
        EXPECT_EQ (shown, c.shown) << c.key;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (shown.toRawUTF8(), 1 << 20)) << c.key;
    }
}

TEST (HeaderBar, PresetBarFollowsThePresetManagerAndStepsThroughTheList)
{
    Header s;
    auto& bar = s.header().presetBar;
    auto& pm = s.presets();
    auto& list = s.f.editor->libraryPanel->presetList;

    // The arrows walk the list's order, wrapping at either end.
    s.f.input->click (bar.nextPresetButton);
    ASSERT_GE (list.getNumRows(), 2);
    const int n = list.getNumRows();
    const auto rowOf = [&] (const juce::String& key) {
        for (int i = 0; i < n; ++i)
            if (list.getRow (i)->presetKey == key)
                return i;
        return -1;
    };
    const int first = rowOf (pm.currentPresetKey);
    ASSERT_GE (first, 0);
    EXPECT_EQ (bar.presetButton.getButtonText(), pm.currentPresetKey.substring (1)) << "the name follows the load";
    s.f.input->click (bar.nextPresetButton);
    EXPECT_EQ (rowOf (pm.currentPresetKey), (first + 1) % n);
    s.f.input->click (bar.previousPresetButton);
    EXPECT_EQ (rowOf (pm.currentPresetKey), first);
    pm.loadPreset (list.getRow (n - 1)->presetKey, false);
    s.f.input->click (bar.nextPresetButton);
    EXPECT_EQ (rowOf (pm.currentPresetKey), 0);
    s.f.input->click (bar.previousPresetButton);
    EXPECT_EQ (rowOf (pm.currentPresetKey), n - 1);

    // The heart: on adds the current key to the favourites, off removes it.
    const auto key = pm.currentPresetKey;
    ASSERT_EQ (pm.favoritePresets.count (key), 0u);
    ASSERT_FALSE (bar.favoriteButton.getToggleState());
    s.f.input->click (bar.favoriteButton);
    EXPECT_TRUE (bar.favoriteButton.getToggleState());
    EXPECT_EQ (pm.favoritePresets.count (key), 1u);

    // Another preset shows its own state without touching the collection.
    const auto favourites = pm.favoritePresets;
    s.f.input->click (bar.previousPresetButton);
    EXPECT_FALSE (bar.favoriteButton.getToggleState());
    s.f.input->click (bar.nextPresetButton);
    EXPECT_TRUE (bar.favoriteButton.getToggleState());
    EXPECT_EQ (pm.favoritePresets, favourites);

    s.f.input->click (bar.favoriteButton);
    EXPECT_FALSE (bar.favoriteButton.getToggleState());
    EXPECT_EQ (pm.favoritePresets.count (key), 0u);

    // A favourite set elsewhere (the library's own hearts) shows at once.
    pm.setFavorite (key, true);
    EXPECT_TRUE (bar.favoriteButton.getToggleState());
    pm.setFavorite (key, false);

    // Auditioning another preset leaves the name alone.
    const auto shown = bar.presetButton.getButtonText();
    pm.previewPreset (list.getRow ((rowOf (key) + 1) % n)->presetKey);
    EXPECT_EQ (bar.presetButton.getButtonText(), shown);
    pm.previewPreset ({});
}

TEST (HeaderBar, UndoAndRedoFromTheButtonsAndTheKeys)
{
    Header s;
    auto& riff = s.f.rig.riff (0);
    const auto change = [&] (int pitch) {
        s.history().beginTransaction();
        s.f.rig.setNotes (0, { makeNote (0, 100, pitch) });
        s.history().endTransaction();
    };
    s.f.rig.setNotes (0, { makeNote (0, 100, 50) });
    change (60);
    change (70);

    s.f.input->click (s.header().undoButton);
    EXPECT_EQ (riff.notes[0].pitch, 60);
    s.f.input->click (s.header().redoButton);
    EXPECT_EQ (riff.notes[0].pitch, 70);

    ASSERT_TRUE (focusWindowFor (*s.f.editor));
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    EXPECT_TRUE (s.f.input->key ('z', ctrl));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return riff.notes[0].pitch == 60; }));
    EXPECT_TRUE (s.f.input->key ('Z', ctrl));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return riff.notes[0].pitch == 50; }));
    EXPECT_TRUE (s.f.input->key ('Z', ctrl.withFlags (juce::ModifierKeys::shiftModifier)));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return riff.notes[0].pitch == 60; }));

    // An empty history changes nothing.
    s.history().clear();
    s.f.input->click (s.header().undoButton);
    s.f.input->click (s.header().redoButton);
    EXPECT_EQ (riff.notes[0].pitch, 60);
}

TEST (HeaderBar, StyleSelectorFiresOnEveryReleaseAndFlashes)
{
    Header s;
    auto& header = s.header();
    auto& selector = header.styleSelector;
    int selected = 0, clicks = 0;
    header.onStyleSelectorClicked = [&] { ++selected; };
    selector.onClick = [&] { ++clicks; };

    // Released inside, then released outside after a press inside.
    s.f.input->click (selector);
    EXPECT_EQ (selected, 1);
    EXPECT_TRUE (selector.isFlashing);
    EXPECT_EQ (selector.getImageName (false), "generationModeAIInactive");
    s.f.input->press (selector.getLocalBounds().getCentre().toFloat(), &selector);
    s.f.input->release ({ 500.0f, 400.0f }, s.f.editor.get());
    EXPECT_EQ (selected, 2);
    EXPECT_EQ (clicks, 0) << "no framework click";
    EXPECT_FALSE (selector.getToggleState());

    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! selector.isFlashing; }, 1000));
    EXPECT_EQ (selector.getImageName (false), "generationModeAIActive");

    // Disabled, or inside a disabled parent: nothing.
    for (juce::Component* off : { static_cast<juce::Component*> (&selector), static_cast<juce::Component*> (&header) })
    {
        off->setEnabled (false);
        s.f.input->click (selector);
        EXPECT_EQ (selected, 2);
        EXPECT_FALSE (selector.isFlashing);
        off->setEnabled (true);
    }
}

TEST (HeaderBar, LogoOpensAndClosesTheInfoView)
{
    Header s;
    auto& e = *s.f.editor;
    s.f.input->click (s.header().logoButton);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return e.currentView == KvEditor::Info; }));
    EXPECT_TRUE (s.header().infoButton.getToggleState());
    EXPECT_EQ (s.header().infoButton.getParentComponent(), nullptr) << "never shown";
    s.f.input->click (s.header().logoButton);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return e.currentView == KvEditor::Main; }));
    EXPECT_FALSE (s.header().infoButton.getToggleState());
}

// The real check: the header of an editor showing a long preset name, saved at two sizes, with its
// rectangles; then a typed tempo, after which the space bar starts and stops the transport.
TEST (HeaderBar, LayoutAtTwoSizesAndTheSpaceBarAfterATempoEdit)
{
    struct Size
    {
        juce::Point<int> size;
        R header, logo, transport, play, tempo, style, presetBar, undo, redo, midiLearn, settings;
    };
    // The row's rectangles are the framework's flex box's, rounded its way.
    const Size sizes[] = {
        { { 1024, 768 }, R (1, 1, 1022, 39), R (15, 8, 122, 33), R (225, 10, 112, 26), R (4, -1, 26, 26), R (19, 0, 86, 26), R (347, 8, 33, 26), R (380, 10, 333, 26), R (723, 10, 33, 26), R (756, 10, 33, 26), R (946, 10, 33, 26), R (979, 10, 33, 26) },
        { { 2048, 1536 }, R (3, 3, 2042, 78), R (31, 16, 243, 66), R (449, 21, 225, 52), R (4, -1, 52, 52), R (37, 0, 173, 52), R (694, 19, 67, 52), R (761, 21, 663, 52), R (1445, 21, 66, 52), R (1511, 21, 66, 52), R (1890, 21, 67, 52), R (1957, 21, 66, 52) },
    };
    const juce::String longName = "A Very Long Preset Name For The Bar";
    for (const auto& c : sizes)
    {
        const auto name = "header-" + juce::String (c.size.x) + "x" + juce::String (c.size.y);
        SCOPED_TRACE (name);
        Header s (c.size);
        auto& h = s.header();
        std::uint8_t tags[3] = { 0, 0, 0 };
        ASSERT_TRUE (s.presets().savePreset ("U" + longName, tags));
        pumpMessages (20);
        EXPECT_EQ (h.presetBar.presetButton.getButtonText(), longName.substring (0, 19) + "..");

        EXPECT_EQ (h.getBounds(), c.header);
        EXPECT_EQ (h.logoButton.getBounds(), c.logo);
        EXPECT_EQ (h.transport.getBounds(), c.transport);
        EXPECT_EQ (h.transport.playButton.getBounds(), c.play);
        EXPECT_EQ (h.transport.tempoSlider.getBounds(), c.tempo);
        EXPECT_EQ (h.styleSelector.getBounds(), c.style);
        EXPECT_EQ (h.presetBar.getBounds(), c.presetBar);
        EXPECT_EQ (h.undoButton.getBounds(), c.undo);
        EXPECT_EQ (h.redoButton.getBounds(), c.redo);
        EXPECT_EQ (h.midiLearnButton.getBounds(), c.midiLearn);
        EXPECT_EQ (h.settingsButton.getBounds(), c.settings);
        EXPECT_TRUE (h.synthButton.getBounds().isEmpty()) << "built but never placed";

        const auto shot = saveScreenshot (*s.f.editor, name);
        ASSERT_TRUE (shot.isValid());
        // The plate under the style selector and the preset bar, between the two.
        const auto gap = c.style.getRight() + c.header.getX();
        const auto plateY = c.presetBar.getCentreY() + c.header.getY();
        EXPECT_EQ (shot.getPixelAt (gap, plateY), juce::Colour (0xff3c4055));

        // A typed tempo, then the space bar starts and stops the transport.
        ASSERT_TRUE (focusWindowFor (*s.f.editor));
        s.typeTempo ("98.5");
        EXPECT_EQ (s.playhead().getBpm(), 98.5);
        pumpMessages (30);
        ASSERT_TRUE (s.f.editor->hasKeyboardFocus (false));
        for (const bool start : { true, false })
        {
            s.spaceBar();
            EXPECT_TRUE (pumpMessagesUntil ([&] { return s.playhead().getTransportRequest() == (start ? 1 : 0); }));
            s.f.rig.block();
            EXPECT_EQ (s.playhead().isPlaying(), start);
            EXPECT_EQ (h.transport.playButton.getToggleState(), start);
        }
        // The test home is shared by the tests of this process.
        s.presets().deletePreset ("U" + longName, false);
    }
}
