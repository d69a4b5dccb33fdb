// The sequencer panel following and editing the model, in the editor in a real window: model
// setters shown without undo records or write-back (for the selected riff and for one that is
// not), values a control cannot show, and the controls' actions driven through the window's
// peer with the riffs they touch, the undo records they leave and the host notices they send,
// inside or outside the processor lock (buttons, the shift arrows' notes and blocks, the FILL, octave and
// division slider drags, the root and RATE combos by key, wheel turns and drags on both infinity
// controllers, OCT. random and its undo); a pitch-range drag as one
// step that undo takes back on all six dice; the scale popup opened by its toggle and closed
// and reverted by a press outside; export of all riffs to the chosen file; the save dialogs'
// folder on a fresh home and after an export, and the warnings of failed exports.
#include "support/UiHarness.h"

#include "ui/common/KvEditor.h"
#include "ui/controls/KvControlPanel.h"
#include "ui/sequencer/KvGridController.h"
#include "ui/sequencer/KvMidiExport.h"
#include "ui/sequencer/KvSequencerPanel.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

using namespace lurvex::test;

namespace
{
// Counts the processor's notices to the host that its non-parameter state changed, as a host
// listening to the plug-in would see them, and those sent while the audio thread could have run
// a block in the middle of the change: another thread could take the callback lock.
struct HostNoticeCounter : juce::AudioProcessorListener
{
    explicit HostNoticeCounter (KvProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostNoticeCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.nonParameterStateChanged)
            return;
        ++count;
        bool free = false;
        std::thread other ([&] {
            free = processor.getManager().getCallbackLock().tryEnter();
            if (free)
                processor.getManager().getCallbackLock().exit();
        });
        other.join();
        if (free)
            ++unlocked;
    }

    KvProcessor& processor;
    std::atomic<int> count { 0 }, unlocked { 0 };
};

struct PanelFixture
{
    PanelFixture() { pumpMessages (5); }

    KvManager& manager() { return f.manager(); }
    KvSequencerPanel& panel() { return *f.editor->sequencerPanel; }
    KvSequencer& riff (int i) { return *manager().sequencers[(size_t) i]; }
    size_t undoCount() { return manager().undoHistory.getUndoList().size(); }

    void click (juce::Component& c)
    {
        f.input->click (c);
        pumpMessages (3);
    }

    void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to, int steps = 6)
    {
        f.input->press (from, &c);
        for (int i = 1; i <= steps; ++i)
            f.input->dragTo (from + (to - from) * ((float) i / (float) steps), &c);
        f.input->release (to, &c);
        pumpMessages (3);
    }

    EditorFixture f;
    HostNoticeCounter notices { f.rig.proc() };
};

std::array<std::uint8_t, 6> shufflesOf (KvManager& m)
{
    std::array<std::uint8_t, 6> out {};
    for (size_t i = 0; i < 6; ++i)
        out[i] = m.sequencers[i]->shuffle;
    return out;
}
} // namespace

