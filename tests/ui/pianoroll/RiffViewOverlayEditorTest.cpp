// The piano-roll overlay inside the editor in a real window: opened by the dice strip's EDIT,
// driven by clicks, drags and held buttons through the window's peer. Its layout in the editor
// (also checked in saved screenshots), how it follows the model, what each action leaves in the
// undo history, the dice that leave the dice mode alone, the bend-shape bits, its own MIDI-learn
// boxes, and closing.
#include "support/UiHarness.h"

#include "engine/host/ProcessorRig.h"
#include "ui/common/KvEditor.h"
#include "ui/controls/KvControlPanel.h"
#include "ui/controls/KvHeaderPanel.h"
#include "ui/pianoroll/KvRiffViewOverlay.h"
#include "ui/sequencer/KvSequencerPanel.h"

#include <gtest/gtest.h>

using namespace lurvex::test;
using R = juce::Rectangle<int>;

namespace
{
struct OpenOverlay
{
    explicit OpenOverlay (juce::Point<int> size = { 1024, 768 }) : f (size), e (*f.editor), o (*e.riffViewOverlay)
    {
        // The start-up generation fits the ranges to its riffs; every test starts from the default.
        for (auto& riff : m().sequencers)
        {
            riff->dice.setPitchRangeLocked (false);
            riff->dice.setPitchRange ({ 48, 84 });
        }
        f.input->click (e.controlPanel->editButton);
    }

    KvManager& m() { return f.manager(); }
    size_t undoCount() { return m().undoHistory.getUndoList().size(); }
    void click (juce::Component& c) { f.input->click (c); }

    EditorFixture f;
    KvEditor& e;
    KvRiffViewOverlay& o;
};

// Counts what the dice mode tells the editor and the host.
struct DiceModeWatch : KvManager::Listener, KvExposedParameter::Listener
{
    explicit DiceModeWatch (KvManager& m) : manager (m)
    {
        manager.listeners.add (this);
        const auto it = manager.hostParameters.find (kvMidiCommandId ("dice-mode"));
        if (it != manager.hostParameters.end() && it->second != nullptr)
            (parameter = it->second)->addListener (this);
    }
    ~DiceModeWatch() override
    {
        manager.listeners.remove (this);
        if (parameter != nullptr)
            parameter->removeListener (this);
    }
    void diceModeChanged (KvDiceMode) override { ++modeChanges; }
    void parameterValueChanged (KvExposedParameter&, float) override { ++hostChanges; }

    KvManager& manager;
    KvExposedParameter* parameter = nullptr;
    int modeChanges = 0, hostChanges = 0;
};

std::vector<KvNoteList> notesOfAll (KvManager& m)
{
    std::vector<KvNoteList> all;
    for (auto& riff : m.sequencers)
    {
        const juce::ScopedLock sl (riff->lock);
        all.push_back (riff->notes);
    }
    return all;
}
} // namespace

