/*
 * Paints a centred message on a rounded box and fades it by a countdown: show() refills the count,
 * each tick lowers it and derives the alpha from it, and the tick that reaches zero stops the
 * timer and hides the box.
 */
#include "ui/common/KvWarningComponent.h"

#include "resources/KvFonts.h"
#include "ui/common/KvPalette.h"

KvWarningComponent::KvWarningComponent()
{
    setInterceptsMouseClicks (false, false);
}

KvWarningComponent::~KvWarningComponent() = default;

void KvWarningComponent::show (const juce::String& text)
{
    message = text;
    setVisible (true);
    remaining = duration;
    startTimer (tickMilliseconds);
}

void KvWarningComponent::timerCallback()
{
    remaining -= stepPerTick;
    // The casts keep the fraction, as integer division would give 0 below 700; the first tick
    // gives 695 / 700, about 0.99.
    setAlpha ((float) remaining / (float) duration);

    if (remaining <= 0)
    {
        stopTimer();
        setVisible (false);
    }
}

void KvWarningComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (warningBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h * 5.0f / 100.0f);

    g.setFont (getMainFont (h * 15.0f / 100.0f, 0.1f));
    g.setColour (primaryText);
    g.drawFittedText (message, getLocalBounds(), juce::Justification::centred, 2);
}
