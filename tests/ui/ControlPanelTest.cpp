// The dice strip on the editor in a real window, driven through the window's peer: clicks on every
// control, dice rolls with both engines over linked riffs (a locked riff first, one undo step, one
// fill amount), INSTANT held and released or cut short, a roll while another thread renders
// blocks, the sliding highlight on a test clock, and the layout in saved screenshots.
#include "support/UiHarness.h"

#include "ui/controls/KvControlPanel.h"
#include "ui/controls/KvHeaderPanel.h"
#include "ui/controls/KvMidiMappingPanel.h"
#include "ui/pianoroll/KvRiffViewOverlay.h"
#include "ui/sequencer/KvSequencerPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace lurvex::test;

namespace
{
using R = juce::Rectangle<int>;

// Gives each test its own editor with shorthand for the parts it uses. The accessors return
// references into f, so nothing taken from them may outlive the Strip.
struct Strip
{
    explicit Strip (juce::Point<int> size = { 1024, 768 }) : f (size) {}

    // Goes through f.editor, so it must not be called once a test has reset the editor. riff() and
    // f.manager() do not go through the editor and still serve after that.
    KvControlPanel& panel() { return *f.editor->controlPanel; }
    KvSequencer& riff (int i) { return f.rig.riff (i); }
    void click (juce::Component& c) { f.input->click (c); }

    // Riff 1 selected, riffs 1..3 linked.
    void linkFirstThree()
    {
        // Bit 0 of the mask is riff 1, which has index 0 here. Riff 4 (index 3) is left unlinked,
        // and the tests below use it to show that a roll stays within the linked riffs.
        f.manager().setSelectedRiffsMask (1);
        for (int i = 0; i < 3; ++i)
            riff (i).link = true;
    }

    EditorFixture f;
};

// The engine is a setting on a process-wide singleton and would leak into later tests. The
// destructor puts it back to 0 even when an ASSERT leaves the test early. It goes back to 0 and
// not to the former value, so nesting two of these would lose the outer one's choice.
struct EngineSetting
{
    explicit EngineSetting (std::uint8_t engine) { KvGlobalSettingsManager::getInstance()->setRandomizationEngine (engine); }
    ~EngineSetting() { KvGlobalSettingsManager::getInstance()->setRandomizationEngine (0); }
};

// Counts the callbacks for the global lanes. The manager gets a pointer to it, so a test must
// remove it from the listeners before it goes out of scope.
struct LaneLog : KvManager::Listener
{
    void globalDensitiesChanged() override { ++densities; }
    void globalBendsChanged() override { ++bends; }
    int densities = 0, bends = 0;
};

// Runs body once per generation engine (0 default, 1 legacy) on a fresh editor with riff 1
// selected and riffs 1..3 linked.
template <typename Body>
void withEachEngine (Body&& body)
{
    for (const std::uint8_t engineValue : { (std::uint8_t) 0, (std::uint8_t) 1 })
    {
        // The cast makes the trace print 0 or 1; a uint8_t would be streamed as a character.
        SCOPED_TRACE ((int) engineValue);
        // Declared before the Strip, so the editor is built under this engine and is gone again,
        // by reverse order of destruction, before the setting is put back.
        EngineSetting engine (engineValue);
        Strip s;
        s.linkFirstThree();
        body (s, engineValue);
    }
}

// Copies the notes under the riff's lock. The returned copy is complete before the lock is
// released, so callers can compare it later without holding anything.
KvNoteList notesOf (KvSequencer& r)
{
    const juce::ScopedLock sl (r.lock);
    return r.notes;
}
} // namespace