// The overlay's rectangles in the editor at two sizes, as bounds and in the saved picture, with
// the lanes collapsed one by one and all together.
TEST (RiffViewOverlayInEditor, LayoutAndScreenshotsAtTwoSizes)
{
    struct Case
    {
        int w, h;
        R overlay, topBar, secondBar, laneArea, riffView, lanes;
        int laneHeights[3];
        // Lane area and riff view height with VOLUME collapsed, then with all three collapsed.
        int volumeCollapsedLaneH, volumeCollapsedViewH, allCollapsedLaneH, allCollapsedViewH;
    };
    const Case cases[] = {
        { 1024, 768, { 8, 5, 1009, 755 }, { 4, 4, 1002, 47 }, { 4, 51, 1002, 47 }, { 4, 473, 1002, 279 }, { 59, 98, 943, 375 }, { 8, 473, 994, 275 }, { 91, 92, 92 }, 210, 444, 72, 582 },
        { 2048, 1536, { 16, 11, 2017, 1508 }, { 7, 7, 2003, 95 }, { 7, 102, 2003, 95 }, { 7, 943, 2003, 558 }, { 118, 197, 1885, 746 }, { 14, 943, 1989, 551 }, { 183, 184, 184 }, 420, 884, 144, 1160 },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.w) + "x" + juce::String (c.h);
        SCOPED_TRACE (name);
        OpenOverlay t ({ c.w, c.h });
        auto& o = t.o;
        ASSERT_TRUE (o.isVisible());
        EXPECT_EQ (o.getBounds(), c.overlay);
        EXPECT_EQ (o.topBar, c.topBar);
        EXPECT_EQ (o.secondBar, c.secondBar);
        EXPECT_EQ (o.laneArea, c.laneArea);
        EXPECT_EQ (o.riffView->getBounds(), c.riffView);
        EXPECT_EQ (o.lanesContainer->getBounds(), c.lanes);
        EXPECT_EQ (o.volumeLane->getHeight(), c.laneHeights[0]);
        EXPECT_EQ (o.bendLane->getHeight(), c.laneHeights[1]);
        EXPECT_EQ (o.stutterLane->getHeight(), c.laneHeights[2]);

        // The real check: the saved editor shows the bars, the note grid and the lanes where the
        // layout put them. paint clips to the overlay inset by twice its margin.
        const auto shot = saveScreenshot (t.e, "riffview-overlay-" + name);
        ASSERT_TRUE (shot.isValid());
        const int m = juce::roundToInt (o.outerMargin);
        const auto clip = o.getLocalBounds().reduced (2 * m);
        const auto at = [&] (R r) { return r.getIntersection (clip) + c.overlay.getPosition(); };
        const juce::Colour bar (0xff2f3241), line (0xff242734), column (0xff383b4f);
        EXPECT_EQ (checkFilledRectangle (shot, at (c.topBar), bar), "") << "top bar";
        {
            // The second bar carries a line of thickness max(1, W / 1024) along each long edge.
            const int th = std::max (1, juce::roundToInt (c.overlay.getWidth() / 1024.0));
            const auto sb = at (c.secondBar);
            EXPECT_EQ (shot.getPixelAt (sb.getX() + 1, sb.getY() - 1), bar) << "top bar above";
            EXPECT_EQ (shot.getPixelAt (sb.getX() + 1, sb.getY()), line);
            EXPECT_EQ (shot.getPixelAt (sb.getX() + 1, sb.getY() + th), bar);
            EXPECT_EQ (shot.getPixelAt (sb.getX() + 1, sb.getBottom() - th - 1), bar);
            EXPECT_EQ (shot.getPixelAt (sb.getX() + 1, sb.getBottom() - 1), line);
            EXPECT_EQ (shot.getPixelAt (sb.getX() + 1, sb.getBottom()), column) << "left column below";
            EXPECT_EQ (shot.getPixelAt (sb.getRight() - 2, sb.getCentreY()), bar);
            EXPECT_NE (shot.getPixelAt (sb.getRight(), sb.getCentreY()), bar);
            EXPECT_EQ (shot.getPixelAt (sb.getX() + 1, at (c.laneArea).getY() - 1), column) << "left column bottom";
        }
        // The note grid and the lanes: the saved editor shows each component's own picture in
        // its rectangle.
        for (auto* part : { static_cast<juce::Component*> (o.riffView.get()), static_cast<juce::Component*> (o.lanesContainer.get()) })
        {
            const auto own = part->createComponentSnapshot (part->getLocalBounds(), true, 1.0f);
            const auto where = at (part->getBounds());
            int mismatches = 0;
            for (int i = 0; i <= 8; ++i)
                for (int j = 0; j <= 8; ++j)
                {
                    const int x = juce::jmin (own.getWidth() - 2, 1 + i * (own.getWidth() - 3) / 8);
                    const int y = juce::jmin (own.getHeight() - 2, 1 + j * (own.getHeight() - 3) / 8);
                    const auto expected = own.getPixelAt (x, y);
                    if (expected.isOpaque()) // rounded corners show what lies behind
                        mismatches += shot.getPixelAt (where.getX() + x, where.getY() + y) != expected;
                }
            EXPECT_EQ (mismatches, 0) << part->getName();
        }

        t.click (o.volumeLane->getController()->getHeaderLabel());
        ASSERT_TRUE (o.volumeLane->isCollapsed());
        EXPECT_EQ (o.laneArea.getHeight(), c.volumeCollapsedLaneH);
        EXPECT_EQ (o.riffView->getHeight(), c.volumeCollapsedViewH);
        EXPECT_EQ (o.riffView->getY() + o.riffView->getHeight(), o.laneArea.getY());

        t.click (o.bendLane->getController()->getHeaderLabel());
        t.click (o.stutterLane->getController()->getHeaderLabel());
        ASSERT_TRUE (o.bendLane->isCollapsed() && o.stutterLane->isCollapsed());
        EXPECT_EQ (o.laneArea.getHeight(), c.allCollapsedLaneH);
        EXPECT_EQ (o.riffView->getHeight(), c.allCollapsedViewH);
        saveScreenshot (t.e, "riffview-overlay-" + name + "-collapsed");
    }
}

