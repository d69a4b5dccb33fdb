/*
 * Turns one command's entry in the mapping table into a tint, a label and a remove button, and
 * clears that entry on request. The table is read afresh at each paint or query, so a box stores
 * no copy of its mapping, only the place of its label. That place comes from placeLabels, which
 * needs the boxes laid out first; paintButton then draws the label inside, or paintLabelBeside
 * draws it in the parent's context. A long press, a double-click and the remove button all end in
 * timerCallback. Sizes follow the parent's height, so a box without a parent shows neither label
 * nor outline.
 */
#include "ui/controls/KvMidiMappingBox.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "model/core/KvDomainConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
// The label's background: opaque, so the label keeps its contrast over any control.
constexpr juce::uint32 labelBackground = 0xff1a1d24;

const auto& noteNames = kvNoteNames;

// The registry's image, or none when it failed to parse.
void setRemoveImages (juce::DrawableButton& button)
{
    // The normal image is required by setImages, so without it the button is left with no images
    // at all. The pressed image may be missing.
    if (auto* normal = getDrawable ("removemapping"))
        button.setImages (normal, nullptr, getDrawable ("closedown"));
}
} // namespace

KvMidiMappingBox::KvMidiMappingBox (const KvMidiCommand& command, juce::Component* targetControl, KvMidiMapping& m)
    : juce::Button ({}),
      commandId (command.id),
      target (targetControl),
      hadTarget (targetControl != nullptr),
      mapping (&m)
{
    setTooltip (command.name);
    // The click fires on the press and not on the release, so the owner has reacted before the
    // long-press time starts to run.
    setTriggeredOnMouseDown (true);
    setWantsKeyboardFocus (false);
    removeButton.setWantsKeyboardFocus (false);

    setRemoveImages (removeButton);
    removeButton.onClick = [this] { timerCallback(); };
    addChildComponent (removeButton);

    // Listening to the control lets the box hide itself and tell its owner when the control is
    // deleted.
    if (targetControl != nullptr)
        targetControl->addComponentListener (this);

    refresh();
}

KvMidiMappingBox::~KvMidiMappingBox()
{
    stopTimer();
    // The safe pointer is null if the control died first. If it is still alive, it must not keep a
    // listener pointer to this box.
    if (auto* t = target.getComponent())
        t->removeComponentListener (this);
}

bool KvMidiMappingBox::isMapped (KvMidiMapping::Mapping m) noexcept
{
    return m.number != KvMidiMapping::Mapping::unbound;
}

juce::String KvMidiMappingBox::labelFor (KvMidiMapping::Mapping m)
{
    // A mapped number of 128 or more still counts as mapped and tints the box, but has no label.
    if (! isMapped (m) || m.number >= 128)
        return {};

    if (! m.isNote)
        return "CC" + juce::String ((int) m.number);

    // Integer division gives the octave: 60 / 12 - 2 is 3, note 0 lies in octave -2 and note 127
    // in octave 8.
    return juce::String (noteNames[m.number % 12]) + juce::String ((int) m.number / 12 - 2);
}

// This does not move the label: labelBeside keeps its old place until the owner runs placeLabels
// again.
void KvMidiMappingBox::refresh()
{
    repaint();
    removeButton.setVisible (isMapped (mapping->getMapping (commandId)));

    // The label beside the box belongs to the parent's painting, before and after the change.
}

int KvMidiMappingBox::parentHeight() const
{
    auto* parent = getParentComponent();
    return parent != nullptr ? parent->getHeight() : 0;
}

void KvMidiMappingBox::resized()
{
    const int w = getWidth(), h = getHeight(), p = parentHeight();
    // The remove button is a square in the top right corner, 2 % of the parent's height but at
    // most 60 % of the box's shorter side. With a parent height of 1000 and a box of 100 by 40, t
    // is 20 and q is 2, giving a 16 by 16 button at (82, 2).
    const int t = juce::jmin (p * 2 / 100, juce::jmin (w, h) * 60 / 100);
    const int q = t / 10;
    const int side = juce::jmin (w, t);
    removeButton.setBounds (w - side + q, q, juce::jmax (0, side - 2 * q), juce::jmax (0, juce::jmin (h, t) - 2 * q));
}