TEST (SequencerPanelSync, ModelChangesReachTheControlsWithoutUndoOrWriteBack)
{
    PanelFixture t;
    auto& p = t.panel();
    auto& m = t.manager();
    ASSERT_EQ (m.selectedRiff.load(), 0);

    struct Case
    {
        const char* name;
        std::function<void (KvSequencer&)> change;
        std::function<juce::String()> shown;
        juce::String expected;
    };
    const std::vector<Case> cases {
        { "shuffle", [] (KvSequencer& r) { r.setShuffle (37); }, [&] { return juce::String (p.swingSlider->getValue()); }, "37" },
        { "root", [] (KvSequencer& r) { r.scale.setRoot (3); }, [&] { return p.rootCombo->getText(); }, "D#" },
        { "rate", [] (KvSequencer& r) { r.setQuantization (KvNoteLength::n1_8); }, [&] { return p.rateCombo->getText(); }, "1/8" },
        { "triplet rate", [] (KvSequencer& r) { r.setQuantization (KvNoteLength::n1_8T); },
          [&] { return juce::String (p.rateCombo->getSelectedId()); }, "0" },
        { "pitch lock", [] (KvSequencer& r) { r.dice.setPitchRangeLocked (true); },
          [&] { return juce::String ((int) p.pitchLockButton->getToggleState()); }, "1" },
        { "fill", [] (KvSequencer& r) { r.dice.setRootGhostFillAmount (42); },
          [&] { return juce::String (p.fillControl->slider->getValue()); }, "42" },
        { "octave", [] (KvSequencer& r) { r.setOctave (4, false); }, [&] { return p.octaveSlider->getTextFromValue (p.octaveSlider->getValue()); }, "+24" },
        { "scale", [] (KvSequencer& r) { r.scale.setScaleType (1); }, [&] { return p.scaleButton->getButtonText(); },
          builtInScaleTable[0].name },
    };

    for (const auto& c : cases)
    {
        for (int target : { 2, 0 })
        {
            const auto before = c.shown();
            const auto undo = t.undoCount();
            const auto shuffles = shufflesOf (m);
            c.change (t.riff (target));
            pumpMessages (2);
            EXPECT_EQ (t.undoCount(), undo) << c.name;
            if (target == 0)
            {
                EXPECT_EQ (c.shown(), c.expected) << c.name;
            }
            else
            {
                EXPECT_EQ (c.shown(), before) << c.name << ": a riff that is not selected";
            }
            if (juce::String (c.name) != "shuffle")
            {
                EXPECT_EQ (shufflesOf (m), shuffles) << c.name << ": nothing written back";
            }
        }
    }
    EXPECT_EQ (t.riff (1).shuffle, 0) << "showing riff 1's neighbour's shuffle wrote nothing";
    EXPECT_EQ ((int) t.riff (0).quantization, (int) KvNoteLength::n1_8T) << "the empty rate wrote nothing back";

    // Manager callbacks.
    const auto undo = t.undoCount();
    m.setGlobalOctaveState (0);
    EXPECT_EQ (p.octaveSlider->getValue(), -24.0);
    m.setGategridRandomLink (! m.gategridRandomLink.load());
    EXPECT_EQ (p.randomLinkButton->getToggleState(), m.gategridRandomLink.load());
    m.setFillLink (true);
    EXPECT_TRUE (p.fillControl->linkButton->getToggleState());
    m.setGategridComplexity (KvManager::LOW);
    EXPECT_EQ (p.complexityButton->getButtonText(), "LOW");
    m.setGategridMode (KvManager::POLY);
    EXPECT_EQ (p.monoPolyButton->getButtonText(), "POLY");
    EXPECT_TRUE (p.monoPolyButton->getToggleState());
    m.setGategridMode (KvManager::MONO);
    EXPECT_EQ (p.monoPolyButton->getButtonText(), "MONO");

    // A block count that does not divide the steps: the nearest division and a clamped range,
    // and nothing written to the riffs.
    std::array<KvSequencerRange, 6> ranges;
    for (size_t i = 0; i < 6; ++i)
        ranges[i] = t.riff ((int) i).range;
    m.setGategridBlocksCount (6);
    pumpMessages (2);
    EXPECT_EQ (p.divisionSlider->getValue(), 0.0) << "6 ties between 4 and 8";
    EXPECT_EQ (p.gategridLengthControl->getMaximum(), 6);
    EXPECT_GE (p.gategridLengthControl->getEnd(), 1);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE (t.riff ((int) i).range.first == ranges[i].first && t.riff ((int) i).range.last == ranges[i].last);
    EXPECT_EQ (t.undoCount(), undo);

    // Pitch range: the union over the selection, for a riff that is not selected too.
    m.setSelectedRiffsMask (0);
    for (int i = 0; i < 6; ++i)
        t.riff (i).dice.setPitchRange ({ 48, 60 });
    t.riff (4).dice.setPitchRange ({ 40, 72 });
    EXPECT_EQ (p.pitchRangeControl->getRange(), std::make_pair (40, 72));

    // Undo puts a riff's octave back: the read-out follows.
    t.riff (0).setOctave (2, false);
    {
        t.manager().undoHistory.beginTransaction();
        t.riff (0).setOctave (3, true);
        t.manager().undoHistory.endTransaction();
    }
    EXPECT_EQ (p.octaveSlider->getValue(), 12.0);
    t.manager().undoHistory.undo();
    pumpMessages (2);
    EXPECT_EQ (p.octaveSlider->getValue(), 0.0) << "the read-out after undo";
}

TEST (SequencerPanelSync, SelectingARiffShowsItAndClearsItsArticulationBypass)
{
    PanelFixture t;
    auto& p = t.panel();
    t.riff (3).setShuffle (64);
    t.riff (3).dice.setArticulationBypass (true);
    pumpMessages (2);
    EXPECT_TRUE (t.riff (3).dice.articulationBypass);
    EXPECT_NE (p.swingSlider->getValue(), 64.0);

    t.manager().selectRiff (3);
    pumpMessages (2);
    EXPECT_EQ (p.swingSlider->getValue(), 64.0);
    EXPECT_FALSE (t.riff (3).dice.articulationBypass);
    EXPECT_TRUE (p.riffControllers[3]->selectorButton->getToggleState());
    EXPECT_FALSE (p.riffControllers[0]->selectorButton->getToggleState());

    t.riff (3).dice.setArticulationBypass (true);
    EXPECT_FALSE (t.riff (3).dice.articulationBypass) << "the panel keeps the selected riff's bypass off";
}