TEST (RiffViewOverlayInEditor, StartUpStateAndTheReadOut)
{
    OpenOverlay t;
    auto& o = t.o;
    EXPECT_EQ (o.riffSelector->getText(), "Riff 1");
    EXPECT_TRUE (o.autoSelectButton->getToggleState());
    EXPECT_EQ (o.visiblePitchRange, juce::Range<int> (48, 84));
    EXPECT_EQ (o.pitchReadout->getText(), "C2 - C5");
    EXPECT_TRUE (o.pitchScrollSlider->isEnabled());
    EXPECT_EQ (o.pitchScrollSlider->getMaximum(), 91.0);
    EXPECT_EQ (o.pitchScrollSlider->getValue(), 48.0);
    EXPECT_FALSE (o.pitchRangeLockButton->getToggleState());
    EXPECT_EQ (o.stepRangeControl->getFirst(), 0);
    EXPECT_EQ (o.stepRangeControl->getEnd(), 32);
    EXPECT_EQ (o.riffView->getVisiblePitchRange(), juce::Range<int> (48, 84));

    // A locked focused riff shows exactly its own range, whatever the others hold.
    t.m().sequencers[3]->dice.setPitchRange ({ 10, 120 });
    auto& dice = t.f.rig.riff (0).dice;
    dice.setPitchRangeLocked (true);
    dice.setPitchRange ({ 60, 72 });
    EXPECT_TRUE (o.pitchRangeLockButton->getToggleState());
    EXPECT_EQ (o.visiblePitchRange, juce::Range<int> (60, 72));
    EXPECT_EQ (o.pitchReadout->getText(), "C3 - C4");

    // Unlocked again: the union of the six ranges.
    t.click (*o.pitchRangeLockButton);
    EXPECT_FALSE (dice.pitchRangeLocked);
    EXPECT_EQ (o.visiblePitchRange, juce::Range<int> (10, 120));

    // The full keyboard leaves the scroll slider no room.
    t.m().sequencers[3]->dice.setPitchRange ({ 0, 127 });
    EXPECT_EQ (o.visiblePitchRange, juce::Range<int> (0, 127));
    EXPECT_FALSE (o.pitchScrollSlider->isEnabled());
    EXPECT_EQ (o.pitchScrollSlider->getMaximum(), 1.0);
    EXPECT_EQ (o.pitchScrollSlider->getValue(), 0.0);
}

