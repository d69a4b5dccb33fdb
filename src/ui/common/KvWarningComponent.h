#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The short warning in the middle of the editor: shown by show(), then faded out by a 30 ms
// timer over duration / 5 ticks (4.2 s). It never takes clicks, so the interface beneath stays
// usable while it fades.
class KvWarningComponent : public juce::Component, private juce::Timer
{
public:
    static constexpr int tickMilliseconds = 30;
    static constexpr int stepPerTick = 5;

    KvWarningComponent();
    ~KvWarningComponent() override;

    // Shows the text at the last alpha and restarts the fade from the full duration.
    void show (const juce::String& text);

    void paint (juce::Graphics&) override;

    // One step of the fade; the timer calls it, tests may too.
    void tick() { timerCallback(); }

    int remaining = 120;
    int duration = 700;
    juce::String message;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (KvWarningComponent)
};