TEST (ControlPanel, ClicksReachEveryStripControl)
{
    Strip s;
    auto& p = s.panel();
    auto& e = *s.f.editor;
    auto& manager = s.f.manager();

    // Nothing lies over the strip's controls, the sequencer panel's overlap band included.
    EXPECT_GT (e.sequencerPanel->topOverlap, 0);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &p.triggerModeToggle, &p.createButton, &p.remixButton, &p.instantButton,
                                                                        &p.editButton, &p.diceButton, p.instrumentSelector.get() })
    {
        // The bottom and right edges of a rectangle lie one past its last pixel, hence the steps
        // inwards. For a 79 by 26 button the points are (39, 13), (1, 25) and (78, 25).
        for (auto at : { c->getLocalBounds().getCentre(), c->getLocalBounds().getBottomLeft().translated (1, -1),
                         c->getLocalBounds().getBottomRight().translated (-1, -1) })
        {
            auto* hit = e.getComponentAt (e.getLocalPoint (c, at));
            // A control made of child components may be hit through one of them, so a descendant
            // counts too. A null hit fails both halves of the test.
            EXPECT_TRUE (hit == c || c->isParentOf (hit)) << c->getName() << " at " << at.toString();
        }
    }

    // The 24 characters run from the leading blank to the blank after the second "to"; the rest of
    // the text is left open.
    EXPECT_EQ (p.remixButton.getTooltip().substring (0, 24), " Switch to this mode to ") << "with its leading blank";
    EXPECT_EQ (p.editButton.getTooltip(), "Open the piano roll editor");
    EXPECT_EQ (p.instantButton.getTooltip(), "");
    EXPECT_TRUE (p.diceButton.getTooltip().startsWith ("Randomize the Pitch, Duration"));
    EXPECT_EQ (std::get<KvMultiToggle::IconOption> (p.triggerModeToggle.options[1]).tooltip,
               "Keyboard mode: Lurvex is waiting for MIDI to start the sequencers.");

    // The highlight starts on Create, so Remix is clicked first and both clicks bring a real
    // change. Both toggle states are read each time, because exactly one of the two must be on.
    s.click (p.remixButton);
    EXPECT_EQ (manager.diceMode.load(), KvDiceMode::Remix);
    EXPECT_TRUE (p.remixButton.getToggleState());
    EXPECT_FALSE (p.createButton.getToggleState());
    s.click (p.createButton);
    EXPECT_EQ (manager.diceMode.load(), KvDiceMode::Random);
    EXPECT_TRUE (p.createButton.getToggleState());
    EXPECT_FALSE (p.remixButton.getToggleState());

    auto& toggle = p.triggerModeToggle;
    EXPECT_EQ (toggle.getSelectedIndex(), 0);
    // The toggle is a single component with several cells, so the click needs a point within it:
    // cell 1 is Keyboard, cell 0 is Playback.
    s.f.input->click (toggle.getCellBounds (1).getCentre(), &toggle);
    EXPECT_EQ (manager.performanceManager.getSequencerMode(), KvSequencerMode::Keyboard);
    s.f.input->click (toggle.getCellBounds (0).getCentre(), &toggle);
    EXPECT_EQ (manager.performanceManager.getSequencerMode(), KvSequencerMode::Playback);
    // And from elsewhere: the toggle follows without animating.
    manager.performanceManager.setSequencerMode (KvSequencerMode::Keyboard);
    // Pumped before the toggle is read, so that an update arriving through the message loop is
    // counted as well.
    pumpMessages (5);
    EXPECT_EQ (toggle.getSelectedIndex(), 1);
    EXPECT_FALSE (toggle.isAnimating());

    const auto undoSteps = manager.undoHistory.getUndoList().size();
    s.click (p.diceButton);
    EXPECT_EQ (manager.undoHistory.getUndoList().size(), undoSteps + 1);
    EXPECT_TRUE (p.diceButton.getToggleState()) << "on from the start, a click does not toggle it";

    s.click (p.editButton);
    EXPECT_TRUE (e.riffViewOverlay->isVisible());
    s.click (e.riffViewOverlay->closeButton);

    // Press and release are sent separately because the held state exists only between them; a
    // plain click would be over before it could be checked.
    s.f.input->press (p.instantButton.getLocalBounds().getCentre().toFloat(), &p.instantButton);
    EXPECT_TRUE (p.isInstantRandomHeld());
    EXPECT_TRUE (s.riff (0).instantRandomHeld);
    s.f.input->release (p.instantButton.getLocalBounds().getCentre().toFloat(), &p.instantButton);
    EXPECT_FALSE (p.isInstantRandomHeld());

    // No strip control takes the keys from the editor.
    for (auto* c : p.getChildren())
        EXPECT_FALSE (c->getWantsKeyboardFocus()) << c->getName();

    // The panel's own surface does nothing.
    const auto before = notesOf (s.riff (0));
    // A bare spot of the panel: at this size the leftmost control, the trigger toggle, begins at x
    // 20.
    s.f.input->click ({ 2.0f, 2.0f }, &p);
    EXPECT_EQ (notesOf (s.riff (0)), before);
}

