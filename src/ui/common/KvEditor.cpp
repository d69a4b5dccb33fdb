#include "ui/common/KvEditor.h"

KvEditor::KvEditor (juce::AudioProcessor& processor) : juce::AudioProcessorEditor (processor)
{
    setOpaque (true);
    setSize (1024, 768);
}

KvEditor::~KvEditor() = default;

void KvEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.setFont (juce::Font (28.0f, juce::Font::bold));
    g.drawText ("Lurvex 4", getLocalBounds(), juce::Justification::centred);
}
