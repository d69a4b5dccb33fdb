/*
 * Runs the MIDI-learn overlay by keeping one box per registered control and one shared value,
 * mapping.learningCommand, where -1 means that nothing is being learnt. Registrations arrive
 * through a static method that forwards to the current instance, so the overlay has to exist
 * first. Clicks on boxes and on the panel itself meet in buttonClicked, which relights the boxes,
 * stores the new command and then refreshes the hint. Mapping notifications and layouts first drop
 * boxes whose control is gone, then update the rest and place the labels again.
 */
#include "ui/controls/KvMidiMappingPanel.h"

#include "resources/KvFonts.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"

#include <cmath>
#include <set>
#include <tuple>

KvMidiMappingPanel* KvMidiMappingPanel::instance = nullptr;

namespace
{

// These commands cover only part of their control; resized() cuts the control's area down for each
// of them.
constexpr auto infinityMode = kvMidiCommandId ("infinity-mode");
constexpr auto stepRangeStart = kvMidiCommandId ("step-range-start");
constexpr auto stepRangeEnd = kvMidiCommandId ("step-range-end");
constexpr auto infinityCounter = kvMidiCommandId ("infinity-counter");
constexpr auto infinityActive = kvMidiCommandId ("infinity-active");
} // namespace

//==================================================================================================
void KvPanelButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool down)
{
    const auto r = b.getLocalBounds().toFloat();
    g.setColour (down ? juce::Colour (0xff262b35) : juce::Colour (0xff333c48));
    g.fillRoundedRectangle (r, r.getHeight() * 0.5f);
}

void KvPanelButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    g.setFont (getBoldFont ((float) b.getHeight() * 0.45f, 0.1f));
    g.setColour (primaryText);
    g.drawFittedText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, 1);
}

//==================================================================================================
KvMidiMappingPanel::KvMidiMappingPanel (KvMidiMapping& m) : juce::Button ({}), mapping (m)
{
    // Clicks on the hint text fall through to the panel, so they end the learning like any click
    // on the empty surface.
    hintLabel.setInterceptsMouseClicks (false, false);
    hintLabel.setJustificationType (juce::Justification::centredTop);
    hintLabel.setColour (juce::Label::textColourId, primaryText);
    updateHintText();
    addAndMakeVisible (hintLabel);

    clearMappingsButton.setLookAndFeel (&panelButtonLookAndFeel);
    clearMappingsButton.onClick = [this] { mapping.resetToDefaults(); };
    addAndMakeVisible (clearMappingsButton);

    // The editor keeps the keys while the view is open.
    setWantsKeyboardFocus (false);
    clearMappingsButton.setWantsKeyboardFocus (false);

    instance = this;
    // The panel is its own button listener: a click on the bare surface reaches buttonClicked with
    // b == this.
    addListener (this);
    mapping.addListener (this);
}

KvMidiMappingPanel::~KvMidiMappingPanel()
{
    // Cancels a queued cleanup and stops the notifications before the boxes go, so no callback can
    // walk a half-destroyed map.
    cancelPendingUpdate();
    mapping.removeListener (this);
    removeListener (this);
    if (instance == this)
        instance = nullptr;

    mappingBoxes.clear();
    clearMappingsButton.setLookAndFeel (nullptr);
}

void KvMidiMappingPanel::addMidiMappingBox (const KvMidiCommand& command, juce::Component* control)
{
    auto* panel = instance;
    if (panel == nullptr || control == nullptr || ! isMidiCommand (command.id))
        return;

    // The box is built in place inside the map node, and the upper-bound hint puts it after the
    // existing boxes of the same command. That keeps registration order, which resized() relies on
    // for "infinity-mode".
    auto it = panel->mappingBoxes.emplace_hint (panel->mappingBoxes.upper_bound (command.id), std::piecewise_construct,
                                                std::forward_as_tuple (command.id),
                                                std::forward_as_tuple (command, control, panel->mapping));
    auto& box = it->second;
    // The id is captured by value and the panel by pointer; the panel owns the box, so the pointer
    // stays valid for the box's life. One box ending the learning unlights all boxes of its
    // command.
    box.onLearningEnded = [panel, id = (std::int32_t) command.id] {
        panel->setBoxesSelected (id, false);
        panel->updateHintText();
    };
    // The removal is deferred because erasing the box here would destroy it, and this very
    // callback, while it is still running.
    box.onTargetDeleted = [panel] { panel->triggerAsyncUpdate(); };
    // A box registered while its command is already being learnt starts lit, like the others of
    // that command.
    box.setToggleState ((std::int32_t) command.id == panel->mapping.learningCommand.load(), juce::dontSendNotification);
    panel->addAndMakeVisible (box);
    box.addListener (panel);
}

