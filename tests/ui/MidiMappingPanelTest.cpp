// The MIDI-learn overlay and its mapping boxes, on the editor in a real window and driven through
// the window's peer: selection by command, deselection, labels, the remove button, long presses
// (the long-press tick delivered by the test, and once in real time), double-clicks, Clear
// Mappings, registrations with and without an overlay, controls that die before the overlay and
// the placement of the boxes of shared controls.
#include "WidgetStage.h"

#include "ui/controls/KvControlPanel.h"
#include "ui/controls/KvHeaderPanel.h"
#include "ui/controls/KvMidiMappingPanel.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lurvex::test;

namespace
{
using R = juce::Rectangle<int>;

KvMidiCommandId idOf (const char* key) { return kvMidiCommandId (key); }
const KvMidiCommand& commandOf (const char* key) { return lookupMidiCommand (idOf (key)); }

// The learn boxes of the six riff rows: five of the riff controller, six of the grid controller.

// The editor with its MIDI-learn view open.
struct LearnView
{
    LearnView()
    {
        f.input->click (f.editor->headerPanel->midiLearnButton);
        EXPECT_EQ (f.editor->currentView, KvEditor::MidiLearn);
    }

    KvMidiMappingPanel& overlay() { return *f.editor->midiMappingPanel; }
    KvMidiMapping& mapping() { return f.manager().midiManager.mapping; }
    KvControlPanel& strip() { return *f.editor->controlPanel; }

    // The box over a control.
    KvMidiMappingBox& boxOf (juce::Component& control)
    {
        for (auto& [id, box] : overlay().mappingBoxes)
            if (box.getTarget() == &control)
                return box;
        throw std::runtime_error ("no box");
    }

    void click (juce::Component& c) { f.input->click (c); }
    std::int32_t learning() { return mapping().learningCommand.load(); }
    juce::String hint() { return overlay().hintLabel.getText(); }

    EditorFixture f;
};
} // namespace

TEST (MidiLearn, BoxesCoverTheStripControlsAndClicksSelectByCommand)
{
    LearnView v;
    auto& strip = v.strip();
    auto& overlay = v.overlay();
    ASSERT_TRUE (overlay.isVisible());
    EXPECT_EQ (v.hint(), KvMidiMappingPanel::idleHint);

    // Six learnable controls on the strip, two of them on "dice-mode", and the instrument selector's two.
    EXPECT_EQ (std::count_if (overlay.mappingBoxes.begin(), overlay.mappingBoxes.end(),
                              [&] (const auto& entry) { return strip.isParentOf (entry.second.getTarget()); }),
               8);
    EXPECT_EQ (overlay.mappingBoxes.count (idOf ("open-instrument-ui")), 1u);
    EXPECT_EQ (overlay.mappingBoxes.count (idOf ("synth-volume")), 1u);
    EXPECT_EQ (overlay.mappingBoxes.count (idOf ("dice-mode")), 2u);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &strip.triggerModeToggle, &strip.createButton, &strip.remixButton,
                                                                        &strip.instantButton, &strip.editButton, &strip.diceButton })
    {
        auto& box = v.boxOf (*c);
        EXPECT_EQ (box.getBounds(), overlay.getLocalArea (&strip, c->getBounds())) << c->getName();
        EXPECT_TRUE (box.isShowing());
        EXPECT_EQ (box.getTooltip(), juce::String (lookupMidiCommand (box.commandId).name));
    }

    auto& create = v.boxOf (strip.createButton);
    auto& remix = v.boxOf (strip.remixButton);
    auto& dice = v.boxOf (strip.diceButton);

    // CREATE's box selects "dice-mode": REMIX's box lights with it. The command takes controllers only.
    v.click (create);
    EXPECT_EQ (v.learning(), (std::int32_t) idOf ("dice-mode"));
    EXPECT_TRUE (create.getToggleState());
    EXPECT_TRUE (remix.getToggleState());
    EXPECT_EQ (v.hint(), KvMidiMappingPanel::controllerHint);
    EXPECT_EQ (v.f.manager().diceMode.load(), KvDiceMode::Random) << "the control beneath is not clicked";

    // Another command moves the selection; this one accepts notes.
    v.click (dice);
    EXPECT_EQ (v.learning(), (std::int32_t) idOf ("global-dice"));
    EXPECT_FALSE (create.getToggleState());
    EXPECT_FALSE (remix.getToggleState());
    EXPECT_TRUE (dice.getToggleState());
    EXPECT_EQ (v.hint(), KvMidiMappingPanel::noteHint);

    // The selected box again deselects.
    v.click (dice);
    EXPECT_EQ (v.learning(), -1);
    EXPECT_FALSE (dice.getToggleState());
    EXPECT_EQ (v.hint(), KvMidiMappingPanel::idleHint);

    // The empty surface deselects.
    v.click (remix);
    const juce::Point<int> empty (500, 400);
    ASSERT_EQ (v.f.editor->getComponentAt (empty), &overlay);
    v.f.input->click (empty.toFloat());
    EXPECT_EQ (v.learning(), -1);
    EXPECT_FALSE (create.getToggleState() || remix.getToggleState());
    EXPECT_EQ (v.hint(), KvMidiMappingPanel::idleHint);

    // Closing the view ends the learning with the posted click.
    v.click (create);
    v.f.input->click (v.f.editor->headerPanel->midiLearnButton);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return v.learning() == -1; }));
    EXPECT_FALSE (create.getToggleState() || remix.getToggleState());
}