TEST (SequencerPanelActions, EachButtonTouchesItsRiffsWithItsUndoRecords)
{
    PanelFixture t;
    auto& p = t.panel();
    auto& m = t.manager();

    struct Case
    {
        const char* name;
        juce::Component* control;
        size_t records;
        int notices;  // host notices of changed non-parameter state
        int unlocked; // of those, sent outside the processor lock (a riff's own notes notice)
        std::function<bool()> done;
        std::function<void()> prepare {};
    };
    for (int i = 0; i < 6; ++i)
        t.riff (i).setBlockLocked (1, true);

    // The shift arrows act on the selection only: riff 0 is selected, riff 3 is neither selected
    // nor linked, and each holds one note and one active block to follow.
    m.setSelectedRiffsMask (1);
    pumpMessages (2);
    ASSERT_FALSE (m.isRiffSelectedOrLinked (3));
    ASSERT_EQ (m.gategridBlocksCount.load(), 8);
    // Placed just before the first arrow: the gate dice may roll riff 0's blocks back to what they
    // were, and a step over an unchanged state leaves no record of its own.
    const auto setNotes = [&] {
        for (int i : { 0, 3 })
            t.f.rig.setNotes (i, { makeNote (400, 50, 60) });
    };
    const auto noteStart = [&] (int i) {
        const juce::ScopedLock sl (t.riff (i).lock);
        return t.riff (i).notes.size() == 1 ? (int) t.riff (i).notes.front().start : -1;
    };
    const auto activeBlocks = [&] (int i) {
        int mask = 0;
        for (int b = 0; b < 8; ++b)
            mask |= t.riff (i).isBlockActive ((std::uint8_t) b) ? 1 << b : 0;
        return mask;
    };
    // POLY, so no other riff's block can take one of these back.
    const auto setBlocks = [&] (int block0) {
        m.setGategridMode (KvManager::POLY);
        for (int i : { 0, 3 })
            for (int b = 0; b < 8; ++b)
                t.riff (i).setBlockActive ((std::uint8_t) b, b == (i == 0 ? block0 : 5), true, false, true);
    };

    const auto allRiffs = [&] (std::function<bool (KvSequencer&)> test) {
        for (int i = 0; i < 6; ++i)
            if (! test (t.riff (i)))
                return false;
        return true;
    };
    const bool linkBefore = m.gategridRandomLink.load();
    const auto modeBefore = m.gategridMode.load();
    const std::vector<Case> cases {
        { "L", p.pitchLockButton.get(), 1, 0, 0, [&] { return allRiffs ([] (KvSequencer& r) { return r.dice.pitchRangeLocked; }); } },
        { "RST. locks", p.lockResetButton.get(), 1, 0, 0, [&] { return allRiffs ([] (KvSequencer& r) { return ! r.isBlockLocked (1); }); } },
        // Riff 1's notes move back (one notice), then the global octave state (another).
        { "RST. octaves", p.octaveResetButton.get(), 1, 2, 0,
          [&] { return allRiffs ([] (KvSequencer& r) { return r.octaveState.load() == 2; }) && m.globalOctaveState.load() == 2; },
          [&] { m.setGlobalOctaveState (0); t.riff (1).setOctave (3, true); } },
        { "LOCK", p.lockButton.get(), 0, 0, 0, [&] { return p.isBlockLockMode(); } },
        { "RANDOM LINK", p.randomLinkButton.get(), 0, 1, 0, [&] { return m.gategridRandomLink.load() != linkBefore; } },
        { "MONO/POLY", p.monoPolyButton.get(), 0, 1, 0, [&] { return m.gategridMode.load() != modeBefore; } },
        { "gate random", p.gategridRandomButton.get(), 1, 0, 0, [] { return true; } },
        { "note shift right", p.shiftControl->rightButton.get(), 1, 1, 1, [&] { return noteStart (0) == 500 && noteStart (3) == 400; },
          setNotes },
        { "note shift left", p.shiftControl->leftButton.get(), 1, 1, 1, [&] { return noteStart (0) == 400 && noteStart (3) == 400; } },
        { "note shift left again", p.shiftControl->leftButton.get(), 1, 1, 1,
          [&] { return noteStart (0) == 300 && noteStart (3) == 400; } },
        { "SHIFT right", p.gategridShiftControl->rightButton.get(), 1, 0, 0,
          [&] { return activeBlocks (0) == 1 << 3 && activeBlocks (3) == 1 << 5; }, [&] { setBlocks (2); } },
        { "SHIFT left", p.gategridShiftControl->leftButton.get(), 1, 0, 0,
          [&] { return activeBlocks (0) == 1 << 3 && activeBlocks (3) == 1 << 5; }, [&] { setBlocks (4); } },
        { "SHIFT left, wrapping", p.gategridShiftControl->leftButton.get(), 1, 0, 0,
          [&] { return activeBlocks (0) == 1 << 7 && activeBlocks (3) == 1 << 5; }, [&] { setBlocks (0); } },
    };
    for (const auto& c : cases)
    {
        if (c.prepare)
            c.prepare();
        const auto before = t.undoCount();
        const int notices = t.notices.count, unlocked = t.notices.unlocked;
        t.click (*c.control);
        EXPECT_EQ (t.undoCount(), before + c.records) << c.name;
        EXPECT_EQ (t.notices.count - notices, c.notices) << c.name << ": host notices";
        EXPECT_EQ (t.notices.unlocked - unlocked, c.unlocked) << c.name << ": host notices outside the processor lock";
        EXPECT_TRUE (c.done()) << c.name << " (notes at " << noteStart (0) << ", " << noteStart (3) << "; blocks "
                               << activeBlocks (0) << ", " << activeBlocks (3) << ")";
    }

    // Complexity: three clicks come back round, with no undo record.
    const auto complexity = m.gategridComplexity.load();
    const auto before = t.undoCount();
    const int notices = t.notices.count, unlocked = t.notices.unlocked;
    for (int i = 0; i < 3; ++i)
        t.click (*p.complexityButton);
    EXPECT_EQ (m.gategridComplexity.load(), complexity);
    EXPECT_EQ (t.undoCount(), before);
    EXPECT_EQ (t.notices.count - notices, 3) << "one host notice per complexity change";
    EXPECT_EQ (t.notices.unlocked, unlocked) << "each sent under the processor lock";
}