TEST (RiffViewOverlayInEditor, ZoomStepsAndTheScrollRange)
{
    OpenOverlay t;
    auto& o = t.o;
    const auto lockedEverywhere = [&] (juce::Range<int> r) {
        for (auto& riff : t.m().sequencers)
            if (! riff->dice.pitchRangeLocked || riff->dice.pitchRange != r)
                return false;
        return true;
    };
    const auto showRange = [&] (juce::Range<int> r) {
        auto& dice = t.f.rig.riff (0).dice;
        dice.setPitchRangeLocked (true);
        dice.setPitchRange (r);
        ASSERT_EQ (o.visiblePitchRange, r);
    };

    t.click (*o.zoomInButton);
    EXPECT_EQ (o.visiblePitchRange, juce::Range<int> (49, 83));
    EXPECT_TRUE (lockedEverywhere ({ 49, 83 }));
    EXPECT_TRUE (o.pitchRangeLockButton->getToggleState());
    EXPECT_EQ (o.pitchReadout->getText(), "C#2 - B4");
    t.click (*o.zoomOutButton);
    t.click (*o.zoomOutButton);
    EXPECT_EQ (o.visiblePitchRange, juce::Range<int> (47, 85));

    // The centre 60.5 goes to the even 60; a second zoom in changes nothing but still locks.
    showRange ({ 60, 61 });
    t.click (*o.zoomInButton);
    EXPECT_EQ (o.visiblePitchRange, juce::Range<int> (60, 60));
    for (auto& riff : t.m().sequencers)
        riff->dice.setPitchRangeLocked (false);
    t.click (*o.zoomInButton);
    EXPECT_EQ (o.visiblePitchRange, juce::Range<int> (60, 60));
    EXPECT_TRUE (lockedEverywhere ({ 60, 60 }));
    EXPECT_EQ (o.riffView->getVisiblePitchRange(), juce::Range<int> (60, 60));

    // Zooming out at the top of the keyboard stops at 0..127.
    showRange ({ 0, 126 });
    t.click (*o.zoomOutButton);
    EXPECT_EQ (o.visiblePitchRange, juce::Range<int> (0, 127));
    t.click (*o.zoomOutButton);
    EXPECT_EQ (o.visiblePitchRange, juce::Range<int> (0, 127));
    EXPECT_FALSE (o.pitchScrollSlider->isEnabled());

    // Held, the zoom button repeats.
    showRange ({ 48, 84 });
    const auto centre = o.zoomInButton->getLocalBounds().getCentre().toFloat();
    t.f.input->press (centre, o.zoomInButton.get());
    pumpMessages (450);
    t.f.input->release (centre, o.zoomInButton.get());
    EXPECT_LT (o.visiblePitchRange.getLength(), 36 - 2) << "more than the one step of the press";

    // Dragging the scroll slider to its top shows the highest pitches.
    showRange ({ 48, 84 });
    EXPECT_EQ (o.pitchScrollSlider->getMaximum(), 91.0);
    auto& slider = *o.pitchScrollSlider;
    const float x = slider.getWidth() * 0.5f;
    const float thumbY = (float) slider.getPositionOfValue (slider.getValue());
    t.f.input->press ({ x, thumbY }, &slider);
    t.f.input->dragTo ({ x, thumbY - 40.0f }, &slider);
    t.f.input->dragTo ({ x, -400.0f }, &slider);
    t.f.input->release ({ x, -400.0f }, &slider);
    EXPECT_EQ (o.visiblePitchRange, juce::Range<int> (91, 127));
    EXPECT_TRUE (lockedEverywhere ({ 91, 127 }));
    EXPECT_EQ (o.pitchReadout->getText(), "G5 - G8");
}

TEST (RiffViewOverlayInEditor, FocusedRiffSurvivesClosingAndBadIdsAreIgnored)
{
    OpenOverlay t;
    auto& o = t.o;
    t.m().sequencers[2]->setPitchInfinityLoops (7);
    o.riffSelector->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (o.focusedRiff, 2);
    EXPECT_EQ (o.riffView->getFocusedRiff(), 2);
    EXPECT_EQ (o.pitchLoopsSlider->getValue(), 7.0);

    // Focusing keeps the visible range; a riff's id past the six changes nothing.
    t.click (*o.zoomInButton);
    const auto zoomed = o.visiblePitchRange;
    o.riffSelector->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (o.visiblePitchRange, zoomed);
    o.riffSelector->setSelectedId (3, juce::sendNotificationSync);
    o.riffView->onRiffClicked (6);
    o.riffView->onRiffClicked (200);
    EXPECT_EQ (o.focusedRiff, 2);

    t.click (o.closeButton);
    ASSERT_FALSE (o.isVisible());
    t.m().sequencers[2]->dice.setPitchRange ({ 30, 90 });
    o.visiblePitchRange = { 1, 2 };
    t.f.input->click (t.e.controlPanel->editButton);
    ASSERT_TRUE (o.isVisible());
    EXPECT_EQ (o.riffSelector->getText(), "Riff 3");
    EXPECT_EQ (o.visiblePitchRange, juce::Range<int> (30, 90)) << "recomputed on opening";

    // The focused riff's infinity switch follows the model; riff 2 is now listened to, riff 1 not
    // dropped.
    t.m().sequencers[2]->setBendInfinityActive (true);
    EXPECT_TRUE (o.bendInfinityButton->getToggleState());
    t.m().sequencers[0]->setVolumeInfinityLoops (5);
    EXPECT_EQ (o.volumeLoopsSlider->getValue(), 5.0);
}