TEST (MidiLearn, LearntMappingsShowLabelsAndTheRemoveButtonClearsWithoutSelecting)
{
    LearnView v;
    auto& strip = v.strip();
    auto& dice = v.boxOf (strip.diceButton);
    auto& instant = v.boxOf (strip.instantButton);

    // A controller arriving at the MIDI input while the dice box is selected is learnt.
    v.click (dice);
    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::controllerEvent (1, 74, 100), 0);
    v.f.rig.block (in);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return v.mapping().getMapping (dice.commandId).number == 74; }));
    pumpMessages (10);
    EXPECT_TRUE (dice.removeButton.isVisible());
    EXPECT_FALSE (instant.removeButton.isVisible());
    EXPECT_EQ (v.learning(), (std::int32_t) dice.commandId) << "the mapping keeps learning until deselected";

    // The remove button clears its own mapping; its click neither selects nor deselects.
    v.mapping().assignNote (instant.commandId, 60);
    pumpMessages (10);
    ASSERT_TRUE (instant.removeButton.isVisible());
    EXPECT_FALSE (instant.removeButton.getBounds().isEmpty());
    v.click (instant.removeButton);
    EXPECT_EQ (v.mapping().getMapping (instant.commandId).number, KvMidiMapping::Mapping::unbound);
    EXPECT_FALSE (instant.removeButton.isVisible());
    EXPECT_FALSE (instant.getToggleState());
    EXPECT_EQ (v.learning(), (std::int32_t) dice.commandId);
    EXPECT_TRUE (dice.getToggleState());

    // Removing the mapping of the command being learnt ends the learning.
    v.click (dice.removeButton);
    EXPECT_EQ (v.mapping().getMapping (dice.commandId).number, KvMidiMapping::Mapping::unbound);
    EXPECT_EQ (v.learning(), -1);
    EXPECT_FALSE (dice.getToggleState());
    EXPECT_EQ (v.hint(), KvMidiMappingPanel::idleHint);
}