//==================================================================================================
void KvMidiMappingPanel::dropBoxesWithoutControl()
{
    // Ids that lost at least one box. Whether any box remains is decided only after the whole
    // sweep: with two "dice-mode" boxes and one control deleted, the count is still 1 and the
    // learning goes on.
    std::set<KvMidiCommandId> emptied;
    for (auto it = mappingBoxes.begin(); it != mappingBoxes.end();)
    {
        if (it->second.hasLostTarget())
        {
            emptied.insert (it->first);
            it = mappingBoxes.erase (it);
        }
        else
        {
            ++it;
        }
    }

    bool learningEnded = false;
    for (auto id : emptied)
    {
        // The exchange writes -1 only if this id is still the one being learnt, so a command
        // selected in the meantime is left alone.
        auto expected = (std::int32_t) id;
        if (mappingBoxes.count (id) == 0 && mapping.learningCommand.compare_exchange_strong (expected, -1))
            learningEnded = true;
    }

    if (learningEnded)
        updateHintText();
}

void KvMidiMappingPanel::handleAsyncUpdate() { dropBoxesWithoutControl(); }

// Sets the light on every box of one command, without notification so that no click handling is
// set off. -1 stands for no command and does nothing.
void KvMidiMappingPanel::setBoxesSelected (std::int32_t command, bool selected)
{
    if (command == -1)
        return;

    // The command is stored signed to make room for -1; the cast through uint32 restores the
    // original id.
    const auto range = mappingBoxes.equal_range ((KvMidiCommandId) (std::uint32_t) command);
    for (auto it = range.first; it != range.second; ++it)
        it->second.setToggleState (selected, juce::dontSendNotification);
}

// Works out the next learning command. With A active, a click on B unlights A, lights B and stores
// B; another click on B gives -1 and only unlights it. The hint comes last because it reads the
// stored value.
void KvMidiMappingPanel::buttonClicked (juce::Button* b)
{
    std::int32_t newId = -1;
    if (b != this)
    {
        auto* box = dynamic_cast<KvMidiMappingBox*> (b);
        if (box == nullptr || box->getParentComponent() != this)
            return;
        newId = (std::int32_t) box->commandId;
    }

    const auto current = mapping.learningCommand.load();
    if (newId == current)
        newId = -1;

    setBoxesSelected (current, false);
    setBoxesSelected (newId, true);
    mapping.learningCommand.exchange (newId);
    updateHintText();
}

void KvMidiMappingPanel::updateHintText()
{
    const auto learning = mapping.learningCommand.load();
    const char* text = idleHint;
    if (learning != -1)
    {
        // The table row decides whether the hint mentions keys; a command without a row falls back
        // to the controller-only text.
        const int row = kvMidiCommandIndex ((KvMidiCommandId) (std::uint32_t) learning);
        text = row >= 0 && commandTable[(size_t) row].acceptsNote != 0 ? noteHint : controllerHint;
    }
    hintLabel.setText (text, juce::dontSendNotification);
}

void KvMidiMappingPanel::midiMappingChanged (KvMidiCommandId command)
{
    dropBoxesWithoutControl();

    const auto range = mappingBoxes.equal_range (command);
    for (auto it = range.first; it != range.second; ++it)
        it->second.refresh();
    placeLabels();
    updateHintText();
}