TEST (RiffViewOverlayInEditor, StepRangeFollowsRiffOneAndIsClamped)
{
    OpenOverlay t;
    auto& o = t.o;
    t.m().sequencers[1]->setStepRange ({ 2, 9 });
    EXPECT_EQ (o.stepRangeControl->getFirst(), 0);
    t.m().sequencers[0]->setStepRange ({ 4, 15 });
    EXPECT_EQ (o.stepRangeControl->getFirst(), 4);
    EXPECT_EQ (o.stepRangeControl->getEnd(), 16);

    {
        auto& riff = *t.m().sequencers[3];
        const juce::ScopedLock sl (riff.lock);
        riff.stepCount = 16;
        riff.range = { 0, 15 };
    }
    const auto before = t.undoCount();
    o.stepRangeControl->onRangeChanged (20, 300);
    EXPECT_EQ (t.undoCount(), before + 1);
    EXPECT_EQ (t.m().sequencers[0]->range, (KvSequencerRange { 20, 31 }));
    EXPECT_EQ (t.m().sequencers[3]->range, (KvSequencerRange { 15, 15 }));
    EXPECT_EQ (o.stepRangeControl->getFirst(), 20);
    EXPECT_EQ (o.stepRangeControl->getEnd(), 32);
}

TEST (RiffViewOverlayInEditor, UndoStepsPerAction)
{
    OpenOverlay t;
    auto& o = t.o;
    for (int r = 0; r < 6; ++r)
        t.f.rig.setNotes (r, { makeNote (0, 100, 60), makeNote (200, 100, 64) });
    for (auto& riff : t.m().sequencers)
    {
        const juce::ScopedLock sl (riff->lock);
        riff->notes[0].locked = 1;
    }

    struct Step
    {
        const char* what;
        juce::Component* target;
        size_t undoSteps;
    };
    const Step steps[] = {
        { "FIT", o.fitButton.get(), 0 },
        { "L", o.pitchRangeLockButton.get(), 1 },
        { "pitch infinity", o.pitchInfinityButton.get(), 0 },
        { "shift right", o.shiftRightButton.get(), 1 },
        { "transpose up", o.transposeUpButton.get(), 1 },
        { "Link", o.durationLinkButton.get(), 1 },
        { "Rst.", o.noteLockResetButton.get(), 1 },
        { "zoom in", o.zoomInButton.get(), 0 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        const auto before = t.undoCount();
        t.click (*s.target);
        EXPECT_EQ (t.undoCount(), before + s.undoSteps);
        EXPECT_EQ (t.m().undoHistory.getDepth(), 0);
    }

    for (auto& riff : t.m().sequencers)
    {
        EXPECT_TRUE (riff->pitchInfinity.active);
        EXPECT_TRUE (riff->fillRandom);
        const juce::ScopedLock sl (riff->lock);
        ASSERT_EQ (riff->notes.size(), 2u);
        for (auto& note : riff->notes)
        {
            EXPECT_EQ (note.locked, 0) << "unlocked by Rst.";
            if (note.start != 0) // the locked note stayed where it was
            {
                EXPECT_EQ (note.start, 300) << "shifted one step right";
                EXPECT_GT (note.pitch, 64) << "transposed up to the next note";
            }
        }
    }
    EXPECT_FALSE (o.noteLockButton->getToggleState());

    // A duration drag is one step however many values it passes; the slider sets every riff.
    {
        auto& slider = *o.durationSlider;
        const auto before = t.undoCount();
        const float y = slider.getHeight() * 0.5f;
        t.f.input->press ({ 10.0f, y }, &slider);
        for (float x = 20.0f; x <= 120.0f; x += 20.0f)
            t.f.input->dragTo ({ x, y }, &slider);
        t.f.input->release ({ 120.0f, y }, &slider);
        EXPECT_EQ (t.undoCount(), before + 1);
        EXPECT_EQ (t.m().undoHistory.getDepth(), 0);
        EXPECT_GT (slider.getValue(), 0.0);
        for (auto& riff : t.m().sequencers)
        {
            EXPECT_EQ (riff->fillAmount, (int) slider.getValue());
            EXPECT_FALSE (riff->fillRandom) << "a manual duration turns Link off";
        }
        EXPECT_FALSE (o.durationLinkButton->getToggleState());
    }
}

TEST (RiffViewOverlayInEditor, HeldVolumePlusIsOneUndoStepAndNothingWhileRiffOnePlaysItsOwn)
{
    OpenOverlay t;
    auto& o = t.o;
    auto& plus = o.volumeStepButtons->getPlusButton();
    const auto centre = plus.getLocalBounds().getCentre().toFloat();
    const auto volume0 = [&] { return (int) t.m().globalVolumes[0].load(); };

    // Riff 1 plays its own step volumes: the buttons leave the lane and the history alone.
    ASSERT_TRUE (t.m().sequencers[0]->volumeLaneEnabled);
    const int start = volume0();
    auto before = t.undoCount();
    t.click (plus);
    EXPECT_EQ (volume0(), start);
    EXPECT_EQ (t.undoCount(), before);

    // The generated velocities may stand at the top: three steps up need room below 127.
    t.m().sequencers[0]->setVolumeLaneEnabled (false);
    t.m().resetGlobalVolumes();
    const int held = volume0();
    ASSERT_LE (held, 124);
    before = t.undoCount();
    t.f.input->press (centre, &plus);
    EXPECT_EQ (t.m().undoHistory.getDepth(), 1) << "the press holds one step open";
    pumpMessagesUntil ([&] { return volume0() >= held + 3; }, 3000);
    t.f.input->release (centre, &plus);
    EXPECT_GE (volume0(), held + 3);
    EXPECT_EQ (t.undoCount(), before + 1);
    EXPECT_EQ (t.m().undoHistory.getDepth(), 0);
    for (auto& riff : t.m().sequencers)
    {
        const juce::ScopedLock sl (riff->lock);
        EXPECT_EQ ((int) riff->steps[0].volume, volume0());
    }

    // A press still open when the overlay closes ends its step with it.
    t.f.input->press (centre, &plus);
    EXPECT_EQ (t.m().undoHistory.getDepth(), 1);
    o.onClose();
    EXPECT_EQ (t.m().undoHistory.getDepth(), 0);
    t.f.input->release (centre, &plus);
    EXPECT_EQ (t.m().undoHistory.getDepth(), 0);

    // So does a duration drag.
    t.f.input->click (t.e.controlPanel->editButton);
    ASSERT_TRUE (o.isVisible());
    auto& slider = *o.durationSlider;
    const float y = slider.getHeight() * 0.5f;
    t.f.input->press ({ 10.0f, y }, &slider);
    t.f.input->dragTo ({ 60.0f, y }, &slider);
    EXPECT_EQ (t.m().undoHistory.getDepth(), 1);
    o.onClose();
    EXPECT_EQ (t.m().undoHistory.getDepth(), 0);
    t.f.input->release ({ 60.0f, y }, &slider);
    EXPECT_EQ (t.m().undoHistory.getDepth(), 0);
}

TEST (RiffViewOverlayInEditor, DiceAndRemixLeaveTheDiceModeAlone)
{
    OpenOverlay t;
    auto& o = t.o;
    DiceModeWatch watch (t.m());
    ASSERT_EQ (t.m().diceMode.load(), KvDiceMode::Random);

    for (auto* button : { static_cast<juce::Component*> (o.randomButton.get()), static_cast<juce::Component*> (o.remixButton.get()) })
    {
        const auto before = t.undoCount();
        const auto notesBefore = notesOfAll (t.m());
        t.click (*button);
        EXPECT_EQ (t.undoCount(), before + 1);
        EXPECT_NE (notesOfAll (t.m()), notesBefore);
    }
    EXPECT_EQ (t.m().diceMode.load(), KvDiceMode::Random);
    EXPECT_EQ (watch.modeChanges, 0);
    EXPECT_EQ (watch.hostChanges, 0);
}

TEST (RiffViewOverlayInEditor, BendShapeBitsAndTheLastShapeStaysOn)
{
    OpenOverlay t;
    auto& o = t.o;
    auto& first = o.bendShapeSelector->getButton (0);
    auto& fourth = o.bendShapeSelector->getButton (3);
    ASSERT_TRUE (first.getToggleState());

    // The only allowed shape cannot go: the button shows the dice's set again.
    t.click (first);
    EXPECT_TRUE (first.getToggleState());
    for (auto& riff : t.m().sequencers)
        EXPECT_EQ (riff->dice.bendShapes, KvBendShapes (1));

    const auto before = t.undoCount();
    t.click (fourth);
    t.click (first);
    EXPECT_TRUE (fourth.getToggleState());
    EXPECT_FALSE (first.getToggleState());
    for (auto& riff : t.m().sequencers)
        EXPECT_EQ (riff->dice.bendShapes, KvBendShapes (1 << 3));
    EXPECT_EQ (t.undoCount(), before);
}

TEST (RiffViewOverlayInEditor, LearnModeSelectsOneCommandAndEndsWithTheOverlay)
{
    OpenOverlay t;
    auto& o = t.o;
    auto& learning = t.m().midiManager.mapping.learningCommand;
    EXPECT_EQ (o.mappingBoxes.size(), 35u);
    for (auto& [id, box] : o.mappingBoxes)
        EXPECT_FALSE (box->isVisible());

    t.e.headerPanel->midiLearnButton.triggerClick();
    pumpMessages (20);
    ASSERT_TRUE (o.midiLearnMode);
    auto& random = *o.mappingBoxes.at (kvMidiCommandId ("overlay-random"));
    auto& fit = *o.mappingBoxes.at (kvMidiCommandId ("overlay-fit-scale"));
    EXPECT_TRUE (random.isVisible());
    EXPECT_EQ (random.getBounds(), o.getLocalArea (o.randomButton.get(), o.randomButton->getLocalBounds()));
    EXPECT_EQ (random.getTooltip(), "Overlay Random");
    EXPECT_TRUE (o.mappingBoxes.at (kvMidiCommandId ("lane-stutter-amount"))->isVisible());

    t.click (random);
    EXPECT_EQ (learning.load(), (std::int32_t) kvMidiCommandId ("overlay-random"));
    EXPECT_TRUE (random.getToggleState());
    t.click (fit);
    EXPECT_EQ (learning.load(), (std::int32_t) kvMidiCommandId ("overlay-fit-scale"));
    EXPECT_FALSE (random.getToggleState());
    EXPECT_TRUE (fit.getToggleState());
    t.click (fit);
    EXPECT_EQ (learning.load(), -1);
    for (auto& [id, box] : o.mappingBoxes)
        EXPECT_FALSE (box->getToggleState());
    EXPECT_EQ (t.undoCount(), 0u) << "a learn click runs no action";

    // A collapsed lane's hidden controls show no boxes.
    t.click (o.stutterLane->getController()->getHeaderLabel());
    EXPECT_FALSE (o.mappingBoxes.at (kvMidiCommandId ("lane-stutter-amount"))->isVisible());
    EXPECT_TRUE (random.isVisible());

    // Closing while learning ends the learning and the mode.
    t.click (random);
    ASSERT_NE (learning.load(), -1);
    t.click (o.closeButton);
    EXPECT_FALSE (o.midiLearnMode);
    EXPECT_EQ (learning.load(), -1);
    for (auto& [id, box] : o.mappingBoxes)
    {
        EXPECT_FALSE (box->isVisible());
        EXPECT_FALSE (box->getToggleState());
    }
}

TEST (RiffViewOverlayInEditor, CloseButtonResumesTheRowsAndSwitchesEditOff)
{
    OpenOverlay t;
    for (auto& view : t.e.sequencerPanel->gategridViews)
        EXPECT_TRUE (view->playbackPaintingSuspended);
    t.e.controlPanel->editButton.setToggleState (true, juce::dontSendNotification);
    t.click (t.o.closeButton);
    EXPECT_FALSE (t.o.isVisible());
    EXPECT_FALSE (t.e.controlPanel->editButton.getToggleState());
    for (auto& view : t.e.sequencerPanel->gategridViews)
        EXPECT_FALSE (view->playbackPaintingSuspended);
}

namespace
{
// The editor drawn whole into an opaque image at scale screen pixels per unit, as into its window.
juce::Image drawEditor (juce::Component& editor, int scale)
{
    juce::Image image (juce::Image::RGB, editor.getWidth() * scale, editor.getHeight() * scale, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    editor.paintEntireComponent (g, true);
    return image;
}

// The largest difference of one colour channel between two pictures of one size.
int largestChannelDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = da.getPixelColour (x, y), q = db.getPixelColour (x, y);
            largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()) });
        }
    return largest;
}