TEST (ControlPanel, DefaultEngineGeneratesTheFirstUnlockedRiffAndCopiesItOverTheLinkedOnes)
{
    EngineSetting engine (0);

    for (const bool firstLocked : { false, true })
    {
        SCOPED_TRACE (firstLocked ? "riff 1 locked" : "none locked");
        Strip s;
        auto& manager = s.f.manager();
        s.linkFirstThree();
        // Riff 1 needs notes of its own, or "unchanged" and "restored by undo" below would only
        // compare empty lists.
        s.f.rig.setNotes (0, { makeNote (0, 100, 40), makeNote (400, 100, 41) });
        // The step ranges mark where each riff's settings came from.
        const KvSequencerRange first { 0, 4 }, second { 0, 15 }, third { 0, 8 }, fourth { 0, 11 };
        // All four ranges differ, so an equal range after the roll can only come from copying.
        // With riff 1 locked, riff 2 generates and keeps 0 to 15, while riff 3 goes from 0 to 8
        // over to 0 to 15.
        s.riff (0).setStepRange (first);
        s.riff (1).setStepRange (second);
        s.riff (2).setStepRange (third);
        s.riff (3).setStepRange (fourth);
        s.riff (0).locked = firstLocked;
        const auto lockedNotes = notesOf (s.riff (0));
        const auto untouched = notesOf (s.riff (3));

        const auto undoSteps = manager.undoHistory.getUndoList().size();
        s.click (s.panel().diceButton);
        EXPECT_EQ (manager.undoHistory.getUndoList().size(), undoSteps + 1) << "one undo step";

        // The first unlocked riff is the source: index 1 when riff 1 is locked, otherwise index 0.
        // The loop below starts just after it, so it visits only the riffs that were copied to.
        auto& source = s.riff (firstLocked ? 1 : 0);
        EXPECT_FALSE (notesOf (source).empty());
        if (firstLocked)
        {
            EXPECT_EQ (notesOf (s.riff (0)), lockedNotes);
            EXPECT_EQ (s.riff (0).range, first);
        }
        for (int i = firstLocked ? 2 : 1; i < 3; ++i)
        {
            EXPECT_EQ (s.riff (i).range, source.range) << i;
            EXPECT_EQ (s.riff (i).scale.getScaleType(), source.scale.getScaleType()) << i;
            EXPECT_FALSE (notesOf (s.riff (i)).empty()) << i;
        }
        EXPECT_EQ (s.riff (3).range, fourth) << "not linked";
        if (firstLocked)
        {
            EXPECT_EQ (s.riff (1).range, second) << "generated, not copied from the locked riff";
        }
        EXPECT_EQ (notesOf (s.riff (3)), untouched);

        // One undo puts every riff back.
        manager.undoHistory.undo();
        // Undo must reach the copied riffs as well as the source. The check on riff 1's notes
        // matters most in the unlocked run, where the roll replaced them.
        EXPECT_EQ (s.riff (1).range, second);
        EXPECT_EQ (s.riff (2).range, third);
        EXPECT_EQ (notesOf (s.riff (0)), lockedNotes);
    }
}