TEST (SequencerPanelActions, ADragIsOneUndoStepAndUndoRestoresAllSixPitchRanges)
{
    PanelFixture t;
    auto& p = t.panel();
    auto& m = t.manager();
    for (int i = 0; i < 6; ++i)
        t.riff (i).dice.setPitchRange ({ 40 + i, 80 + i });
    m.setSelectedRiffsMask (0);
    m.undoHistory.clear();

    // SWING: one drag, many values, one record; the selection gets the value.
    auto& swing = *p.swingSlider;
    const auto c = swing.getLocalBounds().getCentre().toFloat();
    t.drag (swing, c, c.translated (0.0f, -60.0f), 12);
    EXPECT_GT (t.riff (0).shuffle, 0);
    EXPECT_EQ (t.undoCount(), 1u) << "one drag, one record";

    // Pitch range: grab the start and drag it right: all six dice get one range, locked.
    auto& range = *p.pitchRangeControl;
    const auto zones = range.getGrabZones();
    const auto from = zones.first.getCentre();
    t.drag (range, from, from.translated ((float) range.getWidth() * 0.15f, 0.0f), 8);
    const auto moved = t.riff (0).dice.pitchRange;
    EXPECT_EQ (t.undoCount(), 2u) << "the pitch-range drag is one step";
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (t.riff (i).dice.pitchRange, moved) << i;
        EXPECT_TRUE (t.riff (i).dice.pitchRangeLocked) << i;
    }
    EXPECT_NE (moved.getStart(), 40);

    m.undoHistory.undo();
    pumpMessages (2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (t.riff (i).dice.pitchRange, juce::Range<int> (40 + i, 80 + i)) << "undo restores dice " << i;
    EXPECT_EQ (p.pitchRangeControl->getRange(), std::make_pair (40, 85)) << "the control follows the undo";
}