// Where two pictures of one size differ: the count and the first place ("" when they agree).
juce::String differences (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return "sizes differ";
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int count = 0;
    juce::String first;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y) && count++ == 0)
                first = juce::String (x) + "," + juce::String (y) + ": " + da.getPixelColour (x, y).toDisplayString (false)
                    + " instead of " + db.getPixelColour (x, y).toDisplayString (false);
    return count == 0 ? juce::String() : juce::String (count) + " pixels, first at " + first;
}
} // namespace

// The lanes keep their step stripes, bars and labels in an image over the background the overlay
// leaves under them. After each change the image is drawn from, at both editor sizes and at twice
// the pixels, the frame is the one an image made afresh gives. Against the lanes painting
// themselves straight into the frame it may differ only by the renderer's rounding of soft row
// edges, which depends on where in its target a rectangle lands (the image is drawn in the
// lane's own coordinates): a level or two of a colour channel.
TEST (RiffViewOverlayInEditor, LaneImagesFollowEveryChangeTheyAreDrawnFrom)
{
    struct Change
    {
        const char* what;
        std::function<void (OpenOverlay&)> apply;
    };
    auto lanes = [] (OpenOverlay& t) { return std::array<KvUnitLane*, 3> { t.o.volumeLane.get(), t.o.bendLane.get(), t.o.stutterLane.get() }; };
    const Change changes[] = {
        { "start", [] (OpenOverlay&) {} },
        { "notes of riff 1 edited", [] (OpenOverlay& t) {
             t.f.rig.setNotes (0, { makeNote (0, 100, 60), makeNote (300, 250, 62), makeNote (900, 400, 64) });
             t.o.riffView->markDirty();
         } },
        { "a step volume set by hand", [] (OpenOverlay& t) { t.m().overrideGlobalStepVolume (3, 20); } },
        { "a step density", [] (OpenOverlay& t) { t.m().setGlobalStepDensity (5, 7); } },
        { "a bend region added", [] (OpenOverlay& t) { t.m().addGlobalBend ({ 2, 3, 4, 5 }); } },
        { "riff 1 muted", [] (OpenOverlay& t) { t.m().sequencers[0]->setMute (true); } },
        { "a note selected", [] (OpenOverlay& t) { t.o.riffView->selectNote (0, 1); } },
        { "quantization", [] (OpenOverlay& t) { t.m().sequencers[0]->setQuantization (KvNoteLength::n1_8T); } },
        { "step count", [] (OpenOverlay& t) { t.m().sequencers[0]->setSteps (24); } },
        { "lane colour", [&] (OpenOverlay& t) { lanes (t)[0]->getStrip()->laneColour = juce::Colour (0xffff8040); } },
        { "value labels", [&] (OpenOverlay& t) {
             lanes (t)[2]->getStrip()->setValueFormatter ([] (float v) { return juce::String (v, 2); });
         } },
        { "BEND collapsed", [&] (OpenOverlay& t) { lanes (t)[1]->toggleCollapsed(); } },
        { "VOLUME collapsed", [&] (OpenOverlay& t) { lanes (t)[0]->toggleCollapsed(); } },
        { "BEND expanded", [&] (OpenOverlay& t) { lanes (t)[1]->toggleCollapsed(); } },
        { "editor resized", [] (OpenOverlay& t) { t.e.setSize (t.e.getWidth() + 36, t.e.getHeight() + 20); } },
    };

    for (auto size : { juce::Point<int> (1024, 768), juce::Point<int> (2048, 1536) })
    {
        SCOPED_TRACE (size.toString());
        OpenOverlay t (size);
        t.f.rig.setNotes (1, { makeNote (0, 200, 60), makeNote (600, 100, 67) });
        for (int scale : { 1, 2 })
        {
            if (size.x > 1024 && scale == 2)
                continue;
            SCOPED_TRACE (scale);
            drawEditor (t.e, scale); // the images exist before the first change
            for (const auto& change : changes)
            {
                SCOPED_TRACE (change.what);
                change.apply (t);
                pumpMessages (30);
                for (auto* lane : lanes (t))
                    ASSERT_FALSE (lane->getBackdropArea().isEmpty()) << "the lane keeps no image";
                const auto kept = drawEditor (t.e, scale);

                // The same frame with the images made afresh, and with every lane painting itself
                // over the overlay's background.
                std::array<juce::Rectangle<int>, 3> areas;
                for (size_t i = 0; i < 3; ++i)
                {
                    areas[i] = lanes (t)[i]->getBackdropArea();
                    lanes (t)[i]->setBackdrop ({}, juce::Colour (0xff252835));
                }
                const auto live = drawEditor (t.e, scale);
                for (size_t i = 0; i < 3; ++i)
                    lanes (t)[i]->setBackdrop (areas[i], juce::Colour (0xff252835));
                const auto fresh = drawEditor (t.e, scale);
                EXPECT_EQ (differences (kept, fresh), "");
                EXPECT_LE (largestChannelDifference (kept, live), 2);
            }
            // Back to the start for the next scale.
            for (auto* lane : lanes (t))
                if (lane->isCollapsed())
                    lane->toggleCollapsed();
            t.e.setSize (size.x, size.y);
        }
    }
}
