#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The processor's editor as the main window shows it: for now a plain surface in the editor's
// background colour at the editor's first size.
class KvEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr juce::uint32 backgroundColour = 0xff1c1d25;

    explicit KvEditor (juce::AudioProcessor& processor);
    ~KvEditor() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE (KvEditor)
};