TEST (SequencerPanelActions, BlockPlaybackRangeAppliesToAllRiffs)
{
    PanelFixture t;
    auto& p = t.panel();
    t.manager().setGategridBlocksCount (8);
    t.manager().setSelectedRiffsMask (1);
    pumpMessages (2);
    const auto before = t.undoCount();
    p.applyGategridBlockPlaybackRange (3, 2);
    EXPECT_EQ (t.undoCount(), before + 1);
    for (int i = 0; i < 6; ++i)
    {
        const int steps = t.riff (i).stepCount;
        const int k = steps / t.riff (i).getNumBlocks();
        EXPECT_EQ (t.riff (i).range.first, 3 * k) << i;
        EXPECT_EQ (t.riff (i).range.last, 4 * k - 1) << i;
    }
    EXPECT_EQ (p.gategridLengthControl->getFirst(), 3);
    EXPECT_EQ (p.gategridLengthControl->getEnd(), 4);

    // Through the control: the wheel over the last number moves the range end on every riff.
    auto& length = *p.gategridLengthControl;
    const auto end = length.getEnd();
    const auto b = length.getLocalBounds().toFloat();
    const juce::Point<float> right (b.getRight() - b.getWidth() * 0.2f, b.getCentreY());
    ASSERT_EQ (length.getPartAt (right), 2);
    t.f.input->wheel (right, 0.5f, &length);
    pumpMessages (2);
    EXPECT_EQ (length.getEnd(), end + 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (t.riff (i).range.last + 1, (end + 1) * t.riff (i).stepCount / t.riff (i).getNumBlocks()) << i;
}

TEST (SequencerPanelActions, ScalePopupOpensOnItsToggleAndAPressOutsideClosesAndRevertsIt)
{
    PanelFixture t;
    auto& p = t.panel();
    auto& popup = *p.scalePopup;
    const auto scaleBefore = t.riff (0).scale.getScaleType();

    t.click (*p.scaleButton);
    pumpMessagesUntil ([&] { return popup.isVisible(); }, 2000);
    ASSERT_TRUE (popup.isVisible());
    EXPECT_TRUE (p.scaleButton->getToggleState());

    // A press inside (a scale of the grid) previews and keeps the popup open.
    auto* other = popup.getGrid().getBuiltInButton (0).isShowing() ? &popup.getGrid().getBuiltInButton (0) : nullptr;
    ASSERT_NE (other, nullptr);
    t.click (*other);
    EXPECT_TRUE (popup.isVisible());
    EXPECT_TRUE (p.scaleButton->getToggleState());
    EXPECT_NE (t.riff (0).scale.getScaleType(), scaleBefore) << "previewed";

    // A press outside (an empty corner of the dice strip): closed, and the preview taken back.
    ASSERT_FALSE (popup.getScreenBounds().contains (t.f.editor->controlPanel->getScreenPosition().translated (4, 4)));
    t.f.input->click (juce::Point<float> (4.0f, 4.0f), t.f.editor->controlPanel.get());
    pumpMessages (3);
    pumpMessagesUntil ([&] { return ! p.scaleButton->getToggleState(); }, 2000);
    pumpMessages (10);
    EXPECT_FALSE (p.scaleButton->getToggleState());
    EXPECT_EQ (t.riff (0).scale.getScaleType(), scaleBefore) << "reverted";
    auto image = saveScreenshot (*t.f.editor, "sequencer-panel-scale-closed");
    EXPECT_TRUE (image.isValid());
}

TEST (SequencerPanelActions, SlidersAndOctaveButtonsTouchTheirRiffsInOneUndoStepEach)
{
    PanelFixture t;
    auto& p = t.panel();
    auto& m = t.manager();

    struct Case
    {
        const char* name;
        std::function<void()> act;
        std::function<int (int riff)> probe; // the riff state the control edits
        std::array<bool, 6> touched;         // riffs whose probed state must change
        size_t records;
        int notices;  // host notices of changed non-parameter state
        int unlocked; // of those, sent outside the processor lock
        std::function<bool()> done;
    };
    const auto across = [&] (juce::Slider& s, bool rightwards) {
        const auto r = s.getLocalBounds().toFloat();
        const juce::Point<float> a (r.getX() + 2.0f, r.getCentreY()), b (r.getRight() - 2.0f, r.getCentreY());
        t.drag (s, rightwards ? a : b, rightwards ? b : a, 12);
    };
    const auto down = [&] (juce::Slider& s) {
        const auto r = s.getLocalBounds().toFloat();
        t.drag (s, { r.getCentreX(), r.getY() + 2.0f }, { r.getCentreX(), r.getBottom() - 2.0f }, 12);
    };
    // The selected riff and the riffs linked to it.
    std::array<bool, 6> selectedAndLinked {};
    for (int i = 0; i < 6; ++i)
        selectedAndLinked[(size_t) i] = m.isRiffSelectedOrLinked ((std::uint8_t) i);
    const std::array<bool, 6> none {};
    const auto key = [&] (juce::Component& c, int code) {
        c.grabKeyboardFocus();
        pumpMessages (3);
        t.f.input->key (code);
        pumpMessages (5);
    };
    const auto part = [&] (KvInfinityController& c, int which) {
        t.f.input->click (c.getPartBounds()[(size_t) which - 1].getCentre(), &c);
        pumpMessages (5);
    };
    const auto wheelUp = [&] (KvInfinityController& c) {
        t.f.input->wheel (c.getPartBounds()[3].getCentre(), 0.5f, &c);
        pumpMessages (5);
    };
    const auto countDrag = [&] (KvInfinityController& c) {
        const auto r = c.getPartBounds()[3];
        t.drag (c, r.getCentre(), r.getCentre().translated (0.0f, -(float) c.getHeight()), 12);
    };
    const auto gridSteps = [&] {
        const juce::ScopedLock sl (m.getCallbackLock());
        return (int) m.gategridInfinitySteps;
    };
    const int riffLoops = p.riffInfinityController->getLoopCount();
    const bool riffActive = p.riffInfinityController->isActive();
    const int gridStepsBefore = gridSteps();
    const auto fill = [&] (int i) { return (int) t.riff (i).dice.rootGhostFill; };
    const auto root = [&] (int i) { return (int) t.riff (i).scale.getRoot(); };
    const auto rate = [&] (int i) { return (int) t.riff (i).quantization; };
    const std::array<bool, 6> all { true, true, true, true, true, true };
    const auto octave = [&] (int i) { return (int) t.riff (i).octaveState.load(); };
    const auto nothing = [] (int) { return 0; };

    ASSERT_EQ (m.selectedRiff.load(), 0);
    ASSERT_EQ (fill (0), 0);
    ASSERT_EQ (m.gategridBlocksCount.load(), 8);
    const std::vector<Case> cases {
        { "FILL drag", [&] { across (*p.fillControl->slider, true); }, fill, selectedAndLinked, 1, 0, 0,
          [&] { return fill (0) > 50 && fill (0) == juce::roundToInt (p.fillControl->slider->getValue()); } },
        { "FILL LINK on", [&] { t.click (*p.fillControl->linkButton); }, nothing, none, 0, 1, 0, [&] { return m.fillLink.load(); } },
        { "FILL drag clears LINK", [&] { across (*p.fillControl->slider, false); }, fill, selectedAndLinked, 1, 1, 0,
          [&] { return fill (0) == 0 && ! m.fillLink.load() && ! p.fillControl->linkButton->getToggleState(); } },
        // Six riffs transposed, then the global octave state: all under one hold of the lock.
        { "octave drag down", [&] { down (*p.octaveSlider); }, octave, selectedAndLinked, 1, 7, 0,
          [&] { return octave (0) < 2 && m.globalOctaveState.load() == octave (0); } },
        // Each riff's notes follow the root, each with its own notice; no lock asked for.
        { "root combo key down", [&] { key (*p.rootCombo, juce::KeyPress::downKey); }, root, selectedAndLinked, 1, 6, 6,
          [&] { return p.rootCombo->getSelectedId() == root (0) + 1; } },
        { "RATE combo key down", [&] { key (*p.rateCombo, juce::KeyPress::downKey); }, rate, all, 0, 0, 0,
          [&] { return p.rateCombo->getText() != "1/16"; } },
        { "riff infinity wheel up", [&] { wheelUp (*p.riffInfinityController); }, nothing, none, 1, 0, 0,
          [&] { return p.riffInfinityController->getLoopCount() == riffLoops + 1; } },
        { "riff infinity count drag", [&] { countDrag (*p.riffInfinityController); }, nothing, none, 1, 0, 0,
          [&] { return p.riffInfinityController->getLoopCount() > riffLoops + 1; } },
        { "riff infinity mode icon", [&] { part (*p.riffInfinityController, KvInfinityController::modeIcon); }, nothing, none, 1, 0, 0,
          [&] { return p.riffInfinityController->isActive() != riffActive; } },
        // The gate grid's settings live in the manager, outside the riff snapshots the history
        // keeps: the first change after a riff change records the riffs once; the next ones,
        // over the same riffs, add nothing.
        { "grid infinity wheel up", [&] { wheelUp (*p.gridInfinityController); }, nothing, none, 1, 0, 0,
          [&] { return gridSteps() == gridStepsBefore + 1; } },
        { "grid infinity count drag", [&] { countDrag (*p.gridInfinityController); }, nothing, none, 0, 0, 0,
          [&] { return gridSteps() > gridStepsBefore + 1; } },
        // One notice per change of the block count along the drag.
        { "division drag", [&] { down (*p.divisionSlider); }, nothing, none, 0, 3, 0,
          [&] { return m.gategridBlocksCount.load() != 8; } },
    };
    for (const auto& c : cases)
    {
        std::array<int, 6> before {};
        for (int i = 0; i < 6; ++i)
            before[(size_t) i] = c.probe (i);
        const auto undo = t.undoCount();
        const int notices = t.notices.count, unlocked = t.notices.unlocked;
        c.act();
        EXPECT_EQ (t.undoCount(), undo + c.records) << c.name;
        EXPECT_EQ (t.notices.count - notices, c.notices) << c.name << ": host notices";
        EXPECT_EQ (t.notices.unlocked - unlocked, c.unlocked) << c.name << ": host notices outside the processor lock";
        EXPECT_TRUE (c.done()) << c.name;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (c.probe (i) != before[(size_t) i], c.touched[(size_t) i]) << c.name << " riff " << i;
    }

    // OCT. random: all six riffs in one step, the slider showing the selected riff's draw.
    std::array<int, 6> octavesBefore {};
    for (int i = 0; i < 6; ++i)
        octavesBefore[(size_t) i] = octave (i);
    const auto undo = t.undoCount();
    t.click (*p.octaveRandomButton);
    EXPECT_EQ (t.undoCount(), undo + 1);
    EXPECT_EQ (p.octaveSlider->getValue(), (octave (0) - 2) * 12.0);
    m.undoHistory.undo();
    pumpMessages (3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (octave (i), octavesBefore[(size_t) i]) << "undo takes the random octaves back, riff " << i;
}

TEST (SequencerPanelActions, ExportAllWritesEveryRiffToTheChosenFileWithoutAnUndoRecord)
{
    PanelFixture t;
    ChooserSeam chooser;
    FileDragSeam drags;
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("export-all");
    ASSERT_TRUE (folder.createDirectory());
    chooser.answer = folder.getChildFile ("all.mid");
    const auto undo = t.undoCount();

    t.click (*t.panel().exportAllButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return chooser.answer.existsAsFile(); }, 3000));
    ASSERT_EQ (chooser.requests.size(), 1u);
    EXPECT_EQ (t.undoCount(), undo);

    // The same bytes as the export of all riffs (index -1) written directly.
    const auto direct = folder.getChildFile ("direct.mid");
    ASSERT_TRUE (Kv::writeMidiExport (t.manager(), direct, -1));
    juce::MemoryBlock a, b;
    ASSERT_TRUE (chooser.answer.loadFileAsData (a));
    ASSERT_TRUE (direct.loadFileAsData (b));
    EXPECT_GT (a.getSize(), 0u);
    EXPECT_TRUE (a == b);
    EXPECT_TRUE (drags.drags.empty()) << "a click exports to a file, it starts no drag";
}

