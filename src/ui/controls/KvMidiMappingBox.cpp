#include "ui/controls/KvMidiMappingBox.h"

#include "app/KvFonts.h"
#include "app/KvImageRegistry.h"

namespace
{
const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// The registry's image, or none when it failed to parse.
void setRemoveImages (juce::DrawableButton& button)
{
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
    setTriggeredOnMouseDown (true);
    setWantsKeyboardFocus (false);
    removeButton.setWantsKeyboardFocus (false);

    setRemoveImages (removeButton);
    removeButton.onClick = [this] { timerCallback(); };
    addChildComponent (removeButton);

    if (targetControl != nullptr)
        targetControl->addComponentListener (this);

    refresh();
}

KvMidiMappingBox::~KvMidiMappingBox()
{
    stopTimer();
    if (auto* t = target.getComponent())
        t->removeComponentListener (this);
}

bool KvMidiMappingBox::isMapped (KvMidiMapping::Mapping m) noexcept
{
    return m.number != KvMidiMapping::Mapping::unbound;
}

juce::String KvMidiMappingBox::labelFor (KvMidiMapping::Mapping m)
{
    if (! isMapped (m) || m.number >= 128)
        return {};

    if (! m.isNote)
        return "CC" + juce::String ((int) m.number);

    return juce::String (noteNames[m.number % 12]) + juce::String ((int) m.number / 12 - 2);
}

void KvMidiMappingBox::refresh()
{
    repaint();
    removeButton.setVisible (isMapped (mapping->getMapping (commandId)));
}

int KvMidiMappingBox::parentHeight() const
{
    auto* parent = getParentComponent();
    return parent != nullptr ? parent->getHeight() : 0;
}

void KvMidiMappingBox::resized()
{
    const int w = getWidth(), h = getHeight(), p = parentHeight();
    const int t = juce::jmin (p * 2 / 100, juce::jmin (w, h) * 60 / 100);
    const int q = t / 10;
    const int side = juce::jmin (w, t);
    removeButton.setBounds (w - side + q, q, juce::jmax (0, side - 2 * q), juce::jmax (0, juce::jmin (h, t) - 2 * q));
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

        const int fontHeight = juce::jmin (p * 2 / 100, juce::jmin (w, h) * 33 / 100);
        const int s = juce::jmin (fontHeight, h);
        if (s > 0)
        {
            const juce::Rectangle<int> strip (0, h - s, w, s);
            g.setColour (juce::Colour (0x541a1d24));
            g.fillRect (strip);
            g.setColour (juce::Colour (0xff59edfd));
            g.setFont (getExtraBoldFont ((float) fontHeight, 0.1f));
            g.drawText (labelFor (m), strip, juce::Justification::centredBottom, true);
        }
    }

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
    if (mapping->learningCommand.compare_exchange_strong (expected, -1))
    {
        setToggleState (false, juce::dontSendNotification);
        if (onLearningEnded)
            onLearningEnded();
    }

    stopTimer();
}

void KvMidiMappingBox::componentBeingDeleted (juce::Component&)
{
    stopTimer();
    setVisible (false);
    if (onTargetDeleted)
        onTargetDeleted();
}