TEST (MidiLearn, LabelsOfNotesAndControllers)
{
    using M = KvMidiMapping::Mapping;
    struct Case
    {
        M mapping;
        const char* label;
    };
    const Case cases[] = {
        { { false, 74 }, "CC74" },
        { { false, 0 }, "CC0" },
        { { true, 60 }, "C3" },
        { { true, 0 }, "C-2" },
        { { true, 127 }, "G8" },
        { { true, 61 }, "C#3" },
        { { false, M::unbound }, "" },
        { { true, M::unbound }, "" },
        { { true, 128 }, "" },
        { { false, 200 }, "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (KvMidiMappingBox::labelFor (c.mapping), c.label) << (int) c.mapping.number << (c.mapping.isNote ? " note" : " cc");
        EXPECT_EQ (KvMidiMappingBox::isMapped (c.mapping), c.mapping.number != M::unbound);
    }
}

TEST (MidiLearn, LongPressAndDoubleClickRemoveTheMapping)
{
    LearnView v;
    auto& box = v.boxOf (v.strip().diceButton);
    const auto id = box.commandId;
    const auto centre = box.getLocalBounds().getCentre().toFloat();
    const auto mapped = [&] { return v.mapping().getMapping (id).number != KvMidiMapping::Mapping::unbound; };
    const auto map = [&] {
        v.mapping().assignController (id, 20);
        pumpMessages (5);
        ASSERT_TRUE (mapped());
    };

    // A press shorter than the hold leaves the mapping and the selection.
    map();
    v.f.input->press (centre, &box);
    EXPECT_TRUE (box.getToggleState()) << "selected on the press";
    EXPECT_TRUE (box.isLongPressPending());
    v.f.input->release (centre, &box);
    EXPECT_FALSE (box.isLongPressPending());
    EXPECT_TRUE (mapped());
    EXPECT_EQ (v.learning(), (std::int32_t) id);

    // Held on the selected box: the press deselects, the hold removes.
    v.f.input->press (centre, &box);
    EXPECT_EQ (v.learning(), -1);
    ASSERT_TRUE (box.isLongPressPending());
    box.timerCallback(); // the 1000 ms tick
    EXPECT_FALSE (mapped());
    EXPECT_FALSE (box.isLongPressPending());
    v.f.input->release (centre, &box);
    EXPECT_FALSE (box.getToggleState());

    // Held on an unselected box: the press selects, the hold removes and ends the learning.
    map();
    v.f.input->press (centre, &box);
    EXPECT_EQ (v.learning(), (std::int32_t) id);
    box.timerCallback();
    EXPECT_FALSE (mapped());
    EXPECT_EQ (v.learning(), -1);
    EXPECT_FALSE (box.getToggleState());
    EXPECT_EQ (v.hint(), KvMidiMappingPanel::idleHint);
    v.f.input->release (centre, &box);

    // A double-click: select, deselect, remove.
    map();
    v.f.input->click (centre, &box);
    v.f.input->click (centre, &box);
    EXPECT_FALSE (mapped());
    EXPECT_EQ (v.learning(), -1);
    EXPECT_FALSE (box.getToggleState());

    // And once on the real clock.
    map();
    v.f.input->press (centre, &box);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! mapped(); }, 3000));
    v.f.input->release (centre, &box);
    EXPECT_EQ (v.learning(), -1);
}

TEST (MidiLearn, ClearMappingsResetsEveryCommandAndTheSelection)
{
    LearnView v;
    auto& dice = v.boxOf (v.strip().diceButton);
    auto& create = v.boxOf (v.strip().createButton);
    v.mapping().assignNote (dice.commandId, 48);
    v.mapping().assignController (create.commandId, 7);
    v.click (create);
    ASSERT_TRUE (create.getToggleState());

    v.click (v.overlay().clearMappingsButton);
    pumpMessages (10);
    for (auto* box : { &dice, &create })
    {
        EXPECT_EQ (v.mapping().getMapping (box->commandId).number, KvMidiMapping::Mapping::unbound);
        EXPECT_FALSE (box->getToggleState());
        EXPECT_FALSE (box->removeButton.isVisible());
    }
    EXPECT_EQ (v.learning(), -1);
    EXPECT_EQ (v.hint(), KvMidiMappingPanel::idleHint);
    EXPECT_EQ (v.overlay().clearMappingsButton.getBounds(), R (410, 568, 205, 31));
    EXPECT_EQ (v.overlay().hintLabel.getBounds(), R (0, 369, 1024, 154));
}