int KvMidiMappingBox::labelFontHeight (int parentHeight)
{
    // Integer arithmetic: 900 gives 18, and a parent lower than 50 gives 0, which means no label.
    return parentHeight * 2 / 100;
}

juce::String KvMidiMappingBox::getLabel() const
{
    return labelFor (mapping->getMapping (commandId));
}

juce::Font KvMidiMappingBox::labelFont() const
{
    return getExtraBoldFont ((float) labelFontHeight (parentHeight()), 0.1f);
}

bool KvMidiMappingBox::labelGoesBeside() const
{
    const auto label = getLabel();
    if (label.isEmpty() || labelFontHeight (parentHeight()) <= 0)
        return false;
    // Measures the font actually returned, not the height asked for. The text needs 2 pixels to
    // spare: a width of 28.3 rounds up to 29, and 31 does not fit a box 30 wide.
    const auto font = labelFont();
    return std::ceil (font.getHeight()) > (float) getHeight()
        || std::ceil (font.getStringWidthFloat (label)) + 2.0f > (float) getWidth();
}

juce::Rectangle<int> KvMidiMappingBox::insideLabelArea() const
{
    if (getLabel().isEmpty() || labelGoesBeside())
        return {};
    // Must describe the same bottom strip that paintButton fills, only in the parent's
    // coordinates, or placeLabels would reserve the wrong area.
    const int s = juce::jmin ((int) std::ceil (labelFont().getHeight()), getHeight());
    return { getX(), getBottom() - s, getWidth(), s };
}

void KvMidiMappingBox::placeLabels (const std::vector<KvMidiMappingBox*>& boxes, juce::Rectangle<int> area)
{
    // Works in two passes: labels that fit inside claim their strips first, so a label placed
    // beside its box avoids all of them, including those of boxes later in the list. Among
    // overlapping boxes the earlier one keeps its label inside.
    std::vector<juce::Rectangle<int>> taken;
    std::vector<KvMidiMappingBox*> beside;
    for (auto* b : boxes)
    {
        b->labelBeside = {};
        if (b->getBounds().isEmpty() || b->getLabel().isEmpty())
            continue;
        const auto strip = b->insideLabelArea();
        if (! strip.isEmpty() && std::none_of (taken.begin(), taken.end(), [&] (auto& t) { return t.intersects (strip); }))
            taken.push_back (strip);
        else
            beside.push_back (b);
    }

    for (auto* b : beside)
    {
        const auto font = b->labelFont();
        // For a font height of 18, h is 20, the gap 2 and the step 22; the width adds 12 to the
        // text for the rounded ends.
        const int h = (int) std::ceil (font.getHeight()) + 2;
        const int w = (int) std::ceil (font.getStringWidthFloat (b->getLabel())) + h / 2 + 2;
        const int gap = juce::jmax (1, h / 8), step = h + gap;
        const auto box = b->getBounds();
        const int cy = box.getCentreY() - h / 2, cx = box.getCentreX() - w / 2;
        const auto isFree = [&] (juce::Rectangle<int> c) {
            return area.contains (c) && std::none_of (taken.begin(), taken.end(), [&] (auto& t) { return t.intersects (c); });
        };
        juce::Rectangle<int> place;
        // Tries all shifts and sides at one distance before moving a step further out, so a near
        // place wins over a far one. Shifts slide the label along the box's edge, by a step at the
        // sides and by a whole label width above and below.
        for (int ring = 0; ring < 12 && place.isEmpty(); ++ring)
        {
            const int out = ring * step;
            for (int shift : { 0, 1, -1, 2, -2 })
            {
                const juce::Rectangle<int> candidates[] = {
                    { box.getRight() + gap + out, cy + shift * step, w, h },
                    { box.getX() - gap - w - out, cy + shift * step, w, h },
                    { cx + shift * w, box.getBottom() + gap + out, w, h },
                    { cx + shift * w, box.getY() - gap - h - out, w, h },
                };
                for (auto c : candidates)
                    if (isFree (c))
                    {
                        place = c;
                        break;
                    }
                if (! place.isEmpty())
                    break;
            }
        }
        if (place.isEmpty()) // nowhere free: right of the box, as close as the area allows
            place = juce::Rectangle<int> (box.getRight() + gap, cy, w, h).constrainedWithin (area);
        b->labelBeside = place;
        // Recorded even when no free place was found, so that later labels keep away from it.
        taken.push_back (place);
    }
}