TEST (ControlPanel, OnlyTheLegacyEngineRenewsTheGlobalLanes)
{
    withEachEngine ([] (Strip& s, std::uint8_t engine) {
        auto& manager = s.f.manager();
        LaneLog lanes;
        // Listens only around the click, so the counts belong to this one roll and not to the
        // setup.
        manager.listeners.add (&lanes);
        const auto undoSteps = manager.undoHistory.getUndoList().size();

        s.click (s.panel().diceButton);
        manager.listeners.remove (&lanes);
        EXPECT_EQ (manager.undoHistory.getUndoList().size(), undoSteps + 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (notesOf (s.riff (i)).empty()) << i;
        EXPECT_TRUE (notesOf (s.riff (3)).empty()) << "not linked";

        // The legacy engine must report each lane exactly once per roll, not once for each of the
        // three linked riffs; the default engine must not report at all.
        const int renewed = engine == 1 ? 1 : 0;
        EXPECT_EQ (lanes.densities, renewed);
        EXPECT_EQ (lanes.bends, renewed);
    });
}

TEST (ControlPanel, FillLinkDrawsOneAmountPerRollBeforeGenerating)
{
    withEachEngine ([] (Strip& s, std::uint8_t) {
        s.f.manager().setFillLink (true);
        std::set<int> amounts;
        for (int roll = 0; roll < 4; ++roll)
        {
            // Sets 10, 11 and 12 again before each roll, so equal amounts afterwards must come
            // from that roll and not from the one before.
            for (int i = 0; i < 3; ++i)
                s.riff (i).dice.setRootGhostFillAmount ((std::uint8_t) (10 + i));
            s.click (s.panel().diceButton);
            const auto amount = s.riff (0).dice.rootGhostFill;
            EXPECT_EQ (s.riff (1).dice.rootGhostFill, amount);
            EXPECT_EQ (s.riff (2).dice.rootGhostFill, amount);
            EXPECT_EQ (s.riff (3).dice.rootGhostFill, 0) << "not linked";
            amounts.insert (amount);
        }
        // The set drops repeats, so this holds as soon as two of the four rolls differ.
        EXPECT_GT (amounts.size(), 1u) << "a new amount each roll";
    });
}

TEST (ControlPanel, InstantRestoresTheRiffsOnReleaseAndWhenThePressEndsOtherwise)
{
    // The ways a held press can end. Each one must put the notes back, clear the riff's held flag
    // and leave the undo history as it was.
    enum class End
    {
        release,
        releaseOutside,
        panelHidden,
        editorHidden,
        editorDestroyed
    };
    for (const auto end : { End::release, End::releaseOutside, End::panelHidden, End::editorHidden, End::editorDestroyed })
    {
        SCOPED_TRACE ((int) end);
        Strip s;
        auto& p = s.panel();
        s.f.manager().setSelectedRiffsMask (1);
        s.f.rig.setNotes (0, { makeNote (0, 100, 60), makeNote (200, 50, 62) });
        const auto original = notesOf (s.riff (0));
        const auto undoSteps = s.f.manager().undoHistory.getUndoList().size();

        const auto centre = p.instantButton.getLocalBounds().getCentre().toFloat();
        s.f.input->press (centre, &p.instantButton);
        // Stops here if the hold never began, since every check after it would then pass or fail
        // for the wrong reason.
        ASSERT_TRUE (p.isInstantRandomHeld());
        EXPECT_NE (notesOf (s.riff (0)), original);
        EXPECT_TRUE (p.instantButton.isDown());

        switch (end)
        {
            case End::release: s.f.input->release (centre, &p.instantButton); break;
            case End::releaseOutside: s.f.input->release ({ 500.0f, 700.0f }); break;
            case End::panelHidden: p.setVisible (false); break;
            // Unlike the other endings, this one is given up to two seconds of message pumping for
            // the hold to end before the notes are compared.
            case End::editorHidden:
                s.f.editor->setVisible (false);
                EXPECT_TRUE (pumpMessagesUntil ([&] { return ! p.isInstantRandomHeld(); }, 2000));
                break;
            case End::editorDestroyed:
                // Input goes first, then the window, then the editor. From here p dangles, so the
                // checks below use only the riff and the manager, which outlive the editor.
                s.f.input.reset();
                s.f.window.reset();
                s.f.editor.reset();
                break;
        }

        EXPECT_EQ (notesOf (s.riff (0)), original);
        EXPECT_FALSE (s.riff (0).instantRandomHeld);
        EXPECT_EQ (s.f.manager().undoHistory.getUndoList().size(), undoSteps) << "no undo step";
    }
}

TEST (ControlPanel, DiceRollsWhileAnotherThreadRendersBlocks)
{
    Strip s;
    s.linkFirstThree();
    // The rig is set up before the thread starts; after that the test leaves block() to the thread
    // alone.
    s.f.rig.recordEvents = false;
    s.f.manager().setFillLink (true);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    s.f.rig.playhead().requestPlaying (true);
    // The thread uses stop, blocks and s by reference, so it must be joined before they go.
    // Nothing between here and the join may return early: destroying a joinable thread ends the
    // process.
    std::thread audio ([&] {
        while (! stop.load())
        {
            s.f.rig.block();
            ++blocks;
        }
    });

    for (int roll = 0; roll < 12; ++roll)
    {
        // Read before the click. If it is 7, the eighth block may already be under way, but the
        // ninth starts after this point, so waiting for 9 guarantees a whole block rendered during
        // or after the roll.
        const int seen = blocks.load();
        s.click (s.panel().diceButton);
        while (blocks.load() < seen + 2)
            std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_FALSE (notesOf (s.riff (0)).empty());
}

TEST (ControlPanel, HighlightSlidesOnTimerTicksAndFollowsTheDiceMode)
{
    Strip s;
    auto& p = s.panel();
    auto& manager = s.f.manager();
    double now = 1000.0;
    // The clock reads now by reference, and the test calls timerCallback() itself. No messages are
    // pumped before the last step, so the highlight moves only when the test says so.
    p.clock = [&] { return now; };
    EXPECT_EQ (p.modeHighlightPosition, 0.0f);

    manager.setDiceMode (KvDiceMode::Remix);
    EXPECT_TRUE (p.remixButton.getToggleState());
    EXPECT_FALSE (p.createButton.getToggleState());
    EXPECT_TRUE (p.isHighlightSliding());
    EXPECT_EQ (p.modeHighlightTarget, 1.0f);

    // A slide takes 120 ms, so 30 ms is t = 0.25, and 3t² - 2t³ gives 0.1875 - 0.03125 = 0.15625.
    now += 30.0;
    p.timerCallback();
    EXPECT_NEAR (p.modeHighlightPosition, 0.15625f, 1e-6f) << "smoothstep at a quarter";
    now += 30.0;
    p.timerCallback();
    EXPECT_NEAR (p.modeHighlightPosition, 0.5f, 1e-6f);

    // A change half-way starts from where the highlight is and takes a full slide again.
    manager.setDiceMode (KvDiceMode::Random);
    EXPECT_TRUE (p.createButton.getToggleState());
    EXPECT_FALSE (p.remixButton.getToggleState());
    EXPECT_EQ (p.modeHighlightStart, 0.5f);
    // Half of a full 120 ms slide from 0.5 to 0: smoothstep of 0.5 is 0.5, which leaves 0.25. Had
    // the slide only used the time left over, it would be finished by now.
    now += 60.0;
    p.timerCallback();
    EXPECT_NEAR (p.modeHighlightPosition, 0.25f, 1e-6f);
    now += 60.0;
    p.timerCallback();
    EXPECT_EQ (p.modeHighlightPosition, 0.0f);
    EXPECT_FALSE (p.isHighlightSliding());

    // Smart is stored as Random: nothing to slide. A change to where the highlight stands settles.
    manager.setDiceMode (KvDiceMode::Smart);
    EXPECT_FALSE (p.isHighlightSliding());
    p.diceModeChanged (KvDiceMode::Random);
    EXPECT_FALSE (p.isHighlightSliding());
    EXPECT_TRUE (p.createButton.getToggleState());

    // The real timer runs a slide to its end.
    p.clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    // Needs the real clock set just above, because now stands still and the slide would never
    // reach its end.
    manager.setDiceMode (KvDiceMode::Remix);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! p.isHighlightSliding(); }, 2000));
    EXPECT_EQ (p.modeHighlightPosition, 1.0f);
}