TEST (MidiLearn, RegistrationNeedsAnOverlayATableCommandAndAControl)
{
    ProcessorRig rig;
    auto& mapping = rig.manager().midiManager.mapping;
    HeldImageRegistry images;
    ASSERT_EQ (KvMidiMappingPanel::getInstance(), nullptr);

    // A panel built without an overlay registers nothing and works on.
    auto strip = std::make_unique<KvControlPanel> (rig.manager());
    juce::TextButton control;
    KvMidiMappingPanel::addMidiMappingBox (commandOf ("global-dice"), &control);

    {
        KvMidiMappingPanel overlay (mapping);
        EXPECT_EQ (KvMidiMappingPanel::getInstance(), &overlay);
        EXPECT_TRUE (overlay.mappingBoxes.empty());

        const KvMidiCommand unknown { kvMidiCommandId ("no-such-command"), "no-such-command", "Nothing", 1 };
        KvMidiMappingPanel::addMidiMappingBox (unknown, &control);
        KvMidiMappingPanel::addMidiMappingBox (commandOf ("rearrange"), nullptr);
        EXPECT_TRUE (overlay.mappingBoxes.empty());

        // Boxes of one command keep their order of registration; the map runs by command id.
        juce::TextButton second;
        KvMidiMappingPanel::addMidiMappingBox (commandOf ("rearrange"), &control);
        KvMidiMappingPanel::addMidiMappingBox (commandOf ("global-dice"), &control);
        KvMidiMappingPanel::addMidiMappingBox (commandOf ("rearrange"), &second);
        ASSERT_EQ (overlay.mappingBoxes.size(), 3u);
        const auto range = overlay.mappingBoxes.equal_range (idOf ("rearrange"));
        EXPECT_EQ (range.first->second.getTarget(), &control);
        EXPECT_EQ (std::next (range.first)->second.getTarget(), &second);
        EXPECT_TRUE (std::is_sorted (overlay.mappingBoxes.begin(), overlay.mappingBoxes.end(),
                                     [] (const auto& a, const auto& b) { return a.first < b.first; }));
        // second dies here, before the overlay: its box must not be used again.
    }
    EXPECT_EQ (KvMidiMappingPanel::getInstance(), nullptr);

    // The control outlives the overlay that held a box over it.
    KvMidiMappingPanel::addMidiMappingBox (commandOf ("global-dice"), &control);
    strip.reset();
}

TEST (MidiLearn, AControlDeletedBeforeTheOverlayLosesItsBoxAndItsLearning)
{
    LearnView v;
    auto& e = *v.f.editor;
    auto extra = std::make_unique<juce::TextButton> ("extra");
    auto twin = std::make_unique<juce::TextButton> ("twin");
    const auto editorBoxes = v.overlay().mappingBoxes.size();
    e.addAndMakeVisible (*extra, 0); // beneath the overlay, as every learnable control is
    e.addAndMakeVisible (*twin, 0);
    extra->setBounds (300, 400, 60, 30);
    twin->setBounds (400, 400, 60, 30);
    KvMidiMappingPanel::addMidiMappingBox (commandOf ("rearrange"), extra.get());
    KvMidiMappingPanel::addMidiMappingBox (commandOf ("dice-mode"), twin.get());
    v.overlay().resized();
    ASSERT_EQ (v.overlay().mappingBoxes.size(), editorBoxes + 2);

    // A command that keeps another box keeps its learning.
    v.click (v.boxOf (*twin));
    ASSERT_EQ (v.learning(), (std::int32_t) idOf ("dice-mode"));
    twin.reset();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return v.overlay().mappingBoxes.size() == editorBoxes + 1; }));
    EXPECT_EQ (v.learning(), (std::int32_t) idOf ("dice-mode"));
    EXPECT_TRUE (v.boxOf (v.strip().createButton).getToggleState());

    // A command that loses its last box ends its learning.
    v.click (v.boxOf (*extra));
    ASSERT_EQ (v.learning(), (std::int32_t) idOf ("rearrange"));
    EXPECT_EQ (v.hint(), KvMidiMappingPanel::noteHint);
    extra.reset();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return v.overlay().mappingBoxes.size() == editorBoxes; }));
    EXPECT_EQ (v.learning(), -1);
    EXPECT_EQ (v.hint(), KvMidiMappingPanel::idleHint);

    // Layouts and notifications after that touch only the living boxes.
    v.overlay().resized();
    v.mapping().resetToDefaults();
    pumpMessages (10);
    EXPECT_EQ (v.overlay().mappingBoxes.count (idOf ("rearrange")), 0u);
}