namespace
{
// Answers every save dialog with what `choose` makes of the request (by default the proposed file
// itself, as Save pressed at once), on the message loop as a dialog answers.
struct PointingChooser
{
    PointingChooser()
    {
        Kv::setFileChooserLauncher ([this] (const Kv::FileChooserRequest& request, std::function<void (const juce::File&)> done) {
            requests.push_back (request);
            juce::MessageManager::callAsync ([done, chosen = choose (request)] { done (chosen); });
        });
    }
    ~PointingChooser() { Kv::setFileChooserLauncher ({}); }

    std::function<juce::File (const Kv::FileChooserRequest&)> choose = [] (const Kv::FileChooserRequest& r) { return r.initialFile; };
    std::vector<Kv::FileChooserRequest> requests;
};

// Moves a folder aside while it lives (the home's documents folder of a fresh user).
struct FolderAside
{
    explicit FolderAside (const juce::File& f) : folder (f), aside (f.getSiblingFile (f.getFileName() + "-aside"))
    {
        moved = folder.isDirectory() && folder.moveFileTo (aside);
    }
    ~FolderAside()
    {
        if (moved)
            aside.moveFileTo (folder);
    }
    juce::File folder, aside;
    bool moved = false;
};

// Takes the privilege to write past file permissions from this thread while it lives, so a
// read-only folder refuses the write in a privileged test run too. The export writes on this
// (the message) thread.
struct NoPermissionOverride
{
    NoPermissionOverride()
    {
        if (::syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
        for (int cap : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        dropped = ::syscall (SYS_capset, &header, reduced) == 0;
    }
    ~NoPermissionOverride()
    {
        if (dropped)
            ::syscall (SYS_capset, &header, saved);
    }
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool dropped = false;
};

struct WarningSpy : KvManager::Listener
{
    explicit WarningSpy (KvManager& m) : manager (m) { manager.listeners.add (this); }
    ~WarningSpy() override { manager.listeners.remove (this); }
    void warningPosted (const juce::String& t) override { texts.add (t); }
    KvManager& manager;
    juce::StringArray texts;
};
} // namespace

TEST (SequencerPanelActions, ClickExportOnAFreshHomeWritesWhereTheDialogPointsAndRemembersTheFolder)
{
    PanelFixture t;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    FolderAside noDocuments (home.getChildFile ("Documents"));
    ASSERT_FALSE (home.getChildFile ("Documents").exists());
    Kv::forgetExportDialogFolder();
    PointingChooser chooser;
    WarningSpy warnings (t.manager());
    auto& grid = *t.panel().gridControllers[2];
    grid.clock = [] { return juce::Time (2025, 2, 7, 14, 5, 0, 0, true); };
    const auto exported = [&] (size_t n) { return pumpMessagesUntil ([&] { return chooser.requests.size() >= n; }, 3000); };

    // The first export opens in the home folder with the proposed name, and Save writes it there.
    t.click (*grid.exportButton);
    ASSERT_TRUE (exported (1));
    pumpMessages (5);
    const auto first = home.getChildFile ("riff_3_2025-03-07_14-05.mid");
    EXPECT_EQ (chooser.requests[0].initialFile, first);
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (warnings.texts.isEmpty()) << warnings.texts.joinIntoString ("\n");

    // A folder chosen in the other kind of dialog is where the next dialog of either kind opens.
    const auto chosenFolder = home.getChildFile ("loops");
    ASSERT_TRUE (chosenFolder.createDirectory());
    chooser.choose = [&] (const Kv::FileChooserRequest& r) { return chosenFolder.getChildFile (r.initialFile.getFileName()); };
    t.click (*t.panel().exportAllButton);
    ASSERT_TRUE (exported (2));
    pumpMessages (5);
    EXPECT_EQ (chooser.requests[1].initialFile.getParentDirectory(), home);
    EXPECT_TRUE (chosenFolder.getChildFile (chooser.requests[1].initialFile.getFileName()).existsAsFile());

    // Failed exports warn with the path and the reason, and move the next dialog nowhere.
    const auto readOnly = home.getChildFile ("read-only");
    ASSERT_TRUE (readOnly.createDirectory());
    ASSERT_TRUE (readOnly.setReadOnly (true));
    struct Failure
    {
        juce::File chosen, target;
        const char* reason;
    };
    const Failure failures[] = {
        { home.getChildFile ("missing/take.mid"), home.getChildFile ("missing/take.mid"), "the folder does not exist" },
        { readOnly.getChildFile ("take"), readOnly.getChildFile ("take.mid"), "no permission to write there" },
    };
    for (const auto& failure : failures)
    {
        SCOPED_TRACE (failure.chosen.getFullPathName().toStdString());
        warnings.texts.clear();
        chooser.choose = [&] (const Kv::FileChooserRequest&) { return failure.chosen; };
        const auto before = chooser.requests.size();
        {
            NoPermissionOverride unprivileged;
            t.click (*grid.exportButton);
            ASSERT_TRUE (exported (before + 1));
            pumpMessagesUntil ([&] { return ! warnings.texts.isEmpty(); }, 3000);
        }
        EXPECT_EQ (chooser.requests.back().initialFile.getParentDirectory(), chosenFolder);
        EXPECT_EQ (warnings.texts, juce::StringArray ("The MIDI file " + failure.target.getFullPathName() + " could not be written: " + failure.reason + "."));
        EXPECT_FALSE (failure.target.exists());
    }
    EXPECT_EQ (readOnly.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "no probe is left behind";
    readOnly.setReadOnly (false);

    chooser.choose = [] (const Kv::FileChooserRequest&) { return juce::File(); };
    auto count = chooser.requests.size();
    t.click (*grid.exportButton);
    ASSERT_TRUE (exported (++count));
    EXPECT_EQ (chooser.requests.back().initialFile.getParentDirectory(), chosenFolder);

    // A remembered folder that has gone is skipped.
    chosenFolder.deleteRecursively();
    t.click (*t.panel().exportAllButton);
    ASSERT_TRUE (exported (++count));
    EXPECT_EQ (chooser.requests.back().initialFile.getParentDirectory(), home);
    Kv::forgetExportDialogFolder();
    pumpMessages (5);
    home.getChildFile (chooser.requests.back().initialFile.getFileName()).deleteFile();
    first.deleteFile();
    readOnly.deleteRecursively();
}

TEST (SequencerPanelActions, WriteFailuresAreNamedFromTheSystemsError)
{
    const struct
    {
        int code;
        const char* reason;
    } cases[] = {
        { ENOENT, "the folder does not exist" },
        { EACCES, "no permission to write there" },
        { EPERM, "no permission to write there" },
        { EROFS, "the disk is read-only" },
        { ENOSPC, "the disk is full" },
        { EIO, nullptr },
    };
    for (const auto& c : cases)
    {
        const juce::String message (std::strerror (c.code));
        EXPECT_EQ (Kv::describeWriteFailure (juce::Result::fail (message)), c.reason != nullptr ? juce::String (c.reason) : message)
            << c.code;
    }
}