// Unlike midiMappingChanged, which refreshes the boxes of one command and leaves their lights
// alone, this refreshes every box and unlights it.
void KvMidiMappingPanel::midiMapUpdated()
{
    dropBoxesWithoutControl();

    for (auto& [id, box] : mappingBoxes)
    {
        box.refresh();
        box.setToggleState (false, juce::dontSendNotification);
    }
    placeLabels();
    updateHintText();
}

//==================================================================================================
void KvMidiMappingPanel::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (juce::Colour (0x80000000));
    g.fillRect (dimmedArea);
}

void KvMidiMappingPanel::paintOverChildren (juce::Graphics& g)
{
    // Painted after the children, so a label beside its box is not covered by a neighbouring box.
    for (auto& [id, box] : mappingBoxes)
        box.paintLabelBeside (g);
}

// Hands all visible boxes over together with the panel's bounds. The repaint is needed because
// labels beside the boxes are drawn by the panel, not by the boxes.
void KvMidiMappingPanel::placeLabels()
{
    std::vector<KvMidiMappingBox*> boxes;
    for (auto& [id, box] : mappingBoxes)
        if (box.isVisible())
            boxes.push_back (&box);
    KvMidiMappingBox::placeLabels (boxes, getLocalBounds());
    repaint();
}

void KvMidiMappingPanel::resized()
{
    dropBoxesWithoutControl();

    const double W = getWidth(), H = getHeight();

    // Positions are fractions of the panel: at 1000 by 1000 the hint starts at y 480 with height
    // 200, and the button sits at x 400, y 740, sized 200 by 40.
    hintLabel.setBounds (0, nearestEven ((H - 0.2 * H) / 2.0 + 0.08 * H), nearestEven (W), nearestEven (0.2 * H));
    const auto font = getBoldFont ((float) (0.03 * H), 0.1f);
    if (hintLabel.getFont() != font)
    {
        hintLabel.setFont (font);
        hintLabel.repaint();
    }

    clearMappingsButton.setBounds (nearestEven ((W - 0.2 * W) / 2.0), nearestEven ((H - 0.04 * H) / 2.0 + 0.26 * H), nearestEven (0.2 * W),
                                   nearestEven (0.04 * H));

    bool firstInfinityMode = true;
    for (auto& [id, box] : mappingBoxes)
    {
        auto* control = box.getTarget();
        if (control == nullptr)
            continue;

        // isShowing() also takes hidden parents into account, so a control on a hidden page loses
        // its clickable area while its box stays registered.
        if (! control->isShowing())
        {
            box.setBounds (0, 0, 0, 0);
            continue;
        }

        const auto area = getLocalArea (control->getParentComponent(), control->getBounds().toFloat());
        double x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

        if (id == infinityMode)
        {
            // The box is at most half as wide as the control is high. The first showing control
            // gets it at the right end, later ones at the left: with x 10, w 100, h 40 the width
            // is 20 and x becomes 90, or stays 10.
            const double newWidth = juce::jmin (w, h / 2.0);
            if (firstInfinityMode)
                x = x + w - newWidth;
            firstInfinityMode = false;
            w = newWidth;
        }
        else if (id == stepRangeStart)
        {
            w = w / 2.0;
        }
        else if (id == stepRangeEnd)
        {
            x = x + w - w / 2.0;
            w = w / 2.0;
        }
        else if (id == infinityCounter)
        {
            // Lower half of the control, inset by half its height at both ends: 100 by 40 at the
            // origin gives x 20, y 20.5, w 60, h 19.5. "infinity-active" takes the matching upper
            // half, ending at 19.5, which leaves one pixel between them.
            x = x + h / 2.0;
            y = y + h / 2.0 + 0.5;
            w = w - h;
            h = h / 2.0 - 0.5;
        }
        else if (id == infinityActive)
        {
            x = x + h / 2.0;
            w = w - h;
            h = h / 2.0 - 0.5;
        }

        // w - h turns negative when a control is taller than wide, so sizes are held at zero or
        // above.
        box.setBounds (nearestEven (x), nearestEven (y), nearestEven (juce::jmax (0.0, w)), nearestEven (juce::jmax (0.0, h)));
    }
    placeLabels();
}