// The strip's layout at both design sizes, in both dice modes and under the MIDI-learn view with
// one command selected, checked in the saved images.
TEST (ControlPanel, LayoutInScreenshots)
{
    // Bounds are in the panel's coordinates; outline is the thickness in pixels of the box drawn
    // around a selected command.
    struct Case
    {
        int w, h;
        R toggle, dice, create, remix, instant, edit, selector;
        int outline;
    };
    // The larger layout is not an exact doubling of the smaller (Create is 79 wide, then 157), so
    // each size carries its own numbers.
    const Case cases[] = {
        { 1024, 768, { 20, 43, 61, 37 }, { 473, 26, 76, 76 }, { 301, 51, 79, 26 }, { 380, 51, 79, 26 }, { 554, 51, 83, 26 }, { 646, 51, 83, 26 }, { 818, 52, 184, 25 }, 1 },
        { 2048, 1536, { 41, 85, 123, 73 }, { 945, 51, 152, 152 }, { 603, 102, 157, 51 }, { 760, 102, 157, 51 }, { 1108, 102, 166, 51 }, { 1291, 102, 166, 51 }, { 1634, 102, 368, 51 }, 3 },
    };
    const juce::Colour pill (0xff3c4055), raised (0xff5c6380);

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.w) + "x" + juce::String (c.h);
        SCOPED_TRACE (name);
        Strip s ({ c.w, c.h });
        auto& p = s.panel();
        auto& e = *s.f.editor;
        EXPECT_EQ (p.triggerModeToggle.getBounds(), c.toggle);
        EXPECT_EQ (p.diceButton.getBounds(), c.dice);
        EXPECT_EQ (p.createButton.getBounds(), c.create);
        EXPECT_EQ (p.remixButton.getBounds(), c.remix);
        EXPECT_EQ (p.instantButton.getBounds(), c.instant);
        EXPECT_EQ (p.editButton.getBounds(), c.edit);
        EXPECT_EQ (p.instrumentSelector->getBounds(), c.selector);
        EXPECT_EQ (p.createButton.textYOffsetPercent, 3.0f);

        // In editor coordinates, a point of the highlight's lower part in each half of the pill.
        const auto at = [&] (const R& button) {
            const auto b = e.getLocalArea (&p, button);
            // For the 26 high Remix button at (380, 51), this is 39 across and 20 down, so (419,
            // 71) before the panel's own offset is added.
            return juce::Point<int> (b.getCentreX(), b.getY() + (int) (b.getHeight() * 0.78));
        };
        // Takes editor coordinates as image pixels, which needs a screenshot saved at one pixel
        // per editor unit.
        const auto pixel = [] (const juce::Image& image, juce::Point<int> q) { return image.getPixelAt (q.x, q.y); };

        const auto createMode = saveScreenshot (e, "strip-" + name + "-create");
        ASSERT_TRUE (createMode.isValid());
        EXPECT_EQ (pixel (createMode, at (c.create)), raised);
        EXPECT_EQ (pixel (createMode, at (c.remix)), pill);

        s.f.manager().setDiceMode (KvDiceMode::Remix);
        // The slide has to finish first; half-way, the raised pill would lie across both buttons
        // and neither sample would match.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! p.isHighlightSliding(); }, 2000));
        const auto remixMode = saveScreenshot (e, "strip-" + name + "-remix");
        EXPECT_EQ (pixel (remixMode, at (c.create)), pill);
        EXPECT_EQ (pixel (remixMode, at (c.remix)), raised);
        EXPECT_EQ (pixel (remixMode, at (c.instant)), raised) << "INSTANT's raised pill";
        EXPECT_EQ (pixel (remixMode, at (c.edit)), raised) << "EDIT's raised pill";

        // The dice: a raised disc, lighter than the ring around it.
        const auto diceCentre = e.getLocalPoint (&p, c.dice.getCentre());
        const auto disc = pixel (remixMode, diceCentre);
        // Close to the raised pill's 92 red and 128 blue but not the same: the blue tolerance ends
        // at 124, so a disc in plain pill colour would fail.
        EXPECT_NEAR (disc.getRed(), 88, 4);
        EXPECT_NEAR (disc.getBlue(), 120, 4);

        // MIDI learn with the dice's command selected: its box is outlined in red, the dimmed area
        // is half dark.
        s.f.input->click (e.headerPanel->midiLearnButton);
        auto& overlay = *e.midiMappingPanel;
        KvMidiMappingBox* diceBox = nullptr;
        // Finds the box by the control it covers rather than by its id. The pointer refers to the
        // entry inside the overlay's own map, so it must not be used after that map changes.
        for (auto& [id, box] : overlay.mappingBoxes)
            if (box.getTarget() == &p.diceButton)
                diceBox = &box;
        ASSERT_NE (diceBox, nullptr);
        s.click (*diceBox);
        const auto learn = saveScreenshot (e, "strip-" + name + "-midilearn");
        const auto boxArea = e.getLocalArea (&overlay, diceBox->getBounds());
        EXPECT_EQ (boxArea, e.getLocalArea (&p, c.dice));
        EXPECT_EQ (pixel (learn, boxArea.getTopLeft()), juce::Colour (0xffff5a50));
        const juce::Colour red (0xffff5a50);
        // Walks in from the left edge at mid height, where only that edge is crossed. With an
        // outline of 3, column 2 is the last red one and column 3 must no longer be red.
        EXPECT_EQ (pixel (learn, boxArea.getTopLeft().translated (c.outline - 1, boxArea.getHeight() / 2)), red) << "as thick as the view is tall";
        EXPECT_NE (pixel (learn, boxArea.getTopLeft().translated (c.outline, boxArea.getHeight() / 2)), red);
        const auto dimmedAt = overlay.dimmedArea.getCentre();
        // Compares one point before and after the overlay opened: a red of 60 must come out
        // between 29 and 31. The point is used unconverted, which relies on the overlay sharing
        // the editor's origin.
        const auto bright = pixel (remixMode, dimmedAt), dark = pixel (learn, dimmedAt);
        EXPECT_NEAR (dark.getRed(), bright.getRed() / 2, 1);
        EXPECT_NEAR (dark.getGreen(), bright.getGreen() / 2, 1);
    }
}