void KvMidiMappingBox::paintLabelBeside (juce::Graphics& g) const
{
    const auto r = labelBeside;
    if (r.isEmpty() || ! isVisible())
        return;
    g.setColour (juce::Colour (labelBackground));
    g.fillRoundedRectangle (r.toFloat(), (float) r.getHeight() * 0.25f);
    g.setColour (juce::Colour (0xff59edfd));
    g.setFont (labelFont());
    g.drawText (getLabel(), r, juce::Justification::centred, false);
}

void KvMidiMappingBox::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth(), h = getHeight(), p = parentHeight();
    const auto m = mapping->getMapping (commandId);

    if (! isMapped (m))
    {
        g.fillAll (juce::Colour (0x5459edfd));
    }
    else
    {
        g.fillAll (juce::Colour (0x3300ffbe));

        // The strip under the label is opaque, so the label reads over any control.
        const int fontHeight = labelFontHeight (p);
        const int s = juce::jmin ((int) std::ceil (labelFont().getHeight()), h);
        // Both tests are needed: labelBeside covers a label that would fit but was moved away from
        // another one, and labelGoesBeside() covers one that is too large before placeLabels has
        // run.
        if (s > 0 && labelBeside.isEmpty() && ! labelGoesBeside())
        {
            const juce::Rectangle<int> strip (0, h - s, w, s);
            g.setColour (juce::Colour (labelBackground));
            g.fillRect (strip);
            g.setColour (juce::Colour (0xff59edfd));
            g.setFont (getExtraBoldFont ((float) fontHeight, 0.1f));
            g.drawText (labelFor (m), strip, juce::Justification::centredBottom, false);
        }
    }

    // Truncated to whole pixels: a parent height of 1000 gives 2, and below 500 there is no
    // outline, not even while learning.
    const int thickness = (int) (p * 0.2 / 100.0);
    if (thickness > 0)
    {
        g.setColour (getToggleState() ? juce::Colour (0xffff5a50) : juce::Colour (0xb24c4f58));
        g.drawRect (0, 0, w, h, thickness);
    }
}

void KvMidiMappingBox::mouseDown (const juce::MouseEvent& e)
{
    // The press is reported first (the owner selects or deselects), then the hold is timed.
    juce::Button::mouseDown (e);
    startTimer (longPressMs);
}

void KvMidiMappingBox::mouseUp (const juce::MouseEvent& e)
{
    // A release before longPressMs has passed cancels the removal.
    stopTimer();
    juce::Button::mouseUp (e);
}

void KvMidiMappingBox::mouseDoubleClick (const juce::MouseEvent&)
{
    timerCallback();
}

void KvMidiMappingBox::timerCallback()
{
    mapping->clearMapping (commandId);

    auto expected = (std::int32_t) commandId;
    // Ends learning only if this very command is being learnt. With id 7, a stored 7 becomes -1,
    // while a stored 9 stays, so another command's learning goes on. Comparing and writing in one
    // atomic step leaves no gap for a change in between.
    if (mapping->learningCommand.compare_exchange_strong (expected, -1))
    {
        setToggleState (false, juce::dontSendNotification);
        if (onLearningEnded)
            onLearningEnded();
    }

    // Makes the long press fire once per press. It runs after the callback, so onLearningEnded
    // must not delete the box.
    stopTimer();
}

void KvMidiMappingBox::componentBeingDeleted (juce::Component&)
{
    // A long press still pending must not clear the mapping once the control is gone. The box only
    // hides here; removing it is left to the owner.
    stopTimer();
    setVisible (false);
    if (onTargetDeleted)
        onTargetDeleted();
}