// Commands that share one control take their part of it; hidden controls get empty boxes.
TEST (MidiLearn, SharedControlsSplitTheirBoxesAndHiddenControlsGetNone)
{
    ProcessorRig rig;
    HeldImageRegistry images;
    juce::Component top;
    top.setSize (400, 300);
    KvMidiMappingPanel overlay (rig.manager().midiManager.mapping);

    juce::Component infinityA, infinityB, stepRange, infinity, hidden;
    const std::pair<juce::Component*, R> controls[] = {
        { &infinityA, { 100, 50, 80, 20 } },
        { &infinityB, { 100, 100, 80, 20 } },
        { &stepRange, { 10, 150, 81, 20 } },
        { &infinity, { 200, 200, 100, 30 } },
        { &hidden, { 10, 10, 30, 30 } },
    };
    for (auto& [c, r] : controls)
    {
        c->setBounds (r);
        top.addAndMakeVisible (c);
    }
    hidden.setVisible (false);
    overlay.setBounds (0, 0, 400, 300);
    top.addAndMakeVisible (overlay);

    KvMidiMappingPanel::addMidiMappingBox (commandOf ("infinity-mode"), &infinityA);
    KvMidiMappingPanel::addMidiMappingBox (commandOf ("infinity-mode"), &infinityB);
    KvMidiMappingPanel::addMidiMappingBox (commandOf ("step-range-start"), &stepRange);
    KvMidiMappingPanel::addMidiMappingBox (commandOf ("step-range-end"), &stepRange);
    KvMidiMappingPanel::addMidiMappingBox (commandOf ("infinity-counter"), &infinity);
    KvMidiMappingPanel::addMidiMappingBox (commandOf ("infinity-active"), &infinity);
    KvMidiMappingPanel::addMidiMappingBox (commandOf ("rearrange"), &hidden);

    DesktopWindow window (top);
    overlay.resized();

    const auto boxes = [&] (const char* key) {
        std::vector<R> result;
        const auto range = overlay.mappingBoxes.equal_range (idOf (key));
        for (auto it = range.first; it != range.second; ++it)
            result.push_back (it->second.getBounds());
        return result;
    };
    EXPECT_EQ (boxes ("infinity-mode"), (std::vector<R> { { 170, 50, 10, 20 }, { 100, 100, 10, 20 } })) << "the first at the right end";
    EXPECT_EQ (boxes ("step-range-start"), std::vector<R> { R (10, 150, 40, 20) }) << "40.5 rounds to even";
    EXPECT_EQ (boxes ("step-range-end"), std::vector<R> { R (50, 150, 40, 20) });
    EXPECT_EQ (boxes ("infinity-counter"), std::vector<R> { R (215, 216, 70, 14) });
    EXPECT_EQ (boxes ("infinity-active"), std::vector<R> { R (215, 200, 70, 14) });
    EXPECT_EQ (boxes ("rearrange"), std::vector<R> { R() });

    // Shown again, the control gets its box at the next layout only.
    hidden.setVisible (true);
    EXPECT_EQ (boxes ("rearrange"), std::vector<R> { R() });
    overlay.resized();
    EXPECT_EQ (boxes ("rearrange"), std::vector<R> { R (10, 10, 30, 30) });

    top.removeAllChildren();
}
